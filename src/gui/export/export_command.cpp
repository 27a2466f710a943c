/*
 * Run ignores the request while the busy token is held and refuses an empty list. Otherwise it
 * starts the export flow with a snapshot of the list. If the flow starts, the busy token holds the
 * flow's job until the flow's finished signal releases it.
 */
#include "gui/export/export_command.h"

#include "gui/app/form_face.h"
#include "gui/export/export_flow.h"
#include "core/recipients/recipient_rules.h"
#include "core/recipients/recipient_session.h"
#include "gui/widgets/message_box.h"


CExport_Command::CExport_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context), flow(new CExport_Flow(context.window))
{
    // Every finished export releases the token that Run took, whatever the result.
    connect(flow, &CExport_Flow::finished, this, [this] { this->context.busy.Release(); });
}

void CExport_Command::Run()
{
    if (context.busy.Busy())
        return;
    // An empty list shows the message and moves focus to the number entry so a number can be
    // typed.
    if (context.session.list.RowCount() == 0) {
        CMessage_Box::Inform(context.window, kMsgListEmpty);
        context.form.Focus(EForm_Field::NumberEntry);
        return;
    }
    // The rows are copied here, on the window's thread; the worker writes the copy.
    if (flow->Start(RecipientListExportJob(context.session.list)))
        context.busy.Hold(flow->Job());
}
