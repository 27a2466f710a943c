/*
 * Builds hexadecimal SMS-SUBMIT PDUs for AT+CMGS in PDU mode. Addresses become swapped
 * semi-octets. Text becomes packed GSM 7-bit septets or UCS-2 hex; for septets, each character
 * goes through its Windows-1252 byte and the GSM tables, and any character without a septet
 * becomes '?'. EncodeSingle writes first octet 11. EncodePart writes first octet 51 with a 7-octet
 * concatenation header and cuts its user data out of text packed once for the whole message.
 * Finish puts the optional service centre in front and counts the TPDU octets. The unpack and
 * check helpers serve read-back and the choice of Unicode.
 */
#include "core/modem/pdu_encoder.h"

#include "core/modem/hex_digits.h"

#include "core/app/codepage.h"

#include <array>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr quint8 kEscape = 27;
constexpr quint8 kQuestionMark = 63;
constexpr int kUserDataHeaderOctets = 7;  // 06 08 04 ref ref total number
// Seven octets are 56 bits, exactly 8 septet slots, so the text septets after the header start on
// a septet boundary.
constexpr int kUserDataHeaderSeptets = 8; // the same 56 bits, so 7-bit data needs no fill bits

// Only the low 8 bits are written, in upper case: 0x1A3 gives "A3".
void AppendOctet(QByteArray &out, quint32 value)
{
    out.append(kHexDigits[(value >> 4) & 0xF]);
    out.append(kHexDigits[value & 0xF]);
}

// --- GSM 7-bit alphabet --------------------------------------------------------

constexpr qint16 kNoSeptet = -1;
// The flag lies above every septet value, and value & 0x7F recovers the extension code.
constexpr qint16 kExtension = 0x100; // flag: escape 27, then the low byte

struct CTable_Entry
{
    char16_t character;
    qint16 value;
};

// Characters whose septet differs from their code, and the extension table. Form feed
// is the extension's page break; mapping it there keeps ToGsmSeptets and NeedsUnicode
// in step (the repertoire lists it).
constexpr CTable_Entry kGsmTable[] = {
    {u'@', 0},    {u'£', 1},    {u'$', 2},    {u'¥', 3},    {u'è', 4},    {u'é', 5},
    {u'ù', 6},    {u'ì', 7},    {u'ò', 8},    {u'Ç', 9},    {u'Ø', 11},   {u'ø', 12},
    {u'Å', 14},   {u'å', 15},   {u'_', 17},   {u'Æ', 28},   {u'æ', 29},   {u'ß', 30},
    {u'É', 31},   {u'¤', 36},   {u'¡', 64},   {u'Ä', 91},   {u'Ö', 92},   {u'Ñ', 93},
    {u'Ü', 94},   {u'§', 95},   {u'¿', 96},   {u'ä', 123},  {u'ö', 124},  {u'ñ', 125},
    {u'ü', 126},  {u'à', 127},
    {u'\f', kExtension | 10}, {u'^', kExtension | 20},  {u'{', kExtension | 40},
    {u'}', kExtension | 41},  {u'\\', kExtension | 47}, {u'[', kExtension | 60},
    {u'~', kExtension | 61},  {u']', kExtension | 62},  {u'|', kExtension | 64},
    {u'€', kExtension | 101},
};

// The Greek capitals of the GSM alphabet; Windows-1252 has none of them.
constexpr CTable_Entry kGsmGreek[] = {
    {u'Δ', 16}, {u'Φ', 18}, {u'Γ', 19}, {u'Λ', 20}, {u'Ω', 21},
    {u'Π', 22}, {u'Ψ', 23}, {u'Σ', 24}, {u'Θ', 25}, {u'Ξ', 26},
};

// These ASCII codes have the same value as a GSM septet. '$', '@', '[' to '`', '{' to DEL and the
// other control codes are left out. They get a septet only through kGsmTable; '`' gets none and
// ends up as '?'.
bool KeepsAsciiCode(int code)
{
    return code == '\n' || code == '\r' || (code >= ' ' && code <= '#')
        || (code >= '%' && code <= '?') || (code >= 'A' && code <= 'Z')
        || (code >= 'a' && code <= 'z');
}

