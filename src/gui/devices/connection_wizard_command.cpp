/*
 * Runs the two-window connection wizard and reports what it chose. The steps window comes first,
 * then the device list with a scan started at once. Publish reads one snapshot of the device
 * tables, emits `outcome` and, only on acceptance, hands the chosen devices' port numbers to the
 * form. The details window shows the tables' connected-device report. Each entry point returns at
 * once while the context reports busy.
 */
#include "gui/devices/connection_wizard_command.h"

#include "gui/app/form_face.h"
#include "core/devices/device_tables.h"
#include "gui/devices/mobile_conn_dlg.h"
#include "gui/devices/phone_list_dlg.h"
#include "gui/devices/selected_device_details_dlg.h"
#include "gui/widgets/dialog_runner.h"


CConnection_Wizard_Command::CConnection_Wizard_Command(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CConnection_Wizard_Command::Run()
{
    if (context.busy.Busy())
        return;
    // Cancelling the steps window ends the wizard before the tables are opened or anything is
    // published.
    CMobile_Conn_Dlg steps(context.window);
    if (CDialog_Runner::Run(steps) != QDialog::Accepted)
        return;
    DeviceTables().OpenWizard();
    // Publishing as not accepted emits an empty selector with the tables' current selected-device
    // text before the list window runs.
    Publish(false);
    CPhone_List_Dlg devices(context.window, DeviceTables(), CPacing::Product());
    devices.StartScan();
    const bool accepted = CDialog_Runner::Run(devices) == QDialog::Accepted;
    // A cancelled list window publishes again only when no selected-device text is left in the
    // tables.
    if (accepted || DeviceTables().Snapshot().selectedDeviceText.isEmpty())
        Publish(accepted);
}

void CConnection_Wizard_Command::Publish(bool accepted)
{
    const CDevice_Tables_State state = DeviceTables().Snapshot();
    emit outcome(accepted, accepted ? state.selector : QStringList(), state.selectedDeviceText);
    if (!accepted)
        return;
    // The run-device list carries each device's port number ("All Device": 0).
    std::vector<int> ports;
    // Ports follow the order of `state.chosen`.
    for (const auto &device : state.chosen)
        ports.push_back(device.portNumber);
    context.form.SetRunDevicePorts(ports);
}

void CConnection_Wizard_Command::ShowDeviceDetails()
{
    if (context.busy.Busy())
        return;
    const QString report = DeviceTables().Snapshot().ConnectedDeviceReportText();
    // With no report there is nothing to show, so no window opens.
    if (report.isEmpty())
        return;
    CSelected_Device_Details details(context.window, report);
    CDialog_Runner::Run(details);
}
