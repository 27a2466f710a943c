/*
 * Checks the SMS-SUBMIT PDU decoder. `DecodeSmsSubmitPdu` turns a hex string, with or without a
 * leading service centre field, into a `CSms_Submit` or into a coded error with its offset in hex
 * characters. Two row tables, one generated and one built by hand, feed a parameterised fixture.
 * The fixture compares every decoded field, cuts each PDU at every length, and re-decodes it in
 * lower case. Table tests then cover each error status, each data coding group, the validity
 * period formats and the listing of header elements, and `GsmSeptetsToText` is tested directly on
 * escape sequences, including an escape split across two concatenated parts.
 */
#include "core/modem/pdu_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

// The row tables name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Converts to `std::string` so that `EXPECT_EQ` failures print the text readably instead of as a
// `QString` object.
std::string Str(const QString &s)
{
    return s.toStdString();
}

// Expected concatenation fields. `reference16` also decides which element identifier the single
// header element must carry: 0x08 for a 16-bit reference, 0x00 for an 8-bit one.
struct CExpectedConcatenation
{
    int reference;
    bool reference16;
    int total;
    int sequence;
};

// One PDU that decodes, with the fields it must give.
struct CDecodeRow
{
    const char *name;
    QByteArray hex;
    // The defaults match the generated rows' common service centre and destination. Hand rows
    // override them, mostly with an empty service centre of length 0.
    bool hasServiceCentre = true;
    QString serviceCentre = QStringLiteral("+447785016005");
    // The service centre length is in octets after the length octet, so the default of 7 plus the
    // length octet takes 8 octets ahead of the TPDU.
    int serviceCentreLength = 7;
    QString destination = QStringLiteral("+447700900123");
    quint8 destinationType = 0x91;
    // Counts the digits of the number: 12 for +447700900123. For alphanumeric addresses it counts
    // semi-octets instead: "ZenQ Info" is 9 septets, 63 bits, rounded up to 16 semi-octets.
    int destinationLength = 12;
    quint8 firstOctet = 0x11;
    int messageReference = 0;
    quint8 dataCoding = 0x00;
    EAlphabet alphabet = EAlphabet::Gsm7;
    // -1 means the coding scheme carries no message class.
    int messageClass = -1;
    // `std::nullopt` for rows whose first octet announces no relative validity period.
    std::optional<int> validityMinutes = 5;
    int userDataLength = 0;
    QString text;
    // Uppercase hex compared against `payload.toHex().toUpper()`. It stays empty for uncompressed
    // GSM 7-bit rows, whose content is checked through `text` and the septets.
    QByteArray payload; // hex
    std::optional<CExpectedConcatenation> concatenation;
    int fillBits = 0;
    // Octets after the service centre field. "plain" is 54 hex characters, so 27 octets, minus 8
    // for the service centre, gives 19. "no_service_centre_info" has no such field, so all 23
    // octets count.
    int tpduLength = 0;
};

// gtest calls this to print a parameter. Printing only the name keeps failure output short instead
// of dumping the struct's bytes.
void PrintTo(const CDecodeRow &row, std::ostream *os)
{
    *os << row.name;
}

QString Repeat(const char *s, int n)
{
    return QString::fromUtf8(s).repeated(n);
}

