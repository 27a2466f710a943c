#pragma once

#include "app/command_context.h"

#include <QObject>

// Personalised messages: a spreadsheet of numbers and a message per row.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CPersonalised_Import_Command : public QObject
{
    Q_OBJECT
public:
    CPersonalised_Import_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Starts the personalised import.
    void Run();

private:
    CCommand_Context context;
};
