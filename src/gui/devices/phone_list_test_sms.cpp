// The test SMS area of the device window: the test cases, the test SMS run, the report and Apply.

#include "gui/devices/phone_list_dlg.h"

#include "core/app/product.h"
#include "core/devices/device_tables.h"
#include "gui/devices/wizard_ids.h"
#include "gui/export/export_flow.h"
#include "gui/export/exported_file.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {
const QString kMsgTestInProgress = QStringLiteral(
    "Device connection test is in progress. To perform this operation either stop the current process or wait for "
    "the test to be completed.");
const QString kMsgStopTest =
    QStringLiteral("Test SMS sending process has not been completed yet. Are you sure you want to stop the process?");
const QString kMsgNoTestRun = QStringLiteral("No test case has been executed yet on selected device.");
} // namespace

// This must run after testTimer_ exists, since its timeout is connected here. Each tick adds 5 to
// the bar and wraps past 100, so 100 + 5 = 105 becomes 0; the bar cycles while a test runs rather
// than showing real progress.
void CPhone_List_Dlg::ConnectTestSmsArea()
{
    connect(form_.sendTest, &QPushButton::clicked, this, &CPhone_List_Dlg::OnSendTest);
    connect(form_.stopTest, &QPushButton::clicked, this, &CPhone_List_Dlg::OnStopTest);
    connect(form_.saveReport, &QPushButton::clicked, this, &CPhone_List_Dlg::OnSaveTestReport);
    connect(form_.apply, &QPushButton::clicked, this, &CPhone_List_Dlg::OnApplyTestCase);
    // Double-clicking a case does the same as the Apply button.
    connect(form_.testList, &QTreeWidget::itemDoubleClicked, this, &CPhone_List_Dlg::OnApplyTestCase);
    connect(testTimer_, &QTimer::timeout, this, [this] {
        const int next = form_.testProgress->value() + 5;
        form_.testProgress->setValue(next > 100 ? 0 : next);
    });
}

// Returns true only while the current activity is a test. explain decides whether the user is also
// told why the action was refused.
bool CPhone_List_Dlg::RefuseWhileTesting(bool explain)
{
    if (activity_->Kind() != CDevice_Activity::EKind::Test)
        return false;
    if (explain)
        CMessage_Box::Inform(this, kMsgTestInProgress);
    return true;
}

void CPhone_List_Dlg::RebuildCases()
{
    // Without a loaded row in range, nothing happens and the previous cases stay in the list.
    if (loadedRow_ < 0 || loadedRow_ >= int(wizard_.rows.size()))
        return;
    const CDevice_Row &row = wizard_.rows[size_t(loadedRow_)];
    const QString model = row.device.identification.model;
    form_.testStatus->setText(QStringLiteral("SMS settings of %1 at (%2)").arg(model, row.device.portName));
    form_.testGroup->setTitle(QStringLiteral("Test SMS sent from device %1 at (%2)").arg(model, row.device.portName));
    // The row's last SMSC fills the custom field only when that field is empty, so a number the
    // user typed is kept.
    if (!row.lastSmsc.isEmpty() && form_.customSmsc->text().isEmpty())
        form_.customSmsc->setText(row.lastSmsc);
    // The custom cases are offered for any number in the field; whether "Custom :" is
    // checked only decides which case is the applied one.
    const QString custom = form_.customSmsc->text().trimmed();
    cases_ = BuildTestCases(row, custom);
    // The flag passed is true only when "Custom :" is ticked and the field holds a number. A
    // ticked box with an empty field counts as unticked.
    MarkAppliedCase(cases_, AppliedCaseName(row, form_.useCustom->isChecked() && !custom.isEmpty()));
    FillCases();
    // The report can be saved only once the row already has test history.
    form_.saveReport->setEnabled(!row.history.isEmpty());
}

void CPhone_List_Dlg::FillCases()
{
    // The list is rebuilt from cases_ in order, so list row i always matches cases_[i].
    // SetCaseStatus and OnApplyTestCase index by that position.
    form_.testList->clear();
    QTreeWidgetItem *applied = nullptr;
    for (const CTest_Case &c : cases_) {
        auto *item = new QTreeWidgetItem(form_.testList, {c.label, c.description, c.status, c.sms, c.name,
                                                          c.applied ? QStringLiteral("Applied") : QStringLiteral("Use"),
                                                          QString::number(StatusIcon(c.status))});
        if (c.applied)
            applied = item;
    }
    if (form_.testList->topLevelItemCount() > 0)
        form_.testList->setCurrentItem(applied != nullptr ? applied : form_.testList->topLevelItem(0));
}