// Septet (or extension flag and code) of every Windows-1252 byte; built once.
const std::array<qint16, 256> &SeptetByCodePageByte()
{
    // Built once as a function-local static. Characters of kGsmTable that the conversion cannot
    // turn into one byte come back as '\0' and are skipped, so they keep kNoSeptet.
    static const std::array<qint16, 256> table = [] {
        std::array<qint16, 256> t;
        t.fill(kNoSeptet);
        for (int code = 0; code < 128; ++code) {
            if (KeepsAsciiCode(code))
                t[size_t(code)] = qint16(code);
        }
        for (const CTable_Entry &entry : kGsmTable) {
            const QByteArray bytes = ToWindows1252(QString(QChar(entry.character)), '\0');
            if (bytes.size() == 1 && (bytes[0] != '\0'))
                t[uchar(bytes[0])] = entry.value;
        }
        return t;
    }();
    return table;
}

qint16 GreekSeptet(char16_t character)
{
    for (const CTable_Entry &entry : kGsmGreek) {
        if (entry.character == character)
            return entry.value;
    }
    return kNoSeptet;
}

CGsm_Character MakeCharacter(quint8 units, qint16 value)
{
    CGsm_Character c;
    c.units = units;
    // With no septet the character becomes a single '?' (63). An extension becomes escape 27
    // followed by its code, two septets.
    if (value == kNoSeptet) {
        c.septets[0] = kQuestionMark;
    } else if (value & kExtension) {
        c.septetCount = 2;
        c.septets[0] = kEscape;
        c.septets[1] = quint8(value & 0x7F);
    } else {
        c.septets[0] = quint8(value);
    }
    return c;
}

// `codePageByte`: the character's Windows-1252 byte, or '?' when the page lacks it.
qint16 SeptetOf(char16_t character, quint8 units, char codePageByte)
{
    // Surrogate pairs never get a septet, so they become '?'.
    if (units != 1)
        return kNoSeptet;
    // A '?' byte for a character other than '?' means the code page lacks it, so only the Greek
    // table can help. A real '?' goes through the byte table.
    if (codePageByte == '?' && character != u'?')
        return GreekSeptet(character);
    return SeptetByCodePageByte()[uchar(codePageByte)];
}

quint8 UnitsAt(const QString &text, qsizetype i)
{
    // A high surrogate with no low surrogate after it counts as one unit.
    return (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

// --- Addresses -----------------------------------------------------------------

struct CAddress_Digits
{
    bool international = false;
    QByteArray digits;
};

// Any character other than a digit after the optional "+" is dropped: "+44 12-3" gives
// international digits "44123".
CAddress_Digits SplitNumber(const QString &number)
{
    CAddress_Digits out;
    qsizetype i = 0;
    if (number.startsWith(u'+')) {
        out.international = true;
        i = 1;
    }
    for (; i < number.size(); ++i) {
        const char16_t c = number[i].unicode();
        if (c >= u'0' && c <= u'9')
            out.digits.append(char(c));
    }
    return out;
}

// Type octet and semi-octets: "4412" becomes "4421", an odd count ends with "F".
QByteArray TypeAndSwappedDigits(const CAddress_Digits &number)
{
    // Type 91 when international, 81 otherwise. "12345" becomes "12345F" and then "2143F5".
    QByteArray out = number.international ? QByteArray("91") : QByteArray("81");
    QByteArray digits = number.digits;
    if (digits.size() % 2 != 0)
        digits.append('F');
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        out.append(digits[i + 1]);
        out.append(digits[i]);
    }
    return out;
}

// --- PDUs ----------------------------------------------------------------------

// Everything of a TPDU from the first octet to the data coding scheme and validity period.
QByteArray TpduHead(const char *firstOctet, const QString &destination, bool flash, bool unicode)
{
    QByteArray out(firstOctet);
    out.append("00"); // message reference: the modem sets it
    out.append(EncodeDestination(destination));
    out.append("00"); // protocol identifier
    AppendOctet(out, DataCodingScheme(flash, unicode));
    out.append("8F"); // relative validity period: 12 hours
    return out;
}

// tpduLength is the TPDU's hex digits divided by two, the count AT+CMGS takes; the service centre
// part is not in it.
CEncoded_Pdu Finish(const QString &serviceCentre, bool includeServiceCentre, const QByteArray &tpdu)
{
    CEncoded_Pdu pdu;
    if (includeServiceCentre)
        pdu.hex = EncodeServiceCentre(serviceCentre);
    pdu.hex.append(tpdu);
    pdu.tpduLength = quint16(tpdu.size() / 2);
    return pdu;
}

} // namespace

