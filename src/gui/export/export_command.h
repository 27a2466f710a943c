#pragma once

#include "app/command_context.h"

#include <QObject>

// Export: writes the session's list to a file.
// Connected by the main window; it keeps today's behaviour until its own work lands.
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
};
