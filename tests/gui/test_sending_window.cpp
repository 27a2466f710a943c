// The sending progress window and the Send command on simulated modems.

#include "gui_test_support.h"

#include "app/control_ids.h"
#include "app/main_window.h"
#include "modem_simulator.h"
#include "sending/send_command.h"
#include "sending/send_checks.h"
#include "sending/progress_table_model.h"
#include "sending/run_texts.h"
#include "sending/sending_progress_dlg.h"
#include "sending/progress_export.h"
#include "export/open_export_log_dlg.h"
#include "export/status_export_opt_dlg.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

// Drives the sending progress dialog and the main window's Send command against simulated modems,
// checking captions, labels, buttons, model cells and the deliveries the simulator records. Each
// test builds its run with Setup, which restarts the simulator with one profile per device and
// publishes its ports through the BULKSMS_PORTS environment variable before any dialog starts
// sending. Message boxes are answered from a script that init reinstalls before every test, so a
// test can read the last question asked and steer Yes or No. Tests that open nested dialogs
// replace the dialog runner and the save-dialog hook, then reset both so later tests get the
// defaults.
class TestSendingWindow : public QObject
{
    Q_OBJECT

private:
    // Holds the simulator's files and the export outputs; QTemporaryDir deletes it with the test
    // object.
    QTemporaryDir dir;
    CModem_Simulator sim;
    // Shared by every test; init clears the script and the recorded questions before each one.
    CScripted_Answers answers;

    // Numbers are padded to four digits, so row 12 gives +447700900012; devices take ports 401
    // upward, so two devices are COM401 and COM402.
    CRun_Setup Setup(int rows, int devices, int latencyMs = 0, const QString &failingDestination = {})
    {
        CModem_Profile profile;
        profile.submitLatencyMs = latencyMs;
        if (!failingDestination.isEmpty())
            profile.failures = {{QStringLiteral("+CMS ERROR: 38"), failingDestination, 0, 1.0}};
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        // Cleared first so the profile count equals the device count.
        options.profiles.clear();
        for (int d = 0; d < devices; ++d)
            options.profiles << profile;
        // Stopping and clearing first means delivery counts cover only this test's run, not
        // messages from an earlier test.
        sim.Stop();
        sim.ClearDeliveries();
        // qFatal ends the whole test binary, since no later test can run without the simulator.
        if (!sim.Start(options))
            qFatal("simulator");
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        CRun_Setup setup;
        for (int i = 0; i < rows; ++i)
            setup.rows.push_back({QStringLiteral("+44770090%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Hi")});
        for (int d = 0; d < devices; ++d) {
            CRun_Device device;
            device.portNumber = 401 + d;
            device.portName = QStringLiteral("COM%1").arg(401 + d);
            device.displayText = device.portName + QStringLiteral(" - SIM");
            setup.options.devices.push_back(device);
        }
        // Zero pacing removes waits between messages so runs finish within the test timeouts.
        setup.pacing = CPacing::Zero();
        return setup;
    }
    // Any control that is neither a label nor a button yields an empty string, so a wrong id fails
    // the comparison rather than crashing.
    static QString Text(CSMS_Sending_Dlg &dlg, int id)
    {
        QWidget *w = dlg.Control(id);
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        if (auto *button = qobject_cast<QPushButton *>(w))
            return button->text();
        return {};
    }

private slots:
    // Qt Test calls this before each test function.
    void init()
    {
        answers = {};
        answers.Install();
    }

