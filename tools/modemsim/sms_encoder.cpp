/*
 * Builds the octets a simulated network hands to a modem: SMS-STATUS-REPORT and SMS-DELIVER PDUs,
 * each behind a service centre field. Text becomes septets through two tables, the default
 * alphabet found by position and the extension reached through an escape septet, and PackSeptets
 * then fits those septets into octets; UCS-2 text is written as big-endian UTF-16 units instead.
 * SplitDeliver must run before EncodeDeliver, because it cuts the message into parts and fills in
 * each part's header, user data and length, which EncodeDeliver copies unchanged.
 */
#include "sms_encoder.h"

#include <QTimeZone>

using network_pdu::ESim_Alphabet;

namespace {

// The GSM 7-bit default alphabet (23.038 section 6.2.1), code 0x00 to 0x7F. 0x1B is the
// escape to the extension table and has no character of its own.
const char16_t gsmDefault[128] = {
    u'@',  u'\u00A3', u'$',  u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n', u'\u00D8', u'\u00F8', u'\r', u'\u00C5', u'\u00E5',
    u'\u0394', u'_', u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', 0xFFFF, u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ', u'!', u'"', u'#', u'\u00A4', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'\u00A1', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// The extension table: the code after the escape.
struct CExtension
{
    char16_t character;
    char code;
};
const CExtension gsmExtension[] = {{u'\f', 0x0A}, {u'^', 0x14},  {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
                                   {u'[', 0x3C},  {u'~', 0x3D},  {u']', 0x3E}, {u'|', 0x40}, {u'\u20AC', 0x65}};

constexpr char gsmEscape = 0x1B;

int DefaultCode(QChar c)
{
    for (int i = 0; i < 128; ++i)
        if (gsmDefault[i] == c.unicode())
            return i;
    return -1;
}

int ExtensionCode(QChar c)
{
    for (const CExtension &e : gsmExtension)
        if (e.character == c.unicode())
            return e.code;
    return -1;
}

// Septets (7-bit) or UTF-16 units (UCS-2) a character takes.
int Units(QChar c, ESim_Alphabet alphabet)
{
    if (alphabet == ESim_Alphabet::Ucs2)
        return 1;
    // A character found only in the extension table costs the escape septet plus its code, so it
    // counts two. One with no place in either table counts one, matching the single '?' that
    // ToGsmSeptets writes for it.
    return DefaultCode(c) < 0 && ExtensionCode(c) >= 0 ? 2 : 1;
}

// Packs decimal digits two to an octet, with the first digit in the low nibble, and pads an odd
// count with 0xF: "12345" becomes 0x21 0x43 0xF5.
QByteArray SwappedDigits(const QString &digits)
{
    QByteArray out;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int low = digits[i].digitValue();
        const int high = i + 1 < digits.size() ? digits[i + 1].digitValue() : 0xF;
        out.append(static_cast<char>((high << 4) | (low & 0x0F)));
    }
    return out;
}

QByteArray Ucs2Octets(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() >> 8));
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return out;
}

} // namespace

