#include "stores/sent_items_command.h"

CSent_Items_Command::CSent_Items_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CSent_Items_Command::Run()
{
    if (context.busy.Busy())
        return;
}
