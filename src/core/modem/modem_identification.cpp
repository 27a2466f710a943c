/*
 * Asks an attached modem about itself over a serial channel: each exchange sends an AT command,
 * takes WaitFor("OK") as success and hands Response() to a parser from at_reply_parsers. The
 * single-value readers answer an empty text, false or 0 when the modem does not confirm. Only
 * IdentifyModemKeepOpen throws, when a bare "AT" gets no OK. IdentifyModem wraps it and closes the
 * port on every exit, and IdentificationReport turns its six values into labelled lines.
 */
#include "core/modem/modem_identification.h"

#include "core/app/trace.h"
#include "core/modem/at_reply_parsers.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include <functional>

namespace {

// A value asked first with the short form of a command and, when that gets no
// OK or an empty or "Undefined" value, with its +C form (Wavecom and Siemens
// answer AT+GMI with ERROR, some Nokia phones answer "Undefined").
QString AskWithFallback(CSMSSerialPort &port, const char *first, const char *second,
                        const std::function<QString(const QString &)> &parse)
{
    // The second form is tried after a missing OK, an empty parse or a literal "Undefined". Its
    // parsed value is returned as it is, even when empty. Example: AT+GMI answered by ERROR, then
    // AT+CGMI answered by OK, gives the AT+CGMI value.
    port.SendCommand(first);
    if (port.WaitFor("OK")) {
        const QString value = parse(port.Response());
        if (!value.isEmpty() && value != u"Undefined")
            return value;
    }
    port.SendCommand(second);
    if (port.WaitFor("OK"))
        return parse(port.Response());
    // Neither form was confirmed, so the field stays empty and the report still prints its label.
    return QString();
}

QString ReadServiceCentre(CSMSSerialPort &port)
{
    // These reads have no second form: without an OK the value is empty.
    port.SendCommand("AT+CSCA?\r");
    return port.WaitFor("OK") ? ParseServiceCentre(port.Response()) : QString();
}

QString ReadOperator(CSMSSerialPort &port)
{
    port.SendCommand("AT+COPS?\r");
    return port.WaitFor("OK") ? ParseOperator(port.Response()) : QString();
}

QString ReadSignalQuality(CSMSSerialPort &port)
{
    port.SendCommand("AT+CSQ\r");
    return port.WaitFor("OK") ? ParseSignalQuality(port.Response()) : QString();
}

} // namespace

bool CheckConnection(CSMSSerialPort &port)
{
    // The reply text is cleared first, so the echo comparison below cannot match an earlier
    // exchange's text.
    port.ClearResponse();
    port.SendCommand("AT\r");
    if (port.WaitFor("OK"))
        return true;
    // A modem that echoes "AT" but sends no OK still counts as connected. Any other text, or
    // silence, gives false.
    return port.Response() == u"AT";
}

bool SupportsSms(CSMSSerialPort &port)
{
    // The result of the bare "AT" is not checked; only the two query commands decide.
    port.SendCommand("AT\r");
    port.WaitFor("OK");
    port.SendCommand("AT+CSMS=?\r");
    const bool csms = port.WaitFor("OK");
    Trace(QStringLiteral("For COM%1 chk AT+CSMS=? and response is %2\n").arg(port.PortNumber()).arg(port.Response()));
    // AT+CMGS=? is asked only after AT+CSMS=? passed. Both replies are traced with the COM number.
    if (!csms)
        return false;
    port.SendCommand("AT+CMGS=?\r");
    const bool cmgs = port.WaitFor("OK");
    Trace(QStringLiteral("For COM%1 chk AT+CMGS=? and response is %2\n").arg(port.PortNumber()).arg(port.Response()));
    return cmgs;
}

QString ReadModel(CSMSSerialPort &port)
{
    port.SendCommand("AT\r");
    port.WaitFor("OK");
    // A missing OK to AT+GMM returns empty without trying AT+CGMM. Only a literal "Undefined"
    // leads to the +C form, not an empty value as in AskWithFallback.
    port.SendCommand("AT+GMM\r");
    if (!port.WaitFor("OK"))
        return QString();
    QString model = ParseModel(port.Response());
    if (model == u"Undefined") {
        port.SendCommand("AT+CGMM\r");
        if (port.WaitFor("OK"))
            model = ParseModel(port.Response());
    }
    return model;
}