// Produced once with Debian's python3-gammu 1.42 (gammu.EncodeSMS for the parts, then
// gammu.EncodePDU with SMSC +447785016005 and number +447700900123 unless the row says
// otherwise); gammu writes a relative validity of 00 (5 minutes) when none is asked for.
std::vector<CDecodeRow> GammuRows()
{
    // 17 repeats of 10 characters give 170 characters. Part 1 holds the first 153, with user data
    // length 160: 153 text septets plus 7 septets for the 6-octet header and one fill bit. Part 2
    // holds the other 17, so 17 + 7 = 24.
    const QString long8 = Repeat("abcdefghij", 17);
    // 12 repeats of 6 characters give 72. Part 1 carries 66 UCS-2 characters, 132 octets, plus the
    // 7-octet header, giving 139. Part 2 carries 6 characters, 12 octets, plus 7, giving 19.
    const QString long16 = Repeat("\u03A9mega ", 12);
    return {
        {.name = "plain", .hex = "079144775810065011000C9144770009103200000005E8329BFD06",
         .userDataLength = 5, .text = QStringLiteral("hello"), .tpduLength = 19},
        {.name = "extension_table",
         .hex = "079144775810065011000C914477000910320000001DC3F79C0EAA6DCAA00D2FBCF1813628F12605DAF436AF0D650304",
         .userDataLength = 29, .text = QString::fromUtf8("Cost 5\u20AC [a] {b} ~\\^|"), .tpduLength = 40},
        {.name = "national_ucs2",
         .hex = "079144775810065011000A81103254769800080014041F044004380432043504420020043C04380440",
         .destination = QStringLiteral("0123456789"), .destinationType = 0x81, .destinationLength = 10,
         .dataCoding = 0x08, .alphabet = EAlphabet::Ucs2, .userDataLength = 20,
         .text = QString::fromUtf8("\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"), .tpduLength = 33},
        {.name = "flash_group_f0", .hex = "079144775810065011000C9144770009103200F000064676788E0E01",
         .dataCoding = 0xF0, .messageClass = 0, .userDataLength = 6, .text = QStringLiteral("Flash!"),
         .tpduLength = 20},
        {.name = "concat8_part1",
         .hex = "079144775810065051000C91447700091032000000A0050003EB0201C2E231B96C3EA3D3EAB0784C2E9BCFE8B43A2C1E93CB"
                "E6333AAD0E8BC7E4B2F98C4EABC3E231B96C3EA3D3EAB0784C2E9BCFE8B43A2C1E93CBE6333AAD0E8BC7E4B2F98C4EABC3E2"
                "31B96C3EA3D3EAB0784C2E9BCFE8B43A2C1E93CBE6333AAD0E8BC7E4B2F98C4EABC3E231B96C3EA3D3EAB0784C2E9BCFE8B4"
                "3A2C1E93CBE6333AAD0E8BC7",
         .firstOctet = 0x51, .userDataLength = 160, .text = long8.left(153),
         .concatenation = CExpectedConcatenation{0xEB, false, 2, 1}, .fillBits = 1, .tpduLength = 154},
        {.name = "concat8_part2",
         .hex = "079144775810065051000C9144770009103200000018050003EB0202C865F3199D5687C56372D97C46A7D5",
         .firstOctet = 0x51, .userDataLength = 24, .text = long8.mid(153),
         .concatenation = CExpectedConcatenation{0xEB, false, 2, 2}, .fillBits = 1, .tpduLength = 35},
        {.name = "concat16_ucs2_part1",
         .hex = "079144775810065051000C914477000910320008008B0608040DEB020103A9006D006500670061002003A9006D0065006700"
                "61002003A9006D006500670061002003A9006D006500670061002003A9006D006500670061002003A9006D00650067006100"
                "2003A9006D006500670061002003A9006D006500670061002003A9006D006500670061002003A9006D006500670061002003"
                "A9006D0065006700610020",
         .firstOctet = 0x51, .dataCoding = 0x08, .alphabet = EAlphabet::Ucs2, .userDataLength = 139,
         .text = long16.left(66), .concatenation = CExpectedConcatenation{0x0DEB, true, 2, 1}, .tpduLength = 153},
        {.name = "concat16_ucs2_part2",
         .hex = "079144775810065051000C91447700091032000800130608040DEB020203A9006D0065006700610020",
         .firstOctet = 0x51, .dataCoding = 0x08, .alphabet = EAlphabet::Ucs2, .userDataLength = 19,
         .text = long16.mid(66), .concatenation = CExpectedConcatenation{0x0DEB, true, 2, 2}, .tpduLength = 33},
        {.name = "ucs2_emoji_surrogates",
         .hex = "079144775810065011000C914477000910320008000A004800690020D83DDE00",
         .dataCoding = 0x08, .alphabet = EAlphabet::Ucs2, .userDataLength = 10,
         .text = QStringLiteral("Hi ") + QChar(0xD83D) + QChar(0xDE00), .tpduLength = 24},
        {.name = "reply_path_reject_duplicates", .hex = "079144775810065095420C9144770009103200000006F232FC2DA703",
         .firstOctet = 0x95, .messageReference = 0x42, .userDataLength = 6, .text = QStringLiteral("report"),
         .tpduLength = 20},
        {.name = "validity_one_week", .hex = "079144775810065011000C914477000910320000AD04F772790D",
         .validityMinutes = 7 * 24 * 60, .userDataLength = 4, .text = QStringLiteral("week"), .tpduLength = 18},
        {.name = "default_alphabet",
         .hex = "079144775810065011000C914477000910320000002B8080604028180E88C482E17840229209A562B960321A4EC7F3019180"
                "5B6ED7FB05EFF97DFF1F",
         .userDataLength = 43,
         .text = QString::fromUtf8("@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\u00D8\u00F8\u00C5\u00E5"
                                   "\u0394_\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E\u00C6\u00E6\u00DF"
                                   "\u00C9 \u00A4\u00A1\u00C4\u00D6\u00D1\u00DC\u00A7\u00BF\u00E4\u00F6\u00F1\u00FC"
                                   "\u00E0"),
         .tpduLength = 52},
        {.name = "alphanumeric_destination", .hex = "0791447758100650110010D0DAB23B0A4ABACD6F0000000561B6BBDE06",
         .destination = QStringLiteral("ZenQ Info"), .destinationType = 0xD0, .destinationLength = 16,
         .userDataLength = 5, .text = QStringLiteral("alnum"), .tpduLength = 21},
        // An empty service centre number: gammu writes the type octet without digits.
        {.name = "service_centre_type_only", .hex = "018111000C9144770009103200000009EE37685C76D3E565",
         .serviceCentre = QString(), .serviceCentreLength = 1, .userDataLength = 9,
         .text = QStringLiteral("no centre"), .tpduLength = 22},
        {.name = "eight_bit_class1_odd_centre", .hex = "069133160021F311000C9144770009103200F5000500017F80FF",
         .serviceCentre = QStringLiteral("+336100123"), .serviceCentreLength = 6, .dataCoding = 0xF5,
         .alphabet = EAlphabet::EightBit, .messageClass = 1, .userDataLength = 5, .payload = "00017F80FF",
         .tpduLength = 19},
    };
}

