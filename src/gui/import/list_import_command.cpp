#include "gui/import/list_import_command.h"

#include "gui/import/error_report_dlg.h"
#include "gui/import/import_list_job.h"
#include "gui/import/import_report.h"
#include "gui/import/select_sheet_dlg.h"
#include "gui/widgets/background_job.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/import/excel_import.h"
#include "core/import/list_import.h"
#include "core/import/text_import.h"

#include <memory>

namespace {

// Runs `work` in the background while the owner is disabled under the please-wait
// window, and returns when it has ended: the caller's answer is what it read.
void RunWaiting(QWidget *owner, const QString &waitText, std::function<void()> work)
{
    owner->setEnabled(false);
    CPlease_Wait_Dlg wait(owner, waitText);
    wait.show();
    CBackground_Job job(nullptr); // on the stack: not a child the owner would delete too
    job.RunModal(std::move(work));
    owner->setEnabled(true);
}

// False when the file was refused (its text shown).
bool ReadText(QWidget *owner, CList_Import &import, const QString &waitText)
{
    EText_Import_Outcome outcome = EText_Import_Outcome::Read;
    RunWaiting(owner, waitText, [&] { outcome = ImportTextFile(import.Request().path, import.Inserter()); });
    const QString refusal = TextImportRefusal(outcome);
    if (!refusal.isEmpty())
        CMessage_Box::Inform(owner, refusal);
    return refusal.isEmpty();
}

// False when the workbook could not be opened or the sheet dialog was cancelled.
bool ReadWorkbook(QWidget *owner, CList_Import &import, const QString &waitText)
{
    CImport_Error_Log log;
    std::shared_ptr<CWorkbook_Source> source;
    RunWaiting(owner, waitText, [&] { source = OpenWorkbookByMethods(import.Request().path, log); });
    if (!source) {
        ShowImportErrorReport(owner, log.Text());
        return false;
    }
    CSelect_Sheet_Dlg dialog(owner, source->Method(), source->SheetNames(),
                             [source](int sheet, QStringList &captions) { return source->Captions(sheet, captions); });
    if (CDialog_Runner::Run(dialog) != QDialog::Accepted)
        return false;
    const CSheet_Choice choice = dialog.Choice();
    RunWaiting(owner, waitText, [&] { ImportSheetColumns(*source, choice, import.Inserter(), log); });
    ShowImportErrorReport(owner, log.Text());
    return true;
}

} // namespace

CList_Import_Outcome RunListImport(QWidget *owner, CImport_Request request, const QStringList &lookup,
                                   const QString &waitText)
{
    CList_Import_Outcome outcome;
    if (request.path.isEmpty())
        request.path = ChooseImportFile(owner, request.excelOnly ? kImportFilterExcel : kImportFilterAll);
    if (request.path.isEmpty())
        return outcome;
    owner->raise();
    outcome.path = request.path;
    CList_Import import(lookup, request);
    // "Excel only" shapes the file dialog's offer; a text file chosen all the same is
    // read by the text reader, as every list import reads one.
    switch (ClassifyImportFile(request.path)) {
    case EImport_File_Kind::Missing:
        CMessage_Box::Warn(owner, kMsgFileMissing);
        return outcome;
    case EImport_File_Kind::Invalid:
        CMessage_Box::Inform(owner, kMsgSelectValidFile);
        return outcome;
    case EImport_File_Kind::Text:
        if (!ReadText(owner, import, waitText))
            return outcome;
        break;
    default:
        if (!ReadWorkbook(owner, import, waitText))
            return outcome;
        break;
    }
    outcome.added = import.Added();
    if (outcome.added.isEmpty())
        ReportImportOutcome(owner, request.owner, import.Counters());
    return outcome;
}
