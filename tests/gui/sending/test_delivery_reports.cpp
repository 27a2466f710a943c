// Delivery reports and replies in the windows, on simulated modems of the "reports"
// profile (status reports 0.3-1.5 s after each message, replies of "STOP").

#include "gui_test_support.h"

#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "core/app/data_folder.h"
#include "gui/export/export_flow.h"
#include "gui/export/export_option_dlg.h"
#include "gui/export/status_export_opt_dlg.h"
#include "gui/export/open_export_log_dlg.h"
#include "modem_profile.h"
#include "modem_simulator.h"
#include "core/runs/run_store_location.h"
#include "core/sending/progress_row.h"
#include "gui/sending/progress_table_model.h"
#include "gui/sending/send_command.h"
#include "gui/sending/sending_progress_dlg.h"
#include "gui/stores/list_file_commands.h"
#include "gui/stores/replies_dlg.h"
#include "gui/stores/sent_items_dlg.h"
#include "gui/stores/sent_items_model.h"
#include "gui/widgets/limited_text_edit.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <map>

// Each slot sends a demo list through a main window on a fresh simulated modem. It then checks the
// Delivery column, the Replies list or Sent Items against the run database. The temporary
// directory, simulator and answers are shared by all slots.
class TestDeliveryReports : public QObject
{
    Q_OBJECT

private:
    // Holds the simulator's files and the exported sheets for the lifetime of the test object.
    QTemporaryDir dir;
    // Stopped and started again by each SendThroughTheWindow call.
    CModem_Simulator sim;
    CScripted_Answers answers;

    // What the test saw of the progress window of one run.
    struct CSeen_Run
    {
        // Set as soon as the progress dialog reaches the runner. If it stays false, the run never
        // opened its window.
        bool ran = false;
        int columns = 0;
        QString lastHeader;
        bool deliveryColumnVisible = false;
        // The run's record id, read when the run has finished. Used to query the run store and to
        // match the Run column in Replies.
        qint64 record = 0;
        QStringList deliveries;            // the Delivery cells at the end, by row
        QStringList runDeliveries;         // the run's own CProgress_Row::delivery, by row
        std::map<QString, int> rowOfNumber; // row index of each number
        bool liveOutcome = false;          // a final delivery was shown while the run was sending
    };