QByteArray EncodeServiceCentre(const QString &number)
{
    // The length counts the octets of the type plus the digits: "+4412" gives body "914421", 3
    // octets, so "03914421". An empty number gives "00".
    if (number.isEmpty())
        return QByteArrayLiteral("00");
    const QByteArray body = TypeAndSwappedDigits(SplitNumber(number));
    QByteArray out;
    AppendOctet(out, quint32(body.size() / 2));
    return out + body;
}

QByteArray EncodeDestination(const QString &number)
{
    // Unlike the service centre, the length counts digits: "+4412" gives "04", then "91", then
    // "4421".
    if (number.isEmpty())
        return QByteArrayLiteral("00");
    const CAddress_Digits digits = SplitNumber(number);
    QByteArray out;
    AppendOctet(out, quint32(digits.digits.size()));
    return out + TypeAndSwappedDigits(digits);
}

std::vector<CGsm_Character> ToGsmCharacters(const QString &text)
{
    std::vector<CGsm_Character> out;
    out.reserve(size_t(text.size()));
    // The code page conversion turns each character (a surrogate pair is one) into one
    // byte, so text and bytes walk in step.
    const QByteArray bytes = ToWindows1252(text, '?');
    // A missing byte stands in as '?', which leads to the Greek lookup.
    qsizetype byteIndex = 0;
    for (qsizetype i = 0; i < text.size();) {
        const quint8 units = UnitsAt(text, i);
        char byte = '?';
        if (byteIndex < bytes.size())
            byte = bytes[byteIndex];
        ++byteIndex;
        const char16_t character = text[i].unicode();
        out.push_back(MakeCharacter(units, SeptetOf(character, units, byte)));
        i += units;
    }
    // The second pass converts each character on its own, so one byte always belongs to one
    // character.
    if (byteIndex != bytes.size()) {
        // Out of step (a converter that counts differently): convert one by one.
        out.clear();
        for (qsizetype i = 0; i < text.size();) {
            const quint8 units = UnitsAt(text, i);
            const QByteArray one = ToWindows1252(text.mid(i, units), '?');
            const char byte = one.size() == 1 ? one[0] : '?';
            out.push_back(MakeCharacter(units, SeptetOf(text[i].unicode(), units, byte)));
            i += units;
        }
    }
    return out;
}

std::vector<quint8> ToGsmSeptets(const QString &text)
{
    std::vector<quint8> out;
    out.reserve(size_t(text.size()));
    for (const CGsm_Character &c : ToGsmCharacters(text)) {
        for (int k = 0; k < c.septetCount; ++k)
            out.push_back(c.septets[k]);
    }
    return out;
}

CPacked_Septets PackSeptets(const std::vector<quint8> &septets)
{
    CPacked_Septets out;
    out.hex.reserve(qsizetype((septets.size() * 7 + 7) / 8 * 2));
    quint32 bits = 0;
    int bitCount = 0;
    // Each septet is placed above the bits still pending, and full octets leave low byte first.
    // 'h' (0x68) then 'i' (0x69) give 0x34E8, which emits E8 and then 34.
    for (quint8 septet : septets) {
        bits |= quint32(septet & 0x7F) << bitCount;
        bitCount += 7;
        while (bitCount >= 8) {
            AppendOctet(out.hex, bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
    }
    if (bitCount > 0)
        AppendOctet(out.hex, bits & 0xFF);
    // After n septets, 7n mod 8 bits remain. The flag is set when that is 1, that is for 7, 15, 23
    // and so on septets, where the last octet holds one septet bit and seven zero fill bits.
    out.singleBitFlag = bitCount == 1;
    return out;
}

// Each UTF-16 code unit becomes four big-endian hex digits; a surrogate pair gives two units.
QByteArray ToUcs2Hex(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 4);
    for (QChar c : text) {
        AppendOctet(out, c.unicode() >> 8);
        AppendOctet(out, c.unicode() & 0xFF);
    }
    return out;
}

namespace {

// The index of the first code unit outside the GSM 7-bit repertoire; -1 when none.
qsizetype FirstNonGsmIndex(const QString &text)
{
    // ASCII passes as LF, FF, CR, 32 to 95 and 97 to 126, so '`' and DEL fail. The r != 0 test
    // skips the array's terminating null.
    static constexpr char16_t kRepertoire[] = u"£¥èéùìòÇØøÅå¤ÆæßÉ¡ÄÖÑÜ§¿äöñüàΔΦΓΛΩΠΨΣΘΞ€";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 128) {
            if (c == 10 || c == 12 || c == 13 || (c >= 32 && c <= 95) || (c >= 97 && c <= 126))
                continue;
            return i;
        }
        bool found = false;
        for (char16_t r : kRepertoire) {
            if (r != 0 && r == c) {
                found = true;
                break;
            }
        }
        if (!found)
            return i;
    }
    return -1;
}

} // namespace

