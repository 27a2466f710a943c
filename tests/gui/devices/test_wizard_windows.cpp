// The wizard's device window driven as a user would, against simulated modems,
// with every message box answered by script.

#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "gui/devices/connection_wizard_command.h"
#include "core/devices/device_confirmation.h"
#include "core/devices/device_tables.h"
#include "gui/devices/mobile_conn_dlg.h"
#include "gui/devices/no_device_dlg.h"
#include "gui/devices/phone_list_dlg.h"
#include "gui/devices/pin_prompt.h"
#include "gui/devices/wizard_ids.h"
#include "gui/export/export_flow.h"
#include "gui/export/open_export_log_dlg.h"
#include "gui_test_support.h"
#include "core/modem/serial_port.h"
#include "modem_simulator.h"
#include "core/sending/device_check.h"
#include "gui/sending/send_command.h"
#include "gui/sending/sending_progress_dlg.h"
#include "gui/sending/simulated_devices.h"
#include "gui/widgets/link_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <map>

// Drives the device wizard's windows, mainly CPhone_List_Dlg, against modems served by
// CModem_Simulator, while CScripted_Answers answers each message box from a per-test script and
// CDialog_Runner hooks answer nested windows. Most tests restart the simulator with a list of
// modem profiles, build a dialog over a fresh CDevice_Tables with the fast Pacing, start a scan,
// and wait until the dialog's activity is None before clicking or checking anything. init installs
// fresh answers before each test, and cleanup clears the runner and save-dialog hooks so one
// test's hooks never answer another test's windows. The temporary directory and the simulator live
// for the whole test case, and the simulator is stopped only in cleanupTestCase.
class CTest_Wizard_Windows : public QObject
{
    Q_OBJECT

private:
    // Shared by every test: it holds the simulator's files and, in
    // savedTestReportUsesTheSavedFileNotice, the saved report.
    QTemporaryDir dir;
    // One simulator reused by all tests; StartModems stops it before each restart.
    CModem_Simulator sim;
    // Tests set answers.script before an action that may ask something, then read asked, Last() or
    // Texts() afterwards.
    CScripted_Answers answers;

    // Restarts the simulator with one modem per profile, in the profiles' order, which is the
    // COM401, COM402, ... order the tests assert.
    void StartModems(QList<CModem_Profile> profiles)
    {
        // Stopping first releases the previous test's ports before new ones are created.
        sim.Stop();
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = profiles;
        QString error;
        // If the start fails, the simulator's own error text becomes the failure message.
        QVERIFY2(sim.Start(options, &error), qPrintable(error));
        // BULKSMS_PORTS is set only after a successful start;
        // simulatedSessionSendsThroughTheConfirmedDevices unsets it again before using
        // CSimulated_Devices instead.
        qputenv("BULKSMS_PORTS", sim.PortsSetting().toUtf8());
    }
    // Every delay starts at CPacing::Zero so the tests run fast, and only the two waits below are
    // put back.
    static CPacing Pacing()
    {
        CPacing pacing = CPacing::Zero();
        pacing.scanTimeoutMs = 500;
        // The simulator flushes a port's input when it notices the close of the
        // previous client, which can drop the first command of a client that opened
        // the port just after (the probe, the details loader); real modems do not.
        pacing.discoveryPauseMs = 1000;
        return pacing;
    }
    // Polls until the dialog's activity is None, for up to timeoutMs (30 s by default), then
    // always waits another 300 ms. The returned value is whether it became idle, so a timed-out
    // wait still costs the full timeout plus 300 ms.
    static bool WaitIdle(CPhone_List_Dlg &dialog, int timeoutMs = 30000)
    {
        const bool idle = QTest::qWaitFor([&] { return dialog.Activity() == CDevice_Activity::EKind::None; }, timeoutMs);
        QTest::qWait(300); // no click comes faster than this (see Pacing)
        return idle;
    }
    // Looks up a control by its wizard id and casts it. The result is null when the control is of
    // another type, because qobject_cast returns null on a mismatch.
    template <class W> static W *Get(CPhone_List_Dlg &dialog, int id) { return qobject_cast<W *>(dialog.Control(id)); }