// Built by hand, septets packed with a separate script; the layouts the product's
// encoder and odd senders produce.
std::vector<CDecodeRow> HandRows()
{
    // These rows mostly omit the service centre (length 0) and use +46708251358. Their user data
    // lengths include the header: "Hi" after a 7-octet header is 8 + 2 = 10 septets, and after a
    // 6-octet header with a fill bit it is 7 + 2 = 9.
    return {
        // The product's concatenated part: 7-octet header = 8 septets, so no fill bits.
        {.name = "concat16_7bit_no_fill", .hex = "0051000B916407281553F800008F0A06080412340302C834",
         .serviceCentre = QString(), .serviceCentreLength = 0, .destination = QStringLiteral("+46708251358"),
         .destinationLength = 11, .firstOctet = 0x51, .validityMinutes = 12 * 60, .userDataLength = 10,
         .text = QStringLiteral("Hi"), .concatenation = CExpectedConcatenation{0x1234, true, 3, 2}, .tpduLength = 23},
        // 6-octet header = 48 bits: one fill bit before the first septet; no validity period.
        {.name = "concat8_7bit_one_fill_bit", .hex = "0041000B916407281553F8000009050003A702019069",
         .serviceCentre = QString(), .serviceCentreLength = 0, .destination = QStringLiteral("+46708251358"),
         .destinationLength = 11, .firstOctet = 0x41, .validityMinutes = std::nullopt, .userDataLength = 9,
         .text = QStringLiteral("Hi"), .concatenation = CExpectedConcatenation{0xA7, false, 2, 1}, .fillBits = 1,
         .tpduLength = 21},
        // "Notification" messages: class 0 in the general group, 7-bit and UCS-2 (emoji kept as its pair).
        {.name = "flash_7bit_dcs10", .hex = "0011000B916407281553F800108F05E8329BFD06", .serviceCentre = QString(),
         .serviceCentreLength = 0, .destination = QStringLiteral("+46708251358"), .destinationLength = 11,
         .dataCoding = 0x10, .messageClass = 0, .validityMinutes = 12 * 60, .userDataLength = 5,
         .text = QStringLiteral("hello"), .tpduLength = 19},
        {.name = "flash_ucs2_dcs18", .hex = "0011000B916407281553F800188F08D83DDE0000410042", .serviceCentre = QString(),
         .serviceCentreLength = 0, .destination = QStringLiteral("+46708251358"), .destinationLength = 11,
         .dataCoding = 0x18, .alphabet = EAlphabet::Ucs2, .messageClass = 0, .validityMinutes = 12 * 60,
         .userDataLength = 8, .text = QChar(0xD83D) + (QChar(0xDE00) + QStringLiteral("AB")), .tpduLength = 22},
        // A lone high surrogate is passed on as sent, not repaired.
        {.name = "ucs2_lone_surrogate", .hex = "0011000B916407281553F800088F040048D83D", .serviceCentre = QString(),
         .serviceCentreLength = 0, .destination = QStringLiteral("+46708251358"), .destinationLength = 11,
         .dataCoding = 0x08, .alphabet = EAlphabet::Ucs2, .validityMinutes = 12 * 60, .userDataLength = 4,
         .text = QStringLiteral("H") + QChar(0xD83D), .tpduLength = 18},
        // "Zenq": 4 septets = 28 bits = 7 useful semi-octets.
        {.name = "alphanumeric_7_semi_octets", .hex = "00110007D0DAB23B0E0000AA0AE8329BFD4697D9EC37",
         .serviceCentre = QString(), .serviceCentreLength = 0, .destination = QStringLiteral("Zenq"),
         .destinationType = 0xD0, .destinationLength = 7, .validityMinutes = 4 * 24 * 60, .userDataLength = 10,
         .text = QStringLiteral("hellohello"), .tpduLength = 21},
        // The caller says there is no service centre information at all.
        {.name = "no_service_centre_info", .hex = "31000B916407281553F80000AA0AE8329BFD4697D9EC37",
         .hasServiceCentre = false, .serviceCentre = QString(), .serviceCentreLength = 0,
         .destination = QStringLiteral("+46708251358"), .destinationLength = 11, .firstOctet = 0x31,
         .validityMinutes = 4 * 24 * 60, .userDataLength = 10, .text = QStringLiteral("hellohello"),
         .tpduLength = 23},
        // National number with the semi-octets A-E (* # a b c), 7-bit header of 0 elements (UDHL 00).
        {.name = "star_hash_digits_empty_header", .hex = "00510006811A2B3C0000AA03004010",
         .serviceCentre = QString(), .serviceCentreLength = 0, .destination = QStringLiteral("*1#2a3"),
         .destinationType = 0x81, .destinationLength = 6, .firstOctet = 0x51, .validityMinutes = 4 * 24 * 60,
         .userDataLength = 3, .text = QStringLiteral("A"), .fillBits = 6, .tpduLength = 14},
        // Compressed data: counted in octets and passed on undecoded.
        {.name = "compressed_flagged", .hex = "0001000B916407281553F8002003AABBCC", .serviceCentre = QString(),
         .serviceCentreLength = 0, .destination = QStringLiteral("+46708251358"), .destinationLength = 11,
         .firstOctet = 0x01, .dataCoding = 0x20, .validityMinutes = std::nullopt, .userDataLength = 3,
         .payload = "AABBCC", .tpduLength = 16},
    };
}

