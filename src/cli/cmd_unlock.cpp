// bulksms unlock COMn: enters the SIM PIN read from standard input.

#include "cli_command.h"

#include "core/app/pacing.h"
#include "core/devices/sim_pin.h"
#include "core/modem/port_registry.h"

#include <cstdio>
#include <string>

namespace {

// One line of standard input, without its line end; never echoed or traced.
QString ReadPinLine()
{
    std::string line;
    // Reading stops at a newline or at EOF, and carriage returns are dropped. Only the first 64
    // characters are kept, but the rest of the line is still consumed.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        if (c != '\r' && line.size() < 64)
            line.push_back(char(c));
    }
    // Bytes are taken as Latin-1 and trimmed, so surrounding spaces do not fail the PIN-shape
    // check.
    return QString::fromLatin1(line.data(), qsizetype(line.size())).trimmed();
}

int Unlock(int portNumber, const QString &pin)
{
    // The command keeps no device records: nothing to read again after the PIN.
    const CPin_Unlock unlock =
        UnlockOnPort(portNumber, std::uint32_t(CPacing::Product().channelTimeoutMs),
                     [&pin](std::optional<int>) { return std::optional<QString>(pin); }, EAfter_Unlock::Nothing);
    // A failure of the unlock attempt itself is reported through its own message and exits with 1,
    // before any PIN outcome is considered.
    if (unlock.failure) {
        CliErr(unlock.failure->Message());
        return 1;
    }
    CliErr(PinOutcomeText(unlock.result));
    // Exit 0 means the PIN was accepted or no PIN was needed; every other outcome exits with 1.
    return unlock.result.outcome == EPin_Outcome::Accepted || unlock.result.outcome == EPin_Outcome::NotNeeded ? 0 : 1;
}

int RunUnlock(const CCli_Command &self, const QStringList &args)
{
    // This branch needs at least two arguments, so args[1] exists here.
    if (args.size() != 1)
        return CliUsageError(self, args.isEmpty() ? QStringLiteral("the port is missing")
                                                  : QStringLiteral("unexpected argument '%1' (the PIN is read from standard input)").arg(args[1]));
    const int portNumber = CliPortArgument(args.first());
    if (portNumber <= 0 || portNumber > kMaxPortNumber)
        return CliUsageError(self, QStringLiteral("'%1' is not a port (COM1 to COM%2)").arg(args.first()).arg(kMaxPortNumber));
    const QString pin = ReadPinLine();
    // A malformed PIN gives exit code 2 before the port is touched.
    if (!IsPinShaped(pin)) {
        CliErr(QStringLiteral("bulksms unlock: a PIN is 4 to 8 digits"));
        return 2;
    }
    return Unlock(portNumber, pin);
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("unlock"),
    QStringLiteral("unlock COMn"),
    QStringLiteral("Reads the SIM PIN from standard input and enters it once on the modem of a port."),
    RunUnlock}};

} // namespace
