/*
 * Turns the hexadecimal text of a PDU into octets and reads, through CPdu_Reader, the fields that
 * the message decoders share. The reader is a cursor over an octet array it borrows, so the array
 * must outlive it. Each Take or Read call checks the remaining length before it consumes anything.
 * On failure, Fail stores the status and the place as an offset in hex digits and returns false,
 * and the caller stops there. ReadUserData must be the last read because any octet left after the
 * user data is an error. It calls ReadHeader for the user data header, then unpacks the text from
 * the first septet boundary after that header.
 */
#include "core/modem/pdu_reader.h"

#include "core/modem/hex_digits.h"

#include <QDate>
#include <QTime>

namespace {

// Septet i of a packed stream that starts at bit firstBit (TS 23.038 6.1.2.1.1:
// least significant bit first). The caller guarantees the bits exist.
quint8 SeptetAt(const QByteArray &octets, qsizetype firstBit, qsizetype i)
{
    const qsizetype bit = firstBit + 7 * i;
    const qsizetype index = bit / 8;
    const int shift = int(bit % 8);
    unsigned value = quint8(octets[index]) >> shift;
    // At shift 0 or 1 the seven bits lie inside one octet. From shift 2 on, the upper bits come
    // from the next octet. Example: i = 1 with firstBit 0 gives bit 7, index 0, shift 7, so one
    // bit comes from octet 0 and six from octet 1 shifted left by 1. The index check keeps the
    // last octet from being read past.
    if (shift > 1 && index + 1 < octets.size())
        value |= unsigned(quint8(octets[index + 1])) << (8 - shift);
    return quint8(value & 0x7F);
}

// One septet value (0 to 127) per output byte, with escapes kept as 27. GsmSeptetsToText does the
// alphabet mapping afterwards.
QByteArray UnpackSeptets(const QByteArray &octets, qsizetype firstBit, qsizetype count)
{
    QByteArray septets;
    septets.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        septets.append(char(SeptetAt(octets, firstBit, i)));
    return septets;
}

const char *AddressFieldName(CPdu_Reader::EAddress kind)
{
    switch (kind) {
    case CPdu_Reader::EAddress::ServiceCentre: return "service centre address";
    case CPdu_Reader::EAddress::Destination: return "destination address";
    case CPdu_Reader::EAddress::Originator: return "originator address";
    case CPdu_Reader::EAddress::Recipient: return "recipient address";
    }
    // Reached only for a value outside the four enumerators.
    return "address";
}

// A swapped semi-octet pair as a two-digit number; -1 when either digit is above 9.
int SwappedDecimal(quint8 octet)
{
    const int low = octet & 0x0F;
    const int high = octet >> 4;
    // The low nibble is the tens digit. Example: octet 0x52 gives low 2 and high 5, so 25.
    return low > 9 || high > 9 ? -1 : low * 10 + high;
}

} // namespace

QString PduHex2(quint8 octet)
{
    return QStringLiteral("%1").arg(octet, 2, 16, QLatin1Char('0')).toUpper();
}

// Every character is checked before the length, so a bad digit is reported even in a text of odd
// length. The error offset is an index into the hex text. octets is assigned only on success.
bool PduHexToOctets(QByteArrayView hex, QByteArray &octets, CPdu_Decode_Error &error)
{
    for (qsizetype i = 0; i < hex.size(); ++i) {
        if (HexValue(hex[i]) < 0) {
            error = {EPdu_Decode_Status::BadHexDigit, int(i),
                     QStringLiteral("character %1 is not a hexadecimal digit").arg(quint8(hex[i]), 2, 16, QLatin1Char('0'))};
            return false;
        }
    }
    if (hex.size() % 2 != 0) {
        error = {EPdu_Decode_Status::OddHexLength, int(hex.size()),
                 QStringLiteral("odd number of hexadecimal digits (%1)").arg(hex.size())};
        return false;
    }
    octets = QByteArray(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < octets.size(); ++i)
        octets[i] = char((HexValue(hex[2 * i]) << 4) | HexValue(hex[2 * i + 1]));
    return true;
}