void CPhone_List_Dlg::SetCaseStatus(int index, const QString &status)
{
    if (index < 0 || index >= int(cases_.size()))
        return;
    cases_[size_t(index)].status = status;
    // topLevelItem returns nullptr past the last row, and then only the stored status changes.
    if (QTreeWidgetItem *item = form_.testList->topLevelItem(index)) {
        item->setText(2, status);
        item->setText(6, QString::number(StatusIcon(status)));
    }
}

void CPhone_List_Dlg::OnSendTest()
{
    if (activity_->Busy())
        return;
    const int row = loadedRow_;
    // An empty result means the test may start. Otherwise the message is shown, and focus goes to
    // the custom SMSC field for the invalid-SMSC message or to the recipient field for any other.
    const QString problem = wizard_.TestStartProblem(row, form_.useCustom->isChecked(), form_.customSmsc->text(),
                                                     form_.recipient->text());
    if (!problem.isEmpty()) {
        CMessage_Box::Inform(this, problem);
        (problem == kMsgInvalidSmsc ? form_.customSmsc : form_.recipient)->setFocus();
        return;
    }
    const CDevice_Row &r = wizard_.rows[size_t(row)];
    CTest_Request request{r.device.portNumber, r.device.portName, form_.customSmsc->text().trimmed(),
                          r.device.defaultSmsc, form_.recipient->text().trimmed(), pacing_};
    // All statuses are cleared first, so only the results of this run appear.
    for (int i = 0; i < int(cases_.size()); ++i)
        SetCaseStatus(i, QString());
    SetTesting(true);
    form_.testStatus->setText(QStringLiteral("Connecting Device"));
    // The worker gets its own copy of the cases and a shared result slot, so it never reads
    // cases_. Its status callbacks pass updates through Post instead of touching widgets, and the
    // finish callback reads the result only after the work is over.
    auto cases = std::make_shared<std::vector<CTest_Case>>(cases_);
    auto reached = std::make_shared<CResult>();
    activity_->Start(CDevice_Activity::EKind::Test, [this, cases, request, reached](CWork_Control &control) {
        CTest_Sink sink;
        sink.caseStatus = [this](int i, const QString &s) { activity_->Post([this, i, s] { SetCaseStatus(i, s); }); };
        sink.statusLine = [this](const QString &s) { activity_->Post([this, s] { form_.testStatus->setText(s); }); };
        *reached = RunTestCases(*cases, request, control, sink);
    }, [this, reached] { OnTestDone(*reached); });
}

// When testing is true, Send is swapped for Stop, the status and progress are shown, every control
// that could start another action or change the row is disabled, and the cycling timer starts.
// When false, all of this is reversed and the bar and status text are reset.
void CPhone_List_Dlg::SetTesting(bool testing)
{
    form_.sendTest->setVisible(!testing);
    form_.stopTest->setVisible(testing);
    form_.testStatus->setVisible(testing);
    form_.testProgress->setVisible(testing);
    for (QWidget *w : {static_cast<QWidget *>(form_.searchAgain), static_cast<QWidget *>(form_.confirm),
                       static_cast<QWidget *>(form_.noDevice), static_cast<QWidget *>(form_.deviceList),
                       static_cast<QWidget *>(form_.testList), static_cast<QWidget *>(form_.pduMode),
                       static_cast<QWidget *>(form_.textMode), static_cast<QWidget *>(form_.useCustom),
                       static_cast<QWidget *>(form_.customSmsc), static_cast<QWidget *>(form_.save),
                       static_cast<QWidget *>(form_.recipient), static_cast<QWidget *>(form_.saveReport),
                       static_cast<QWidget *>(form_.apply)})
        w->setEnabled(!testing);
    if (testing) {
        form_.testProgress->setValue(0);
        testTimer_->start();
    } else {
        testTimer_->stop();
        form_.testProgress->reset();
        form_.testStatus->setText(QStringLiteral("Status"));
    }
}

void CPhone_List_Dlg::OnTestDone(const CResult &reached)
{
    // FinishCaseStatuses settles cases_ according to whether the device was reached, and the loop
    // then copies each status into its list row.
    FinishCaseStatuses(cases_, reached.ok());
    for (int i = 0; i < int(cases_.size()); ++i)
        SetCaseStatus(i, cases_[size_t(i)].status);
    // This closes the wait dialog opened by OnStopTest. deleteLater defers its deletion to the
    // event loop.
    if (stopWait_ != nullptr) {
        stopWait_->close();
        stopWait_->deleteLater();
        stopWait_ = nullptr;
    }
    SetTesting(false);
    // SetTesting(false) re-enabled the custom field unconditionally; this makes it depend on the
    // Custom checkbox again.
    form_.customSmsc->setEnabled(form_.useCustom->isChecked());
    if (loadedRow_ >= 0 && loadedRow_ < int(wizard_.rows.size())) {
        // The finished run becomes the row's history, and the row's cells are redrawn.
        wizard_.rows[size_t(loadedRow_)].history = HistoryOf(cases_);
        RefreshRow(loadedRow_);
    }
    // Enabled after any run, even a stopped or failed one, because the cases now carry statuses.
    form_.saveReport->setEnabled(true);
    if (!reached.ok())
        CMessage_Box::Inform(this, reached.text);
    raise();
    emit activityEnded();
}

