#include "modem/pdu_decoder.h"

#include "modem/hex_digits.h"

#include <array>

namespace {

// GSM 7-bit default alphabet (TS 23.038 6.2.1), septet value to UTF-16. 0x1B is the
// escape to the extension table and never reaches this table through GsmSeptetsToText.
constexpr std::array<char16_t, 128> gsmDefaultAlphabet = {
    u'@',    u'\u00A3', u'$',     u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',  u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\u00A0', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',    u'!',      u'"',     u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',    u')',      u'*',     u'+',      u',',      u'-',      u'.',      u'/',
    u'0',    u'1',      u'2',     u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',    u'9',      u':',     u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',    u'B',     u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',    u'I',      u'J',     u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',    u'Q',      u'R',     u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',    u'Y',      u'Z',     u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',    u'b',     u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',    u'i',      u'j',     u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',    u'q',      u'r',     u's',      u't',      u'u',      u'v',      u'w',
    u'x',    u'y',      u'z',     u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

constexpr quint8 gsmEscape = 0x1B;

// The extension table behind the escape (TS 23.038 6.2.1.1); 0 = no character there.
char16_t GsmExtensionCharacter(quint8 septet)
{
    switch (septet) {
    case 0x0A: return u'\f';
    case 0x14: return u'^';
    case 0x28: return u'{';
    case 0x29: return u'}';
    case 0x2F: return u'\\';
    case 0x3C: return u'[';
    case 0x3D: return u'~';
    case 0x3E: return u']';
    case 0x40: return u'|';
    case 0x65: return u'\u20AC';
    case gsmEscape: return u' '; // reserved for a further table: shown as a space
    default: return 0;
    }
}

// Septet i of a packed stream that starts at bit firstBit (TS 23.038 6.1.2.1.1:
// least significant bit first). The caller guarantees the bits exist.
quint8 SeptetAt(const QByteArray &octets, qsizetype firstBit, qsizetype i)
{
    const qsizetype bit = firstBit + 7 * i;
    const qsizetype index = bit / 8;
    const int shift = int(bit % 8);
    unsigned value = quint8(octets[index]) >> shift;
    if (shift > 1 && index + 1 < octets.size())
        value |= unsigned(quint8(octets[index + 1])) << (8 - shift);
    return quint8(value & 0x7F);
}

QByteArray UnpackSeptets(const QByteArray &octets, qsizetype firstBit, qsizetype count)
{
    QByteArray septets;
    septets.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        septets.append(char(SeptetAt(octets, firstBit, i)));
    return septets;
}

QString Hex2(quint8 octet)
{
    return QStringLiteral("%1").arg(octet, 2, 16, QLatin1Char('0')).toUpper();
}

// Walks the octets of one PDU; every read is bounded and a failure records the first error.
class CSubmit_Reader
{
public:
    explicit CSubmit_Reader(const QByteArray &octets) : octets_(octets) {}

    bool Decode(bool hasServiceCentre, CSms_Submit &sms);
    const CPdu_Decode_Error &Error() const { return error_; }

private:
    bool Fail(EPdu_Decode_Status code, qsizetype octetOffset, const QString &text)
    {
        error_ = {code, int(octetOffset * 2), text};
        return false;
    }
    bool Truncated(const char *field)
    {
        return Fail(EPdu_Decode_Status::Truncated, octets_.size(),
                    QStringLiteral("the PDU ends inside the %1").arg(QLatin1String(field)));
    }
    bool TakeOctet(quint8 &value, const char *field)
    {
        if (pos_ >= octets_.size())
            return Truncated(field);
        value = quint8(octets_[pos_++]);
        return true;
    }
    bool TakeOctets(qsizetype count, QByteArray &out, const char *field)
    {
        if (count > octets_.size() - pos_)
            return Truncated(field);
        out = octets_.mid(pos_, count);
        pos_ += count;
        return true;
    }

    bool ReadAddress(bool serviceCentre, CSms_Address &address);
    bool ReadFirstOctet(CSms_Submit &sms);
    bool ReadDataCoding(CData_Coding &coding);
    bool ReadUserData(CSms_Submit &sms);
    bool ReadHeader(const QByteArray &userData, qsizetype userDataStart, CSms_Submit &sms);

    const QByteArray &octets_;
    qsizetype pos_ = 0;
    CPdu_Decode_Error error_;
};

bool CSubmit_Reader::Decode(bool hasServiceCentre, CSms_Submit &sms)
{
    sms.hasServiceCentreInfo = hasServiceCentre;
    if (hasServiceCentre && !ReadAddress(true, sms.serviceCentre))
        return false;
    const qsizetype tpduStart = pos_;

    if (!ReadFirstOctet(sms) || !TakeOctet(sms.messageReference, "message reference")
        || !ReadAddress(false, sms.destination)
        || !TakeOctet(sms.protocolIdentifier, "protocol identifier")
        || !ReadDataCoding(sms.dataCoding))
        return false;

    static constexpr int validityOctets[] = {0, 7, 1, 7}; // by TP-VPF
    static constexpr EValidity_Format validityFormats[] = {EValidity_Format::None, EValidity_Format::Enhanced,
                                                         EValidity_Format::Relative, EValidity_Format::Absolute};
    const int vpf = (sms.firstOctet >> 3) & 3;
    sms.validityFormat = validityFormats[vpf];
    if (!TakeOctets(validityOctets[vpf], sms.validityPeriod, "validity period"))
        return false;

    if (!ReadUserData(sms))
        return false;
    sms.tpduLength = int(octets_.size() - tpduStart);
    return true;
}

bool CSubmit_Reader::ReadAddress(bool serviceCentre, CSms_Address &address)
{
    const char *field = serviceCentre ? "service centre address" : "destination address";
    const qsizetype start = pos_;
    quint8 length = 0;
    if (!TakeOctet(length, field))
        return false;
    address.length = length;
    // Service centre: octets after the length (type included), at most 11 (RP address of TS 24.011).
    // Destination: number of semi-octets, at most 20 (a 12-octet address field).
    const int maxLength = serviceCentre ? 11 : 20;
    if (length > maxLength)
        return Fail(EPdu_Decode_Status::BadAddress, start,
                    QStringLiteral("%1 length %2 is above %3").arg(QLatin1String(field)).arg(length).arg(maxLength));
    if (serviceCentre && length == 0)
        return true; // no service centre: the modem uses its own

    if (!TakeOctet(address.type, field))
        return false;
    const qsizetype valueOctets = serviceCentre ? length - 1 : (length + 1) / 2;
    const qsizetype valueStart = pos_;
    QByteArray value;
    if (!TakeOctets(valueOctets, value, field))
        return false;

    if (address.IsAlphanumeric()) {
        // Packed 7-bit; for the destination the length counts the useful semi-octets.
        const qsizetype septets = serviceCentre ? valueOctets * 8 / 7 : length * 4 / 7;
        address.number = GsmSeptetsToText(UnpackSeptets(value, 0, septets));
        return true;
    }

    static constexpr char16_t semiOctetDigits[] = u"0123456789*#abc";
    qsizetype digits = serviceCentre ? 2 * valueOctets : length;
    if (serviceCentre && digits > 0 && (quint8(value.back()) >> 4) == 0xF)
        --digits; // odd number of digits: the last semi-octet is the filler
    if (digits % 2 == 1 && (quint8(value.back()) >> 4) != 0xF)
        return Fail(EPdu_Decode_Status::BadAddress, valueStart + valueOctets - 1,
                    QStringLiteral("%1 filler semi-octet is not F").arg(QLatin1String(field)));
    QString number;
    if (address.IsInternational())
        number.append(QLatin1Char('+'));
    for (qsizetype i = 0; i < digits; ++i) {
        const quint8 octet = quint8(value[i / 2]);
        const int semiOctet = (i % 2 == 0) ? (octet & 0x0F) : (octet >> 4);
        if (semiOctet == 0xF)
            return Fail(EPdu_Decode_Status::BadAddress, valueStart + i / 2,
                        QStringLiteral("%1 has the filler F inside the number").arg(QLatin1String(field)));
        number.append(QChar(semiOctetDigits[semiOctet]));
    }
    address.number = number;
    return true;
}

bool CSubmit_Reader::ReadFirstOctet(CSms_Submit &sms)
{
    const qsizetype start = pos_;
    if (!TakeOctet(sms.firstOctet, "first octet"))
        return false;
    const quint8 fo = sms.firstOctet;
    if ((fo & 0x03) != 0x01)
        return Fail(EPdu_Decode_Status::WrongMessageType, start,
                    QStringLiteral("first octet %1 is not an SMS-SUBMIT (message type %2)").arg(Hex2(fo)).arg(fo & 0x03));
    sms.rejectDuplicates = fo & 0x04;
    sms.statusReportRequest = fo & 0x20;
    sms.hasUserDataHeader = fo & 0x40;
    sms.replyPath = fo & 0x80;
    return true;
}

bool CSubmit_Reader::ReadDataCoding(CData_Coding &coding)
{
    const qsizetype start = pos_;
    if (!TakeOctet(coding.octet, "data coding scheme"))
        return false;
    const quint8 dcs = coding.octet;
    const auto reserved = [&](const char *what) {
        return Fail(EPdu_Decode_Status::ReservedDataCoding, start,
                    QStringLiteral("data coding scheme %1: %2").arg(Hex2(dcs), QLatin1String(what)));
    };

    switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3: // general data coding
    case 0x4: case 0x5: case 0x6: case 0x7: // the same, marked for automatic deletion
        coding.autoDelete = dcs & 0x40;
        coding.compressed = dcs & 0x20;
        coding.messageClass = (dcs & 0x10) ? (dcs & 0x03) : -1;
        switch ((dcs >> 2) & 0x03) {
        case 0: coding.alphabet = EAlphabet::Gsm7; break;
        case 1: coding.alphabet = EAlphabet::EightBit; break;
        case 2: coding.alphabet = EAlphabet::Ucs2; break;
        default: return reserved("reserved alphabet");
        }
        return true;
    case 0xC: case 0xD: case 0xE: // message waiting indication: discard, store (7-bit), store (UCS-2)
        coding.messageWaiting = true;
        coding.waitingStore = (dcs >> 4) != 0xC;
        coding.alphabet = (dcs >> 4) == 0xE ? EAlphabet::Ucs2 : EAlphabet::Gsm7;
        coding.waitingActive = dcs & 0x08;
        coding.waitingKind = dcs & 0x03;
        return true;
    case 0xF: // data coding / message class
        coding.alphabet = (dcs & 0x04) ? EAlphabet::EightBit : EAlphabet::Gsm7;
        coding.messageClass = dcs & 0x03;
        return true;
    default: // 1000 to 1011
        return reserved("reserved coding group");
    }
}

bool CSubmit_Reader::ReadUserData(CSms_Submit &sms)
{
    const qsizetype udlOffset = pos_;
    quint8 udl = 0;
    if (!TakeOctet(udl, "user data length"))
        return false;
    sms.userDataLength = udl;
    // Compressed user data is counted in octets whatever the alphabet (TS 23.040 9.2.3.16).
    const bool septetCount = sms.dataCoding.alphabet == EAlphabet::Gsm7 && !sms.dataCoding.compressed;
    const int maxLength = septetCount ? 160 : 140;
    if (udl > maxLength)
        return Fail(EPdu_Decode_Status::BadUserDataLength, udlOffset,
                    QStringLiteral("user data length %1 is above %2 %3")
                        .arg(udl).arg(maxLength).arg(septetCount ? QLatin1String("septets") : QLatin1String("octets")));
    const qsizetype udOctets = septetCount ? (udl * 7 + 7) / 8 : udl;
    const qsizetype udStart = pos_;
    QByteArray userData;
    if (!TakeOctets(udOctets, userData, "user data"))
        return false;
    if (pos_ < octets_.size())
        return Fail(EPdu_Decode_Status::TrailingData, pos_,
                    QStringLiteral("%1 octets after the user data").arg(octets_.size() - pos_));

    qsizetype headerOctets = 0;
    if (sms.hasUserDataHeader) {
        if (!ReadHeader(userData, udStart, sms))
            return false;
        headerOctets = quint8(userData[0]) + 1;
    }

    if (septetCount) {
        // The text starts at the first septet boundary after the header.
        const qsizetype headerSeptets = (headerOctets * 8 + 6) / 7;
        if (headerSeptets > udl)
            return Fail(EPdu_Decode_Status::BadUserDataHeader, udStart,
                        QStringLiteral("user data header of %1 octets is longer than %2 septets").arg(headerOctets).arg(udl));
        sms.fillBits = int(headerSeptets * 7 - headerOctets * 8);
        sms.septets = UnpackSeptets(userData, headerSeptets * 7, udl - headerSeptets);
        sms.text = GsmSeptetsToText(sms.septets);
        return true;
    }

    sms.payload = userData.mid(headerOctets);
    if (sms.dataCoding.alphabet == EAlphabet::Ucs2 && !sms.dataCoding.compressed) {
        if (sms.payload.size() % 2 != 0)
            return Fail(EPdu_Decode_Status::OddUcs2Length, udStart + headerOctets,
                        QStringLiteral("UCS-2 text of %1 octets").arg(sms.payload.size()));
        sms.text.reserve(sms.payload.size() / 2);
        for (qsizetype i = 0; i + 1 < sms.payload.size(); i += 2)
            sms.text.append(QChar(char16_t((quint8(sms.payload[i]) << 8) | quint8(sms.payload[i + 1]))));
    }
    return true;
}

bool CSubmit_Reader::ReadHeader(const QByteArray &userData, qsizetype udStart, CSms_Submit &sms)
{
    if (userData.isEmpty())
        return Fail(EPdu_Decode_Status::BadUserDataHeader, udStart,
                    QStringLiteral("user data header indicated but the user data is empty"));
    const qsizetype headerOctets = quint8(userData[0]) + 1;
    if (headerOctets > userData.size())
        return Fail(EPdu_Decode_Status::BadUserDataHeader, udStart,
                    QStringLiteral("user data header of %1 octets in %2 octets of user data")
                        .arg(headerOctets).arg(userData.size()));
    const auto bad = [&](qsizetype at, const QString &text) {
        return Fail(EPdu_Decode_Status::BadUserDataHeader, udStart + at, text);
    };

    for (qsizetype i = 1; i < headerOctets;) {
        const quint8 iei = quint8(userData[i]);
        if (i + 1 >= headerOctets)
            return bad(i, QStringLiteral("header element %1 has no length").arg(Hex2(iei)));
        const qsizetype length = quint8(userData[i + 1]);
        if (i + 2 + length > headerOctets)
            return bad(i, QStringLiteral("header element %1 of %2 octets overruns the header").arg(Hex2(iei)).arg(length));
        const QByteArray data = userData.mid(i + 2, length);
        sms.headerElements.append({iei, data});

        if (iei == 0x00 || iei == 0x08) {
            const bool wide = iei == 0x08;
            if (length != (wide ? 4 : 3))
                return bad(i, QStringLiteral("concatenation element %1 has %2 octets").arg(Hex2(iei)).arg(length));
            CConcatenation c;
            c.reference16 = wide;
            c.reference = wide ? quint16((quint8(data[0]) << 8) | quint8(data[1])) : quint8(data[0]);
            c.total = quint8(data[wide ? 2 : 1]);
            c.sequence = quint8(data[wide ? 3 : 2]);
            if (c.total == 0 || c.sequence == 0 || c.sequence > c.total)
                return bad(i, QStringLiteral("concatenation part %1 of %2").arg(c.sequence).arg(c.total));
            sms.concatenation = c; // a repeated element: the last one counts (TS 23.040 9.2.3.24)
        }
        i += 2 + length;
    }
    return true;
}

} // namespace