CSms_Timestamp DecodeSmsTimestamp(QByteArrayView octets)
{
    CSms_Timestamp stamp;
    // The octets are kept as sent whatever their count. A count other than 7 leaves time invalid
    // and the offset at 0.
    stamp.octets = octets.toByteArray();
    if (octets.size() != 7)
        return stamp;
    const quint8 zone = quint8(octets[6]);
    // The sign is bit 3 of the octet as sent, i.e. the high bit of the tens digit.
    const int quarters = (zone & 0x07) * 10 + (zone >> 4);
    stamp.utcOffsetMinutes = (zone & 0x08 ? -quarters : quarters) * 15;
    int field[6];
    for (int i = 0; i < 6; ++i) {
        field[i] = SwappedDecimal(quint8(octets[i]));
        if (field[i] < 0)
            return stamp;
    }
    // Two-digit years map to 2000 to 2099. The offset is already stored even when the date check
    // below leaves time invalid.
    const QDate date(2000 + field[0], field[1], field[2]);
    const QTime time(field[3], field[4], field[5]);
    if ((zone >> 4) > 9 || !date.isValid() || !time.isValid())
        return stamp;
    stamp.time = QDateTime(date, time, Qt::OffsetFromUTC, stamp.utcOffsetMinutes * 60);
    return stamp;
}

bool CPdu_Reader::Fail(EPdu_Decode_Status code, qsizetype octetOffset, const QString &text)
{
    // The octet offset is doubled so that it points into the hexadecimal text. Returning false
    // lets callers write return Fail(...).
    error_ = {code, int(octetOffset * 2), text};
    return false;
}

bool CPdu_Reader::Truncated(const char *field)
{
    // The place reported is the end of the PDU, not the start of the field.
    return Fail(EPdu_Decode_Status::Truncated, octets_.size(),
                QStringLiteral("the PDU ends inside the %1").arg(QLatin1String(field)));
}

bool CPdu_Reader::TakeOctet(quint8 &value, const char *field)
{
    if (pos_ >= octets_.size())
        return Truncated(field);
    // pos_ moves only when an octet was available.
    value = quint8(octets_[pos_++]);
    return true;
}

bool CPdu_Reader::TakeOctets(qsizetype count, QByteArray &out, const char *field)
{
    if (count > octets_.size() - pos_)
        return Truncated(field);
    out = octets_.mid(pos_, count);
    pos_ += count;
    return true;
}

bool CPdu_Reader::ReadAddress(EAddress kind, CSms_Address &address)
{
    const bool serviceCentre = kind == EAddress::ServiceCentre;
    const char *field = AddressFieldName(kind);
    const qsizetype start = pos_;
    quint8 length = 0;
    if (!TakeOctet(length, field))
        return false;
    address.length = length;
    // Service centre: octets after the length (type included), at most 11 (RP address of TS 24.011).
    // The others: number of semi-octets, at most 20 (a 12-octet address field).
    const int maxLength = serviceCentre ? 11 : 20;
    if (length > maxLength)
        return Fail(EPdu_Decode_Status::BadAddress, start,
                    QStringLiteral("%1 length %2 is above %3").arg(QLatin1String(field)).arg(length).arg(maxLength));
    // With no service centre, type and number keep the values the caller passed in.
    if (serviceCentre && length == 0)
        return true; // no service centre: the modem uses its own

    if (!TakeOctet(address.type, field))
        return false;
    // Example: service centre length 7 is type plus 6 octets of digits. For the other addresses,
    // length 11 semi-octets means (11 + 1) / 2 = 6 octets.
    const qsizetype valueOctets = serviceCentre ? length - 1 : (length + 1) / 2;
    const qsizetype valueStart = pos_;
    QByteArray value;
    if (!TakeOctets(valueOctets, value, field))
        return false;

    if (address.IsAlphanumeric()) {
        // Packed 7-bit; outside the service centre the length counts the useful semi-octets.
        const qsizetype septets = serviceCentre ? valueOctets * 8 / 7 : length * 4 / 7;
        address.number = GsmSeptetsToText(UnpackSeptets(value, 0, septets));
        return true;
    }

    // Semi-octets A to E map to *, #, a, b and c. F is only a filler and is rejected before it
    // could index this table.
    static constexpr char16_t semiOctetDigits[] = u"0123456789*#abc";
    qsizetype digits = serviceCentre ? 2 * valueOctets : length;
    // A service centre length counts octets, not digits. Example: 6 octets with a last octet of F1
    // give 11 digits.
    if (serviceCentre && digits > 0 && (quint8(value.back()) >> 4) == 0xF)
        --digits; // odd number of digits: the last semi-octet is the filler
    // Any odd digit count needs F in the high nibble of the last octet.
    if (digits % 2 == 1 && (quint8(value.back()) >> 4) != 0xF)
        return Fail(EPdu_Decode_Status::BadAddress, valueStart + valueOctets - 1,
                    QStringLiteral("%1 filler semi-octet is not F").arg(QLatin1String(field)));
    QString number;
    if (address.IsInternational())
        number.append(QLatin1Char('+'));
    for (qsizetype i = 0; i < digits; ++i) {
        const quint8 octet = quint8(value[i / 2]);
        // The low nibble of each octet is the earlier digit.
        const int semiOctet = (i % 2 == 0) ? (octet & 0x0F) : (octet >> 4);
        if (semiOctet == 0xF)
            return Fail(EPdu_Decode_Status::BadAddress, valueStart + i / 2,
                        QStringLiteral("%1 has the filler F inside the number").arg(QLatin1String(field)));
        number.append(QChar(semiOctetDigits[semiOctet]));
    }
    address.number = number;
    return true;
}