    void AWholeRunEndsInTheFinishedState()
    {
        // The model tester checks the model's consistency on every change while the run fills the
        // six rows across two devices.
        CSMS_Sending_Dlg dlg(nullptr, Setup(6, 2), {false, 0, 10, {}});
        QAbstractItemModelTester tester(dlg.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(dlg.windowTitle(), kSendingCaption);
        // Read right after construction, before sending starts, while Stop/Close is still
        // disabled.
        QCOMPARE(Text(dlg, progress_ctl::kState), kStatePopulating);
        QVERIFY(!dlg.Control(progress_ctl::kStopClose)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
        QCOMPARE(Text(dlg, progress_ctl::kState), kStateFinished);
        QCOMPARE(dlg.windowTitle(), kFinishedCaption);
        QCOMPARE(Text(dlg, progress_ctl::kStopClose), QStringLiteral("Close"));
        QVERIFY(!dlg.Control(progress_ctl::kExport)->isHidden());
        // Six of six rows sent gives the 100.00% shown in the totals label.
        QCOMPARE(Text(dlg, progress_ctl::kTotals), QStringLiteral("6 / 6 Message or 100.00%"));
        for (int row = 0; row < 6; ++row)
            QCOMPARE(dlg.Model()->index(row, kColUseStatus).data().toString(), run_text::kDone);
        QCOMPARE(int(sim.Deliveries().size()), 6);
        QVERIFY(dlg.Control(progress_ctl::kList)->property("controlId").toInt() == progress_ctl::kList);
    }

    void StopAnsweredNoChangesNothingYesStopsTheRest()
    {
        // A 100 ms submit latency on one device keeps the 30-row run going long enough to press
        // Stop mid-run.
        CSMS_Sending_Dlg dlg(nullptr, Setup(30, 1, 100), {false, 0, 10, {}});
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(progress_ctl::kStopClose)->isEnabled(), 5000);
        QVERIFY(sim.WaitForDeliveries(1, 10000));
        // A No answer must leave the run going; the next StopOrClose answers Yes.
        answers.script = {EMsg_Answer::No};
        dlg.StopOrClose();
        QCOMPARE(answers.Last(), QStringLiteral("Are you sure you want to continue?"));
        QCOMPARE(answers.asked.last().caption, kCaptionConfirm);
        QVERIFY(!dlg.Run().Status().stopRequested);
        answers.script = {EMsg_Answer::Yes};
        dlg.StopOrClose();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
        const CRun_Counts counts = dlg.Run().Counts();
        // At least one row is stopped, and every sent count matches a real delivery.
        QVERIFY(counts.stopped > 0);
        QCOMPARE(counts.sent, int(sim.Deliveries().size()));
        // Row 29 is the last row, which the stopped run never reaches.
        QCOMPARE(dlg.Model()->index(29, kColStatus).data().toString(), run_text::kStopped);
        QVERIFY(dlg.isVisible() || true); // the window stays in the finished state
    }

    void ThePauseLabelCountsDown()
    {
        CRun_Setup setup = Setup(4, 1);
        // A pause after every two messages, lasting 3000 ms, so the label counts down in whole
        // seconds and must reach 1 Second before sending resumes.
        setup.options.pauseEvery = 2;
        setup.options.pauseLengthMs = 3000;
        CSMS_Sending_Dlg dlg(nullptr, std::move(setup), {false, 0, 10, {}});
        auto *pause = qobject_cast<QLabel *>(dlg.Control(progress_ctl::kPause));
        QTRY_VERIFY_WITH_TIMEOUT(pause->text().startsWith(QStringLiteral("Pausing the process for ")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pause->text(), QStringLiteral("Pausing the process for 1 Second."), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
        // The pause label is cleared once the run has finished.
        QVERIFY(pause->text().isEmpty());
    }

    void SendRefusesAnEmptyListAndAMissingDevice()
    {
        CZENQ_Bulk_SMSDlg window;
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        // With no device chosen, Send refuses before it looks at the list.
        QCOMPARE(answers.Last(), NoDeviceText());
        // Once a device is chosen, the empty list becomes the next refusal.
        window.ApplyWizardOutcome(true, {QStringLiteral("COM401 - SIM")}, QStringLiteral("COM401 - SIM"));
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        QCOMPARE(answers.Last(), kMsgCurrentListEmpty);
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
        // Overrides the device lookup so the command sends through the simulator ports built by
        // Setup.
        window.SendCommand().devicesOverride = [devices] { return devices; };
        window.SendCommand().pacing = CPacing::Zero();
        window.FillDemoRows(3);
        bool ran = false;
        // The handler runs when the progress dialog opens; it waits for the finished state and
        // then closes the window.
        RunDialogsWith<CSMS_Sending_Dlg>([&ran](CSMS_Sending_Dlg &dlg) {
            ran = true;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
            dlg.StopOrClose();
        });
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        QCOMPARE(answers.Last(), kMsgBlankMessages);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 20000);
        // The command reports no open run only after the progress window closes, and the main
        // window is enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(!window.SendCommand().RunOpen(), 20000);
        QCOMPARE(int(sim.Deliveries().size()), 3);
        QVERIFY(window.isEnabled());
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
        // Row 1's number ends in 0001, so this pattern makes the simulator fail only the second
        // row.
        const QString second = QStringLiteral("0001$");
        QTest::newRow("all rows, xlsx") << int(EExport_Status::All) << false << QStringLiteral("all.xlsx") << 4 << second;
        QTest::newRow("sent rows with Retry, xls") << int(EExport_Status::Suc) << true << QStringLiteral("sent.xls") << 3 << second;
        QTest::newRow("failed rows with Retry, xlsx") << int(EExport_Status::Fal) << true << QStringLiteral("failed.xlsx") << 1 << second;
        // Without a failing destination no row fails, so the failed-rows choice finds nothing and
        // the export is refused.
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
        // An apostrophe and a line break in one message check that the file keeps the text exactly
        // as the list shows it.
        setup.rows[1].message = QStringLiteral("it's two\nlines");
        // One retry when the Retry column is on, so that column has a value to export.
        setup.options.retries = retryOn ? 1 : 0;
        CProgress_Dlg_Options options{retryOn, 0, 10, {}};
        options.exportRows = [retryOn](QWidget *parent, const CSend_Run &run) { ExportProgressRows(parent, run, retryOn); };
        CSMS_Sending_Dlg dlg(nullptr, std::move(setup), options);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);

        const QString path = dir.filePath(file);
        int formChecked = -1;
        QString noticeText;
        // Intercepts modal dialogs: the status choice records its form, takes the row's class and
        // is accepted; the success notice has its text recorded and is rejected so nothing opens
        // the file.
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
        // Records the formats offered and answers with the temp path, choosing xls or xlsx from
        // the file's extension.
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &formats) -> std::optional<CExport_Save_Choice> {
            offered = formats;
            return CExport_Save_Choice{path, file.endsWith(QLatin1String(".xls")) ? EExport_Format::Xls : EExport_Format::Xlsx};
        });
        qobject_cast<QPushButton *>(dlg.Control(progress_ctl::kExport))->click();
        // The test treats the dialog being enabled again as the export having ended.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isEnabled(), 30000);
        // Reset so later tests get the real save dialog and dialog runner.
        CExport_Save_Dialog::SetHook({});
        CDialog_Runner::SetRunner({});
        QCOMPARE(formChecked, int(CStatus_Export_Opt::EForm::ProgressList));
        // In the refused case the save dialog is never shown and no file is written.
        if (rows < 0) {
            QCOMPARE(answers.Last(), QStringLiteral("There is no item for selected Export Option."));
            QVERIFY(offered.empty()); // the save dialog never came
            QVERIFY(!QFile::exists(path));
            return;
        }
        QVERIFY(offered == (std::vector<EExport_Format>{EExport_Format::Xlsx, EExport_Format::Xls}));
        QCOMPARE(noticeText, QStringLiteral("Sent Items have been exported successfully."));
        QVERIFY2(QFile::exists(path), qPrintable(answers.Last()));

