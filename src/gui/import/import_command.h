#pragma once

#include "app/command_context.h"

#include <QObject>

// Load Contacts From File: text and spreadsheet files into the session's list.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CImport_Command : public QObject
{
    Q_OBJECT
public:
    CImport_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Starts the import.
    void Run();

private:
    CCommand_Context context;
};