// Each row of both tables runs the three tests below under its own name.
class DecodeGolden : public ::testing::TestWithParam<CDecodeRow>
{
};

TEST_P(DecodeGolden, Fields)
{
    const CDecodeRow &row = GetParam();
    const QByteArray &hex = row.hex;
    // The row says whether the hex starts with a service centre field. A false flag makes the
    // decoder read the first octet as the TPDU's first octet.
    const CPdu_Decode_Result r = DecodeSmsSubmitPdu(hex, row.hasServiceCentre);
    // On failure, stops the row and prints the status name, the offset in hex characters and the
    // decoder's message.
    ASSERT_TRUE(r.ok()) << PduDecodeStatusName(r.error.code) << " at " << r.error.offset << ": "
                        << Str(r.error.text);
    const CSms_Submit &s = r.sms;
    EXPECT_EQ(s.hasServiceCentreInfo, row.hasServiceCentre);
    EXPECT_EQ(Str(s.serviceCentre.number), Str(row.serviceCentre));
    EXPECT_EQ(s.serviceCentre.length, row.serviceCentreLength);
    EXPECT_EQ(Str(s.destination.number), Str(row.destination));
    EXPECT_EQ(s.destination.type, row.destinationType);
    EXPECT_EQ(s.destination.length, row.destinationLength);
    EXPECT_EQ(s.firstOctet, row.firstOctet);
    // The four flags must agree with their bits in the first octet: 0x51 sets only the header flag
    // among these, and 0x95 sets reply path and reject duplicates.
    EXPECT_EQ(s.rejectDuplicates, bool(row.firstOctet & 0x04));
    EXPECT_EQ(s.statusReportRequest, bool(row.firstOctet & 0x20));
    EXPECT_EQ(s.hasUserDataHeader, bool(row.firstOctet & 0x40));
    EXPECT_EQ(s.replyPath, bool(row.firstOctet & 0x80));
    EXPECT_EQ(s.messageReference, row.messageReference);
    // Every row carries protocol identifier 0.
    EXPECT_EQ(s.protocolIdentifier, 0);
    EXPECT_EQ(s.dataCoding.octet, row.dataCoding);
    EXPECT_EQ(s.dataCoding.alphabet, row.alphabet);
    EXPECT_EQ(s.dataCoding.messageClass, row.messageClass);
    // Minutes come only from a relative validity period. Rows with another format or none expect
    // `std::nullopt`.
    EXPECT_EQ(s.RelativeValidityMinutes(), row.validityMinutes);
    EXPECT_EQ(s.userDataLength, row.userDataLength);
    EXPECT_EQ(s.text, row.text) << Str(s.text);
    // UCS-2 rows leave `payload` empty in the table, so comparing it would test nothing the text
    // check does not.
    if (row.alphabet != EAlphabet::Ucs2) { // UCS-2 payloads are checked through the text
        EXPECT_EQ(s.payload.toHex().toUpper(), row.payload);
    }
    EXPECT_EQ(s.fillBits, row.fillBits);
    EXPECT_EQ(s.tpduLength, row.tpduLength);
    // Asserted rather than expected, so the dereferences below run only when both sides have a
    // value.
    ASSERT_EQ(s.concatenation.has_value(), row.concatenation.has_value());
    if (row.concatenation) {
        EXPECT_EQ(s.concatenation->reference, row.concatenation->reference);
        EXPECT_EQ(s.concatenation->reference16, row.concatenation->reference16);
        EXPECT_EQ(s.concatenation->total, row.concatenation->total);
        EXPECT_EQ(s.concatenation->sequence, row.concatenation->sequence);
        // Every concatenated row carries exactly one header element, the concatenation element
        // itself.
        ASSERT_EQ(s.headerElements.size(), 1);
        EXPECT_EQ(s.headerElements[0].iei, row.concatenation->reference16 ? 0x08 : 0x00);
    }
    // The septets of uncompressed 7-bit messages must convert back to the same text. Compressed
    // data is passed on undecoded, so it is skipped.
    if (row.alphabet == EAlphabet::Gsm7 && !s.dataCoding.compressed) {
        EXPECT_EQ(GsmSeptetsToText(s.septets), row.text);
    }
}

