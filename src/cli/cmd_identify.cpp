// bulksms identify COMn: the identification report of the modem on one port.

#include "cli_command.h"

#include "core/app/pacing.h"
#include "core/devices/sim_pin.h"
#include "core/modem/modem_identification.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

namespace {

// Opens the port, checks that a modem answers and that the SIM is not locked, then prints the
// report lines and the IMEI. Any modem exception closes the port and exits with 1.
int RunIdentify(const CCli_Command &self, const QStringList &args)
{
    if (args.size() != 1)
        return CliUsageError(self, args.isEmpty() ? QStringLiteral("the port is missing")
                                                  : QStringLiteral("unexpected argument '%1'").arg(args[1]));
    const int portNumber = CliPortArgument(args.first());
    // CliPortArgument gives 0 or less for text that is not a port within COM1 to kMaxPortNumber.
    if (portNumber <= 0)
        return CliUsageError(self, QStringLiteral("'%1' is not a port (COM1 to COM%2)").arg(args.first()).arg(kMaxPortNumber));

    CSMSSerialPort port;
    try {
        port.OpenModem(portNumber, std::uint32_t(CPacing::Product().channelTimeoutMs));
        // A missing answer is turned into the same exception the modem calls throw, so the catch
        // below handles it.
        if (!CheckConnection(port))
            throw CSMSException(CSMSException::kNoModemResponse, QString());
        // A locked SIM answers the identity queries with errors: say what the scan says.
        if (const QString lock = SimLockText(ReadSimState(port)); !lock.isEmpty()) {
            // For a locked SIM the lock text goes to stdout, and the hint naming the unlock
            // command goes to stderr.
            port.Close();
            CliOut(lock);
            CliErr(QStringLiteral("bulksms identify: %1 (bulksms unlock %2 enters the PIN)").arg(lock, PortName(portNumber)));
            return 1;
        }
        // The IMEI is read before the report, because the report closes the port.
        const QString imei = ReadImei(port);
        const QString report = IdentificationReport(port); // closes the port
        // Report lines are printed one by one through CliPrintable, and empty lines are dropped.
        for (const QString &line : report.split(u'\n', Qt::SkipEmptyParts))
            CliOut(CliPrintable(line));
        CliOut(QStringLiteral("IMEI : ") + CliPrintable(imei));
        return 0;
    } catch (const CSMSException &e) {
        port.Close();
        CliErr(CliPrintable(e.Message()));
        return 1;
    }
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("identify"),
    QStringLiteral("identify COMn"),
    QStringLiteral("Prints the identification report of the modem on a port and its IMEI."),
    RunIdentify}};

} // namespace
