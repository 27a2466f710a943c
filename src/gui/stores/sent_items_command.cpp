/*
 * Opens the sent items window and copies chosen sent records into the recipient table. The window
 * receives the sent-items path, a check of whether a send run is open, a hand-over callback and
 * the sent-item export. HandOver asks whether to replace or append when the table has rows,
 * validates each number with the form's checks and the session's exclusion numbers and counters,
 * and then reports either success or an import summary.
 */
#include "gui/stores/sent_items_command.h"

#include "gui/app/form_face.h"
#include "core/import/import_summary.h"
#include "core/recipients/recipient_rules.h"
#include "core/recipients/recipient_session.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/recipients/replace_or_append_dlg.h"
#include "gui/sending/send_command.h"
#include "gui/stores/list_file_commands.h"
#include "gui/stores/sent_items_dlg.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"

#include "core/app/data_folder.h"

namespace {

const QString kMsgInserted = QStringLiteral("Selected sent items inserted in SMS Composer successfully.");

} // namespace

CSent_Items_Command::CSent_Items_Command(const CCommand_Context &context, CRecipient_Table_Model &model,
                                         const CSend_Command &send, QObject *parent)
    : QObject(parent), context(context), model(model), send(send)
{
}

void CSent_Items_Command::Run()
{
    if (context.busy.Busy())
        return;
    // The lambda calls send.RunOpen on each use, so the window always sees whether a run is open
    // at that moment.
    auto runActive = [this] { return send.RunOpen(); };
    CSent_Items dialog(context.window, {AppPaths().sentItems, runActive,
                                        [this](const std::vector<CSent_Item> &items) { HandOver(items); },
                                        ExportSentItemList});
    CDialog_Runner::Run(dialog);
}

// The selected records become recipient rows at the top, the last one first, through
// the one validation of every way of adding recipients.
void CSent_Items_Command::HandOver(const std::vector<CSent_Item> &items)
{
    // The question is skipped on an empty table, where there is nothing to replace.
    if (model.RowCount() > 0) {
        const int answer = CReplace_Or_Append_Dlg::Ask(context.window);
        if (answer == CReplace_Or_Append_Dlg::Cancel)
            return;
        if (answer == CReplace_Or_Append_Dlg::Replace)
            model.Clear();
    }
    // The count before insertion tells below whether any row was added; after Replace it is 0.
    const qsizetype before = model.RowCount();
    // Counters are reset so the summary describes this hand-over only.
    context.session.counters = {};
    const CNumber_Checks checks = context.form.Input().Checks();
    QString error;
    for (const CSent_Item &item : items) {
        const QString number = ValidateRecipientNumber(model.List(), item.number, error, checks,
                                                       context.session.exclusionNumbers, context.session.counters);
        // An empty result marks a refused number, which is skipped; earlier inserted rows take
        // part in the duplicate check through model.List().
        if (!number.isEmpty())
            model.InsertRow(0, {number, item.message});
    }
    context.form.ShowTotalNumbers(model.RowCount());
    // Success needs the row count to have changed; when every item is refused, the summary built
    // from the counters is shown instead.
    if (model.RowCount() > 0 && model.RowCount() != before)
        CMessage_Box::Inform(context.window, kMsgInserted);
    else
        CMessage_Box::Inform(context.window, kMsgNoContactsImported + BuildImportSummary(context.session.counters));
}