    // A main window on one simulated modem of the "reports" profile, `rows` rows, the
    // report box as given; Send runs the list and the progress window is read before
    // it closes. Submissions are paced so that reports and replies come back while
    // the run is still sending (the run reads them between submissions).
    CSeen_Run SendThroughTheWindow(CModem_Profile profile, int rows, bool requestReports,
                                   const QString &message = QStringLiteral("Hello"), bool saveSentItems = false)
    {
        // Stop, then ClearDeliveries, so sim.Deliveries() holds only this run's messages. A failed
        // start ends the whole test process through qFatal.
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = {profile};
        sim.Stop();
        sim.ClearDeliveries();
        if (!sim.Start(options))
            qFatal("simulator");
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        CRun_Device device;
        device.portNumber = 401;
        device.portName = QStringLiteral("COM401");
        device.displayText = QStringLiteral("COM401 - SIM");

        CZENQ_Bulk_SMSDlg window;
        window.ApplyWizardOutcome(true, {device.displayText}, device.displayText);
        // The send command is given this one device instead of discovering devices.
        window.SendCommand().devicesOverride = [device] { return std::vector<CRun_Device>{device}; };
        CPacing pacing = CPacing::Zero();
        // All pacing is zero except a 700 ms pause after each submission. With reports arriving
        // 0.3-1.5 s after a message, some reports come back before the last submission.
        pacing.afterSubmitPauseMs = 700;
        window.SendCommand().pacing = pacing;
        qobject_cast<CLimited_Text_Edit *>(window.Control(ctl::kComposer))->SetText(message);
        window.FillDemoRows(rows);
        auto *box = qobject_cast<QCheckBox *>(window.Control(ctl::kRequestReports));
        // click() is used because it also emits clicked, which setChecked would not. The box is
        // clicked only when its state differs from the one asked for.
        if (box->isChecked() != requestReports)
            box->click();
        // Save Sent Items is only ever switched on here, never off.
        if (auto *save = qobject_cast<QCheckBox *>(window.Control(ctl::kSaveSentItems)); saveSentItems && !save->isChecked())
            save->click();

        CSeen_Run seen;
        // The runner replaces the modal progress dialog. It reads the dialog while the run sends
        // and returns when it closes the dialog.
        RunDialogsWith<CSMS_Sending_Dlg>([&seen](CSMS_Sending_Dlg &dlg) {
            seen.ran = true;
            // The tester checks the progress model's contract for every update during the run.
            QAbstractItemModelTester tester(dlg.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            const CProgress_Table_Model &model = *dlg.Model();
            seen.columns = model.columnCount();
            seen.lastHeader = model.headerData(seen.columns - 1, Qt::Horizontal).toString();
            auto *list = qobject_cast<QTableView *>(dlg.Control(progress_ctl::kList));
            // The Delivery column counts as visible only if the model has more than kColumnCount
            // columns and the view does not hide it.
            seen.deliveryColumnVisible = seen.columns > kColumnCount
                                         && !list->isColumnHidden(CProgress_Table_Model::kDeliveryColumn);
            // A row is final once its Delivery cell reads Delivered or starts with Failed. Pending
            // states do not count.
            const auto final = [&model](int row) {
                const QString text = model.index(row, CProgress_Table_Model::kDeliveryColumn).data().toString();
                return text == QStringLiteral("Delivered") || text.startsWith(QStringLiteral("Failed"));
            };
            // Polls every 50 ms while the run is sending and stops at the first final row.
            // liveOutcome can therefore only be set before the finished state is shown.
            while (!dlg.IsFinishedShown()) {
                for (int row = 0; row < model.rowCount() && !seen.liveOutcome; ++row)
                    seen.liveOutcome = final(row);
                QTest::qWait(50);
                if (seen.liveOutcome)
                    break;
            }
            // Afterwards the test waits up to 60 s for the run to show it has finished.
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 60000);
            seen.record = dlg.Run().RecordId();
            // Records each row's shown cell, the run's own delivery value and the row of each
            // number, for comparison after the window closes.
            for (int row = 0; row < model.rowCount(); ++row) {
                seen.deliveries << model.index(row, CProgress_Table_Model::kDeliveryColumn).data().toString();
                seen.runDeliveries << dlg.Run().Row(row).delivery;
                seen.rowOfNumber[dlg.Run().Row(row).number] = row;
            }
            dlg.StopOrClose();
        });
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        // Waits up to 90 s for the dialog to have run and the run to be closed. A timeout only
        // warns, and the caller's checks then fail.
        if (!QTest::qWaitFor([&] { return seen.ran && !window.SendCommand().RunOpen(); }, 90000))
            qWarning("the run did not end");
        CDialog_Runner::SetRunner({});
        return seen;
    }

    // Aborts the test process if the built-in "reports" profile cannot be found.
    static CModem_Profile ReportsProfile()
    {
        const auto profile = BuiltInProfile(QStringLiteral("reports"));
        if (!profile)
            qFatal("no reports profile");
        return *profile;
    }

private slots:
    void init()
    {
        answers = {};
        answers.Install();
    }

