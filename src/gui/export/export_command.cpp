#include "export/export_command.h"

#include "app/main_form.h"
#include "recipients/recipient_rules.h"
#include "recipients/recipient_session.h"
#include "widgets/message_box.h"

#include <QLineEdit>

CExport_Command::CExport_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CExport_Command::Run()
{
    if (context.busy.Busy())
        return;
    if (context.session.list.RowCount() == 0) {
        CMessage_Box::Inform(context.window, kMsgListEmpty);
        context.form.numberEntry->setFocus();
        return;
    }
}