QString ReadImei(CSMSSerialPort &port)
{
    // On a channel failure the IMEI read so far stands; the reply text may still
    // hold an earlier command's answer.
    QString imei;
    // AT+GSN is tried only when the AT+CGSN value fails IsImeiShape. If AT+GSN gets no OK, the
    // AT+CGSN value is kept even though it is not IMEI-shaped.
    try {
        port.SendCommand("AT\r");
        port.WaitFor("OK");
        port.SendCommand("AT+CGSN\r");
        if (!port.WaitFor("OK"))
            return QString();
        imei = ParseImei(port.Response());
        if (!IsImeiShape(imei)) {
            port.SendCommand("AT+GSN\r");
            if (port.WaitFor("OK"))
                imei = ParseImei(port.Response());
        }
        return imei;
    } catch (const CSMSException &) {
        return imei;
    }
}

int SupportedSmsFormats(CSMSSerialPort &port)
{
    // Starts at 1 and drops to 0 when the bare "AT" is not confirmed; that value goes to the
    // parser together with the reply. A missing OK to AT+CMGF=? gives 0 whatever happened before.
    int formats = 1;
    port.SendCommand("AT\r");
    if (!port.WaitFor("OK"))
        formats = 0;
    port.SendCommand("AT+CMGF=?\r");
    if (!port.WaitFor("OK"))
        return 0;
    return ParseSupportedSmsFormats(port.Response(), formats);
}

std::vector<CLabelled_Value> IdentificationFields(const CIdentification &v)
{
    // The vector's order is the report order; FormatIdentificationReport only walks it.
    return {{QStringLiteral("Manufacturer :"), v.manufacturer},       {QStringLiteral("Model :"), v.model},
            {QStringLiteral("Supported SMS Mode :"), v.smsModes},     {QStringLiteral("Default SMSC No. :"), v.defaultSmsc},
            {QStringLiteral("Operator Code :"), v.operatorCode},      {QStringLiteral("Signal Quality :"), v.signalQuality}};
}

QString FormatIdentificationReport(const CIdentification &v)
{
    QString report;
    // Every field gives one line, so the report has six lines even when all values are empty.
    for (const CLabelled_Value &field : IdentificationFields(v))
        report += field.label + u' ' + field.value + u'\n';
    return report;
}

QString IdentificationReport(CSMSSerialPort &port)
{
    return FormatIdentificationReport(IdentifyModem(port));
}

CIdentification IdentifyModem(CSMSSerialPort &port)
{
    // The port is closed on success and before any exception is rethrown.
    try {
        const CIdentification values = IdentifyModemKeepOpen(port);
        port.Close();
        return values;
    } catch (...) {
        port.Close();
        throw;
    }
}

CIdentification IdentifyModemKeepOpen(CSMSSerialPort &port)
{
    CIdentification values;
    // Cleared before the first command. Without an OK the exception's text is the report of an
    // empty CIdentification. After that, all six reads run in a fixed order even when earlier ones
    // came back empty.
    port.ClearResponse();
    port.SendCommand("AT\r");
    if (!port.WaitFor("OK"))
        throw CSMSException(CSMSException::kNoModemResponse, FormatIdentificationReport(values));
    values.manufacturer = AskWithFallback(port, "AT+GMI\r", "AT+CGMI\r", ParseManufacturer);
    values.model = AskWithFallback(port, "AT+GMM\r", "AT+CGMM\r", ParseModel);
    values.smsModes = SmsFormatsText(SupportedSmsFormats(port));
    values.defaultSmsc = ReadServiceCentre(port);
    values.operatorCode = ReadOperator(port);
    values.signalQuality = ReadSignalQuality(port);
    return values;
}
