#include "stores/exclusion_wizard_command.h"

CExclusion_Wizard_Command::CExclusion_Wizard_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CExclusion_Wizard_Command::Run()
{
    if (context.busy.Busy())
        return;
}

void CExclusion_Wizard_Command::UseExclusionClicked(bool on)
{
    if (!on || context.busy.Busy())
        return;
}