// Cut anywhere before its end, a PDU that decodes whole reports a truncation at the cut
// (or an odd digit count), never anything else.
TEST_P(DecodeGolden, EveryPrefixIsTruncated)
{
    const CDecodeRow &row = GetParam();
    const QByteArray &hex = row.hex;
    // Every proper prefix is tried, from the empty string up to one character short of the whole
    // PDU.
    for (qsizetype cut = 0; cut < hex.size(); ++cut) {
        // `first(cut)` views the leading `cut` characters without copying the array.
        const CPdu_Decode_Result r = DecodeSmsSubmitPdu(QByteArrayView(hex).first(cut), row.hasServiceCentre);
        // Odd-length prefixes must fail on the digit count before any field is parsed. Cut 3 gives
        // `OddHexLength` at 3, cut 4 gives `Truncated` at 4, and cut 0 gives `Truncated` at 0.
        const EPdu_Decode_Status expected = cut % 2 ? EPdu_Decode_Status::OddHexLength : EPdu_Decode_Status::Truncated;
        ASSERT_EQ(r.error.code, expected) << "cut at " << cut << ": " << Str(r.error.text);
        // Both statuses report the end of the input as their offset, never the start of the field
        // being read.
        EXPECT_EQ(r.error.offset, cut);
    }
}

TEST_P(DecodeGolden, LowerCaseHexDecodesTheSame)
{
    const CDecodeRow &row = GetParam();
    const QByteArray &hex = row.hex;
    const CPdu_Decode_Result upper = DecodeSmsSubmitPdu(hex, row.hasServiceCentre);
    // Hex digits a–f must be accepted in either case and give identical decoded content.
    const CPdu_Decode_Result lower = DecodeSmsSubmitPdu(hex.toLower(), row.hasServiceCentre);
    ASSERT_TRUE(lower.ok());
    EXPECT_EQ(lower.sms.text, upper.sms.text);
    EXPECT_EQ(lower.sms.destination.number, upper.sms.destination.number);
    EXPECT_EQ(lower.sms.payload, upper.sms.payload);
}

// Test names come from the row names, which use only letters, digits and underscores, as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Gammu, DecodeGolden, ::testing::ValuesIn(GammuRows()),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Hand, DecodeGolden, ::testing::ValuesIn(HandRows()),
                         [](const auto &info) { return std::string(info.param.name); });