    // The box decides whether the progress list has a Delivery column; with it, the
    // column follows the run's reports while it sends and agrees with the run database
    // at the end; without it the list is the usual eight columns and no row has a
    // delivery.
    void TheDeliveryColumnFollowsTheReportBox_data()
    {
        QTest::addColumn<bool>("requestReports");
        QTest::newRow("box ticked") << true;
        QTest::newRow("box not ticked") << false;
    }
    void TheDeliveryColumnFollowsTheReportBox()
    {
        QFETCH(bool, requestReports);
        const int rows = 6;
        const CSeen_Run seen = SendThroughTheWindow(ReportsProfile(), rows, requestReports);
        QVERIFY(seen.ran);
        // With or without the box, the simulator records one delivery per row.
        QCOMPARE(int(sim.Deliveries().size()), rows);
        if (!requestReports) {
            // Without the box, the list keeps its usual columns and the last header is the usual
            // last one.
            QCOMPARE(seen.columns, int(kColumnCount));
            QCOMPARE(seen.lastHeader, ProgressColumnHeaders().constLast());
            for (const QString &delivery : seen.runDeliveries)
                QVERIFY(delivery.isEmpty());
            return;
        }
        // With the box, the list has one extra column, headed Delivery.
        QCOMPARE(seen.columns, int(kColumnCount) + 1);
        QCOMPARE(seen.lastHeader, QStringLiteral("Delivery"));
        QVERIFY(seen.deliveryColumnVisible);
        QVERIFY2(seen.liveOutcome, "no row showed its delivery while the run was sending");
        // Cell by cell, the window must match the run's own delivery values at the end.
        QCOMPARE(seen.deliveries, seen.runDeliveries);
        int outcomes = 0;
        for (const QString &delivery : seen.deliveries) {
            // Every cell must be one of the known states. Pending may carry detail after "Pending:
            // ".
            QVERIFY2(delivery == QStringLiteral("Pending") || delivery.startsWith(QStringLiteral("Pending: "))
                         || delivery == QStringLiteral("Delivered") || delivery.startsWith(QStringLiteral("Failed")),
                     qPrintable(delivery));
            outcomes += delivery == QStringLiteral("Delivered") || delivery.startsWith(QStringLiteral("Failed"));
        }
        QVERIFY(outcomes > 0);
        // What the window shows is what the run database keeps for the run.
        auto store = OpenRunStore();
        QVERIFY(store.ok());
        const auto stored = store.value->RowDeliveries(seen.record);
        QVERIFY(stored.ok());
        QCOMPARE(int(stored.value.size()), rows);
        for (const CRow_Delivery &row : stored.value) {
            const QString shown = seen.deliveries.value(int(row.row));
            if (row.state == EDelivery_State::Delivered)
                QCOMPARE(shown, QStringLiteral("Delivered"));
            else if (row.state == EDelivery_State::Failed)
                QVERIFY2(shown.startsWith(QStringLiteral("Failed")), qPrintable(shown));
            else
                QVERIFY2(shown.startsWith(QStringLiteral("Pending")), qPrintable(shown));
        }
    }