const char *PduDecodeStatusName(EPdu_Decode_Status status)
{
    switch (status) {
    case EPdu_Decode_Status::Ok: return "Ok";
    case EPdu_Decode_Status::OddHexLength: return "OddHexLength";
    case EPdu_Decode_Status::BadHexDigit: return "BadHexDigit";
    case EPdu_Decode_Status::Truncated: return "Truncated";
    case EPdu_Decode_Status::WrongMessageType: return "WrongMessageType";
    case EPdu_Decode_Status::BadAddress: return "BadAddress";
    case EPdu_Decode_Status::ReservedDataCoding: return "ReservedDataCoding";
    case EPdu_Decode_Status::BadUserDataLength: return "BadUserDataLength";
    case EPdu_Decode_Status::BadUserDataHeader: return "BadUserDataHeader";
    case EPdu_Decode_Status::OddUcs2Length: return "OddUcs2Length";
    case EPdu_Decode_Status::TrailingData: return "TrailingData";
    }
    return "?";
}

std::optional<int> CSms_Submit::RelativeValidityMinutes() const
{
    if (validityFormat != EValidity_Format::Relative || validityPeriod.size() != 1)
        return std::nullopt;
    const int vp = quint8(validityPeriod[0]);
    if (vp <= 143)
        return (vp + 1) * 5;
    if (vp <= 167)
        return 12 * 60 + (vp - 143) * 30;
    if (vp <= 196)
        return (vp - 166) * 24 * 60;
    return (vp - 192) * 7 * 24 * 60;
}

