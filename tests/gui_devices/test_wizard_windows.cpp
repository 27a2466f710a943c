// The wizard's device window driven as a user would, against simulated modems,
// with every message box answered by script.

#include "devices/device_tables.h"
#include "devices/phone_list_dlg.h"
#include "devices/pin_prompt.h"
#include "devices/wizard_ids.h"
#include "gui_test_support.h"
#include "modem_simulator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

// Drives the device window against simulated modems and checks what it shows, what it asks and
// what it publishes. Each test starts its own set of modems through StartModems, and every message
// box is answered from `answers.script`.
class CTest_Wizard_Windows : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole test case; its path becomes the simulator's directory on every restart.
    QTemporaryDir dir;
    // One simulator shared by all tests; StartModems stops the previous run first, and
    // cleanupTestCase stops the last one.
    CModem_Simulator sim;
    // Replaced by a default-constructed value and installed again before each test, so `asked` and
    // `script` from one test do not carry into the next.
    CScripted_Answers answers;

    // Restarts the simulator with `profiles` and then puts its ports setting into BULKSMS_PORTS in
    // this process's environment. QVERIFY2 returns only from this helper, so a failed start marks
    // the test failed and leaves BULKSMS_PORTS as it was, but the calling test still runs on.
    void StartModems(QList<CModem_Profile> profiles)
    {
        sim.Stop();
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = profiles;
        QString error;
        QVERIFY2(sim.Start(options, &error), qPrintable(error));
        qputenv("BULKSMS_PORTS", sim.PortsSetting().toUtf8());
    }
    static CPacing Pacing()
    {
        // Every delay starts at what CPacing::Zero() gives; only the scan timeout and the
        // discovery pause are raised.
        CPacing pacing = CPacing::Zero();
        pacing.scanTimeoutMs = 500;
        // The simulator flushes a port's input when it notices the close of the
        // previous client, which can drop the first command of a client that opened
        // the port just after (the probe, the details loader); real modems do not.
        pacing.discoveryPauseMs = 1000;
        return pacing;
    }
    static bool WaitIdle(CPhone_List_Dlg &dialog, int timeoutMs = 30000)
    {
        // qWaitFor keeps processing events while it polls, so the window's queued ends can arrive
        // and move Activity back to None.
        const bool idle = QTest::qWaitFor([&] { return dialog.Activity() == CDevice_Activity::EKind::None; }, timeoutMs);
        QTest::qWait(300); // no click comes faster than this (see Pacing)
        return idle;
    }
    // The result is used without a null check, so `id` must name a control of type W in this
    // dialog.
    template <class W> static W *Get(CPhone_List_Dlg &dialog, int id) { return qobject_cast<W *>(dialog.Control(id)); }