// The errors, each with where it was found (in hexadecimal characters).
TEST(DecodeSmsSubmitPdu, Errors)
{
    // 48 characters, 24 octets. Longer or shorter variants below report offsets relative to it:
    // `chopped(2)` leaves 46, and anything appended starts at 48.
    const QByteArray good = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37"; // 48 digits
    // `offset` is in hexadecimal characters. For every `Truncated` row it equals the length of the
    // input; other statuses point at the start of the offending field, such as 24 for the data
    // coding octet.
    const struct {
        const char *name;
        QByteArray hex;
        bool hasServiceCentre;
        EPdu_Decode_Status code;
        int offset;
    } rows[] = {
        {"empty", "", true, EPdu_Decode_Status::Truncated, 0},
        {"only the service centre", "00", true, EPdu_Decode_Status::Truncated, 2},
        {"in the service centre", "0791447758", true, EPdu_Decode_Status::Truncated, 10},
        {"in the destination", "0011000B9164072815", true, EPdu_Decode_Status::Truncated, 18},
        {"before the data coding", "0011000B916407281553F800", true, EPdu_Decode_Status::Truncated, 24},
        {"before the validity period", "0011000B916407281553F80000", true, EPdu_Decode_Status::Truncated, 26},
        {"before the user data length", "0011000B916407281553F80000AA", true, EPdu_Decode_Status::Truncated, 28},
        {"user data length beyond the data", good.chopped(2), true, EPdu_Decode_Status::Truncated, 46},
        {"enhanced validity cut short", "0009000B916407281553F800000102", true, EPdu_Decode_Status::Truncated, 30},
        {"trailing octet", good + "00", true, EPdu_Decode_Status::TrailingData, 48},
        {"odd digit count", good + "0", true, EPdu_Decode_Status::OddHexLength, 49},
        {"bad digit", good.left(10) + "G" + good.mid(11), true, EPdu_Decode_Status::BadHexDigit, 10},
        {"bad digit wins over odd count", "0G1", true, EPdu_Decode_Status::BadHexDigit, 1},
        {"Ctrl-Z left on", good + "\x1A", true, EPdu_Decode_Status::BadHexDigit, 48},
        {"line end left on", good + "\r\n", true, EPdu_Decode_Status::BadHexDigit, 48},
        {"embedded space", "00 11", true, EPdu_Decode_Status::BadHexDigit, 2},
        {"SMS-DELIVER", "0000000B916407281553F80000AA0AE8329BFD4697D9EC37", true,
         EPdu_Decode_Status::WrongMessageType, 2},
        {"SMS-COMMAND", "0002", true, EPdu_Decode_Status::WrongMessageType, 2},
        {"reserved type 3", "0003", true, EPdu_Decode_Status::WrongMessageType, 2},
        // A service centre octet read as the first octet: 00 is an SMS-DELIVER.
        {"service centre given, none announced", good, false, EPdu_Decode_Status::WrongMessageType, 0},
        {"service centre length 12", "0C91447758100650", true, EPdu_Decode_Status::BadAddress, 0},
        {"destination of 21 digits", "00110015916407281553F8", true, EPdu_Decode_Status::BadAddress, 6},
        {"destination filler not F", "0011000B91640728155308", true, EPdu_Decode_Status::BadAddress, 20},
        {"F inside the destination", "0011000A9164F7281553", true, EPdu_Decode_Status::BadAddress, 12},
        {"F inside the service centre", "0491F44400", true, EPdu_Decode_Status::BadAddress, 4},
        {"reserved coding group", "0011000B916407281553F80080AA00", true, EPdu_Decode_Status::ReservedDataCoding, 24},
        {"reserved alphabet", "0011000B916407281553F8000CAA00", true, EPdu_Decode_Status::ReservedDataCoding, 24},
        {"161 septets", "0011000B916407281553F80000AAA1", true, EPdu_Decode_Status::BadUserDataLength, 28},
        {"141 UCS-2 octets", "0011000B916407281553F80008AA8D", true, EPdu_Decode_Status::BadUserDataLength, 28},
        {"odd UCS-2", "0011000B916407281553F80008AA03004100", true, EPdu_Decode_Status::OddUcs2Length, 30},
        {"odd UCS-2 after a header", "0051000B916407281553F80008AA0705000301020141", true,
         EPdu_Decode_Status::OddUcs2Length, 42},
        {"header flag, no data", "0051000B916407281553F80000AA00", true, EPdu_Decode_Status::BadUserDataHeader, 30},
        {"header beyond the data", "0051000B916407281553F80004AA020500", true, EPdu_Decode_Status::BadUserDataHeader,
         30},
        {"header beyond 7 septets", "0051000B916407281553F80000AA0706080412340201", true,
         EPdu_Decode_Status::BadUserDataHeader, 30},
        {"element overruns the header", "0051000B916407281553F80004AA050400030102", true,
         EPdu_Decode_Status::BadUserDataHeader, 32},
        {"element without length", "0051000B916407281553F80004AA020100", true, EPdu_Decode_Status::BadUserDataHeader,
         32},
        {"8-bit concatenation of 2 octets", "0051000B916407281553F80004AA050400020102", true,
         EPdu_Decode_Status::BadUserDataHeader, 32},
        {"16-bit concatenation of 3 octets", "0051000B916407281553F80004AA050408030102", true,
         EPdu_Decode_Status::BadUserDataHeader, 32},
        {"part 0", "0051000B916407281553F80004AA06050003010200", true, EPdu_Decode_Status::BadUserDataHeader, 32},
        {"part beyond the total", "0051000B916407281553F80004AA06050003010203", true,
         EPdu_Decode_Status::BadUserDataHeader, 32},
        {"total 0", "0051000B916407281553F80004AA0706080401020001", true, EPdu_Decode_Status::BadUserDataHeader, 32},
    };
    // `SCOPED_TRACE` adds the row name to any failure inside this iteration.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const CPdu_Decode_Result r = DecodeSmsSubmitPdu(row.hex, row.hasServiceCentre);
        EXPECT_FALSE(r.ok());
        // Compares status names rather than enum values, so a mismatch prints two readable names.
        EXPECT_EQ(PduDecodeStatusName(r.error.code), std::string(PduDecodeStatusName(row.code)));
        EXPECT_EQ(r.error.offset, row.offset) << Str(r.error.text);
        // Every error must carry a message, not only a code.
        EXPECT_FALSE(r.error.text.isEmpty());
    }
}

