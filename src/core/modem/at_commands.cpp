/*
 * Sends single AT configuration commands over an open serial channel and waits for the final OK.
 * The reset and the service-centre command switch on numeric error codes first, so a refusal comes
 * back as a +CMS or +CME code.
 */
#include "core/modem/at_commands.h"

#include "core/app/codepage.h"
#include "core/app/trace.h"
#include "core/modem/at_reply_parsers.h"
#include "core/modem/modem_number.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

void ResetModem(CSMSSerialPort &port)
{
    port.SendCommand("AT\r");
    port.WaitFor("OK");
    // AT&F restores the factory profile, which can turn the numeric error mode off again, so it is
    // enabled after the reset.
    port.SendCommand("AT&F\r");
    port.WaitFor("OK");
    EnableErrorCodes(port);
}

void EnableErrorCodes(CSMSSerialPort &port)
{
    port.SendCommand("AT+CMEE=1\r");
    port.WaitFor("OK");
}

QString ListCharacterSets(CSMSSerialPort &port)
{
    port.SendCommand("AT+CSCS=?\r");
    port.WaitFor("OK");
    return port.Response();
}

QString CurrentCharacterSet(CSMSSerialPort &port)
{
    port.SendCommand("AT+CSCS?\r");
    port.WaitFor("OK");
    return port.Response();
}

QString CurrentMessageFormat(CSMSSerialPort &port)
{
    port.SendCommand("AT+CMGF?\r");
    if (!port.WaitFor("OK"))
        return QString();
    return ParseMessageFormat(port.Response());
}

bool SetTextFormat(CSMSSerialPort &port)
{
    port.SendCommand("AT+CMGF=1\r");
    return port.WaitFor("OK");
}

bool SetPduFormat(CSMSSerialPort &port)
{
    port.SendCommand("AT+CMGF=0\r");
    return port.WaitFor("OK");
}

void SetServiceCentre(CSMSSerialPort &port, const QString &number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!IsModemNumber(trimmed))
        throw CSMSException::ModemError(QStringLiteral("Invalid service centre number \"%1\".").arg(trimmed));
    EnableErrorCodes(port);
    // 145 is the international type of address, used for a number with a leading plus, and 129 the
    // unknown type: "+1234" sends AT+CSCA="+1234",145 and "1234" sends AT+CSCA="1234",129.
    const int type = trimmed.startsWith(u'+') ? 145 : 129;
    port.SendCommand(ToWindows1252(QStringLiteral("AT+CSCA=\"%1\",%2\r").arg(trimmed).arg(type)));
    port.WaitFor("OK");
}

void ApplyDefaultServiceCentre(CSMSSerialPort &port, const QString &number)
{
    // The trace is written only for a number that is not empty but fails the check; an empty one
    // returns without a trace.
    if (!IsModemNumber(number.trimmed())) {
        if (!number.trimmed().isEmpty())
            Trace(QStringLiteral("COM%1: default service centre \"%2\" not restored").arg(port.PortNumber()).arg(number));
        return;
    }
    SetServiceCentre(port, number);
}

void ThrowModemError(const QString &text)
{
    throw CSMSException::ModemError(NormaliseModemError(text));
}