private slots:
    // QtTest runs this before every test function, including once per data row.
    void init()
    {
        answers = CScripted_Answers();
        answers.Install();
    }
    void cleanupTestCase() { sim.Stop(); }

    void scanListsDevicesAndLoadsTheFirst()
    {
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("text-only"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        auto *list = Get<QTreeWidget>(dialog, WizardId::kDeviceList);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(4), QStringLiteral("IMEI No."));
        QVERIFY(list->isColumnHidden(4));
        QCOMPARE(list->columnWidth(1), 160);
        QCOMPARE(list->topLevelItem(1)->text(5), QStringLiteral("Text Mode"));
        // The first row's tooltip is the first simulated port, so rows are expected in port order.
        QCOMPARE(list->topLevelItem(0)->toolTip(0), sim.PortPaths().first());
        // No row was clicked, so a loaded row 0 means the first device's details were loaded as
        // part of the scan.
        QCOMPARE(dialog.LoadedRow(), 0);
        QCOMPARE(Get<QLineEdit>(dialog, WizardId::kDefaultSmsc)->text(), QStringLiteral("+447785016005"));
        QCOMPARE(int(dialog.Cases().size()), 2); // PDU and text with the default centre
    }

    void closeDuringAScanAsksAndNoLetsItFinish()
    {
        // 60 ms per command on four modems keeps the scan running when reject() is called just
        // after StartScan().
        QList<CModem_Profile> slow(4, *BuiltInProfile(QStringLiteral("generic")));
        for (auto &p : slow)
            p.commandLatencyMs = 60;
        StartModems(slow);
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        // A No to the "Terminating the current process" question lets the scan go on, so all four
        // rows still arrive and the dialog keeps result 0.
        answers.script = {EMsg_Answer::No};
        dialog.reject();
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY(answers.Last().startsWith(QStringLiteral("Terminating the current process")));
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 4);
        QCOMPARE(dialog.result(), 0);

        // The same close with Yes must return promptly: the scan has stopped by the time reject()
        // returns, with no device selected.
        dialog.StartScan();
        answers.script = {EMsg_Answer::Yes};
        QElapsedTimer clock;
        clock.start();
        dialog.reject(); // Yes: stops, then acts as "Continue without Device Selection..."
        QVERIFY(dialog.Activity() == CDevice_Activity::EKind::None);
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(tables.Snapshot().selectedDeviceText.isEmpty());
    }

    void stopTestKeepsTheWindowTestingUntilTheWorkerEnds()
    {
        CModem_Profile slow = *BuiltInProfile(QStringLiteral("generic"));
        // 400 ms per submit keeps the first case in "Sending..." long enough for the Stop, close
        // and Confirm clicks to arrive while it is in flight.
        slow.submitLatencyMs = 400;
        StartModems({slow});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        Get<QLineEdit>(dialog, WizardId::kTestRecipient)->setText(QStringLiteral("+447700900123"));
        Get<QPushButton>(dialog, WizardId::kSendTest)->click();
        QCOMPARE(dialog.Activity(), CDevice_Activity::EKind::Test);
        QVERIFY(QTest::qWaitFor([&] { return dialog.Cases()[0].status == QStringLiteral("Sending..."); }, 5000));
        answers.script = {EMsg_Answer::Yes};
        Get<QPushButton>(dialog, WizardId::kStopTest)->click();
        dialog.reject(); // refused while the case in flight completes
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QCOMPARE(dialog.Activity(), CDevice_Activity::EKind::Test);
        // The dialog was never shown, so this holds through result() staying 0, which means
        // neither the close nor the Confirm ended it.
        QVERIFY(dialog.isVisible() || dialog.result() == 0);
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(dialog.Cases()[0].status, QStringLiteral("Message sent successfully."));
        // Only the case already in flight completes; the next case is marked Stopped instead of
        // being sent.
        QCOMPARE(dialog.Cases()[1].status, QStringLiteral("Stopped"));
        QVERIFY(dialog.Wizard().rows[0].history.contains(QLatin1String("TXT_DEF_SMSC||Stopped||")));
    }

    void confirmationAsksInRowOrderAndPublishes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("published");
        QTest::newRow("ok skips the device") << int(EMsg_Answer::Ok) << true;
        // The single OkCancel question is answered with this value; Ok goes on without the device
        // it asked about, and Cancel leaves the window open.
        QTest::newRow("cancel stays in the window") << int(EMsg_Answer::Cancel) << false;
    }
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
        // COM402 is the second port, the "no-smsc" profile, so only that device draws the
        // question.
        QVERIFY2(answers.asked[0].text.startsWith(QStringLiteral("COM402 - ")), qPrintable(answers.asked[0].text));
        QCOMPARE(dialog.result() == QDialog::Accepted, published);
        QCOMPARE(tables.Snapshot().connectedDeviceReport.isEmpty(), !published);
        // With Ok, the two other devices are chosen; with Cancel, the snapshot holds one entry and
        // no report is published.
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
        // An empty nextLabel means no extra click is made after these answers.
        QTest::newRow("right PIN") << QStringList{QStringLiteral("1234")} << QStringLiteral("PIN accepted.") << true << QString();
        // One wrong answer takes the attempts shown in the next prompt from 3 to 2.
        QTest::newRow("wrong PIN") << QStringList{QStringLiteral("0000")} << QStringLiteral("Wrong PIN: 2 attempts left.")
                                   << false << QStringLiteral("PIN of the SIM in COM401:\n(2 attempts left)");
        // Neither a cancel nor a malformed PIN sends anything, so the next prompt still shows 3
        // attempts.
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
        // The hook stands in for the PIN dialog: the nth prompt gets `typed[n-1]`, and "<cancel>"
        // becomes std::nullopt. On the extra click made for nextLabel, value() past the end gives
        // an empty QString, which is returned as an empty answer, not as a cancel.
        CPin_Prompt::SetHook([&](const QString &label) -> std::optional<QString> {
            labels << label;
            const QString answer = typed.value(labels.size() - 1);
            return answer == u"<cancel>" ? std::nullopt : std::optional<QString>(answer);
        });
        for (qsizetype i = 0; i < typed.size(); ++i) {
            enterPin->click();
            QVERIFY(WaitIdle(dialog));
        }
        QCOMPARE(labels.first(), QStringLiteral("PIN of the SIM in COM401:\n(3 attempts left)"));
        QCOMPARE(labels.size(), typed.size()); // one prompt, one AT+CPIN per click
        QCOMPARE(answers.Last(), told);
        // Enter PIN stays visible after a wrong, cancelled or malformed answer; it is hidden once
        // the SIM is unlocked or once three wrong answers have blocked it.
        QCOMPARE(enterPin->isHidden(), unlocked || typed.size() == 3);
        if (unlocked) {
            QCOMPARE(dialog.Wizard().rows[0].device.simState, ESim_State::Ready);
            QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("+447785016005"));
            QCOMPARE(Get<QLineEdit>(dialog, WizardId::kDefaultSmsc)->text(), QStringLiteral("+447785016005"));
            QVERIFY(Get<QLabel>(dialog, WizardId::kStatusLine)->text().isEmpty());
        }
        if (!nextLabel.isEmpty()) {
            enterPin->click();
            QVERIFY(WaitIdle(dialog));
            QCOMPARE(labels.last(), nextLabel);
        }
        // The hook is static, so it is cleared here to keep it from answering prompts in later
        // tests.
        CPin_Prompt::SetHook({});
    }

    void moreThan32DevicesAreRefused()
    {
        // 33 modems, one more than the limit, with 60 s waits because scanning that many takes
        // longer.
        StartModems(QList<CModem_Profile>(33, *BuiltInProfile(QStringLiteral("generic"))));
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog, 60000));
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 33);
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QVERIFY(WaitIdle(dialog, 60000));
        QCOMPARE(answers.Last(), QStringLiteral("You should not select more than 32 valid mobile phone device."));
        // The refusal leaves the dialog open (result 0) and publishes neither a report nor a
        // selector.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(tables.Snapshot().connectedDeviceReport.isEmpty());
        QVERIFY(tables.Snapshot().selector.isEmpty());
    }
};

QTEST_MAIN(CTest_Wizard_Windows)
#include "test_wizard_windows.moc"
