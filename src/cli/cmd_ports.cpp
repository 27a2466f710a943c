// bulksms ports: the serial ports the connection wizard would scan.

#include "cli_command.h"

#include "core/app/pacing.h"
#include "core/modem/port_discovery.h"
#include "core/modem/port_registry.h"

namespace {

int RunPorts(const CCli_Command &self, const QStringList &args)
{
    // ports takes no arguments, and the usage error names the first extra one.
    if (!args.isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(args.first()));
    // The discovery pause comes from the product pacing's discoveryPauseMs.
    const std::vector<CDiscovered_Port> ports = DiscoverPorts({}, CPacing::Product().discoveryPauseMs);
    for (const CDiscovered_Port &port : ports)
        CliOut(PortName(port.portNumber) + u'\t' + port.devicePath + u'\t' + port.displayName);
    // Exit code 0 even when no port is found, in which case nothing is printed.
    return 0;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("ports"),
    QStringLiteral("ports"),
    QStringLiteral("Lists the serial ports, one line each: COMn, a tab, the device node, a tab, the display name."),
    RunPorts}};

} // namespace
