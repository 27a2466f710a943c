// The sending progress window and the Send command on simulated modems.

#include "gui_test_support.h"

#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "modem_simulator.h"
#include "gui/sending/send_command.h"
#include "core/sending/send_checks.h"
#include "gui/sending/progress_table_model.h"
#include "core/sending/run_texts.h"
#include "gui/sending/sending_progress_dlg.h"
#include "gui/sending/progress_export.h"
#include "gui/export/open_export_log_dlg.h"
#include "gui/export/status_export_opt_dlg.h"
#include "core/app/data_folder.h"
#include "core/stores/exclusion_store.h"
#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

class TestSendingWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CModem_Simulator sim;
    CScripted_Answers answers;

    // Restarts the simulator with `devices` identical modem profiles and builds a matching run:
    // row i gets the number "+44770090" plus i zero-padded to four digits (i = 7 gives
    // "+447700900007") and the text "Hi". Device d gets port 401 + d, so two devices are COM401
    // and COM402. A non-empty `failingDestination` adds the same failure rule to every profile.
    CRun_Setup Setup(int rows, int devices, int latencyMs = 0, const QString &failingDestination = {})
    {
        CModem_Profile profile;
        profile.submitLatencyMs = latencyMs;
        if (!failingDestination.isEmpty())
            profile.failures = {{QStringLiteral("+CMS ERROR: 38"), failingDestination, 0, 1.0}};
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles.clear();
        for (int d = 0; d < devices; ++d)
            options.profiles << profile;
        // Stops any earlier simulator and drops its deliveries before starting, so
        // sim.Deliveries() counts only the run this call sets up, even when a test calls Setup
        // twice.
        sim.Stop();
        sim.ClearDeliveries();
        // qFatal ends the whole test process; no test can go on without simulated ports.
        if (!sim.Start(options))
            qFatal("simulator");
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        CRun_Setup setup;
        for (int i = 0; i < rows; ++i)
            setup.rows.push_back({QStringLiteral("+44770090%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Hi")});
        for (int d = 0; d < devices; ++d) {
            CRun_Device device;
            // Port numbers and names follow the same 401 + d rule as the simulator's profile
            // order, so the second device shows as "COM402 - SIM".
            device.portNumber = 401 + d;
            device.portName = QStringLiteral("COM%1").arg(401 + d);
            device.displayText = device.portName + QStringLiteral(" - SIM");
            setup.options.devices.push_back(device);
        }
        setup.pacing = CPacing::Zero();
        return setup;
    }
    // Returns the text of a label or a push button. For any other widget, or a null control, both
    // qobject_casts yield null and the result is an empty string.
    static QString Text(CSMS_Sending_Dlg &dlg, int id)
    {
        QWidget *w = dlg.Control(id);
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        if (auto *button = qobject_cast<QPushButton *>(w))
            return button->text();
        return {};
    }

    // A main window whose devices are the simulated ones, with `rows` demonstration rows
    // carrying `message`; Send's progress window runs to its end and closes.
    std::unique_ptr<CZENQ_Bulk_SMSDlg> WindowOnSimulator(int rows, int devices, const QString &message, bool *ran)
    {
        // The Setup call restarts the simulator with its devices. Only its device list is used;
        // the rows come from FillDemoRows below.
        const CRun_Setup setup = Setup(rows, devices);
        auto window = std::make_unique<CZENQ_Bulk_SMSDlg>();
        QStringList entries;
        for (const CRun_Device &d : setup.options.devices)
            entries << d.displayText;
        if (devices > 1)
            entries << QStringLiteral("All Device");
        window->ApplyWizardOutcome(true, entries, entries.constLast());
        // The devices are copied into the lambda because `setup` ends with this method, while the
        // window keeps the override.
        const auto runDevices = setup.options.devices;
        window->SendCommand().devicesOverride = [runDevices] { return runDevices; };
        window->SendCommand().pacing = CPacing::Zero();
        qobject_cast<CLimited_Text_Edit *>(window->Control(ctl::kComposer))->SetText(message);
        window->FillDemoRows(rows);
        // The handler must be registered before Send is clicked. Setting *ran lets callers check
        // that a progress window opened at all; tests of refused runs expect it to stay false.
        RunDialogsWith<CSMS_Sending_Dlg>([ran](CSMS_Sending_Dlg &dlg) {
            *ran = true;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
            dlg.StopOrClose();
        });
        return window;
    }
    QStringList DeliveredDestinations() const
    {
        QStringList numbers;
        for (const CDelivery_Record &record : sim.Deliveries())
            numbers << record.destination;
        // Sorted, so comparisons do not depend on which device delivered which number.
        numbers.sort();
        return numbers;
    }

