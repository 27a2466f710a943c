// bulksms scan: the connection wizard's port scan, one line per listed device.

#include "cli_command.h"
#include "cli_devices.h"

#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "core/devices/device_wizard.h"
#include "core/devices/sim_pin.h"
#include "core/devices/work_control.h"

namespace {

int RunScan(const CCli_Command &self, const QStringList &args)
{
    // scan takes only the --info flag and no positional argument.
    const CCli_Options options(args, {}, {QStringLiteral("info")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    // The wizard is built on the shared device tables and product pacing, and fills wizard.rows
    // during Scan.
    CDevice_Wizard wizard(DeviceTables(), CPacing::Product());
    CWork_Control control;
    CCli_Interrupt_Stop interrupt(control);
    const CScan_Result result = wizard.Scan(control, {});
    // Blocked ports are printed before the device check, so they appear even when no device was
    // found.
    CliPrintBlockedPorts(result);
    // No listed device gives exit code 1 after the no-device message.
    if (wizard.rows.empty()) {
        CliPrintNoDevice();
        return 1;
    }
    for (const CDevice_Row &row : wizard.rows) {
        CliOut(row.Line());
        if (options.has(QStringLiteral("info")))
            CliOut(IdentificationEntry(row.device));
        if (row.device.simState == ESim_State::PinRequired)
            CliErr(QStringLiteral("%1: %2 (bulksms unlock %1 reads it from standard input)")
                       .arg(row.device.portName, kMsgSimPinRequired));
    }
    // A stopped scan gives exit code 1 even after its rows were printed.
    return result.stopped ? 1 : 0;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("scan"),
    QStringLiteral("scan [--info]"),
    QStringLiteral("Scans the serial ports as the connection wizard does and prints the device list "
                   "(13 tab-separated columns); --info adds each device's identification entry."),
    RunScan}};

} // namespace
