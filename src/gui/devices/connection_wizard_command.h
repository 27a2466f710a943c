#pragma once

#include "app/command_context.h"

#include <QObject>

// The connection wizard (wizard button, status line, invitation) and the device
// details window (the selected-device labels). Its issue fills both; the window
// reads the outcome through ApplyWizardOutcome.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CConnection_Wizard_Command : public QObject
{
    Q_OBJECT
public:
    CConnection_Wizard_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Starts the connection wizard.
    void Run();

    // Opens the details of the selected devices (only connected while one is selected).
    void ShowDeviceDetails();

private:
    CCommand_Context context;
};