private slots:
    void init()
    {
        answers = {};
        answers.Install();
    }

    void AWholeRunEndsInTheFinishedState()
    {
        CSMS_Sending_Dlg dlg(nullptr, Setup(6, 2), {false, 0, 10, {}});
        // The tester checks the model's consistency on every change while the run updates it, and
        // reports breaches as test failures.
        QAbstractItemModelTester tester(dlg.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dlg.windowTitle(), kSendingCaption);
        // Just after construction the window is still populating, and Stop/Close stays disabled
        // until that ends.
        QCOMPARE(Text(dlg, progress_ctl::kState), kStatePopulating);
        QVERIFY(!dlg.Control(progress_ctl::kStopClose)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
        QCOMPARE(Text(dlg, progress_ctl::kState), kStateFinished);
        QCOMPARE(dlg.windowTitle(), kFinishedCaption);
        QCOMPARE(Text(dlg, progress_ctl::kStopClose), QStringLiteral("Close"));
        QVERIFY(!dlg.Control(progress_ctl::kExport)->isHidden());
        // All six rows were sent, so the totals read 6 of 6 at 100.00%.
        QCOMPARE(Text(dlg, progress_ctl::kTotals), QStringLiteral("6 / 6 Message or 100.00%"));
        for (int row = 0; row < 6; ++row)
            QCOMPARE(dlg.Model()->index(row, kColUseStatus).data().toString(), run_text::kDone);
        QCOMPARE(int(sim.Deliveries().size()), 6);
        QVERIFY(dlg.Control(progress_ctl::kList)->property("controlId").toInt() == progress_ctl::kList);
        // Each device's counts, as the run kept them; together every delivery.
        auto *devices = qobject_cast<QTableWidget *>(dlg.Control(progress_ctl::kDevices));
        // One row per device; row 1 is the second device, COM402.
        QCOMPARE(devices->rowCount(), 2);
        QCOMPARE(devices->item(1, 0)->text(), QStringLiteral("COM402 - SIM"));
        int sent = 0;
        for (int r = 0; r < 2; ++r) {
            sent += devices->item(r, 1)->text().toInt();
            // With no failure rule in this setup, the third and fourth columns must read 0 for
            // both devices.
            QCOMPARE(devices->item(r, 2)->text(), QStringLiteral("0"));
            QCOMPARE(devices->item(r, 3)->text(), QStringLiteral("0"));
        }
        QCOMPARE(sent, 6);
        // A netbook screen (1024x600 less a title bar) holds the whole window.
        dlg.show();
        // Taking the larger of the current size and the layout's minimum size hint measures the
        // least the window can shrink to, not just its first size.
        const QSize shown = dlg.size().expandedTo(dlg.minimumSizeHint());
        QVERIFY2(shown.width() <= 1024 && shown.height() <= 560, qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    }

    // "Need help?" opens the support text over the progress window.
    void TheHelpLinkOpensTheSupportText()
    {
        CSMS_Sending_Dlg dlg(nullptr, Setup(1, 1), {false, 0, 10, {}});
        auto *link = qobject_cast<CLink_Label *>(dlg.Control(progress_ctl::kHelp));
        QVERIFY(link && link->IsPointing());
        // Emitting the signal directly tests the link's handler without simulating a mouse click.
        emit link->clicked();
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].caption, QStringLiteral("Support"));
        QVERIFY(answers.Last().contains(QStringLiteral("Help Manual")));
        // Lets the run end before `dlg` is destroyed at the end of scope.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
    }

    void StopAnsweredNoChangesNothingYesStopsTheRest()
    {
        // Thirty rows with 100 ms submit latency keep the run going long enough to be stopped
        // partway through.
        CSMS_Sending_Dlg dlg(nullptr, Setup(30, 1, 100), {false, 0, 10, {}});
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(progress_ctl::kStopClose)->isEnabled(), 5000);
        QVERIFY(sim.WaitForDeliveries(1, 10000));
        // A scripted No declines the confirmation, so the run must not be marked as
        // stop-requested.
        answers.script = {EMsg_Answer::No};
        dlg.StopOrClose();
        QCOMPARE(answers.Last(), QStringLiteral("Are you sure you want to continue?"));
        QCOMPARE(answers.asked.last().caption, kCaptionConfirm);
        QVERIFY(!dlg.Run().Status().stopRequested);
        answers.script = {EMsg_Answer::Yes};
        dlg.StopOrClose();
        // The run winds down behind the please-wait window.
        QVERIFY(dlg.PleaseWait() && dlg.PleaseWait()->isVisible());
        QCOMPARE(dlg.PleaseWait()->Text(), QStringLiteral("It may take a while, Please wait..."));
        // While the run winds down, the progress window itself stays disabled.
        QVERIFY(!dlg.isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
        // QTRY is used because the please-wait window goes away asynchronously after the finish.
        QTRY_VERIFY(!dlg.PleaseWait());
        QVERIFY(dlg.isEnabled());
        const CRun_Counts counts = dlg.Run().Counts();
        // Some rows were stopped, while every row counted as sent matches a real delivery.
        QVERIFY(counts.stopped > 0);
        QCOMPARE(counts.sent, int(sim.Deliveries().size()));
        // Row 29, the last of the thirty, never got a turn.
        QCOMPARE(dlg.Model()->index(29, kColStatus).data().toString(), run_text::kStopped);
        // A stopped run says so, and its bars keep what was done.
        QCOMPARE(dlg.windowTitle(), kStoppedCaption);
        QCOMPARE(Text(dlg, progress_ctl::kState), kStateStopped);
        QVERIFY(Text(dlg, progress_ctl::kNotice).startsWith(kStoppedCaption + QStringLiteral("\n\n")));
        auto *rows = qobject_cast<QProgressBar *>(dlg.Control(progress_ctl::kRowsBar));
        QCOMPARE(qint64(rows->value()), dlg.Run().Status().rowsFinished);
        // A value below the maximum shows the bar kept the partial count rather than jumping to
        // full.
        QVERIFY(rows->value() < rows->maximum());
        QCOMPARE(qobject_cast<QProgressBar *>(dlg.Control(progress_ctl::kActivityBar))->value(), 0);
        QCOMPARE(Text(dlg, progress_ctl::kTotals), dlg.Run().Totals());
        QCOMPARE(Text(dlg, progress_ctl::kStopClose), QStringLiteral("Close"));
    }

    void ThePauseLabelCountsDown()
    {
        CRun_Setup setup = Setup(4, 1);
        // With a pause after every 2 messages lasting 3000 ms, the 4-row run pauses once midway,
        // and the label counts down to "1 Second" before the run goes on.
        setup.options.pauseEvery = 2;
        setup.options.pauseLengthMs = 3000;
        CSMS_Sending_Dlg dlg(nullptr, std::move(setup), {false, 0, 10, {}});
        auto *pause = qobject_cast<QLabel *>(dlg.Control(progress_ctl::kPause));
        QTRY_VERIFY_WITH_TIMEOUT(pause->text().startsWith(QStringLiteral("Pausing the process for ")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pause->text(), QStringLiteral("Pausing the process for 1 Second."), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
        // At the finish the pause label is cleared.
        QVERIFY(pause->text().isEmpty());
    }

    void SendRefusesAnEmptyListAndAMissingDevice()
    {
        CZENQ_Bulk_SMSDlg window;
        // With no device applied yet, the device check refuses first.
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        QCOMPARE(answers.Last(), NoDeviceText());
        // Once a device is applied, the same click reaches the next check: the empty list.
        window.ApplyWizardOutcome(true, {QStringLiteral("COM401 - SIM")}, QStringLiteral("COM401 - SIM"));
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        QCOMPARE(answers.Last(), kMsgListEmpty);
    }

    // A refusal of Send gives the focus to the control of the field it names.
    void SendRefusalFocusesTheRefusedField_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("delayed");
        // Data rows that pass 0 clear nothing; the others clear that drop-down.
        QTest::addColumn<int>("clearedControl"); // a pause drop-down left without a value; 0: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focusedControl");
        // An empty list sends focus to number entry. The other two rows turn on delayed delivery
        // with a pause value missing, and focus goes to that drop-down.
        QTest::newRow("empty list") << 0 << false << 0 << kMsgListEmpty << ctl::kNumberEntry;
        QTest::newRow("no pause count") << 2 << true << ctl::kPauseCount << kMsgNoPauseValues << ctl::kPauseCount;
        QTest::newRow("no pause length") << 2 << true << ctl::kPauseLength << kMsgNoPauseValues << ctl::kPauseLength;
    }
    void SendRefusalFocusesTheRefusedField()
    {
        QFETCH(int, rows);
        QFETCH(bool, delayed);
        QFETCH(int, clearedControl);
        QFETCH(QString, text);
        QFETCH(int, focusedControl);
        CZENQ_Bulk_SMSDlg window;
        window.ApplyWizardOutcome(true, {QStringLiteral("COM401 - SIM")}, QStringLiteral("COM401 - SIM"));
        window.FillDemoRows(rows);
        qobject_cast<QCheckBox *>(window.Control(ctl::kDelayedDelivery))->setChecked(delayed);
        if (clearedControl != 0)
            qobject_cast<QComboBox *>(window.Control(clearedControl))->setCurrentIndex(-1);
        window.show();
        window.activateWindow();
        // Focus changes only register in an active window, so the test waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus starts on the composer, so that moving it to the named field can be observed.
        window.Control(ctl::kComposer)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window.Control(ctl::kComposer));
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        QCOMPARE(answers.Last(), text);
        QTRY_COMPARE(QApplication::focusWidget(), window.Control(focusedControl));
    }

    // Send on the window: the blank-message question, the device check behind the
    // please-wait window, then the progress window runs the list to its end.
    void SendRunsTheListThroughTheProgressWindow()
    {
        const CRun_Setup setup = Setup(3, 2);
        CZENQ_Bulk_SMSDlg window;
        window.ApplyWizardOutcome(true, {setup.options.devices[0].displayText, setup.options.devices[1].displayText,
                                         QStringLiteral("All Device")},
                                  QStringLiteral("All Device"));
        const auto devices = setup.options.devices;
        window.SendCommand().devicesOverride = [devices] { return devices; };
        window.SendCommand().pacing = CPacing::Zero();
        window.FillDemoRows(3);
        bool ran = false;
        // Registered before the click, so the dialog that Send opens is driven to its end and
        // closed.
        RunDialogsWith<CSMS_Sending_Dlg>([&ran](CSMS_Sending_Dlg &dlg) {
            ran = true;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
            dlg.StopOrClose();
        });
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        // No message was composed, so Send asks about blank messages; the run still follows.
        QCOMPARE(answers.Last(), kMsgBlankMessages);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 20000);
        // After the progress window closes, the command reports no open run and the main window is
        // usable again.
        QTRY_VERIFY_WITH_TIMEOUT(!window.SendCommand().RunOpen(), 20000);
        QCOMPARE(int(sim.Deliveries().size()), 3);
        QVERIFY(window.isEnabled());
    }

    // Send reloads the exclusion lists in force, so a list changed outside the window
    // (the command line, another program) holds for this run.
    void SendReloadsTheExclusionListsInForce()
    {
        bool ran = false;
        auto window = WindowOnSimulator(3, 1, QStringLiteral("Hi"), &ran);
        // Turning exclusion on loads the lists while none exist, so the list created below is new
        // to the window.
        qobject_cast<QCheckBox *>(window->Control(ctl::kUseExclusion))->click(); // loads the lists: none yet
        // The number of row 1 is excluded. Of three rows, two must be delivered.
        const QString excluded = window->Session().list.Number(1);
        const CExclusion_Store store = CExclusion_Store::ForPaths(AppPaths());
        QVERIFY(store.CreateList(QStringLiteral("Send Test"), {excluded}).ok());
        // The list is created and put in force through the store alone, outside the window, so
        // only Send's reload can pick it up.
        QVERIFY(store.SaveInForce({QStringLiteral("Send Test")}).ok());
        qobject_cast<QPushButton *>(window->Control(ctl::kSend))->click();
        QTRY_VERIFY_WITH_TIMEOUT(ran, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->SendCommand().RunOpen(), 20000);
        QCOMPARE(int(sim.Deliveries().size()), 2);
        QVERIFY(!DeliveredDestinations().contains(excluded));
        QVERIFY(store.DeleteLists({QStringLiteral("Send Test")}).ok());
        QVERIFY(store.SaveInForce({}).ok());
    }

    // With "Save Sent Items" on, a store that cannot be written refuses the run before
    // the first message, with the reason.
    void SendRefusesARunWhoseSentItemsCannotBeSaved()
    {
        bool ran = false;
        auto window = WindowOnSimulator(2, 1, QStringLiteral("Hi"), &ran);
        QCheckBox *save = qobject_cast<QCheckBox *>(window->Control(ctl::kSaveSentItems));
        // A click toggles the box, so it is clicked only when the option is off.
        if (!save->isChecked())
            save->click();
        const QString store = AppPaths().sentItems;
        const QString aside = store + QStringLiteral(".aside");
        QFile::remove(aside);
        // Any existing store file is renamed aside, then replaced by a folder of the same name.
        QVERIFY(!QFile::exists(store) || QFile::rename(store, aside));
        QVERIFY(QDir().mkpath(store)); // a folder where the file should be: nothing opens it
        qobject_cast<QPushButton *>(window->Control(ctl::kSend))->click();
        // The real store is restored before the assertions, because a failing QVERIFY returns at
        // once and would leave the folder in place.
        QDir().rmdir(store);
        if (QFile::exists(aside))
            QFile::rename(aside, store);
        QVERIFY2(answers.Last().startsWith(QStringLiteral("The sent items cannot be saved in ") + store),
                 qPrintable(answers.Last()));
        QVERIFY(!window->SendCommand().RunOpen());
        // A short wait gives a wrongly opened progress window time to appear before `ran` is
        // checked.
        QTest::qWait(100);
        QVERIFY(!ran);
        QVERIFY(sim.Deliveries().empty());
    }

    // Characters 7-bit SMS cannot carry: Send asks before the run, naming one; the
    // phones get what the answer chose.
    void SendAsksAboutCharactersWithoutSeptet_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("received"); // empty: no run
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("Unicode") << int(EMsg_Answer::Yes) << QString::fromUtf16(u"Γειά σου!") << QStringLiteral("ucs2");
        QTest::newRow("question marks") << int(EMsg_Answer::No) << QStringLiteral("Γ??? ??\?!") << QStringLiteral("gsm7");
        QTest::newRow("cancel") << int(EMsg_Answer::Cancel) << QString() << QString();
    }
    void SendAsksAboutCharactersWithoutSeptet()
    {
        QFETCH(int, answer);
        QFETCH(QString, received);
        QFETCH(QString, alphabet);
        bool ran = false;
        // The window's composer holds the Greek text for both rows.
        auto window = WindowOnSimulator(2, 1, QString::fromUtf16(u"Γειά σου!"), &ran);
        answers.script = {EMsg_Answer(answer)};
        qobject_cast<QPushButton *>(window->Control(ctl::kSend))->click();
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].buttons, EMsg_Buttons::YesNoCancel);
        QCOMPARE(answers.asked[0].defaultAnswer, EMsg_Answer::Yes);
        // The question names one uncarried character, "ε", with its code point.
        QVERIFY2(answers.Last().contains(QString::fromUtf16(u"\"ε\" (U+03B5)")), qPrintable(answers.Last()));
        if (received.isEmpty()) {
            QVERIFY(!window->SendCommand().RunOpen());
            QTest::qWait(100);
            QVERIFY(!ran);
            QVERIFY(sim.Deliveries().empty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(ran, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->SendCommand().RunOpen(), 20000);
        QCOMPARE(int(sim.Deliveries().size()), 2);
        for (const CDelivery_Record &record : sim.Deliveries()) {
            QCOMPARE(record.text, received);
            QCOMPARE(record.alphabet, alphabet);
        }
        // Whatever was answered, the window's Unicode switch is not turned on.
        QVERIFY(!qobject_cast<QCheckBox *>(window->Control(ctl::kUnicodeSwitch))->isChecked());
    }

    // Export on a finished run: the status choice in its progress-list form, the
    // save dialog, then the file holds the chosen rows' columns as the list shows them.
    void ExportWritesTheChosenRowsOfTheProgressList_data()
    {
        QTest::addColumn<int>("statusClass");
        QTest::addColumn<bool>("retryOn");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rows"); // -1: nothing to export, no file
        QTest::addColumn<QString>("failing");
        // `second` is the failing destination in the first three data rows. Their expected counts
        // (4 rows, 3 sent, 1 failed) rely on it matching exactly one row's number.
        const QString second = QStringLiteral("0001$");
        QTest::newRow("all rows, xlsx") << int(EExport_Status::All) << false << QStringLiteral("all.xlsx") << 4 << second;
        QTest::newRow("sent rows with Retry, xls") << int(EExport_Status::Suc) << true << QStringLiteral("sent.xls") << 3 << second;
        QTest::newRow("failed rows with Retry, xlsx") << int(EExport_Status::Fal) << true << QStringLiteral("failed.xlsx") << 1 << second;
        // With no failure rule, no row fails, so exporting failed rows is refused.
        QTest::newRow("no failed row: refused") << int(EExport_Status::Fal) << false << QStringLiteral("none.xlsx") << -1 << QString();
    }
    void ExportWritesTheChosenRowsOfTheProgressList()
    {
        QFETCH(int, statusClass);
        QFETCH(bool, retryOn);
        QFETCH(QString, file);
        QFETCH(int, rows);
        QFETCH(QString, failing);
        CRun_Setup setup = Setup(4, 1, 0, failing);
        // Row 1 gets a two-line message with an apostrophe, so the file must carry such text as
        // the list shows it.
        setup.rows[1].message = QStringLiteral("it's two\nlines");
        // Retry on allows one retry per row; off allows none.
        setup.options.retries = retryOn ? 1 : 0;
        CProgress_Dlg_Options options{retryOn, 0, 10, {}};
        options.exportRows = [retryOn](CExport_Flow &flow, const CSend_Run &run) { ExportProgressRows(flow, run, retryOn); };
        CSMS_Sending_Dlg dlg(nullptr, std::move(setup), options);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);

        const QString path = dir.filePath(file);
        int formChecked = -1;
        QString noticeText;
        // Until reset, every dialog goes through this runner. The status choice records its form,
        // takes the data row's class and is accepted. The success notice's text is captured. Every
        // other dialog is rejected, which also declines opening the file.
        CDialog_Runner::SetRunner([&](QDialog &dialog) {
            if (auto *choice = dynamic_cast<CStatus_Export_Opt *>(&dialog)) {
                formChecked = int(choice->Form());
                choice->SetStatusClass(EExport_Status(statusClass));
                choice->accept();
                return choice->result();
            }
            if (auto *notice = dynamic_cast<COpen_Export_Log *>(&dialog))
                noticeText = notice->Message();
            return int(QDialog::Rejected); // do not open the file
        });
        std::vector<EExport_Format> offered;
        // The save hook records the formats offered and answers with the test's path, choosing Xls
        // for ".xls" names and Xlsx otherwise.
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &formats) -> std::optional<CExport_Save_Choice> {
            offered = formats;
            return CExport_Save_Choice{path, file.endsWith(QLatin1String(".xls")) ? EExport_Format::Xls : EExport_Format::Xlsx};
        });
        qobject_cast<QPushButton *>(dlg.Control(progress_ctl::kExport))->click();
        // The progress window is disabled during export; its re-enabling marks the end.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isEnabled(), 30000);
        // Both hooks are reset so later tests see the real dialogs.
        CExport_Save_Dialog::SetHook({});
        CDialog_Runner::SetRunner({});
        QCOMPARE(formChecked, int(CStatus_Export_Opt::EForm::ProgressList));
        if (rows < 0) {
            QCOMPARE(answers.Last(), QStringLiteral("There is no item for selected Export Option."));
            QVERIFY(offered.empty()); // the save dialog never came
            QVERIFY(!QFile::exists(path));
            return;
        }
        // Both formats are offered, Xlsx first.
        QVERIFY(offered == (std::vector<EExport_Format>{EExport_Format::Xlsx, EExport_Format::Xls}));
        QCOMPARE(noticeText, QStringLiteral("Sent Items have been exported successfully."));
        QVERIFY2(QFile::exists(path), qPrintable(answers.Last()));

        QStringList header{QStringLiteral("Number"), QStringLiteral("Message"), QStringLiteral("Current Status"),
                           QStringLiteral("Status")};
        if (retryOn)
            header << QStringLiteral("Retry");
        QList<QStringList> expected{header};
        // Expected cells are read from the progress model itself and filtered by the same status
        // rule, so the file must match what the list shows.
        for (int row = 0; row < 4; ++row) {
            const auto cell = [&](int column) { return dlg.Model()->index(row, column).data().toString(); };
            if (!ExportStatusBelongs(cell(kColStatus), EExport_Status(statusClass)))
                continue;
            QStringList cells{cell(kColNumber), cell(kColMessage), cell(kColCurrentStatus), cell(kColStatus)};
            if (retryOn)
                cells << cell(kColRetry);
            expected << cells;
        }
        // Checks that the filter kept the number of rows the data row expects, plus the header.
        QCOMPARE(expected.size(), rows + 1);
        // The sheet is read back by a Python helper and compared cell by cell.
        QCOMPARE(ReadSheetWithPython(path), expected);
    }

    void ColumnWidthsFollowTheRetryOption()
    {
        // Retry is on here, so the Retry column must be visible.
        CSMS_Sending_Dlg dlg(nullptr, Setup(1, 1), {true, 0, 10, {}});
        auto *list = qobject_cast<QTableView *>(dlg.Control(progress_ctl::kList));
        // An international number shows whole, not as "+44...".
        QVERIFY(list->columnWidth(kColNumber) >= list->fontMetrics().horizontalAdvance(QStringLiteral("+447700900000")) + 8);
        QCOMPARE(list->columnWidth(kColCurrentStatus), 200);
        QCOMPARE(list->columnWidth(kColStatus), 150);
        QVERIFY(!list->isColumnHidden(kColRetry));
        QVERIFY(list->isColumnHidden(kColUsePort));
        // Lets the short run end before the window is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The .moc include is
// needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestSendingWindow)
#include "test_sending_window.moc"
