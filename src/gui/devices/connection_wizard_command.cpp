#include "devices/connection_wizard_command.h"

CConnection_Wizard_Command::CConnection_Wizard_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CConnection_Wizard_Command::Run()
{
}

void CConnection_Wizard_Command::ShowDeviceDetails()
{
    if (context.busy.Busy())
        return;
}