bool NeedsUnicode(const QString &text)
{
    return FirstNonGsmIndex(text) >= 0;
}

QString FirstNonGsmCharacter(const QString &text)
{
    const qsizetype i = FirstNonGsmIndex(text);
    if (i < 0)
        return {};
    // A surrogate pair is returned whole, so NonGsmCharacterName can report its code point.
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return text.mid(i, pair ? 2 : 1);
}

QString NonGsmCharacterName(const QString &character)
{
    if (character.isEmpty())
        return {};
    // Control codes (below 0x20, and 0x7F to 0x9F) are given only as a code such as "U+0007".
    // Others are given as quoted text with the code, such as "Ж" (U+0416). The padding pads only
    // to 4 digits, so a pair gives "U+1F600".
    const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1])
                                                : char32_t(character[0].unicode());
    const QString codeText = QStringLiteral("U+") + QString::number(uint(code), 16).toUpper().rightJustified(4, u'0');
    if (code < 0x20 || (code >= 0x7F && code < 0xA0))
        return codeText;
    return QStringLiteral("\"%1\" (%2)").arg(character, codeText);
}

QString Ucs2HexToText(QByteArrayView hex)
{
    QString out;
    out.reserve(hex.size() / 4);
    // Groups of four digits that contain a digit that is not hex are skipped. Trailing leftover
    // digits (1 to 3) are ignored.
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) {
        int value = 0;
        bool valid = true;
        for (qsizetype k = 0; k < 4; ++k) {
            const int digit = HexValue(hex[i + k]);
            valid = valid && digit >= 0;
            value = value * 16 + digit;
        }
        if (valid)
            out.append(QChar(char16_t(value)));
    }
    return out;
}

QString UnpackSeptetsToText(QByteArrayView hex)
{
    QByteArray octets;
    // Conversion stops at the first pair that is not hex.
    for (qsizetype i = 0; i + 2 <= hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        octets.append(char(high * 16 + low));
    }
    QString out;
    quint32 bits = 0;
    int bitCount = 0;
    for (char octet : octets) {
        bits |= quint32(uchar(octet)) << bitCount;
        bitCount += 8;
        while (bitCount >= 7) {
            // The output holds raw septet values as characters, not alphabet characters.
            out.append(QChar(char16_t(bits & 0x7F)));
            bits >>= 7;
            bitCount -= 7;
        }
    }
    // Seven septets fill seven octets but one bit: the last septet read from there is
    // the packer's fill, not an "@".
    if (!octets.isEmpty() && octets.size() % 7 == 0 && out.endsWith(QChar(u'\0')))
        out.chop(1);
    return out;
}

quint8 DataCodingScheme(bool flash, bool unicode)
{
    // 0x10 sets a message class, class 0 (flash), and 0x08 selects UCS-2, so flash with Unicode
    // gives 0x18.
    return quint8((flash ? 0x10 : 0x00) | (unicode ? 0x08 : 0x00));
}

CEncoded_Pdu EncodeSingle(const QString &text, const QString &destination,
                         const QString &serviceCentre, bool includeServiceCentre,
                         bool flash, bool unicode)
{
    // The user data length counts UTF-16 units times two for UCS-2, and septets otherwise. An
    // escaped character counts as two septets.
    QByteArray tpdu = TpduHead("11", destination, flash, unicode);
    if (unicode) {
        AppendOctet(tpdu, quint32(text.size() * 2));
        tpdu.append(ToUcs2Hex(text));
    } else {
        const std::vector<quint8> septets = ToGsmSeptets(text);
        // More than 255 septets cannot be a single SMS; the planner never sends one, and
        // the length stays right because it counts hex digits.
        AppendOctet(tpdu, quint32(septets.size()));
        tpdu.append(PackSeptets(septets).hex);
    }
    return Finish(serviceCentre, includeServiceCentre, tpdu);
}

