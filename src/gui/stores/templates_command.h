#pragma once

#include "app/command_context.h"

#include <QObject>

// View Templates: the saved messages to put back in the composer.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CTemplates_Command : public QObject
{
    Q_OBJECT
public:
    CTemplates_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Opens the templates.
    void Run();

private:
    CCommand_Context context;
};
