// The settings a client makes before it sends: the error mode (AT+CMEE), the
// message format (AT+CMGF), the character set (AT+CSCS), the service centre
// (AT+CSCA) and the text-mode parameters (AT+CSMP).

#include "modem_engine.h"
#include "modem_engine_call.h"
#include "sms_encoder.h"

using namespace at_command;

namespace {

// Packs characters that are their own GSM septet (digits, "+") into octets, as hexadecimal.
QString PackSeptetsHex(const QString &text)
{
    // Digits and '+' are their own GSM septets, so the Latin-1 bytes go straight to the packer.
    // The result is upper-case hexadecimal.
    return QString::fromLatin1(network_pdu::PackSeptets(text.toLatin1()).toHex().toUpper());
}

} // namespace

QString CModem_Engine::ServiceCentreReply() const
{
    QString number = serviceCentre;
    // A UCS2 character set forces UCS-2 hexadecimal even when the profile asks for packed septets.
    // Otherwise the plain number is shown.
    if (profile.serviceCentreForm == EService_Centre_Form::Ucs2Hex || charset == QLatin1String("UCS2"))
        number = Ucs2Hex(number);
    else if (profile.serviceCentreForm == EService_Centre_Form::GsmPacked)
        number = PackSeptetsHex(number);
    return QStringLiteral("+CSCA: \"%1\",%2").arg(number).arg(serviceCentreType);
}

bool CModem_Engine::DoErrorMode(CCall &c)
{
    if (c.test)
        return c.Info(QStringLiteral("+CMEE: (0-2)"));
    if (c.read)
        return c.Info(QStringLiteral("+CMEE: %1").arg(errorMode));
    const std::optional<int> v = c.IntOrZero();
    // A set value outside 0-2 fails and leaves errorMode as it was.
    if (!c.set || !v || *v < 0 || *v > 2)
        return c.Fail();
    errorMode = *v;
    return true;
}

bool CModem_Engine::DoMessageFormat(CCall &c)
{
    if (c.test) {
        QStringList list;
        for (int f : profile.formats)
            list << QString::number(f);
        return c.Info(QStringLiteral("+CMGF: (%1)").arg(list.join(QLatin1Char(','))));
    }
    if (c.read)
        return c.Info(QStringLiteral("+CMGF: %1").arg(format));
    const std::optional<int> v = c.IntOrZero();
    // Only formats listed in the profile are accepted.
    if (!c.set || !v || !profile.formats.contains(*v))
        return c.Fail();
    format = *v;
    return true;
}

bool CModem_Engine::DoCharacterSet(CCall &c)
{
    if (c.test) {
        QStringList list;
        for (const QString &set : profile.charsets)
            list << QLatin1Char('"') + set + QLatin1Char('"');
        return c.Info(QStringLiteral("+CSCS: (%1)").arg(list.join(QLatin1Char(','))));
    }
    if (c.read)
        return c.Info(QStringLiteral("+CSCS: \"%1\"").arg(charset));
    if (!c.set || c.args.isEmpty())
        return c.Fail();
    // The value is upper-cased before the check and stored that way, so "ucs2" becomes "UCS2", the
    // spelling other code compares against. An unlisted set gives CME error 4.
    const QString wanted = QString::fromLatin1(c.args[0].value).toUpper();
    if (!profile.charsets.contains(wanted, Qt::CaseInsensitive))
        return c.Fail(CmeError(4));
    charset = wanted;
    return true;
}

bool CModem_Engine::DoServiceCentre(CCall &c)
{
    // The test form answers only OK.
    if (c.test)
        return true;
    if (c.read)
        return c.Info(ServiceCentreReply());
    if (!c.set || c.args.isEmpty() || c.args[0].value.isEmpty())
        return c.Fail();
    QString number = QString::fromLatin1(c.args[0].value);
    // Under UCS2, an argument is decoded only when it is hexadecimal and a multiple of four
    // characters long. "+123" contains '+' and is kept literally.
    if (charset == QLatin1String("UCS2") && c.args[0].value.size() % 4 == 0 && IsHexText(c.args[0].value))
        number = FromUcs2Hex(c.args[0].value);
    const std::optional<int> type = c.args.size() > 1 ? c.Int(1) : std::nullopt;
    // A given type must be 128-255.
    if (c.args.size() > 1 && (!type || *type < 128 || *type > 255))
        return c.Fail();
    serviceCentre = number;
    // Without a type, a leading '+' gives 145 (international) and anything else 129, so "+4412"
    // gets 145.
    serviceCentreType = type ? *type : number.startsWith(QLatin1Char('+')) ? 145 : 129;
    return true;
}

bool CModem_Engine::DoTextParameters(CCall &c)
{
    if (c.test)
        return true;
    if (c.read)
        return c.Info(QStringLiteral("+CSMP: %1,%2,%3,%4").arg(csmpFirstOctet).arg(csmpValidity).arg(csmpProtocol).arg(csmpCoding));
    if (!c.set)
        return c.Fail();
    // Arguments map in order to first octet, validity, protocol and coding. A fifth argument
    // fails, and each value must be 0-255.
    int *fields[] = {&csmpFirstOctet, &csmpValidity, &csmpProtocol, &csmpCoding};
    for (int i = 0; i < c.args.size(); ++i) {
        if (i >= 4)
            return c.Fail();
        if (c.args[i].value.isEmpty())
            continue; // an omitted value keeps the current one
        const std::optional<int> v = c.Int(i);
        if (!v || *v < 0 || *v > 255)
            return c.Fail();
        *fields[i] = *v;
    }
    return true;
}
