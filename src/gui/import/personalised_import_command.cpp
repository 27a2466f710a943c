/*
 * Starts the dynamic message wizard after the same busy, pending-number and replace-or-append
 * steps as the file import. The wizard is given a list-job runner and an Excel-only file chooser.
 * The total label is updated once the modal wizard closes.
 */
#include "gui/import/personalised_import_command.h"

#include "gui/app/form_face.h"
#include "gui/import/dynamic_import_wizard.h"
#include "gui/import/import_list_job.h"
#include "gui/recipients/recipient_commands.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/widgets/dialog_runner.h"

#include "core/import/import_request.h"
#include "core/recipients/recipient_session.h"


CPersonalised_Import_Command::CPersonalised_Import_Command(const CCommand_Context &context, const CImport_Host &host, QObject *parent)
    : QObject(parent), context(context), host(host)
{
}

void CPersonalised_Import_Command::Run()
{
    if (context.busy.Busy() || !host.commands.GuardPendingNumber())
        return;
    host.commands.UpdateTotalNumbersLabel();
    context.form.ClearNumberEntry();
    if (!host.commands.AskReplaceOrAppend())
        return;
    const CDynamic_Import_Wizard::CSettings settings{host.commands.NumberChecks(), &context.session.exclusionNumbers,
                                                     &context.session.counters};
    const QString composerText = context.form.Input().composerText;
    // The runner lambda is built before the wizard exists, so it captures this pointer by
    // reference; the pointer is set right after construction, before the wizard is run.
    CDynamic_Import_Wizard *shown = nullptr;
    CDynamic_Import_Wizard wizard(
        context.window, settings,
        [this, &shown, model = &host.model, composerText](CDynamic_Import_Wizard::FList_Job job, std::function<void()> done) {
            // No wait text is passed, so RunImportListJob opens no please-wait window; the wizard
            // is the wait owner.
            RunImportListJob(context, *model, shown, QString(), std::move(job),
                             [this, done = std::move(done), composerText, model] {
                                 // Any row in the list after the job marks the composer text as
                                 // applied, unlike EndImport, which checks the staged count.
                                 if (model->RowCount() > 0)
                                     NoteRowInserted(context.session.appliedMessage, composerText);
                                 done();
                             });
        },
        [](QWidget *parent) { return ChooseImportFile(parent, kImportFilterExcel); });
    shown = &wizard;
    CDialog_Runner::Run(wizard);
    // The label is refreshed once the wizard closes, whatever its result.
    host.commands.UpdateTotalNumbersLabel();
}