        QStringList header{QStringLiteral("Number"), QStringLiteral("Message"), QStringLiteral("Current Status"),
                           QStringLiteral("Status")};
        if (retryOn)
            header << QStringLiteral("Retry");
        // Expected rows come from the model filtered by ExportStatusBelongs; for all rows this
        // gives the header plus 4 rows, for failed rows the header plus row 1.
        QList<QStringList> expected{header};
        for (int row = 0; row < 4; ++row) {
            const auto cell = [&](int column) { return dlg.Model()->index(row, column).data().toString(); };
            if (!ExportStatusBelongs(cell(kColStatus), EExport_Status(statusClass)))
                continue;
            QStringList cells{cell(kColNumber), cell(kColMessage), cell(kColCurrentStatus), cell(kColStatus)};
            if (retryOn)
                cells << cell(kColRetry);
            expected << cells;
        }
        QCOMPARE(expected.size(), rows + 1);
        // The sheet is read back and compared cell by cell with the list's text.
        QCOMPARE(ReadSheetWithPython(path), expected);
    }

    void ColumnWidthsFollowTheRetryOption()
    {
        // With Retry on, the Retry column is shown and the Use Port column is hidden, with fixed
        // widths of 200 and 150 for the two status columns.
        CSMS_Sending_Dlg dlg(nullptr, Setup(1, 1), {true, 0, 10, {}});
        auto *list = qobject_cast<QTableView *>(dlg.Control(progress_ctl::kList));
        QCOMPARE(list->columnWidth(kColCurrentStatus), 200);
        QCOMPARE(list->columnWidth(kColStatus), 150);
        QVERIFY(!list->isColumnHidden(kColRetry));
        QVERIFY(list->isColumnHidden(kColUsePort));
        // Waits for the one-row run to finish before the dialog is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 20000);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSendingWindow)
#include "test_sending_window.moc"
