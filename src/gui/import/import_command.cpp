/*
 * Carries out Load Contacts From File as a chain of steps joined by completion callbacks. Run
 * checks the busy token and the pending-number guard, asks replace-or-append, builds the request
 * and picks a file. Text files go to ReadText; anything else goes to OpenWorkbook, which opens the
 * workbook on a worker and hands it to ChooseAndRead. ChooseAndRead shows the sheet dialog on the
 * window's thread, then reads rows on another worker. Both read paths pass their staged count to
 * EndImport. The shared error log is cleared at the start and at the end, and every path past the
 * file dialog emits Finished.
 */
#include "gui/import/import_command.h"

#include "gui/app/form_face.h"
#include "gui/import/error_report_dlg.h"
#include "gui/import/import_list_job.h"
#include "gui/import/import_report.h"
#include "gui/import/select_sheet_dlg.h"
#include "gui/widgets/background_job.h"
#include "gui/recipients/recipient_commands.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/import/excel_import.h"
#include "core/import/text_import.h"
#include "core/recipients/recipient_session.h"


CImport_Command::CImport_Command(const CCommand_Context &context, const CImport_Host &host, QObject *parent)
    : QObject(parent), context(context), host(host), log(std::make_shared<CImport_Error_Log>())
{
}

void CImport_Command::Run()
{
    // Nothing starts while another job holds the busy token or while the pending-number guard
    // refuses; these early returns emit no Finished.
    if (context.busy.Busy() || !host.commands.GuardPendingNumber())
        return;
    host.commands.UpdateTotalNumbersLabel();
    context.form.ClearNumberEntry();
    context.form.Focus(EForm_Field::NumberEntry);
    // The composer text is captured here and travels in the request to EndImport, which notes it
    // as the applied message when rows were staged.
    const QString composerText = context.form.Input().composerText;
    // Declining the replace-or-append question ends the command without Finished, like the guard
    // above.
    if (!host.commands.AskReplaceOrAppend())
        return;
    const CNumber_Checks checks = host.commands.NumberChecks();
    CImport_Request request =
        CImport_Request::ForMainWindow(checks.skipDuplicates, checks.useExclusion, composerText, host.model.RowCount());
    // Counters and log start empty so the end-of-import report covers only this import.
    context.session.counters.Reset();
    log->Clear();
    request.path = ChooseImportFile(context.window, request.excelOnly ? kImportFilterExcel : kImportFilterAll);
    // An empty path means the file dialog was cancelled.
    if (request.path.isEmpty())
        return emit Finished();
    context.window->raise();
    // Any file that is not missing, invalid or text is read as a workbook.
    switch (ClassifyImportFile(request.path)) {
    case EImport_File_Kind::Missing:
        CMessage_Box::Warn(context.window, kMsgFileMissing);
        return emit Finished();
    case EImport_File_Kind::Invalid:
        CMessage_Box::Inform(context.window, kMsgSelectValidFile);
        return emit Finished();
    case EImport_File_Kind::Text:
        return ReadText(request);
    default:
        return OpenWorkbook(request);
    }
}

void CImport_Command::ReadText(const CImport_Request &request)
{
    // Outcome, staged count and counters live in shared pointers because the worker lambda writes
    // them and the completion lambda reads them after the worker has ended.
    auto outcome = std::make_shared<EText_Import_Outcome>(EText_Import_Outcome::Read);
    auto staged = std::make_shared<qsizetype>(0);
    auto counters = std::make_shared<ImportCounters>();
    // The exclusion list is captured by pointer, so the worker lambda does not carry its own copy
    // of it.
    const CExclusion_Numbers *exclusion = &context.session.exclusionNumbers;
    RunImportListJob(context, host.model, context.window, kMsgImportingValues,
        [request, outcome, staged, counters, exclusion](CRecipient_List &rows) {
            CImport_Inserter inserter(rows, request, *exclusion, *counters);
            *outcome = ImportTextFile(request.path, inserter);
            *staged = inserter.Staged();
            // Staged rows are committed into the copy the job works on; RunImportListJob then
            // swaps that copy into the model.
            rows.CommitStaged();
        },
        [this, request, outcome, staged, counters] {
            // Counters are copied back into the session inside the completion, after the worker
            // has finished writing them.
            context.session.counters = *counters;
            // A refused file shows its reason and skips EndImport, so neither the outcome message
            // nor the error report follows.
            if (const QString refusal = TextImportRefusal(*outcome); !refusal.isEmpty()) {
                CMessage_Box::Inform(context.window, refusal);
                return emit Finished();
            }
            EndImport(request, *staged);
        });
}

