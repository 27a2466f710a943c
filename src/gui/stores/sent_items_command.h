#pragma once

#include "app/command_context.h"

#include <QObject>

// Sent Items: the window over the saved records of sent messages.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CSent_Items_Command : public QObject
{
    Q_OBJECT
public:
    CSent_Items_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Opens the sent items.
    void Run();

private:
    CCommand_Context context;
};