void CPhone_List_Dlg::OnStopTest()
{
    // Ignored unless a test is running. A stop that is already pending also blocks it, so a second
    // click cannot open a second wait dialog.
    if (activity_->Kind() != CDevice_Activity::EKind::Test || stopWait_ != nullptr)
        return;
    if (!CMessage_Box::Confirm(this, kMsgStopTest, EMsg_Icon::Question))
        return;
    // The window stays testing until the worker has finished the case in flight.
    stopWait_ = new CPlease_Wait_Dlg(this, kMsgPleaseWait);
    stopWait_->show();
    activity_->Control().RequestStop();
}

void CPhone_List_Dlg::OnSaveTestReport()
{
    // Nothing happens while testing or when no row is loaded.
    if (RefuseWhileTesting(false) || loadedRow_ < 0)
        return;
    const CDevice_Row &row = wizard_.rows[size_t(loadedRow_)];
    const bool anyStatus = std::any_of(cases_.begin(), cases_.end(), [](const CTest_Case &c) { return !c.status.isEmpty(); });
    // A report needs either stored history or at least one status among the current cases.
    if (row.history.isEmpty() && !anyStatus) {
        CMessage_Box::Inform(this, kMsgNoTestRun);
        return;
    }
    // The exports' save dialog: the same "Text Files(*.txt)" filter, and a test can answer it.
    const auto choice = CExport_Save_Dialog::Ask(this, {EExport_Format::Txt});
    if (!choice || choice->path.isEmpty())
        return;
    const QString chosen = choice->path;
    const QString path = ReportFileName(chosen);
    // The replace prompt appears only when ReportFileName changed the chosen path and the changed
    // path names an existing file.
    if (path != chosen && QFileInfo::exists(path)
        && !CMessage_Box::Confirm(this, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path), EMsg_Icon::Warning))
        return;
    // The report text is built from the device's info entry and the current cases, turned into
    // bytes, and written. Any failure shows the file-write message.
    if (!WriteReportFile(path, TestReportBytes(TestReportText(tables_.InfoEntryOf(row.device.portName), cases_))).ok()) {
        CMessage_Box::Inform(this, kMsgFileWriteError);
        return;
    }
    ShowExportedNotice(this, QStringLiteral("Test SMS status report has been saved.\n\n") + path, path);
}

void CPhone_List_Dlg::OnApplyTestCase()
{
    if (RefuseWhileTesting(true))
        return;
    // The selected device row is used if there is one; otherwise the loaded row is used.
    const int row = SelectedRow() >= 0 ? SelectedRow() : loadedRow_;
    const int index = form_.testList->indexOfTopLevelItem(form_.testList->currentItem());
    if (row < 0) {
        CMessage_Box::Inform(this, kMsgNoDeviceSelected);
        form_.deviceList->setFocus();
        return;
    }
    if (index < 0 || index >= int(cases_.size())) {
        CMessage_Box::Inform(this, QStringLiteral("Please select test case to continue."));
        return;
    }
    // A copy is taken because its name is needed after ApplyCase, to mark the applied case again.
    const CTest_Case applied = cases_[size_t(index)];
    const QString problem = wizard_.ApplyCase(row, applied, form_.customSmsc->text());
    if (!problem.isEmpty()) {
        CMessage_Box::Inform(this, problem);
        form_.customSmsc->setFocus();
        return;
    }
    // The settings area is brought in line with what ApplyCase stored in the row. The custom
    // number is copied back only when custom is in use.
    const CDevice_Row &r = wizard_.rows[size_t(row)];
    ShowModeButtons(r.device.mode);
    form_.useCustom->setChecked(r.device.useCustomSmsc);
    if (r.device.useCustomSmsc)
        form_.customSmsc->setText(r.device.smsc);
    RefreshRow(row);
    MarkAppliedCase(cases_, applied.name);
    // Refilling the list moves the "Applied" mark onto the chosen case and makes it current.
    FillCases();
}