bool CPdu_Reader::ReadDataCoding(CData_Coding &coding)
{
    const qsizetype start = pos_;
    if (!TakeOctet(coding.octet, "data coding scheme"))
        return false;
    const quint8 dcs = coding.octet;
    const auto reserved = [&](const char *what) {
        return Fail(EPdu_Decode_Status::ReservedDataCoding, start,
                    QStringLiteral("data coding scheme %1: %2").arg(PduHex2(dcs), QLatin1String(what)));
    };

    // The coding group is the high nibble. Fields not set by the chosen group keep the values
    // coding had on entry.
    switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3: // general data coding
    case 0x4: case 0x5: case 0x6: case 0x7: // the same, marked for automatic deletion
        coding.autoDelete = dcs & 0x40;
        coding.compressed = dcs & 0x20;
        // Example: 0x18 has bit 4 set, so class 0, and (0x18 >> 2) & 3 = 2 selects UCS-2. This is
        // the flash UCS-2 value the encoder writes. Without bit 4 the class is -1.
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
        // 0xC means discard (7-bit), 0xD means store (7-bit) and 0xE means store (UCS-2).
        coding.waitingStore = (dcs >> 4) != 0xC;
        coding.alphabet = (dcs >> 4) == 0xE ? EAlphabet::Ucs2 : EAlphabet::Gsm7;
        coding.waitingActive = dcs & 0x08;
        coding.waitingKind = dcs & 0x03;
        return true;
    case 0xF: // data coding / message class
        // In this group bit 2 chooses between 8-bit data and 7-bit text, and the low two bits give
        // the class.
        coding.alphabet = (dcs & 0x04) ? EAlphabet::EightBit : EAlphabet::Gsm7;
        coding.messageClass = dcs & 0x03;
        return true;
    default: // 1000 to 1011
        return reserved("reserved coding group");
    }
}

bool CPdu_Reader::ReadTimestamp(CSms_Timestamp &stamp, const char *field)
{
    QByteArray octets;
    if (!TakeOctets(7, octets, field))
        return false;
    // Only fewer than 7 octets fail here. Bad digits give an invalid time instead.
    stamp = DecodeSmsTimestamp(octets);
    return true;
}