    // The wizard's windows as a user goes through them: "Next", then the scan,
    // then "Use Selected Device"; the progress window runs to its end and closes.
    static void AnswerWizardAndRun()
    {
        // Every dialog run through CDialog_Runner gets this lambda, and the lambda's return value
        // is the result the dialog appears to have been closed with.
        CDialog_Runner::SetRunner([](QDialog &dialog) {
            // The spy is made before any click, so a finished signal emitted during the click
            // itself is still caught.
            QSignalSpy finished(&dialog, &QDialog::finished);
            // The mobile connection window is accepted at once, as a "Next" click would accept it.
            if (dynamic_cast<CMobile_Conn_Dlg *>(&dialog) != nullptr)
                return int(QDialog::Accepted);
            if (auto *devices = dynamic_cast<CPhone_List_Dlg *>(&dialog)) {
                // A scan that never goes idle within 30 s closes the device window as rejected
                // instead of clicking.
                if (!WaitIdle(*devices))
                    return int(QDialog::Rejected);
                Get<QPushButton>(*devices, WizardId::kConfirm)->click();
                // Confirmation may close the window only later, so the runner waits up to 30 s for
                // finished.
                finished.wait(30000);
            } else if (auto *progress = dynamic_cast<CSMS_Sending_Dlg *>(&dialog)) {
                // Waits up to 60 s for the progress window's finished state, then closes it as the
                // user would.
                if (QTest::qWaitFor([progress] { return progress->IsFinishedShown(); }, 60000))
                    progress->StopOrClose();
            }
            // A dialog that never emitted finished counts as rejected; otherwise its own result is
            // passed on.
            return finished.isEmpty() ? int(QDialog::Rejected) : dialog.result();
        });
    }
    // Deliveries per port number (COM401 onwards) of a simulator's log.
    static std::map<int, int> DeliveredPerPort(const QString &log, const QStringList &paths)
    {
        // The port path's index in paths becomes a COM number from 401. For example, a record on
        // the third path (index 2) counts towards 403, and a path missing from the list (index -1)
        // counts towards 400. Because std::map is ordered, iterating the result lists the ports in
        // ascending order.
        std::map<int, int> used;
        for (const CDelivery_Record &record : ReadDeliveryLog(log))
            ++used[401 + int(paths.indexOf(record.port))];
        return used;
    }
    // Same lookup as Get, but on the main window's controls.
    template <class W> static W *Main(CZENQ_Bulk_SMSDlg &window, int id) { return qobject_cast<W *>(window.Control(id)); }

private slots:
    void init()
    {
        // A fresh object each time, so no script or list of questions carries over from the
        // previous test.
        answers = CScripted_Answers();
        answers.Install();
    }
    void cleanup()
    {
        // Empty hooks restore the normal runner and save dialog for the next test.
        CDialog_Runner::SetRunner({});
        CExport_Save_Dialog::SetHook({});
    }
    void cleanupTestCase() { sim.Stop(); }