// Every coding group, with empty user data so that only the scheme is under test.
TEST(DecodeSmsSubmitPdu, DataCodingGroups)
{
    // The flags default to false and `kind` to 0, so each row names only what its coding octet
    // turns on.
    const struct {
        quint8 dcs;
        EAlphabet alphabet;
        int messageClass;
        bool compressed = false;
        bool autoDelete = false;
        bool waiting = false;
        bool active = false;
        bool store = false;
        // Rows C0 to EB show the waiting groups: bit 0x08 sets `waitingActive`, the low two bits
        // give `waitingKind`, and the D and E groups store the message. The E group also selects
        // UCS-2.
        int kind = 0;
    } rows[] = {
        {0x00, EAlphabet::Gsm7, -1},
        {0x04, EAlphabet::EightBit, -1},
        {0x08, EAlphabet::Ucs2, -1},
        {0x01, EAlphabet::Gsm7, -1}, // class bits without the class flag mean nothing
        {0x10, EAlphabet::Gsm7, 0},
        {0x11, EAlphabet::Gsm7, 1},
        {0x15, EAlphabet::EightBit, 1},
        {0x16, EAlphabet::EightBit, 2},
        {0x1A, EAlphabet::Ucs2, 2},
        {0x1B, EAlphabet::Ucs2, 3},
        {0x20, EAlphabet::Gsm7, -1, true},
        {0x3A, EAlphabet::Ucs2, 2, true},
        {0x40, EAlphabet::Gsm7, -1, false, true},
        {0x5A, EAlphabet::Ucs2, 2, false, true},
        {0x64, EAlphabet::EightBit, -1, true, true},
        {0xC0, EAlphabet::Gsm7, -1, false, false, true, false, false, 0},
        {0xC8, EAlphabet::Gsm7, -1, false, false, true, true, false, 0},
        {0xD9, EAlphabet::Gsm7, -1, false, false, true, true, true, 1},
        {0xE2, EAlphabet::Ucs2, -1, false, false, true, false, true, 2},
        {0xEB, EAlphabet::Ucs2, -1, false, false, true, true, true, 3},
        {0xF0, EAlphabet::Gsm7, 0},
        {0xF3, EAlphabet::Gsm7, 3},
        {0xF4, EAlphabet::EightBit, 0},
        {0xF6, EAlphabet::EightBit, 2},
    };
    for (const auto &row : rows) {
        // A single-digit value is padded: 0x04 gives "4", then "04". First octet 01 carries no
        // validity period, and the trailing "00" is a user data length of zero.
        const QByteArray hex = "0001000B916407281553F800" + QByteArray::number(row.dcs, 16).rightJustified(2, '0') + "00";
        SCOPED_TRACE(hex.toStdString());
        // Called without the flag, these PDUs are decoded with their leading "00" service centre
        // octet.
        const CPdu_Decode_Result r = DecodeSmsSubmitPdu(hex);
        ASSERT_TRUE(r.ok()) << Str(r.error.text);
        const CData_Coding &c = r.sms.dataCoding;
        EXPECT_EQ(c.octet, row.dcs);
        EXPECT_EQ(c.alphabet, row.alphabet);
        EXPECT_EQ(c.messageClass, row.messageClass);
        EXPECT_EQ(c.compressed, row.compressed);
        EXPECT_EQ(c.autoDelete, row.autoDelete);
        EXPECT_EQ(c.messageWaiting, row.waiting);
        EXPECT_EQ(c.waitingActive, row.active);
        EXPECT_EQ(c.waitingStore, row.store);
        EXPECT_EQ(c.waitingKind, row.kind);
    }
    // All 64 octets from 0x80 to 0xBF must be rejected. They always print as two hex digits, so no
    // padding is needed.
    for (int dcs = 0x80; dcs <= 0xBF; ++dcs) {
        const QByteArray hex = "0001000B916407281553F800" + QByteArray::number(dcs, 16) + "00";
        EXPECT_EQ(DecodeSmsSubmitPdu(hex).error.code, EPdu_Decode_Status::ReservedDataCoding) << dcs;
    }
}

// The four validity period formats: raw octets kept, minutes only for the relative one.
TEST(DecodeSmsSubmitPdu, ValidityPeriodFormats)
{
    // The first octet selects the format: 01 none, 11 relative, 09 enhanced, 19 absolute. The
    // relative rows step through 00 = 5 minutes, 8F = 12 hours, 90 adds 30 minutes, A7 = 24 hours,
    // A8 starts whole days at 2, C4 = 30 days, C5 starts weeks at 5, and FF = 63 weeks.
    const struct {
        const char *firstOctet;
        const char *validity;
        EValidity_Format format;
        std::optional<int> minutes;
    } rows[] = {
        {"01", "", EValidity_Format::None, std::nullopt},
        {"11", "00", EValidity_Format::Relative, 5},
        {"11", "8F", EValidity_Format::Relative, 12 * 60},
        {"11", "90", EValidity_Format::Relative, 12 * 60 + 30},
        {"11", "A7", EValidity_Format::Relative, 24 * 60},
        {"11", "A8", EValidity_Format::Relative, 2 * 24 * 60},
        {"11", "C4", EValidity_Format::Relative, 30 * 24 * 60},
        {"11", "C5", EValidity_Format::Relative, 5 * 7 * 24 * 60},
        {"11", "FF", EValidity_Format::Relative, 63 * 7 * 24 * 60},
        {"09", "01020304050607", EValidity_Format::Enhanced, std::nullopt},
        {"19", "62107091000000", EValidity_Format::Absolute, std::nullopt},
    };
    for (const auto &row : rows) {
        // Assembled as service centre, first octet, message reference, destination, protocol
        // identifier and coding, validity, then the same five-septet "hello" user data as the
        // "plain" row.
        const QByteArray hex = QByteArray("00") + row.firstOctet + "00" + "0B916407281553F8" + "0000" + row.validity
                               + "05E8329BFD06";
        SCOPED_TRACE(hex.toStdString());
        const CPdu_Decode_Result r = DecodeSmsSubmitPdu(hex);
        ASSERT_TRUE(r.ok()) << Str(r.error.text);
        EXPECT_EQ(r.sms.validityFormat, row.format);
        // The raw validity octets are kept whatever the format; for the "none" row both sides are
        // empty.
        EXPECT_EQ(r.sms.validityPeriod.toHex().toUpper(), QByteArray(row.validity));
        EXPECT_EQ(r.sms.RelativeValidityMinutes(), row.minutes);
        // The text after the validity field still decodes, so each format was skipped by its
        // correct length.
        EXPECT_EQ(r.sms.text, QStringLiteral("hello"));
    }
}

