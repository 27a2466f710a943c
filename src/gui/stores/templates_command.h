#pragma once

#include "gui/app/command_context.h"

#include <QObject>

// View Templates: the saved messages to put back in the composer.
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