    void scanListsDevicesAndLoadsTheFirst()
    {
        // Two modems: "generic" supplies the default service centre checked below, and "text-only"
        // supports only text mode, which the second row's mode column shows.
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("text-only"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        auto *list = Get<QTreeWidget>(dialog, WizardId::kDeviceList);
        QCOMPARE(list->topLevelItemCount(), 2);
        // Column 4 has the IMEI header but is hidden, so its data exists without being shown.
        QCOMPARE(list->headerItem()->text(4), QStringLiteral("IMEI No."));
        QVERIFY(list->isColumnHidden(4));
        QCOMPARE(list->columnWidth(1), 160);
        QCOMPARE(list->topLevelItem(1)->text(5), QStringLiteral("Text Mode"));
        QCOMPARE(list->topLevelItem(0)->toolTip(0), sim.PortPaths().first());
        // No row was clicked, so the scan itself loaded the first row's details and filled the
        // default SMSC field.
        QCOMPARE(dialog.LoadedRow(), 0);
        QCOMPARE(Get<QLineEdit>(dialog, WizardId::kDefaultSmsc)->text(), QStringLiteral("+447785016005"));
        QCOMPARE(int(dialog.Cases().size()), 2); // PDU and text with the default centre
    }

    void closeDuringAScanAsksAndNoLetsItFinish()
    {
        // Four modems with 60 ms per command keep the scan running long enough for reject() to
        // land in the middle of it.
        QList<CModem_Profile> slow(4, *BuiltInProfile(QStringLiteral("generic")));
        for (auto &p : slow)
            p.commandLatencyMs = 60;
        StartModems(slow);
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        answers.script = {EMsg_Answer::No};
        // Answering No to the termination question leaves the scan running; it lists all four
        // modems, and the result stays 0 because the window did not close.
        dialog.reject();
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY(answers.Last().startsWith(QStringLiteral("Terminating the current process")));
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 4);
        QCOMPARE(dialog.result(), 0);

        dialog.StartScan();
        answers.script = {EMsg_Answer::Yes};
        // Times the Yes path, to show that stopping does not wait for the whole scan.
        QElapsedTimer clock;
        clock.start();
        dialog.reject(); // Yes: stops, then acts as "Continue without Device Selection..."
        QVERIFY(dialog.Activity() == CDevice_Activity::EKind::None);
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Nothing was confirmed, so the tables hold no selected device text.
        QVERIFY(tables.Snapshot().selectedDeviceText.isEmpty());
    }

    void stopTestKeepsTheWindowTestingUntilTheWorkerEnds()
    {
        CModem_Profile slow = *BuiltInProfile(QStringLiteral("generic"));
        // A 400 ms submit delay keeps the first test case in "Sending..." long enough to press
        // Stop while it is in flight.
        slow.submitLatencyMs = 400;
        StartModems({slow});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        Get<QLineEdit>(dialog, WizardId::kTestRecipient)->setText(QStringLiteral("+447700900123"));
        Get<QPushButton>(dialog, WizardId::kSendTest)->click();
        // The click starts a test activity synchronously; the case status is reached only later,
        // hence the wait below.
        QCOMPARE(dialog.Activity(), CDevice_Activity::EKind::Test);
        QVERIFY(QTest::qWaitFor([&] { return dialog.Cases()[0].status == QStringLiteral("Sending..."); }, 5000));
        answers.script = {EMsg_Answer::Yes};
        Get<QPushButton>(dialog, WizardId::kStopTest)->click();
        dialog.reject(); // refused while the case in flight completes
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        // Neither closing nor confirming ends the test activity; it stays a test until the worker
        // finishes the case in flight.
        QCOMPARE(dialog.Activity(), CDevice_Activity::EKind::Test);
        QVERIFY(dialog.isVisible() || dialog.result() == 0);
        QVERIFY(WaitIdle(dialog));
        // The case in flight still completes, while the case after it never starts and is marked
        // Stopped.
        QCOMPARE(dialog.Cases()[0].status, QStringLiteral("Message sent successfully."));
        QCOMPARE(dialog.Cases()[1].status, QStringLiteral("Stopped"));
        // The row's history keeps each case as name||status||, so the stopped text case appears
        // there too.
        QVERIFY(dialog.Wizard().rows[0].history.contains(QLatin1String("TXT_DEF_SMSC||Stopped||")));
    }