void CImport_Command::OpenWorkbook(const CImport_Request &request)
{
    // A pointer to a shared pointer: the worker stores the opened source into it and the
    // completion reads it; null means no method opened the file.
    auto opened = std::make_shared<std::shared_ptr<CWorkbook_Source>>();
    context.window->setEnabled(false);
    auto *wait = new CPlease_Wait_Dlg(context.window, kMsgImportingValues);
    wait->show();
    // The busy token holds the job so other commands stay out until Release in the completion.
    context.busy.Hold(CBackground_Job::Run(
        this, [opened, path = request.path, log = log] { *opened = OpenWorkbookByMethods(path, *log); },
        [this, request, opened, wait] {
            wait->close();
            wait->deleteLater();
            context.window->setEnabled(true);
            context.busy.Release();
            // When no method opened the workbook, the log gathered during the attempts is shown
            // and the command ends.
            if (!*opened) {
                ShowImportErrorReport(context.window, log->Text());
                return emit Finished();
            }
            // The source passes to the sheet dialog, whose workers read captions through it.
            ChooseAndRead(request, *opened);
        }));
}

void CImport_Command::ChooseAndRead(const CImport_Request &request, std::shared_ptr<CWorkbook_Source> source)
{
    CSelect_Sheet_Dlg dialog(context.window, source->Method(), source->SheetNames(),
                             [source](int sheet, QStringList &captions) { return source->Captions(sheet, captions); });
    // Cancelling ends here without EndImport, so neither the outcome message nor the error report
    // is shown.
    if (CDialog_Runner::Run(dialog) != QDialog::Accepted) {
        log->Clear(); // a cancel is no error
        return emit Finished();
    }
    const CSheet_Choice choice = dialog.Choice();
    auto staged = std::make_shared<qsizetype>(0);
    auto counters = std::make_shared<ImportCounters>();
    const CExclusion_Numbers *exclusion = &context.session.exclusionNumbers;
    RunImportListJob(context, host.model, context.window, kMsgImportingValues,
        [request, source, choice, staged, counters, exclusion, log = log](CRecipient_List &rows) {
            CImport_Inserter inserter(rows, request, *exclusion, *counters);
            // Problems found while reading go into the shared log, which EndImport shows
            // afterwards.
            ImportSheetColumns(*source, choice, inserter, *log);
            *staged = inserter.Staged();
            rows.CommitStaged();
        },
        [this, request, staged, counters] {
            context.session.counters = *counters;
            EndImport(request, *staged);
        });
}

void CImport_Command::EndImport(const CImport_Request &request, qsizetype staged)
{
    // Only an import that staged rows marks the request's message as applied.
    if (staged > 0)
        NoteRowInserted(context.session.appliedMessage, request.message);
    host.commands.UpdateTotalNumbersLabel();
    const qsizetype rows = host.model.RowCount();
    // The outcome message appears when the list is empty or its size did not change, e.g. 40 rows
    // before and 40 after.
    if (rows == 0 || rows == request.rowsBefore)
        ReportImportOutcome(context.window, request.owner, context.session.counters);
    // The header says the report appears only when the log holds text; clearing afterwards keeps
    // these lines out of the next import's report.
    ShowImportErrorReport(context.window, log->Text());
    log->Clear();
    emit Finished();
}