QString GsmSeptetsToText(QByteArrayView septets)
{
    QString text;
    text.reserve(septets.size());
    for (qsizetype i = 0; i < septets.size(); ++i) {
        const quint8 septet = quint8(septets[i]) & 0x7F;
        if (septet != gsmEscape) {
            text.append(QChar(gsmDefaultAlphabet[septet]));
            continue;
        }
        if (i + 1 == septets.size())
            break; // the character it escapes is in the next part
        const quint8 next = quint8(septets[++i]) & 0x7F;
        const char16_t extended = GsmExtensionCharacter(next);
        // No character in the extension table: show the base table's one (TS 23.038 6.2.1.1).
        text.append(QChar(extended ? extended : gsmDefaultAlphabet[next]));
    }
    return text;
}

CPdu_Decode_Result DecodeSmsSubmitPdu(QByteArrayView hex, bool hasServiceCentre)
{
    CPdu_Decode_Result result;
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (HexValue(hex[i]) < 0) {
            result.error = {EPdu_Decode_Status::BadHexDigit, int(i),
                            QStringLiteral("character %1 is not a hexadecimal digit")
                                .arg(quint8(hex[i]), 2, 16, QLatin1Char('0'))};
            return result;
        }
    }
    if (hex.size() % 2 != 0) {
        result.error = {EPdu_Decode_Status::OddHexLength, int(hex.size()),
                        QStringLiteral("odd number of hexadecimal digits (%1)").arg(hex.size())};
        return result;
    }
    QByteArray octets(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < octets.size(); ++i)
        octets[i] = char((HexValue(hex[2 * i]) << 4) | HexValue(hex[2 * i + 1]));

    CSubmit_Reader reader(octets);
    if (!reader.Decode(hasServiceCentre, result.sms)) {
        result.sms = CSms_Submit();
        result.error = reader.Error();
    }
    return result;
}
