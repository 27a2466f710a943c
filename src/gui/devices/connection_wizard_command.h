#pragma once

#include "gui/app/command_context.h"

#include <QObject>
#include <QStringList>

// The connection wizard (wizard button, status line, invitation) and the device
// details window (the selected-device labels). The wizard's confirmation
// publishes the chosen devices in the device tables; the window shows them
// through `outcome`, and the run-device list carries each device's port number.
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

    // Shows the devices published in the tables without the wizard (the simulated
    // modems chosen at start).
    void ShowPublished() { Publish(true); }

signals:
    // The device selector's entries (with "All Device" for two or more) and the
    // last chosen device's details; accepted false: no device chosen.
    void outcome(bool accepted, const QStringList &devices, const QString &selectedText);

private:
    void Publish(bool accepted);

    CCommand_Context context;
};
