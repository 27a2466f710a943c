#pragma once

#include "gui/app/command_context.h"
#include "gui/import/import_list_job.h"

#include <QObject>

// Personalised messages: a spreadsheet of numbers and a message per row, through
// the dynamic message wizard.
class CPersonalised_Import_Command : public QObject
{
    Q_OBJECT
public:
    CPersonalised_Import_Command(const CCommand_Context &context, const CImport_Host &host, QObject *parent = nullptr);

public slots:
    // Starts the personalised import.
    void Run();

private:
    CCommand_Context context;
    CImport_Host host;
};
