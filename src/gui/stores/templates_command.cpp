#include "stores/templates_command.h"

CTemplates_Command::CTemplates_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CTemplates_Command::Run()
{
    if (context.busy.Busy())
        return;
}