CMessage_User_Data PrepareUserData(const QString &text, bool unicode)
{
    CMessage_User_Data data;
    data.unicode = unicode;
    if (unicode) {
        // The whole message is packed once, and EncodePart cuts it at fixed digit counts. Septets
        // run on across parts with no fill bits per part.
        data.hex = ToUcs2Hex(text);
    } else {
        CPacked_Septets packed = PackSeptets(ToGsmSeptets(text));
        data.hex = std::move(packed.hex);
        data.singleBitFlag = packed.singleBitFlag;
    }
    return data;
}

CEncoded_Pdu EncodePartWithUserData(const CPart_Header &header, const QByteArray &userDataHex, int userDataLength)
{
    // 0x51 is a SUBMIT with TP-UDHI set and the relative validity format; 0x11 is the same without
    // the header.
    QByteArray tpdu = TpduHead("51", header.destination, header.flash, header.unicode);
    AppendOctet(tpdu, quint32(userDataLength));
    // Header length 6, element 08 (16-bit reference) of length 4, then the reference high and low
    // bytes, the total and the part number.
    tpdu.append("060804");
    AppendOctet(tpdu, header.reference >> 8);
    AppendOctet(tpdu, header.reference & 0xFF);
    AppendOctet(tpdu, quint32(header.totalParts));
    AppendOctet(tpdu, quint32(header.partNumber));
    tpdu.append(userDataHex);
    return Finish(header.serviceCentre, header.includeServiceCentre, tpdu);
}

CEncoded_Pdu EncodePart(const CMessage_User_Data &userData, const QString &destination,
                       const QString &serviceCentre, bool includeServiceCentre, bool flash,
                       int totalParts, int partNumber, quint16 reference)
{
    const qsizetype sliceDigits = 2 * (userData.unicode ? kUcs2PartOctets : kSevenBitPartOctets);
    // Part numbers start at 1. A part number below 1 or past the data gives an empty slice, that
    // is a part that holds only the header.
    const qsizetype start = sliceDigits * qsizetype(partNumber - 1);
    QByteArray slice;
    if (partNumber >= 1 && start < userData.hex.size())
        slice = userData.hex.mid(start, sliceDigits);

    int userDataLength = 0;
    if (userData.unicode) {
        // UCS-2 length: the slice's octets plus the 7 header octets.
        userDataLength = int(slice.size() / 2) + kUserDataHeaderOctets;
    } else {
        // Septets: 4 bits per hex digit plus the header's 56 bits, divided by 7 with truncation. A
        // 14-digit slice gives (56 + 56) / 7 = 16 septets: 8 for the header and 8 for the text.
        userDataLength = int((4 * slice.size() + 8 * kUserDataHeaderOctets) / 7);
        // The fill of a last octet that holds one septet bit would count as an "@".
        const bool holdsLastOctet = !slice.isEmpty() && start + slice.size() == userData.hex.size();
        // A one-part message of 7 septets: 14 digits give 16, less 1 gives 15, that is 8 header
        // and 7 text septets.
        if (holdsLastOctet && userData.singleBitFlag)
            --userDataLength;
    }
    // This keeps the header's octet and septet counts equal in bits.
    static_assert(kUserDataHeaderSeptets * 7 == kUserDataHeaderOctets * 8);
    const CPart_Header header{destination, serviceCentre, includeServiceCentre, flash, userData.unicode,
                              totalParts, partNumber, reference};
    return EncodePartWithUserData(header, slice, userDataLength);
}

CEncoded_Pdu EncodePart(const QString &text, const QString &destination,
                       const QString &serviceCentre, bool includeServiceCentre, bool flash,
                       bool unicode, int totalParts, int partNumber, quint16 reference)
{
    // Packs the text each time it is called, for callers that send one part. Callers sending all
    // parts should call PrepareUserData once and use the other overload.
    return EncodePart(PrepareUserData(text, unicode), destination, serviceCentre,
                      includeServiceCentre, flash, totalParts, partNumber, reference);
}
