#include "stores/templates_command.h"

#include "app/data_folder.h"
#include "app/main_form.h"
#include "stores/list_file_commands.h"
#include "stores/view_templates_dlg.h"
#include "widgets/dialog_runner.h"
#include "widgets/limited_text_edit.h"

#include <QTextCursor>

namespace {

// A position in the editor's text (LF line breaks) as a position in the composer's
// text, where every line break is CR LF.
int ComposerPosition(const QString &editorText, int position)
{
    return position + int(QStringView(editorText).left(position).count(u'\n'));
}

} // namespace

CTemplates_Command::CTemplates_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CTemplates_Command::Run()
{
    if (context.busy.Busy())
        return;
    CLimited_Text_Edit *composer = context.form.composer;
    CComposer_Link link{
        [composer] { return composer->Text(); },
        [composer] {
            const QTextCursor cursor = composer->textCursor();
            const QString text = composer->toPlainText();
            return std::pair<int, int>{ComposerPosition(text, cursor.selectionStart()),
                                       ComposerPosition(text, cursor.selectionEnd())};
        },
        [composer](const QString &text) {
            composer->SetText(text);
            composer->moveCursor(QTextCursor::End);
        },
    };
    CViewTemplates dialog(context.window, {AppPaths().templates, link, ImportTemplateFile, ExportTemplateList});
    CDialog_Runner::Run(dialog);
}
