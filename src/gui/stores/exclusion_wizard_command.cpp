/*
 * Opens the exclusion list wizard with the program's paths, a reload callback and the exclusion
 * import and export commands, and keeps the session's exclusion numbers in step with the lists in
 * force. Both Run and the checkbox handler do nothing while the application is busy.
 */
#include "gui/stores/exclusion_wizard_command.h"

#include "core/app/app_services.h"
#include "core/app/data_folder.h"
#include "gui/app/form_face.h"
#include "core/recipients/recipient_session.h"
#include "core/stores/exclusion_store.h"
#include "gui/stores/exclusion_wizard.h"
#include "gui/stores/list_file_commands.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"


CExclusion_Wizard_Command::CExclusion_Wizard_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CExclusion_Wizard_Command::Run()
{
    if (context.busy.Busy())
        return;
    CExclusion_Wizard wizard(context.window,
                             {AppPaths(), [this] { ReloadExclusionSet(); }, ImportExclusionFile, ExportExclusionNumbers});
    CDialog_Runner::Run(wizard);
}

void CExclusion_Wizard_Command::UseExclusionClicked(bool on)
{
    if (!on || context.busy.Busy())
        return;
    ReloadExclusionSet();
}

// The numbers of every list in force, normalised as recipients are, so that a number
// typed "98765 43210" in a list excludes the recipient 9876543210.
void CExclusion_Wizard_Command::ReloadExclusionSet()
{
    if (!context.form.Input().useExclusion)
        return;
    QStringList keys;
    const auto r = CExclusion_Store::ForPaths(AppPaths()).LoadExclusionSet(keys);
    if (!r.ok()) {
        // On a failed load the session set is emptied rather than left holding the previous
        // numbers.
        context.session.exclusionNumbers.Clear();
        CMessage_Box::Inform(context.window, FileErrorText(r.text));
        return;
    }
    context.session.exclusionNumbers.Replace(keys);
}
