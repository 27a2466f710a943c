#pragma once

#include "gui/app/command_context.h"

#include <QObject>

class CExport_Flow;

// Export: writes the session's list to a .xlsx or .xls file through the export flow
// (save dialog, capacity question, worker, notice).
class CExport_Command : public QObject
{
    Q_OBJECT
public:
    CExport_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Starts the export; an empty list is refused as the list commands refuse it.
    void Run();

private:
    CCommand_Context context;
    CExport_Flow *flow;
};
