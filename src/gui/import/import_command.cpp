#include "import/import_command.h"

CImport_Command::CImport_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CImport_Command::Run()
{
    if (context.busy.Busy())
        return;
}
