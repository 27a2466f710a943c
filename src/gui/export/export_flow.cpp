/*
 * Runs one export from start to end. CExport_Save_Dialog picks the path and format, or a hook
 * does. Start builds a request, may ask the capacity question for .xls, disables the window under
 * a please-wait dialog and runs the writer on a CBackground_Job. The running flag blocks a second
 * Start until Finish clears it. Finish re-enables the window, shows the saved-file notice or an
 * error box, and emits finished. RunOwnListExport writes the program's own lists through the
 * target's temporary file and commits it only after a successful write.
 */
#include "gui/export/export_flow.h"

#include "core/app/pacing.h"
#include "core/export/export_run.h"
#include "core/export/export_target.h"
#include "gui/export/exported_file.h"
#include "core/export/workbook_writers.h"
#include "core/export/sheet_walker.h"
#include "gui/widgets/background_job.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"
#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"
#include "core/app/app_services.h"

#include <QEventLoop>
#include <QFileDialog>

#include <memory>

namespace {

CExport_Save_Dialog::Hook &SaveHook()
{
    static CExport_Save_Dialog::Hook hook;
    return hook;
}

} // namespace

std::optional<CExport_Save_Choice> CExport_Save_Dialog::Ask(QWidget *parent, const std::vector<EExport_Format> &formats)
{
    if (SaveHook())
        return SaveHook()(formats);
    QStringList filters;
    for (EExport_Format f : formats)
        filters << ExportFilterText(f);
    QString selected;
    // ";;" is the separator QFileDialog expects between name filters.
    const QString path = QFileDialog::getSaveFileName(parent, QString(), QString(), filters.join(QStringLiteral(";;")),
                                                      &selected);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return std::nullopt;
    const qsizetype index = filters.indexOf(selected);
    // The chosen filter is mapped back to its format by position: with formats {Xlsx, Xls},
    // choosing the second filter gives index 1, which is Xls. An unmatched filter (-1) falls back
    // to the first format.
    return CExport_Save_Choice{path, formats[size_t(index < 0 ? 0 : index)]};
}

void CExport_Save_Dialog::SetHook(Hook hook) { SaveHook() = std::move(hook); }

CExport_Job RecipientListExportJob(const CRecipient_List &list)
{
    CExport_Job job;
    job.member = EExport_Member::RecipientList;
    job.formats = ExportFormatsOf(job.member);
    // Two columns, Number and Message, filled row by row in list order.
    job.table = CExport_Table(2);
    job.table.Reserve(list.RowCount());
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        job.table.AddRow({list.Number(i), list.Message(i)});
    return job;
}

CResult_Of<CExport_Outcome> RunOwnListExport(EExport_Format format, const QString &path, const CExport_Table &table,
                                             const CExport_Member_Info &info)
{
    // One failure result is shared by an unsupported format, a failed Prepare and a failed Commit.
    const CResult failed = CResult::Fail(EResult_Code::WriteFailed, kMsgFileWriteError);
    if (format != EExport_Format::Xlsx && format != EExport_Format::Xls)
        return failed;
    // The written path carries the extension that matches the format.
    CExport_Target target(WithExportExtension(path, format));
    // A target that cannot be written reports CannotOpen with the file error text, rather than
    // WriteFailed.
    if (const CResult writable = target.CheckWritable(); !writable.ok())
        return CResult::Fail(EResult_Code::CannotOpen, FileErrorText(writable.text));
    if (!target.Prepare().ok())
        return failed;
    CSheet_Plan plan;
    // A default-constructed filter is passed to both writers.
    const CExport_Filter everything;
    CResult_Of<CExport_Outcome> written;
    if (format == EExport_Format::Xlsx) {
        // Only .xlsx sets a row limit per sheet; .xls keeps the plan's default.
        plan.rowsPerSheet = kXlsxRowsPerSheet;
        written = WriteWorkbookXlsx(target.TempPath(), table, info, everything, plan);
    } else {
        written = WriteWorkbookXls(target.TempPath(), table, info, everything, plan);
    }
    // A writer error is returned unchanged and the target is not committed.
    if (!written.ok())
        return written;
    if (!target.Commit().ok())
        return failed;
    // The outcome reports the final path, not the temporary one.
    written.value.path = target.FinalPath();
    return written;
}

CExport_Flow::CExport_Flow(QWidget *window)
    : QObject(window), window(window), reportWaitMs(CPacing::Product().exportReportWaitMs)
{
}

bool CExport_Flow::Start(CExport_Job job)
{
    if (running)
        return false;
    const std::optional<CExport_Save_Choice> choice = CExport_Save_Dialog::Ask(window, job.formats);
    if (!choice)
        return false;
    auto request = std::make_shared<CExport_Request>();
    request->member = job.member;
    request->format = choice->format;
    request->path = choice->path;
    request->filter = job.filter;
    request->waitBeforeReportMs = reportWaitMs;
    // A job's own-list info takes precedence over the member's standard info.
    const CExport_Member_Info info = job.ownList ? *job.ownList : ExportMemberInfo(job.member, job.table.ColumnCount());
    // The capacity question is asked only for .xls when the table needs it. Answering "no" stops
    // the export only if the info asks before writing; otherwise the export goes on with
    // continuePastFirstSheet false.
    if (request->format == EExport_Format::Xls && NeedsCapacityQuestion(job.table, info, job.filter)) {
        const bool yes = CMessage_Box::Confirm(window, kExportCapacityQuestion, EMsg_Icon::Question);
        if (!yes && info.asksBeforeWriting)
            return false; // nothing written, the old file untouched
        request->continuePastFirstSheet = yes;
    }
    running = true;
    // The window stays disabled until Finish re-enables it.
    window->setEnabled(false);
    auto *wait = new CPlease_Wait_Dlg(window, kMsgPleaseWait);
    wait->show();
    // The rows are moved into a shared pointer so the worker and the completion handler read the
    // same table without copying it.
    auto table = std::make_shared<CExport_Table>(std::move(job.table));
    auto result = std::make_shared<CResult_Of<CExport_Outcome>>();
    // The worker closure captures only shared pointers and the own-list copy, not `this`, and
    // writes its result into the shared result.
    runningJob = CBackground_Job::Run(
        this,
        [request, table, result, own = job.ownList] {
            *result = own ? RunOwnListExport(request->format, request->path, *table, *own) : RunExport(*request, *table);
        },
        [this, wait, result, table]() mutable {
            wait->close();
            wait->deleteLater();
            // The completion closure's reference to the table is moved into ReleaseInBackground,
            // which resets it.
            ReleaseInBackground([table = std::move(table)]() mutable { table.reset(); });
            Finish(*result);
        });
    return true;
}

QWidget *CExport_Flow::Window() const
{
    return window;
}

void CExport_Flow::RunModal(QWidget *owner, CExport_Job job)
{
    // The flow is local, and a nested event loop waits for its finished signal; if Start returns
    // false, RunModal returns at once.
    CExport_Flow flow(owner);
    QEventLoop loop;
    connect(&flow, &CExport_Flow::finished, &loop, &QEventLoop::quit);
    if (flow.Start(std::move(job)))
        loop.exec();
}

void CExport_Flow::Finish(const CResult_Of<CExport_Outcome> &result)
{
    running = false;
    // The window is tracked by a QPointer, so it may already be gone; the notice and the message
    // box are still given the pointer.
    if (window)
        window->setEnabled(true);
    if (result.ok())
        ShowExportedNotice(window, result.value.successText, result.value.path);
    else
        CMessage_Box::Inform(window, result.result.text);
    emit finished(result);
}