    // A recipient's STOP comes back during the run: Replies lists it with the run and
    // row it answers, marked as an opt-out, newest first; Export writes the list as
    // shown.
    void RepliesListsAStopWithItsRunAndRow()
    {
        // Only the copy is changed, so ReportsProfile() stays as built in for the other slots.
        CModem_Profile profile = ReportsProfile();
        // Every recipient answers, so that the list has replies whatever the draws.
        profile.recipientReplies.rate = 1.0;
        const CSeen_Run seen = SendThroughTheWindow(profile, 6, true);
        QVERIFY(seen.ran && seen.record > 0);

        CZENQ_Bulk_SMSDlg window;
        QList<QStringList> listed;
        QList<QStringList> exported;
        QString notice;
        const QString path = dir.filePath(QStringLiteral("replies.xlsx"));
        // The save hook answers only when offered Xlsx then Xls, writing Xlsx to path. Any other
        // offer is cancelled.
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &formats) -> std::optional<CExport_Save_Choice> {
            if (formats != std::vector<EExport_Format>{EExport_Format::Xlsx, EExport_Format::Xls})
                return std::nullopt;
            return CExport_Save_Choice{path, EExport_Format::Xlsx};
        });
        bool opened = false;
        int refreshedRows = -1;
        // Two dialogs are handled. The export log's message is captured and the dialog rejected.
        // The Replies dialog is read, refreshed and exported.
        CDialog_Runner::SetRunner([&](QDialog &dialog) {
            if (auto *log = dynamic_cast<COpen_Export_Log *>(&dialog)) {
                notice = log->Message();
                return int(QDialog::Rejected);
            }
            auto *replies = dynamic_cast<CReplies_Dlg *>(&dialog);
            if (!replies)
                return int(QDialog::Rejected);
            opened = replies->windowTitle() == QStringLiteral("Replies");
            const QAbstractItemModel *model = replies->List()->model();
            QStringList header;
            // listed[0] holds the header, followed by one entry per row.
            for (int c = 0; c < model->columnCount(); ++c)
                header << model->headerData(c, Qt::Horizontal).toString();
            listed << header;
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    cells << model->index(r, c).data().toString();
                listed << cells;
            }
            // Buttons are found by their controlId property, not by text.
            for (auto *button : replies->findChildren<QPushButton *>())
                if (button->property("controlId").toInt() == replies_ctl::kRefresh)
                    button->click(); // reading again shows the same list
            refreshedRows = model->rowCount();
            for (auto *button : replies->findChildren<QPushButton *>())
                if (button->property("controlId").toInt() == replies_ctl::kExport)
                    button->click();
            return int(QDialog::Rejected);
        });
        // The click opens Replies through the runner, and the runner returns before the next line.
        qobject_cast<QPushButton *>(window.Control(ctl::kReplies))->click();
        CDialog_Runner::SetRunner({});
        CExport_Save_Dialog::SetHook({});
        QVERIFY(opened);
        // The row count after Refresh equals the number of rows read before it.
        QCOMPARE(refreshedRows, int(listed.size()) - 1);

        QCOMPARE(listed.value(0), (QStringList{QStringLiteral("Received"), QStringLiteral("Device"),
                                               QStringLiteral("Sender"), QStringLiteral("Message"),
                                               QStringLiteral("Run"), QStringLiteral("Row"),
                                               QStringLiteral("Opt-out")}));
        int stops = 0;
        // Index 0 is the header. From the second data row on, each Received text must not exceed
        // the one above it, compared as strings.
        for (qsizetype i = 1; i < listed.size(); ++i) {
            const QStringList &cells = listed[i];
            if (i > 1)
                QVERIFY2(listed[i - 1][kReplyReceived] >= cells[kReplyReceived], "not newest first");
            // Replies from runs of earlier slots are in the same store and are skipped.
            if (cells[kReplyRun] != QString::number(seen.record))
                continue;
            QCOMPARE(cells[kReplyMessage], QStringLiteral("STOP"));
            const auto row = seen.rowOfNumber.find(cells[kReplySender]);
            QVERIFY2(row != seen.rowOfNumber.end(), qPrintable(cells[kReplySender]));
            // The Row column is 1-based, so row index 0 of the run is shown as "1".
            QCOMPARE(cells[kReplyRow], QString::number(row->second + 1));
            QCOMPARE(cells[kReplyOptOut], QStringLiteral("Yes"));
            ++stops;
        }
        QVERIFY2(stops > 0, "no reply of the run was listed");

        QCOMPARE(notice, QStringLiteral("Replies have been exported successfully."));
        // The exported file must match the header and rows exactly as the dialog listed them.
        QCOMPARE(ReadSheetWithPython(path), listed);
    }

    // The records a run with reports wrote show each row's delivery in Sent Items, as
    // the run database keeps it, and the .xlsx export carries the same column. The
    // message is this run's own, so that records of earlier runs are told apart.
    void SentItemsShowAndExportTheDelivery()
    {
        // The message carries the current epoch milliseconds, so this run's records can be told
        // apart from earlier ones.
        const QString message = QStringLiteral("Delivery check %1").arg(QDateTime::currentMSecsSinceEpoch());
        const CSeen_Run seen = SendThroughTheWindow(ReportsProfile(), 4, true, message, true);
        QVERIFY(seen.ran && seen.record > 0);
        auto store = OpenRunStore();
        QVERIFY(store.ok());
        const auto stored = store.value->RowDeliveries(seen.record);
        QVERIFY(stored.ok());
        std::map<QString, QString> expected; // by number: what the run database says
        // For each number, the expected cell is the stored delivery text of its row, or an empty
        // string if the store has none.
        for (const auto &[number, row] : seen.rowOfNumber) {
            const auto found = std::find_if(stored.value.begin(), stored.value.end(),
                                            [row = row](const CRow_Delivery &d) { return d.row == row; });
            expected[number] = found == stored.value.end() ? QString() : found->text;
        }

        const QString path = dir.filePath(QStringLiteral("sent-items.xlsx"));
        // This hook takes whichever format is offered first.
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &formats) {
            return std::optional<CExport_Save_Choice>(CExport_Save_Choice{path, formats.front()});
        });
        QString notice;
        // Status export options are accepted, export options choose Xlsx, the log message is
        // captured, and any other dialog is rejected.
        CDialog_Runner::SetRunner([&](QDialog &d) {
            if (auto *status = dynamic_cast<CStatus_Export_Opt *>(&d)) {
                status->accept();
            } else if (auto *options = dynamic_cast<CExport_Option *>(&d)) {
                options->FormatButton(EExport_Format::Xlsx)->click();
                options->accept();
            } else if (auto *log = dynamic_cast<COpen_Export_Log *>(&d)) {
                notice = log->Message();
                d.reject();
            } else {
                d.reject();
            }
            return d.result();
        });
        CSent_Items window(nullptr, {AppPaths().sentItems, {}, {}, ExportSentItemList});
        QSignalSpy loaded(&window, &CSent_Items::loaded);
        // The list may still be loading after construction, so the test waits only while
        // IsLoading() is true.
        if (window.IsLoading())
            QVERIFY(loaded.wait(30000));
        const QAbstractItemModel &model = window.Model();
        // Five columns, with Delivery last.
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Delivery"));
        QList<QStringList> shown;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.index(r, c).data().toString();
            // Only records with this run's message are kept. Column 0 is the number used to look
            // up the expected delivery.
            if (cells[1] != message)
                continue;
            QCOMPARE(cells[3], kStatusSent);
            QCOMPARE(cells[4], expected[cells[0]]);
            shown << cells;
        }
        // One record per row of the run, and at least one of them shows a delivery.
        QCOMPARE(int(shown.size()), int(seen.rowOfNumber.size()));
        QVERIFY2(std::any_of(shown.begin(), shown.end(), [](const QStringList &c) { return !c[4].isEmpty(); }),
                 "no record of the run shows a delivery");

        // Export opens its dialogs through the runner, so notice is set by the time it returns.
        window.Export();
        CDialog_Runner::SetRunner({});
        CExport_Save_Dialog::SetHook({});
        QCOMPARE(notice, QStringLiteral("Sent Items have been exported successfully."));
        const QList<QStringList> sheet = ReadSheetWithPython(path);
        QCOMPARE(sheet.value(0), (QStringList{QStringLiteral("Number"), QStringLiteral("Message"),
                                              QStringLiteral("Date"), QStringLiteral("Status"),
                                              QStringLiteral("Delivery")}));
        QList<QStringList> written;
        for (const QStringList &cells : sheet)
            if (cells.value(1) == message)
                written << cells;
        // The exported rows carrying this message must equal the rows shown, in the same order.
        QCOMPARE(written, shown);
    }
};

QTEST_MAIN(TestDeliveryReports)
#include "test_delivery_reports.moc"
