#include "devices/sim_pin.h"

#include "modem/serial_port.h"

#include <QRegularExpression>

ESim_State ParseSimState(const QString &reply)
{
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

ESim_State ReadSimState(CSMSSerialPort &port)
{
    port.SendCommand("AT+CPIN?\r");
    port.WaitFor("OK");
    return ParseSimState(port.Response());
}

std::optional<int> PinAttemptsLeft(CSMSSerialPort &port)
{
    port.SendCommand("AT+CPINR=\"SIM PIN\"\r");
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
    port.SendCommand("ATE0\r");
    port.WaitFor("OK");
    port.ClearResponse();
    // Written directly: the command trace must not see the PIN.
    port.Write(QByteArrayLiteral("AT+CPIN=\"") + pin.toLatin1() + QByteArrayLiteral("\"\r"));
    return port.WaitFor("OK");
}
