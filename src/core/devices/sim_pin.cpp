/*
 * Reads a modem SIM's lock state with AT commands and runs a single PIN attempt. UnlockOnPort
 * opens and checks the port, hands it to UnlockSim and, if asked, rereads the identification.
 * UnlockSim reads the state through ReadSimState and ParseSimState, asks the caller's CPin_Asker
 * with the count from PinAttemptsLeft, checks the PIN's shape and sends it through EnterPin.
 * PinOutcomeText turns the result into the message for the user.
 */
#include "core/devices/sim_pin.h"

#include "core/devices/device_identification.h"
#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"

#include <QRegularExpression>

ESim_State ParseSimState(const QString &reply)
{
    // The capture takes the code with or without quotes, so "+CPIN: SIM PIN" gives "SIM PIN". Any
    // other code, such as "PH-SIM PIN", gives OtherCode.
    static const QRegularExpression state(QStringLiteral("\\+CPIN:\\s*\"?([A-Z\\- ]+[A-Z0-9\\-]*)\"?"));
    const auto match = state.match(reply);
    if (!match.hasMatch())
        return ESim_State::Unknown;
    const QString code = match.captured(1).trimmed();
    if (code == u"READY")
        return ESim_State::Ready;
    if (code == u"SIM PIN")
        return ESim_State::PinRequired;
    if (code == u"SIM PUK")
        return ESim_State::PukRequired;
    return ESim_State::OtherCode;
}

QString SimLockText(ESim_State state)
{
    return state == ESim_State::PinRequired ? kMsgSimPinRequired
         : state == ESim_State::PukRequired ? kMsgSimPukRequired
                                            : QString();
}

ESim_State ReadSimState(CSMSSerialPort &port)
{
    port.SendCommand("AT+CPIN?\r");
    // The wait's result is not checked: a reply without a +CPIN line parses as Unknown.
    port.WaitFor("OK");
    return ParseSimState(port.Response());
}

std::optional<int> PinAttemptsLeft(CSMSSerialPort &port)
{
    port.SendCommand("AT+CPINR=\"SIM PIN\"\r");
    // A modem that rejects AT+CPINR ends here with no count.
    if (!port.WaitFor("OK"))
        return std::nullopt;
    static const QRegularExpression retries(QStringLiteral("\\+CPINR:\\s*\"?SIM PIN\"?,\\s*(\\d+)"));
    const auto match = retries.match(port.Response());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

bool IsPinShaped(const QString &pin)
{
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4,8}$"));
    return shape.match(pin).hasMatch();
}

bool EnterPin(CSMSSerialPort &port, const QString &pin)
{
    if (!IsPinShaped(pin))
        return false;
    // Clearing the response after ATE0 drops its reply before the PIN is written.
    port.SendCommand("ATE0\r");
    port.WaitFor("OK");
    port.ClearResponse();
    // Written directly: the command trace must not see the PIN.
    port.Write(QByteArrayLiteral("AT+CPIN=\"") + pin.toLatin1() + QByteArrayLiteral("\"\r"));
    return port.WaitFor("OK");
}

CPin_Result UnlockSim(CSMSSerialPort &port, const CPin_Asker &askPin)
{
    CPin_Result result;
    const ESim_State state = ReadSimState(port);
    // Ready maps to NotNeeded, PUK to Blocked, and Unknown or any other code to NotLocked. None of
    // these asks for a PIN.
    if (state != ESim_State::PinRequired) {
        result.outcome = state == ESim_State::Ready         ? EPin_Outcome::NotNeeded
                       : state == ESim_State::PukRequired ? EPin_Outcome::Blocked
                                                          : EPin_Outcome::NotLocked;
        return result;
    }
    // The asker gets the count read before any attempt, or nothing when the modem does not report
    // one.
    const std::optional<QString> pin = askPin(PinAttemptsLeft(port));
    if (!pin) {
        result.outcome = EPin_Outcome::Cancelled;
        return result;
    }
    // A malformed PIN is refused here, before EnterPin, so it is never sent to the SIM.
    if (!IsPinShaped(*pin)) {
        result.outcome = EPin_Outcome::NotAPin;
        return result;
    }
    if (EnterPin(port, *pin)) {
        result.outcome = EPin_Outcome::Accepted;
        return result;
    }
    // After a rejection the count is read again, and 0 means blocked. Without a count, the SIM
    // state decides, and SIM PUK means blocked.
    result.attemptsLeft = PinAttemptsLeft(port);
    const bool blocked = result.attemptsLeft ? *result.attemptsLeft == 0 : ReadSimState(port) == ESim_State::PukRequired;
    result.outcome = blocked ? EPin_Outcome::Blocked : EPin_Outcome::Wrong;
    return result;
}

QString PinOutcomeText(const CPin_Result &result)
{
    switch (result.outcome) {
    case EPin_Outcome::NotNeeded: return QStringLiteral("The SIM needs no PIN.");
    case EPin_Outcome::Accepted: return QStringLiteral("PIN accepted.");
    case EPin_Outcome::Wrong:
        if (!result.attemptsLeft)
            return QStringLiteral("Wrong PIN.");
        // A count of 3 gives "Wrong PIN: 3 attempts left."
        return *result.attemptsLeft == 1 ? QStringLiteral("Wrong PIN: 1 attempt left.")
                                         : QStringLiteral("Wrong PIN: %1 attempts left.").arg(*result.attemptsLeft);
    case EPin_Outcome::Blocked:
        return QStringLiteral("The SIM is blocked and wants its PUK; this program never sends one. Unblock it in a phone.");
    case EPin_Outcome::NotLocked: return QStringLiteral("The modem does not say that its SIM wants a PIN.");
    case EPin_Outcome::NotAPin: return QStringLiteral("A PIN is 4 to 8 digits.");
    case EPin_Outcome::Cancelled: return QString();
    }
    return QString();
}

CPin_Unlock UnlockOnPort(int portNumber, std::uint32_t timeoutMs, const CPin_Asker &ask, EAfter_Unlock after)
{
    CPin_Unlock unlock;
    CSMSSerialPort serial;
    try {
        // A port that fails to open or does not answer AT becomes the no-response exception, so it
        // lands in failure like any other port error.
        if (!serial.OpenModem(portNumber, timeoutMs) || !CheckConnection(serial))
            throw CSMSException(CSMSException::kNoModemResponse, QString());
        unlock.result = UnlockSim(serial, ask);
        // While the port is still open, the identification is read only after an accepted PIN and
        // only when the caller asked for it.
        if (after == EAfter_Unlock::ReadIdentification && unlock.result.outcome == EPin_Outcome::Accepted)
            unlock.identification = RecordedIdentification(IdentifyModemKeepOpen(serial));
    } catch (const CSMSException &error) {
        unlock.failure = error;
    }
    // The catch swallows CSMSException, so the port is closed on both the normal and the failure
    // path.
    serial.Close();
    return unlock;
}