// Every header element is listed, known or not; a repeated concatenation element: the last counts.
TEST(DecodeSmsSubmitPdu, HeaderElementsAllListed)
{
    // UDHL 0F: 0A 02 0001 (text formatting, not interpreted), 00 03 11 02 01, 08 04 2222 03 03;
    // then "ok" in 8-bit.
    const CPdu_Decode_Result r =
        DecodeSmsSubmitPdu("0051000B916407281553F80004AA120F0A0200010003110201080422220303" "6F6B");
    ASSERT_TRUE(r.ok()) << Str(r.error.text);
    // Elements are listed in the order they appear, including the one the decoder does not
    // interpret.
    ASSERT_EQ(r.sms.headerElements.size(), 3);
    EXPECT_EQ(r.sms.headerElements[0].iei, 0x0A);
    EXPECT_EQ(r.sms.headerElements[0].data, QByteArray::fromHex("0001"));
    EXPECT_EQ(r.sms.headerElements[1].iei, 0x00);
    EXPECT_EQ(r.sms.headerElements[2].iei, 0x08);
    EXPECT_EQ(r.sms.headerElements[2].data, QByteArray::fromHex("22220303"));
    // Two concatenation elements are present; the later 16-bit one replaces the earlier 8-bit one.
    ASSERT_TRUE(r.sms.concatenation);
    EXPECT_TRUE(r.sms.concatenation->reference16);
    EXPECT_EQ(r.sms.concatenation->reference, 0x2222);
    EXPECT_EQ(r.sms.concatenation->sequence, 3);
    EXPECT_EQ(r.sms.payload, QByteArray("ok"));
}

TEST(GsmSeptetsToText, EscapeCases)
{
    // Septets here are unpacked, one per byte, as the decoder stores them in `septets`.
    const struct {
        QByteArray septets;
        QString text;
    } rows[] = {
        {QByteArray::fromHex("1B651B3C1B3E1B281B291B3D1B2F1B141B40"), QString::fromUtf8("\u20AC[]{}~\\^|")},
        {QByteArray::fromHex("1B0A"), QStringLiteral("\f")},
        {QByteArray::fromHex("611B1B62"), QStringLiteral("a b")},     // escape escape: a space for now
        {QByteArray::fromHex("1B41"), QStringLiteral("A")},           // nothing there: the base character
        {QByteArray::fromHex("611B"), QStringLiteral("a")},           // the escaped character is in the next part
        {QByteArray::fromHex("1B"), QString()},
        {QByteArray::fromHex("00021C7F"), QString::fromUtf8("@$\u00C6\u00E0")},
        {QByteArray::fromHex("C1"), QStringLiteral("A")},             // the eighth bit is not part of a septet
    };
    // The septets are printed in hex on failure, since several rows contain control values.
    for (const auto &row : rows)
        EXPECT_EQ(GsmSeptetsToText(row.septets), row.text) << row.septets.toHex().toStdString();
}

// The product's encoder slices packed septets at 152 septets whatever they hold, so an
// escape can end one part and its character start the next: joining the parts' septets
// gives the character back.
TEST(DecodeSmsSubmitPdu, EscapeSplitAcrossParts)
{
    // Each part has a 7-octet header, so its two septets follow without fill bits. Part a ends in
    // an escape, and part b starts with the escaped septet.
    const CPdu_Decode_Result a = DecodeSmsSubmitPdu("0051000B916407281553F800008F0A06080400010201C10D");
    const CPdu_Decode_Result b = DecodeSmsSubmitPdu("0051000B916407281553F800008F0A060804000102026521");
    ASSERT_TRUE(a.ok()) << Str(a.error.text);
    ASSERT_TRUE(b.ok()) << Str(b.error.text);
    // A trailing escape with nothing after it is dropped, so part a's text alone shows only "A".
    EXPECT_EQ(a.sms.text, QStringLiteral("A"));
    // The septets keep the escape, which lets a caller join the parts before converting them.
    EXPECT_EQ(a.sms.septets, QByteArray("\x41\x1B"));
    EXPECT_EQ(b.sms.septets, QByteArray("\x65\x42"));
    // Joined, the escape and the following septet form one character between the two parts' other
    // septets.
    EXPECT_EQ(GsmSeptetsToText(a.sms.septets + b.sms.septets), QString::fromUtf8("A\u20ACB"));
}

} // namespace