    void confirmationAsksInRowOrderAndPublishes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("published");
        QTest::newRow("ok skips the device") << int(EMsg_Answer::Ok) << true;
        QTest::newRow("cancel stays in the window") << int(EMsg_Answer::Cancel) << false;
    }
    // Three modems with the no-smsc one second, so the only confirmation question names COM402 and
    // comes as OK/Cancel.
    void confirmationAsksInRowOrderAndPublishes()
    {
        QFETCH(int, answer);
        QFETCH(bool, published);
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("no-smsc")),
                     *BuiltInProfile(QStringLiteral("huawei"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        answers.script = {EMsg_Answer(answer)};
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].buttons, EMsg_Buttons::OkCancel);
        QVERIFY2(answers.asked[0].text.startsWith(QStringLiteral("COM402 - ")), qPrintable(answers.asked[0].text));
        // Ok accepts the window and publishes a report; Cancel keeps the window open with nothing
        // published.
        QCOMPARE(dialog.result() == QDialog::Accepted, published);
        QCOMPARE(tables.Snapshot().ConnectedDeviceReportText().isEmpty(), !published);
        // The asserts expect two chosen entries after Ok and one after Cancel.
        QCOMPARE(int(tables.Snapshot().chosen.size()), published ? 2 : 1);
    }

    // A SIM that wants its PIN is listed with "SIM PIN required"; the window asks
    // for the PIN with the attempts left and sends each answer once.
    void simPinIsAskedAndEnteredOnce_data()
    {
        QTest::addColumn<QStringList>("typed"); // one answer per prompt; "<cancel>" cancels
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("nextLabel"); // the prompt after these answers
        QTest::newRow("right PIN") << QStringList{QStringLiteral("1234")} << QStringLiteral("PIN accepted.") << true << QString();
        QTest::newRow("wrong PIN") << QStringList{QStringLiteral("0000")} << QStringLiteral("Wrong PIN: 2 attempts left.")
                                   << false << QStringLiteral("PIN of the SIM in COM401:\n(2 attempts left)");
        QTest::newRow("cancel sends nothing") << QStringList{QStringLiteral("<cancel>")} << QString() << false
                                              << QStringLiteral("PIN of the SIM in COM401:\n(3 attempts left)");
        QTest::newRow("not a PIN sends nothing") << QStringList{QStringLiteral("12a4")} << QStringLiteral("A PIN is 4 to 8 digits.")
                                                 << false << QStringLiteral("PIN of the SIM in COM401:\n(3 attempts left)");
        QTest::newRow("third wrong PIN blocks, no PUK asked")
            << QStringList{QStringLiteral("1111"), QStringLiteral("2222"), QStringLiteral("3333")}
            << QStringLiteral("The SIM is blocked and wants its PUK; this program never sends one. Unblock it in a phone.")
            << false << QString();
    }
    void simPinIsAskedAndEnteredOnce()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, told);
        QFETCH(bool, unlocked);
        QFETCH(QString, nextLabel);
        StartModems({*BuiltInProfile(QStringLiteral("pin"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        auto *list = Get<QTreeWidget>(dialog, WizardId::kDeviceList);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("SIM PIN required"));
        QCOMPARE(Get<QLabel>(dialog, WizardId::kStatusLine)->text(), QStringLiteral("SIM PIN required"));
        auto *enterPin = Get<QPushButton>(dialog, WizardId::kEnterPin);
        QVERIFY(!enterPin->isHidden());

        QStringList labels;
        // Each prompt's label is recorded, and the answer is the typed entry with the same
        // position; "<cancel>" makes the prompt return nothing.
        CPin_Prompt::SetHook([&](const QString &label) -> std::optional<QString> {
            labels << label;
            // QStringList::value gives an empty string past the end, so the extra prompt opened
            // for nextLabel is answered with an empty string.
            const QString answer = typed.value(labels.size() - 1);
            return answer == u"<cancel>" ? std::nullopt : std::optional<QString>(answer);
        });
        // One click per typed answer, each waited out before the next click.
        for (qsizetype i = 0; i < typed.size(); ++i) {
            enterPin->click();
            QVERIFY(WaitIdle(dialog));
        }
        QCOMPARE(labels.first(), QStringLiteral("PIN of the SIM in COM401:\n(3 attempts left)"));
        QCOMPARE(labels.size(), typed.size()); // one prompt, one AT+CPIN per click
        QCOMPARE(answers.Last(), told);
        // The button hides once the SIM is unlocked, or after the third wrong answer blocks it
        // (only the blocking row types three answers).
        QCOMPARE(enterPin->isHidden(), unlocked || typed.size() == 3);
        if (unlocked) {
            QCOMPARE(dialog.Wizard().rows[0].device.simState, ESim_State::Ready);
            // Once unlocked, the row's third column shows the service centre instead of the SIM
            // state.
            QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("+447785016005"));
            QCOMPARE(Get<QLineEdit>(dialog, WizardId::kDefaultSmsc)->text(), QStringLiteral("+447785016005"));
            QVERIFY(Get<QLabel>(dialog, WizardId::kStatusLine)->text().isEmpty());
        }
        // One more click shows the following prompt: a wrong PIN lowers the count from 3 to 2
        // attempts, while cancelling or a malformed PIN leaves it at 3.
        if (!nextLabel.isEmpty()) {
            enterPin->click();
            QVERIFY(WaitIdle(dialog));
            QCOMPARE(labels.last(), nextLabel);
        }
        CPin_Prompt::SetHook({});
    }

    // bulksms-gui --simulate N: the simulated modems are chosen at start ("All Device"
    // current for several); the wizard then finds and confirms them again, and a Send
    // goes through the device the selector names, or through all of them.
    void simulatedSessionSendsThroughTheConfirmedDevices_data()
    {
        QTest::addColumn<int>("modems");
        QTest::addColumn<int>("picked"); // selector entry picked after the wizard; -1: as it comes
        QTest::addColumn<QList<int>>("ports");
        QTest::newRow("--simulate 1") << 1 << -1 << QList<int>{401};
        QTest::newRow("--simulate 3, All Device") << 3 << -1 << QList<int>{401, 402, 403};
        QTest::newRow("--simulate 3, one picked") << 3 << 1 << QList<int>{402};
    }
    void simulatedSessionSendsThroughTheConfirmedDevices()
    {
        QFETCH(int, modems);
        QFETCH(int, picked);
        QFETCH(QList<int>, ports);
        // This test uses its own simulated devices, so the shared simulator and its BULKSMS_PORTS
        // setting are cleared first.
        sim.Stop();
        qunsetenv("BULKSMS_PORTS");
        CSimulated_Devices simulated;
        const CResult started = simulated.Start(QString::number(modems));
        QVERIFY2(started.ok(), qPrintable(started.text));
        // The simulated records go into the global DeviceTables() before the main window is built,
        // which is how the devices count as already chosen at start.
        PublishChosenDevices(simulated.Records(), DeviceTables());
        CZENQ_Bulk_SMSDlg window;
        window.WizardCommand().ShowPublished();
        auto *selector = Main<QComboBox>(window, ctl::kDeviceList);
        auto *runDevices = Main<QComboBox>(window, ctl::kRunDeviceMirror);
        // With several modems the last entry, "All Device", is current; with one modem the only
        // entry is.
        const QString last = modems > 1 ? QStringLiteral("All Device") : selector->itemText(0);
        QCOMPARE(selector->currentText(), last);

        // The runner must be set before Run, because Run shows the wizard's windows and this
        // runner answers each of them.
        AnswerWizardAndRun();
        window.WizardCommand().Run();
        // "All Device" is added only for several modems, so three modems give 4 entries and one
        // modem gives 1; either way the last entry stays current.
        QCOMPARE(selector->count(), modems > 1 ? modems + 1 : 1);
        QCOMPARE(selector->currentIndex(), selector->count() - 1);
        QCOMPARE(runDevices->currentIndex(), runDevices->count() - 1);
        QCOMPARE(selector->currentText(), modems > 1 ? QStringLiteral("All Device") : selector->itemText(0));
        QVERIFY(selector->itemText(0).startsWith(QStringLiteral("COM401 - ")));
        QCOMPARE(Main<QLabel>(window, ctl::kSelectedDeviceText)->text(),
                 modems > 1 ? QStringLiteral("(%1) USB Modem selected.").arg(modems)
                            : DeviceTables().Snapshot().selectedDeviceText);
        // Index 1 is the second device, COM402, which is then the only port expected to deliver.
        if (picked >= 0)
            selector->setCurrentIndex(picked);

        window.SendCommand().pacing = CPacing::Zero();
        const int rows = 9;
        window.FillDemoRows(rows);
        Main<QPushButton>(window, ctl::kSend)->click();
        // The send is over once its run is closed and the main window is enabled again; this may
        // take up to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(!window.SendCommand().RunOpen() && window.isEnabled(), 60000);
        QVERIFY2(!answers.Texts().contains(NoDeviceText()), qPrintable(answers.Last()));
        const auto used = DeliveredPerPort(simulated.DeliveryLogPath(), simulated.PortPaths());
        QList<int> usedPorts;
        int delivered = 0;
        // The map's order makes usedPorts ascending, which matches the expected lists such as
        // {401, 402, 403}.
        for (const auto &[port, count] : used) {
            usedPorts << port;
            delivered += count;
        }
        QCOMPARE(usedPorts, ports);
        // All nine demo rows must be delivered, however they are spread over the ports.
        QCOMPARE(delivered, rows);
    }

    // A row whose port no longer opens shows nothing of the row loaded before it:
    // no details, no service centre, no custom number, no test cases; and the
    // confirmation does not give it the other device's custom number.
    void aFailedDetailsLoadLeavesNothingOfThePreviousDevice()
    {
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("no-smsc"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(dialog.LoadedRow(), 0);
        // A custom number saved on row 0 adds custom-centre cases to the two default ones: 2 + 2 =
        // 4.
        Get<QCheckBox>(dialog, WizardId::kUseCustom)->setChecked(true);
        Get<QLineEdit>(dialog, WizardId::kCustomSmsc)->setText(QStringLiteral("+447700900999"));
        Get<QPushButton>(dialog, WizardId::kSave)->click();
        QCOMPARE(int(dialog.Cases().size()), 4);

        // Holding COM402 open makes the details load of the second row fail.
        CSMSSerialPort holder; // another program holds COM402
        QVERIFY(holder.Open(402, 1000, 9600));
        auto *list = Get<QTreeWidget>(dialog, WizardId::kDeviceList);
        // Selecting the row is enough to start loading its details, so the test waits for idle
        // afterwards.
        list->setCurrentItem(list->topLevelItem(1));
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(dialog.LoadedRow(), 1);
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDetailsList)->topLevelItemCount(), 0);
        QVERIFY(Get<QLineEdit>(dialog, WizardId::kDefaultSmsc)->text().isEmpty());
        QVERIFY(!Get<QCheckBox>(dialog, WizardId::kUseCustom)->isChecked());
        QVERIFY(Get<QLineEdit>(dialog, WizardId::kCustomSmsc)->text().isEmpty());
        QVERIFY(dialog.Cases().empty());
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kTestList)->topLevelItemCount(), 0);
        // Released before Confirm so that only the missing service centre, not the busy port,
        // shapes the question.
        holder.Close();

        answers.script = {EMsg_Answer::Ok}; // COM402 has no service centre: go on without it
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QVERIFY(WaitIdle(dialog));
        // Row 1 keeps an empty service centre rather than row 0's custom number.
        QCOMPARE(dialog.Wizard().rows[1].device.smsc, QString());
        QVERIFY(answers.Last().startsWith(QStringLiteral("COM402 - ")));
        QVERIFY(answers.Last().contains(QStringLiteral("Default SMSC Number could not be located")));
        // Ok skips COM402, so only row 0 is chosen, with its own custom number.
        QCOMPARE(int(tables.Snapshot().chosen.size()), 1);
        QCOMPARE(tables.Snapshot().chosen[0].smsc, QStringLiteral("+447700900999"));
    }

    // Ports that open but never answer: the no-device window, naming them.
    void onlySilentPortsShowTheNoDeviceWindowWithThem()
    {
        // Two silent profiles: the ports open but never answer, so the scan lists nothing.
        StartModems({*BuiltInProfile(QStringLiteral("silent")), *BuiltInProfile(QStringLiteral("silent"))});
        QString shown;
        // Every window except the no-device window is rejected; that window's label texts are
        // gathered one per line.
        CDialog_Runner::SetRunner([&shown](QDialog &dialog) {
            if (dynamic_cast<CNo_Device_Dlg *>(&dialog) == nullptr)
                return int(QDialog::Rejected);
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                shown += label->text() + u'\n';
            // A label whose controlId property is the silent-ports id adds a marker, showing that
            // the list of ports sits in its own label.
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                if (label->property("controlId").toInt() == WizardId::kSilentPorts)
                    shown += QStringLiteral("[silent]");
            return int(QDialog::Accepted);
        });
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 0);
        QVERIFY2(shown.contains(QStringLiteral("No compatible device found connected to your computer.")), qPrintable(shown));
        const QStringList paths = sim.PortPaths();
        QVERIFY2(shown.contains(QStringLiteral("These ports opened but did not answer:\n")), qPrintable(shown));
        // For i = 0 the expected line is "\nCOM401 (" + first path + ")\n"; a contains check is
        // used because other silent ports may be listed too.
        for (int i = 0; i < 2; ++i) // beside any silent port of the machine itself
            QVERIFY2(shown.contains(QStringLiteral("\nCOM%1 (%2)\n").arg(401 + i).arg(paths[i])), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("[silent]")));
    }

    // The custom cases come with any number in the custom field; a check box
    // click loads its row; the mode cell offers the row's own modes in place.
    void customCasesCheckLoadsAndModeCell()
    {
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("text-only"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        auto *useCustom = Get<QCheckBox>(dialog, WizardId::kUseCustom);
        // Saving with the custom box checked and then unchecked yields custom cases first and
        // default cases after.
        useCustom->setChecked(true);
        Get<QLineEdit>(dialog, WizardId::kCustomSmsc)->setText(QStringLiteral("+447700900999"));
        Get<QPushButton>(dialog, WizardId::kSave)->click();
        useCustom->setChecked(false);
        Get<QPushButton>(dialog, WizardId::kSave)->click();
        QStringList names;
        for (const CTest_Case &c : dialog.Cases())
            names << c.name;
        QCOMPARE(names, (QStringList{QStringLiteral("PDU_CUS_SMSC"), QStringLiteral("TXT_CUS_SMSC"),
                                     QStringLiteral("PDU_DEF_SMSC"), QStringLiteral("TXT_DEF_SMSC")}));

        auto *list = Get<QTreeWidget>(dialog, WizardId::kDeviceList);
        // Unchecking row 1's box both loads that row and records it as unchecked.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(dialog.LoadedRow(), 1);
        QVERIFY(!dialog.Wizard().rows[1].checked);
        QVERIFY(Get<QRadioButton>(dialog, WizardId::kTextMode)->isChecked());

        // Selects the mode cell of a row, waits for its details, opens the editor and reads the
        // offered modes; it returns a null box and an empty list when no combo box appears.
        const auto offered = [&](int row) {
            list->setCurrentItem(list->topLevelItem(row), 5);
            WaitIdle(dialog);
            list->editItem(list->topLevelItem(row), 5);
            auto *choice = qobject_cast<QComboBox *>(list->indexWidget(list->model()->index(row, 5)));
            QStringList items;
            for (int i = 0; choice != nullptr && i < choice->count(); ++i)
                items << choice->itemText(i);
            return std::make_pair(choice, items);
        };
        auto [textOnly, textItems] = offered(1);
        QVERIFY(textOnly != nullptr);
        QCOMPARE(textItems, QStringList{QStringLiteral("Text Mode")});
        auto [both, bothItems] = offered(0);
        QVERIFY(both != nullptr);
        QCOMPARE(bothItems, (QStringList{QStringLiteral("PDU Mode"), QStringLiteral("Text Mode")}));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as a
        // user's pick.
        both->setCurrentIndex(1);
        emit both->activated(1);
        // QTRY_COMPARE because the mode change may settle only after further events.
        QTRY_COMPARE(dialog.Wizard().rows[0].device.mode, EDevice_Mode::Text);
        QCOMPARE(list->topLevelItem(0)->text(5), QStringLiteral("Text Mode"));
        QVERIFY(answers.Last().startsWith(QStringLiteral("Information:\n\nYou have selected")));
        QVERIFY(Get<QRadioButton>(dialog, WizardId::kTextMode)->isChecked());

        // Emitting clicked directly stands in for a mouse click on the link.
        Get<CLink_Label>(dialog, WizardId::kSmscInfoLink)->clicked();
        QVERIFY(answers.Last().startsWith(QStringLiteral("You can find SMSC Number in")));
    }

    // The test report is saved through the exports' save dialog and announced by
    // the saved-file notice, which offers to open it.
    void savedTestReportUsesTheSavedFileNotice()
    {
        StartModems({*BuiltInProfile(QStringLiteral("generic"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        Get<QLineEdit>(dialog, WizardId::kTestRecipient)->setText(QStringLiteral("+447700900123"));
        Get<QPushButton>(dialog, WizardId::kSendTest)->click();
        QVERIFY(WaitIdle(dialog));
        const QString path = dir.filePath(QStringLiteral("report.log"));
        // Whatever formats are offered, the hook picks a fixed path and the text format.
        CExport_Save_Dialog::SetHook([path](const std::vector<EExport_Format> &) {
            return std::optional<CExport_Save_Choice>(CExport_Save_Choice{path, EExport_Format::Txt});
        });
        QString notice;
        bool openOffered = false;
        // The notice is read and then rejected, so no file is opened.
        CDialog_Runner::SetRunner([&](QDialog &shown) {
            if (auto *log = dynamic_cast<COpen_Export_Log *>(&shown)) {
                notice = log->Message();
                openOffered = log->OpenBox()->isChecked() && log->OpenBox()->text() == u"Open exported file.";
            }
            return int(QDialog::Rejected);
        });
        Get<QPushButton>(dialog, WizardId::kSaveReport)->click();
        // The format's extension is appended even to a path that already has one: report.log
        // becomes report.log.txt.
        QCOMPARE(notice, QStringLiteral("Test SMS status report has been saved.\n\n") + path + QStringLiteral(".txt"));
        QVERIFY(openOffered);
        QVERIFY(QFile::exists(path + QStringLiteral(".txt")));
    }

    void moreThan32DevicesAreRefused()
    {
        // 33 modems, one more than the limit, and a longer idle wait because the scan covers them
        // all.
        StartModems(QList<CModem_Profile>(33, *BuiltInProfile(QStringLiteral("generic"))));
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog, 60000));
        // All 33 are listed; the limit applies only when confirming.
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 33);
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QVERIFY(WaitIdle(dialog, 60000));
        QCOMPARE(answers.Last(), QStringLiteral("You should not select more than 32 valid mobile phone device."));
        // After the refusal the window stays open and nothing is published or offered in the
        // selector.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(tables.Snapshot().ConnectedDeviceReportText().isEmpty());
        QVERIFY(tables.Snapshot().selector.isEmpty());
    }
};

QTEST_MAIN(CTest_Wizard_Windows)
#include "test_wizard_windows.moc"
