#include "import/personalised_import_command.h"

CPersonalised_Import_Command::CPersonalised_Import_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CPersonalised_Import_Command::Run()
{
    if (context.busy.Busy())
        return;
}
