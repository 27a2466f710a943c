/*
 * Opens the templates viewer over the templates file in the data folder, unless the application is
 * busy.
 */
#include "gui/stores/templates_command.h"

#include "core/app/data_folder.h"
#include "gui/app/form_face.h"
#include "gui/stores/list_file_commands.h"
#include "gui/stores/view_templates_dlg.h"
#include "gui/widgets/dialog_runner.h"

CTemplates_Command::CTemplates_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CTemplates_Command::Run()
{
    if (context.busy.Busy())
        return;
    CForm_Face &form = context.form;
    // The composer link reads the form's composer text and selection and sets its text; it
    // captures form by reference, and the dialog lives only inside Run.
    CComposer_Link link{
        [&form] { return form.Input().composerText; },
        [&form] { return form.ComposerSelection(); },
        [&form](const QString &text) { form.SetComposerText(text); },
    };
    CViewTemplates dialog(context.window, {AppPaths().templates, link, ImportTemplateFile, ExportTemplateList});
    CDialog_Runner::Run(dialog);
}
