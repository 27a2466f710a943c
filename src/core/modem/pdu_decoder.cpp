/*
 * Decodes a hexadecimal SMS-SUBMIT PDU into a CSms_Submit. PduHexToOctets turns the text into
 * octets, and a CPdu_Reader walks them while DecodeSubmit reads the fields in TPDU order. The
 * first field that fails stops decoding and leaves its error in the reader. DecodeSmsSubmitPdu
 * copies that error and resets the message, so a failed result carries no partial fields.
 * GsmSeptetsToText maps 7-bit septets through the default alphabet and its escape table.
 */
#include "core/modem/pdu_decoder.h"

#include "core/modem/pdu_reader.h"

#include <array>
#include <utility>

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

// Used both to spot the escape in the septet stream and as a case in the extension table.
constexpr quint8 gsmEscape = 0x1B;

// The extension table behind the escape (TS 23.038 6.2.1.1); 0 = no character there.
char16_t GsmExtensionCharacter(quint8 septet)
{
    // A return of 0 means "no extension character", and the caller then falls back to the base
    // table.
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
    // An escape followed by a second escape shows as a space.
    case gsmEscape: return u' '; // reserved for a further table: shown as a space
    default: return 0;
    }
}

bool ReadSubmitFirstOctet(CPdu_Reader &reader, CSms_Submit &sms)
{
    // The position is taken before the octet is read, so a wrong-type error points at the first
    // octet itself.
    const qsizetype start = reader.Pos();
    if (!reader.TakeOctet(sms.firstOctet, "first octet"))
        return false;
    const quint8 fo = sms.firstOctet;
    // The low two bits must be 01. A first octet of 0x11 passes, and 0x04 gives type 0 and fails.
    if ((fo & 0x03) != 0x01)
        return reader.Fail(EPdu_Decode_Status::WrongMessageType, start,
                           QStringLiteral("first octet %1 is not an SMS-SUBMIT (message type %2)")
                               .arg(PduHex2(fo)).arg(fo & 0x03));
    // Bit 2 is TP-RD, bit 5 TP-SRR, bit 6 TP-UDHI and bit 7 TP-RP.
    sms.rejectDuplicates = fo & 0x04;
    sms.statusReportRequest = fo & 0x20;
    sms.hasUserDataHeader = fo & 0x40;
    sms.replyPath = fo & 0x80;
    return true;
}

bool DecodeSubmit(CPdu_Reader &reader, bool hasServiceCentre, CSms_Submit &sms)
{
    sms.hasServiceCentreInfo = hasServiceCentre;
    // tpduStart is taken after the service centre, so tpduLength leaves that part out.
    if (hasServiceCentre && !reader.ReadAddress(CPdu_Reader::EAddress::ServiceCentre, sms.serviceCentre))
        return false;
    const qsizetype tpduStart = reader.Pos();

    // The fields are read in the order TS 23.040 lays them out. The short-circuit stops at the
    // first failure, with the reader's error already set.
    if (!ReadSubmitFirstOctet(reader, sms) || !reader.TakeOctet(sms.messageReference, "message reference")
        || !reader.ReadAddress(CPdu_Reader::EAddress::Destination, sms.destination)
        || !reader.TakeOctet(sms.protocolIdentifier, "protocol identifier")
        || !reader.ReadDataCoding(sms.dataCoding))
        return false;

    // TP-VPF (bits 3 and 4) indexes both tables. A first octet of 0x11 gives (0x11 >> 3) & 3 = 2:
    // relative format, one octet.
    static constexpr int validityOctets[] = {0, 7, 1, 7}; // by TP-VPF
    static constexpr EValidity_Format validityFormats[] = {EValidity_Format::None, EValidity_Format::Enhanced,
                                                         EValidity_Format::Relative, EValidity_Format::Absolute};
    const int vpf = (sms.firstOctet >> 3) & 3;
    sms.validityFormat = validityFormats[vpf];
    if (!reader.TakeOctets(validityOctets[vpf], sms.validityPeriod, "validity period"))
        return false;

    CSms_User_Data data;
    // TP-UDHI tells the reader whether the user data opens with a header. The results are moved
    // into the message.
    if (!reader.ReadUserData(sms.dataCoding, sms.hasUserDataHeader, data))
        return false;
    sms.userDataLength = data.userDataLength;
    sms.headerElements = std::move(data.headerElements);
    sms.concatenation = data.concatenation;
    sms.fillBits = data.fillBits;
    sms.septets = std::move(data.septets);
    sms.payload = std::move(data.payload);
    sms.text = std::move(data.text);
    // This counts from the first octet to the end of the buffer, not to where reading stopped.
    sms.tpduLength = int(reader.Size() - tpduStart);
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
    // Reached only by a value outside the listed enumerators.
    return "?";
}

std::optional<int> CSms_Submit::RelativeValidityMinutes() const
{
    // Only the relative format with exactly one octet gives a value. 0 to 143 are 5-minute steps
    // (143 gives 720, that is 12 hours). 144 to 167 add 30-minute steps to 12 hours (167 gives
    // 1440). 168 to 196 are days (168 gives 2, 196 gives 30). 197 to 255 are weeks (197 gives 5,
    // 255 gives 63).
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
        // Masking off the high bit keeps every byte inside the 128-entry table.
        const quint8 septet = quint8(septets[i]) & 0x7F;
        if (septet != gsmEscape) {
            text.append(QChar(gsmDefaultAlphabet[septet]));
            continue;
        }
        // A lone escape at the end is dropped, not shown as a character.
        if (i + 1 == septets.size())
            break; // the character it escapes is in the next part
        // The escape uses up the next septet. An unknown extension code gives the base character,
        // so 1B 41 gives 'A'.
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
    QByteArray octets;
    // A hex error returns early with a default message. Reader errors reset the message below.
    if (!PduHexToOctets(hex, octets, result.error))
        return result;
    CPdu_Reader reader(octets);
    if (!DecodeSubmit(reader, hasServiceCentre, result.sms)) {
        result.sms = CSms_Submit();
        result.error = reader.Error();
    }
    return result;
}