namespace network_pdu {

bool FitsGsmAlphabet(const QString &text)
{
    for (QChar c : text)
        if (DefaultCode(c) < 0 && ExtensionCode(c) < 0)
            return false;
    return true;
}

QByteArray ToGsmSeptets(const QString &text)
{
    QByteArray septets;
    for (QChar c : text) {
        const int code = DefaultCode(c);
        if (code >= 0) {
            septets.append(static_cast<char>(code));
            continue;
        }
        const int extension = ExtensionCode(c);
        if (extension >= 0) {
            septets.append(gsmEscape);
            septets.append(static_cast<char>(extension));
        } else {
            septets.append('?');
        }
    }
    return septets;
}

QByteArray PackSeptets(const QByteArray &septets, int fillBits)
{
    QByteArray octets;
    quint32 acc = 0;
    int bits = fillBits;
    for (char s : septets) {
        // Each septet goes in above the bits still waiting, and whole octets leave from the
        // bottom, so the first septet sits in the low bits of the first octet. At most 14 bits
        // ever wait in acc.
        acc |= static_cast<quint32>(s & 0x7F) << bits;
        bits += 7;
        while (bits >= 8) {
            octets.append(static_cast<char>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // Leftover bits go out as a last, zero-padded octet; 8 septets with no fill make exactly 7
    // octets and leave nothing here.
    if (bits > 0)
        octets.append(static_cast<char>(acc & 0xFF));
    return octets;
}

QByteArray EncodeAddress(const CSim_Address &address)
{
    const QString digits = address.Digits();
    QByteArray out;
    // This length counts digits, not octets: "+447700900123" gives 12, followed by type 145.
    out.append(static_cast<char>(digits.size()));
    out.append(static_cast<char>(address.Type()));
    out += SwappedDigits(digits);
    return out;
}

QByteArray EncodeServiceCentre(const QString &number)
{
    if (number.isEmpty())
        return QByteArray(1, '\0');
    const CSim_Address address{number};
    const QByteArray digits = SwappedDigits(address.Digits());
    QByteArray out;
    // Unlike EncodeAddress, this length is in octets and includes the type octet: 12 digits pack
    // into 6 octets, so it is 7.
    out.append(static_cast<char>(digits.size() + 1));
    out.append(static_cast<char>(address.Type()));
    return out + digits;
}

QByteArray EncodeTimestamp(const QDateTime &time)
{
    // The offset from UTC in quarter hours, truncated toward zero: +3600 seconds gives 4.
    const int offsetQuarters = time.offsetFromUtc() / 900;
    const QDateTime local = time.toOffsetFromUtc(time.offsetFromUtc());
    const int fields[] = {local.date().year() % 100, local.date().month(), local.date().day(),
                          local.time().hour(),       local.time().minute(), local.time().second()};
    QByteArray out;
    for (int v : fields)
        out.append(static_cast<char>(((v % 10) << 4) | (v / 10)));
    const int q = std::abs(offsetQuarters);
    // The zone's sign is bit 3 of the first semi-octet, which is the low nibble here.
    out.append(static_cast<char>(((q % 10) << 4) | (q / 10) | (offsetQuarters < 0 ? 0x08 : 0)));
    return out;
}

QString TextTimestamp(const QDateTime &time)
{
    const int quarters = time.offsetFromUtc() / 900;
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(QStringLiteral("yy/MM/dd,hh:mm:ss"))
           + (quarters < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + QStringLiteral("%1").arg(std::abs(quarters), 2, 10, QLatin1Char('0'));
}

QByteArray EncodeStatusReport(const CStatus_Report_Pdu &report, int *tpduLength)
{
    QByteArray tpdu;
    tpdu.append(static_cast<char>(report.FirstOctet()));
    // Only the low octet of TP-MR is kept, so 300 is written as 44.
    tpdu.append(static_cast<char>(report.messageReference & 0xFF));
    tpdu += EncodeAddress(CSim_Address{report.recipient});
    tpdu += EncodeTimestamp(report.serviceCentreTime);
    tpdu += EncodeTimestamp(report.dischargeTime);
    tpdu.append(static_cast<char>(report.status & 0xFF));
    if (tpduLength)
        *tpduLength = int(tpdu.size());
    // tpduLength leaves out the service centre field added here.
    return EncodeServiceCentre(report.serviceCentre) + tpdu;
}

QList<CDeliver_Part> SplitDeliver(const CDeliver_Message &message)
{
    const bool ucs2 = message.alphabet == ESim_Alphabet::Ucs2;
    const int single = ucs2 ? 70 : 160;
    const int headerOctets = message.reference16 ? 7 : 6; // UDHL + IEI + length + data
    const int headerSeptets = (headerOctets * 8 + 6) / 7;
    // The per-part room left once the header is in: a 6-octet header takes 7 septets, leaving 153
    // septets or 67 UCS-2 units, and a 7-octet header leaves 152 or 66.
    const int multi = ucs2 ? (140 - headerOctets) / 2 : 160 - headerSeptets;
    const QString &text = message.text;
    int units = 0;
    for (QChar c : text)
        units += Units(c, message.alphabet);

    QStringList chunks;
    // The text stays in one part when exactly one is asked for, or when no count is given and the
    // text fits. A one-part request for text over the single limit returns an empty list.
    if ((message.parts == 0 && units <= single) || (message.parts == 1)) {
        if (units > single)
            return {};
        chunks << text;
    } else {
        const int wanted = message.parts;
        // With a count, the limit spreads the text evenly: 300 septets in 3 parts gives min(153,
        // 100) = 100 per part. With no count, each part fills up to the multi-part room.
        const int limit = wanted > 0 ? std::min(multi, (units + wanted - 1) / wanted) : multi;
        QString current;
        int currentUnits = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            int u = Units(c, message.alphabet);
            const bool pair = c.isHighSurrogate() && i + 1 < text.size();
            if (pair)
                u += 1;
            // A character that would overflow starts a new chunk unless the current one is empty,
            // so a surrogate pair always stays in one chunk.
            if (currentUnits + u > limit && !current.isEmpty()) {
                chunks << current;
                current.clear();
                currentUnits = 0;
            }
            current += c;
            if (pair)
                current += text[++i];
            currentUnits += u;
        }
        // Empty text still yields one empty chunk; when more than one part was asked for, that
        // chunk then fails the count check below.
        if (!current.isEmpty() || chunks.isEmpty())
            chunks << current;
        // A split that rounding pushed one part over is merged back when the parts allow it.
        while (wanted > 0 && chunks.size() > wanted) {
            int best = -1;
            // Merges the first neighbouring pair whose combined units fit the multi-part room.
            // When no pair fits, the requested count cannot be met.
            for (int i = 0; i + 1 < chunks.size(); ++i) {
                int both = 0;
                for (QChar c : chunks[i] + chunks[i + 1])
                    both += Units(c, message.alphabet);
                if (both <= multi) {
                    best = i;
                    break;
                }
            }
            if (best < 0)
                return {};
            chunks[best] += chunks[best + 1];
            chunks.removeAt(best + 1);
        }
        if (wanted > 0 && chunks.size() != wanted)
            return {};
    }

    QList<CDeliver_Part> parts;
    const int total = int(chunks.size());
    for (int n = 0; n < total; ++n) {
        CDeliver_Part part;
        part.sequence = n + 1;
        part.total = total;
        part.text = chunks[n];
        part.hasHeader = total > 1;
        QByteArray header;
        if (part.hasHeader) {
            // The header is UDHL, IEI and IE length, then the reference (two octets high first, or
            // one), then the total and the sequence number: 7 or 6 octets, as counted above.
            if (message.reference16)
                header = QByteArray::fromRawData("\x06\x08\x04", 3)
                         + QByteArray(1, static_cast<char>((message.reference >> 8) & 0xFF))
                         + QByteArray(1, static_cast<char>(message.reference & 0xFF));
            else
                header = QByteArray::fromRawData("\x05\x00\x03", 3) + QByteArray(1, static_cast<char>(message.reference & 0xFF));
            header.append(static_cast<char>(total));
            header.append(static_cast<char>(n + 1));
        }
        if (ucs2) {
            part.userData = header + Ucs2Octets(part.text);
            part.userDataLength = int(part.userData.size());
        } else {
            // The text starts on a septet boundary after the header.
            const int headerBits = int(header.size()) * 8;
            // Fill bits bring the header up to a septet boundary: 6 octets are 48 bits, so 1 fill
            // bit is needed, while 7 octets are 56 bits and need none.
            const int fill = (7 - headerBits % 7) % 7;
            const QByteArray septets = ToGsmSeptets(part.text);
            part.userData = header + PackSeptets(septets, fill);
            // TP-UDL counts the header and fill as septets, then adds the text's septets: 6 header
            // octets and 10 septets give 49/7 + 10 = 17.
            part.userDataLength = (headerBits + fill) / 7 + int(septets.size());
        }
        parts << part;
    }
    return parts;
}

QByteArray EncodeDeliver(const CDeliver_Message &message, const CDeliver_Part &part, int *tpduLength)
{
    QByteArray tpdu;
    // SMS-DELIVER, no more messages to send, the header flag when there is one.
    tpdu.append(static_cast<char>(0x04 | (part.hasHeader ? 0x40 : 0x00)));
    tpdu += EncodeAddress(CSim_Address{message.sender});
    tpdu.append('\0'); // TP-PID
    // The data coding octet follows the message's alphabet, so it matches the UCS-2 or 7-bit user
    // data that SplitDeliver built.
    tpdu.append(static_cast<char>(message.alphabet == ESim_Alphabet::Ucs2 ? 0x08 : 0x00));
    tpdu += EncodeTimestamp(message.time);
    // Written exactly as given, so the part must come from SplitDeliver for this same message.
    tpdu.append(static_cast<char>(part.userDataLength));
    tpdu += part.userData;
    if (tpduLength)
        *tpduLength = int(tpdu.size());
    return EncodeServiceCentre(message.serviceCentre) + tpdu;
}

} // namespace network_pdu