bool CPdu_Reader::ReadUserData(const CData_Coding &coding, bool hasHeader, CSms_User_Data &data)
{
    const qsizetype udlOffset = pos_;
    quint8 udl = 0;
    if (!TakeOctet(udl, "user data length"))
        return false;
    data.userDataLength = udl;
    // Compressed user data is counted in octets whatever the alphabet (TS 23.040 9.2.3.16).
    const bool septetCount = coding.alphabet == EAlphabet::Gsm7 && !coding.compressed;
    const int maxLength = septetCount ? 160 : 140;
    if (udl > maxLength)
        return Fail(EPdu_Decode_Status::BadUserDataLength, udlOffset,
                    QStringLiteral("user data length %1 is above %2 %3")
                        .arg(udl).arg(maxLength).arg(septetCount ? QLatin1String("septets") : QLatin1String("octets")));
    // Example: udl 160 gives (1120 + 7) / 8 = 140 octets, and udl 153 gives 134.
    const qsizetype udOctets = septetCount ? (udl * 7 + 7) / 8 : udl;
    const qsizetype udStart = pos_;
    QByteArray userData;
    if (!TakeOctets(udOctets, userData, "user data"))
        return false;
    // Trailing octets are reported before the header is parsed.
    if (pos_ < octets_.size())
        return Fail(EPdu_Decode_Status::TrailingData, pos_,
                    QStringLiteral("%1 octets after the user data").arg(octets_.size() - pos_));

    qsizetype headerOctets = 0;
    if (hasHeader) {
        if (!ReadHeader(userData, udStart, data))
            return false;
        // The header length octet does not count itself, hence the + 1.
        headerOctets = quint8(userData[0]) + 1;
    }

    if (septetCount) {
        // The text starts at the first septet boundary after the header.
        const qsizetype headerSeptets = (headerOctets * 8 + 6) / 7;
        if (headerSeptets > udl)
            return Fail(EPdu_Decode_Status::BadUserDataHeader, udStart,
                        QStringLiteral("user data header of %1 octets is longer than %2 septets").arg(headerOctets).arg(udl));
        data.fillBits = int(headerSeptets * 7 - headerOctets * 8);
        data.septets = UnpackSeptets(userData, headerSeptets * 7, udl - headerSeptets);
        data.text = GsmSeptetsToText(data.septets);
        return true;
    }

    data.payload = userData.mid(headerOctets);
    // Big-endian pairs become UTF-16 units, and unpaired surrogates are kept. For 8-bit and
    // compressed data, text is left as it was.
    if (coding.alphabet == EAlphabet::Ucs2 && !coding.compressed) {
        if (data.payload.size() % 2 != 0)
            return Fail(EPdu_Decode_Status::OddUcs2Length, udStart + headerOctets,
                        QStringLiteral("UCS-2 text of %1 octets").arg(data.payload.size()));
        data.text.reserve(data.payload.size() / 2);
        for (qsizetype i = 0; i + 1 < data.payload.size(); i += 2)
            data.text.append(QChar(char16_t((quint8(data.payload[i]) << 8) | quint8(data.payload[i + 1]))));
    }
    return true;
}

bool CPdu_Reader::ReadHeader(const QByteArray &userData, qsizetype udStart, CSms_User_Data &data)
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

    // Each element is an identifier octet, a length octet and that many octets of value. i must
    // land exactly on the header end.
    for (qsizetype i = 1; i < headerOctets;) {
        const quint8 iei = quint8(userData[i]);
        if (i + 1 >= headerOctets)
            return bad(i, QStringLiteral("header element %1 has no length").arg(PduHex2(iei)));
        const qsizetype length = quint8(userData[i + 1]);
        if (i + 2 + length > headerOctets)
            return bad(i, QStringLiteral("header element %1 of %2 octets overruns the header").arg(PduHex2(iei)).arg(length));
        const QByteArray element = userData.mid(i + 2, length);
        // Every element is recorded, including unknown ones, before any check of its content.
        data.headerElements.append({iei, element});

        if (iei == 0x00 || iei == 0x08) {
            const bool wide = iei == 0x08;
            if (length != (wide ? 4 : 3))
                return bad(i, QStringLiteral("concatenation element %1 has %2 octets").arg(PduHex2(iei)).arg(length));
            CConcatenation c;
            c.reference16 = wide;
            // Example: element 08 04 12 34 03 01 gives reference 0x1234, total 3 and sequence 1.
            // Element 00 uses one reference octet.
            c.reference = wide ? quint16((quint8(element[0]) << 8) | quint8(element[1])) : quint8(element[0]);
            c.total = quint8(element[wide ? 2 : 1]);
            c.sequence = quint8(element[wide ? 3 : 2]);
            if (c.total == 0 || c.sequence == 0 || c.sequence > c.total)
                return bad(i, QStringLiteral("concatenation part %1 of %2").arg(c.sequence).arg(c.total));
            data.concatenation = c; // a repeated element: the last one counts (TS 23.040 9.2.3.24)
        }
        i += 2 + length;
    }
    return true;
}
