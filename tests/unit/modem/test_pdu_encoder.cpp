/*
 * Checks the PDU encoding helpers in order of layer: address fields, GSM 7-bit and UCS-2 character
 * conversion, septet packing and its reverse, then whole SMS-SUBMIT PDUs for single messages and
 * for concatenated parts. Parameterised suites hold the expected hex or septet values per row.
 * PDUs built by the encoder are read back with ReadSubmitPdu, so most tests check fields by name
 * instead of by hex offset. No test shares state with another.
 */
#include "core/modem/modem_number.h"
#include "core/modem/pdu_encoder.h"

#include "pdu_test_reader.h"

#include <gtest/gtest.h>

namespace {

// Builds an expected septet vector from int literals so rows can be compared directly with
// ToGsmSeptets output; each value is narrowed to quint8.
std::vector<quint8> Septets(std::initializer_list<int> values)
{
    std::vector<quint8> out;
    for (int v : values)
        out.push_back(quint8(v));
    return out;
}

// --- Addresses ------------------------------------------------------------------

struct CAddressRow
{
    const char *number;
    // Expected destination field in hex. For "+12345", 05 counts the digits, 91 marks an
    // international number, and 2143F5 is the digits swapped in pairs with F filling the odd last
    // nibble.
    const char *destination;
    // Expected service-centre field, with the same type and digits. Its length octet counts octets
    // instead of digits, so "+12345" gives 04 (one type octet plus three digit octets) rather than
    // 05.
    const char *serviceCentre;
};

class AddressEncoding : public ::testing::TestWithParam<CAddressRow> {};

TEST_P(AddressEncoding, GivesLengthTypeAndSwappedDigits)
{
    const CAddressRow &row = GetParam();
    EXPECT_EQ(EncodeDestination(QString::fromUtf8(row.number)), QByteArray(row.destination));
    EXPECT_EQ(EncodeServiceCentre(QString::fromUtf8(row.number)), QByteArray(row.serviceCentre));
}

INSTANTIATE_TEST_SUITE_P(Numbers, AddressEncoding, ::testing::Values(
    CAddressRow{"+12345", "05912143F5", "04912143F5"},
    CAddressRow{"12345", "05812143F5", "04812143F5"},
    CAddressRow{"", "00", "00"},
    CAddressRow{"4412", "04814421", "03814421"},
    // A "+" and 12 digits: the service centre's length octet is 07.
    CAddressRow{"+447911123456", "0C91449711214365", "0791449711214365"},
    CAddressRow{"+1234567890123", "0D91214365870921F3", "0891214365870921F3"},
    // Only digits reach the PDU: a stray character can never become part of an AT line.
    CAddressRow{"+12 34-5\r\x1A", "05912143F5", "04912143F5"}));

TEST(AddressEncoding, AcceptsOnlyPlainNumbers)
{
    // Up to 20 digits after an optional single leading "+" are accepted. In the bad list, 21
    // digits, inner or leading spaces, a "+" after the start, a carriage return and a non-ASCII
    // digit all fail.
    for (const char *good : {"1", "+1", "+44791112345612345678", "00441234"})
        EXPECT_TRUE(IsModemNumber(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "+", "++1", "12a", "1 2", " 12", "1+2", "123456789012345678901", "12\r", "٣"})
        EXPECT_FALSE(IsModemNumber(QString::fromUtf8(bad))) << bad;
}

// --- Alphabets ------------------------------------------------------------------

struct CSeptetRow
{
    const char16_t *text;
    // Expected septets in order. An extension-table character contributes the escape 27 followed
    // by its code.
    std::vector<quint8> septets;
};

class GsmConversion : public ::testing::TestWithParam<CSeptetRow> {};

TEST_P(GsmConversion, MapsCharacters)
{
    EXPECT_EQ(ToGsmSeptets(QString::fromUtf16(GetParam().text)), GetParam().septets);
}

// Rows cover ASCII letters, digits and punctuation mapping to their own values, the accented and
// currency characters of the default table, extension characters sent as 27 plus a code, Greek
// capitals, and characters with no septet, which become 63, the septet for "?".
INSTANTIATE_TEST_SUITE_P(Table, GsmConversion, ::testing::Values(
    CSeptetRow{u"Az09 !?\n\r", Septets({65, 122, 48, 57, 32, 33, 63, 10, 13})},
    CSeptetRow{u"@£$¥èéùìòÇØøÅå_ÆæßÉ¤¡ÄÖÑÜ§¿äöñüà",
               Septets({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15, 17, 28, 29, 30, 31, 36, 64,
                        91, 92, 93, 94, 95, 96, 123, 124, 125, 126, 127})},
    CSeptetRow{u"^{}\\[~]|€", Septets({27, 20, 27, 40, 27, 41, 27, 47, 27, 60, 27, 61, 27, 62, 27, 64, 27, 101})},
    CSeptetRow{u"ΔΦΓΛΩΠΨΣΘΞ", Septets({16, 18, 19, 20, 21, 22, 23, 24, 25, 26})},
    CSeptetRow{u"\f", Septets({27, 10})},
    // No GSM equivalent: "?" rather than a wrong letter (á would be "a"+0x80 -> "a").
    CSeptetRow{u"áêЖ`\t\x1B\x7F", Septets({63, 63, 63, 63, 63, 63, 63})},
    // A surrogate pair is one character, so one "?".
    CSeptetRow{u"a😀b", Septets({97, 63, 98})},
    CSeptetRow{u"", Septets({})}));

TEST(GsmConversion, NeedsUnicodeExactlyForCharactersWithoutSeptet)
{
    // Every code unit: NeedsUnicode and the 7-bit conversion must agree, or text mode
    // would send as GSM a character that arrives as "?".
    for (int code = 1; code < 0x10000; ++code) {
        // Lone surrogate code units are skipped here; surrogate pairs are checked by the emoji
        // cases below.
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const QString text{QChar(char16_t(code))};
        const std::vector<quint8> septets = ToGsmSeptets(text);
        // A character counts as lost when it converts to the single septet 63 but is not "?"
        // itself, which also maps to 63.
        const bool lost = septets == Septets({63}) && code != '?';
        ASSERT_EQ(NeedsUnicode(text), lost) << "U+" << std::hex << code;
    }
    EXPECT_FALSE(NeedsUnicode(QString()));
    EXPECT_TRUE(NeedsUnicode(QString::fromUtf16(u"plain text 😀")));
    EXPECT_FALSE(NeedsUnicode(QString::fromUtf16(u"Grüße {x} €5 Ω\r\n")));
}

// The character a user is told about is the one that would arrive as "?": the first
// that NeedsUnicode() finds, whole when it is a surrogate pair.
struct CFirstCharacterRow
{
    const char16_t *text;
    const char16_t *first;
    // Expected name shown to a user: the character in quotes plus its code point, or only the code
    // point for a control character such as tab.
    const char *name;
};

class FirstNonGsm : public ::testing::TestWithParam<CFirstCharacterRow> {};

TEST_P(FirstNonGsm, NamesTheFirstCharacterWithoutSeptet)
{
    const QString text = QString::fromUtf16(GetParam().text);
    const QString first = FirstNonGsmCharacter(text);
    EXPECT_EQ(first, QString::fromUtf16(GetParam().first));
    // An empty result must mean the text needs no Unicode, which ties FirstNonGsmCharacter to
    // NeedsUnicode.
    EXPECT_EQ(first.isEmpty(), !NeedsUnicode(text));
    EXPECT_EQ(NonGsmCharacterName(first), QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Texts, FirstNonGsm, ::testing::Values(
    CFirstCharacterRow{u"Grüße {x} €5 Ω\r\n", u"", ""},
    CFirstCharacterRow{u"Γειά σου!", u"ε", "\"ε\" (U+03B5)"}, // Γ is a GSM capital, ε is not
    CFirstCharacterRow{u"ok 😀 then ä", u"😀", "\"😀\" (U+1F600)"},
    CFirstCharacterRow{u"tab\there", u"\t", "U+0009"},
    CFirstCharacterRow{u"back`tick", u"`", "\"`\" (U+0060)"},
    CFirstCharacterRow{u"", u"", ""}));

TEST(GsmConversion, CharacterSpansFollowTheText)
{
    // For "a{😀": "a" is one unit and one septet, "{" takes two septets (escape plus code), and the
    // emoji spans two UTF-16 units but becomes a single "?" septet.
    const std::vector<CGsm_Character> chars = ToGsmCharacters(QString::fromUtf16(u"a{😀"));
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].units, 1);
    EXPECT_EQ(chars[0].septetCount, 1);
    EXPECT_EQ(chars[1].septetCount, 2);
    EXPECT_EQ(chars[2].units, 2);
    EXPECT_EQ(chars[2].septets[0], 63);
}

struct CPackRow
{
    int septets;
    // Octets are seven bits per septet, rounded up. Ten septets are 70 bits, so 9 octets; 160
    // septets fill exactly 140.
    int octets;
    // Set when the last packed octet carries a single data bit. Seven septets use 49 of 56 bits,
    // and 15 use 105 of 112, each leaving seven fill bits.
    bool singleBitFlag;
};

class Packing : public ::testing::TestWithParam<CPackRow> {};

TEST_P(Packing, CountsOctetsAndFlag)
{
    const CPacked_Septets packed = PackSeptets(std::vector<quint8>(size_t(GetParam().septets), 0x7F));
    // The hex string holds two characters per octet.
    EXPECT_EQ(packed.hex.size(), 2 * GetParam().octets);
    EXPECT_EQ(packed.singleBitFlag, GetParam().singleBitFlag);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Packing, ::testing::Values(
    CPackRow{0, 0, false}, CPackRow{1, 1, false}, CPackRow{7, 7, true}, CPackRow{8, 7, false},
    CPackRow{10, 9, false}, CPackRow{15, 14, true}, CPackRow{152, 133, false},
    CPackRow{160, 140, false}));

TEST(Packing, GoldenBits)
{
    EXPECT_EQ(PackSeptets(ToGsmSeptets(QStringLiteral("hello"))).hex, QByteArray("E8329BFD06"));
    EXPECT_EQ(PackSeptets(ToGsmSeptets(QStringLiteral("hellohello"))).hex, QByteArray("E8329BFD4697D9EC37"));
    // Bits are packed least significant first. Septet 27 fills the low seven bits of the first
    // octet, and 40 shifted left by seven is 0x1400, so the octets are 1B and 14.
    EXPECT_EQ(PackSeptets(Septets({27, 40})).hex, QByteArray("1B14"));
}

TEST(ReverseConversions, UnpackAndUcs2RoundTrip)
{
    EXPECT_EQ(UnpackSeptetsToText("E8329BFD06"), QStringLiteral("hello"));
    // Lower-case hex is read the same as upper case.
    EXPECT_EQ(UnpackSeptetsToText("e8329bfd4697d9ec37"), QStringLiteral("hellohello"));
    // Seven septets leave seven fill bits in the last octet: no extra character.
    EXPECT_EQ(UnpackSeptetsToText(PackSeptets(ToGsmSeptets(QStringLiteral("1234567"))).hex),
              QStringLiteral("1234567"));
    // Eight septets fill seven octets exactly, so there are no fill bits to ignore.
    EXPECT_EQ(UnpackSeptetsToText(PackSeptets(ToGsmSeptets(QStringLiteral("12345678"))).hex),
              QStringLiteral("12345678"));
    EXPECT_EQ(UnpackSeptetsToText(""), QString());

    const QString text = QString::fromUtf16(u"+31 Ж😀");
    // A surrogate pair is written as its two UTF-16 units, D83D and DE00, each as four hex digits.
    EXPECT_EQ(ToUcs2Hex(text), QByteArray("002B0033003100200416D83DDE00"));
    EXPECT_EQ(Ucs2HexToText(ToUcs2Hex(text)), text);
    EXPECT_EQ(Ucs2HexToText("002b003100"), QStringLiteral("+1")); // lower case; incomplete tail ignored
    // A group of four characters that is not hex is dropped, and decoding continues after it.
    EXPECT_EQ(Ucs2HexToText("0031ZZZZ0032"), QStringLiteral("12"));
}

// --- PDUs -----------------------------------------------------------------------

TEST(EncodeSingle, GoldenHex)
{
    // The flags after the two addresses choose whether a service-centre field is written, flash,
    // and UCS-2. With no centre number, the field is the single octet 00.
    const CEncoded_Pdu pdu = EncodeSingle(QStringLiteral("hello"), QStringLiteral("+12345"), QString(), true, false, false);
    EXPECT_EQ(pdu.hex, QByteArray("00110005912143F500008F05E8329BFD06"));
    // tpduLength excludes the service-centre field: the hex is 17 octets, and dropping the leading
    // 00 leaves 16.
    EXPECT_EQ(pdu.tpduLength, 16);

    const CEncoded_Pdu noCentre = EncodeSingle(QStringLiteral("hello"), QStringLiteral("+12345"), QStringLiteral("+447911123456"), false, false, false);
    // With the first flag false, no service-centre field is written at all, even when a centre
    // number is given.
    EXPECT_EQ(noCentre.hex, QByteArray("110005912143F500008F05E8329BFD06"));
    EXPECT_EQ(noCentre.tpduLength, 16);

    // The destination "447911" has no "+", so its type is 81. Data coding 18 is flash with UCS-2,
    // and length 04 counts octets, two per character. tpduLength 15 is eleven octets of fields
    // plus four data octets.
    const CEncoded_Pdu withCentre = EncodeSingle(QStringLiteral("Hi"), QStringLiteral("447911"), QStringLiteral("+447911123456"), true, true, true);
    EXPECT_EQ(withCentre.hex, QByteArray("0791449711214365" "1100" "0681449711" "00" "18" "8F" "04" "00480069"));
    EXPECT_EQ(withCentre.tpduLength, 15);
}

TEST(EncodeSingle, DataCodingSchemes)
{
    // Flash sets 0x10 and UCS-2 sets 0x08; with both set the result is 0x18.
    EXPECT_EQ(DataCodingScheme(false, false), 0x00);
    EXPECT_EQ(DataCodingScheme(true, false), 0x10);
    EXPECT_EQ(DataCodingScheme(false, true), 0x08);
    EXPECT_EQ(DataCodingScheme(true, true), 0x18);
}

struct CLengthRow
{
    QString text;
    bool unicode;
    int userDataLength;
    // userDataLength counts septets for 7-bit text and octets for UCS-2. userDataOctets is the
    // size of the packed user data.
    int userDataOctets;
};

class SingleLengths : public ::testing::TestWithParam<CLengthRow> {};

TEST_P(SingleLengths, UserDataLengthAndTpdu)
{
    const CLengthRow &row = GetParam();
    // A 12-digit number takes six digit octets. With the first octet, reference, address length,
    // type, protocol id, data coding, validity and user data length, that makes 14 octets.
    const CEncoded_Pdu pdu = EncodeSingle(row.text, QStringLiteral("+123456789012"), QString(), true, false, row.unicode);
    const auto read = ReadSubmitPdu(pdu.hex);
    ASSERT_TRUE(read.has_value()) << pdu.hex.constData();
    EXPECT_EQ(read->userDataLength, row.userDataLength);
    // 0x11 marks a single PDU that has no user data header.
    EXPECT_EQ(read->firstOctet, 0x11);
    EXPECT_EQ(read->validity, 0x8F);
    // 14 octets of fields before the user data for a 12-digit number.
    EXPECT_EQ(pdu.tpduLength, 14 + row.userDataOctets);
    EXPECT_EQ(read->tpduOctets, pdu.tpduLength);
}

// EncodeSingle never splits. 161 septets still go into one PDU as 141 octets, and 71 Cyrillic
// characters go in as 142 octets; "{" costs two septets.
INSTANTIATE_TEST_SUITE_P(Boundaries, SingleLengths, ::testing::Values(
    CLengthRow{QString(160, u'a'), false, 0xA0, 140},
    CLengthRow{QString(161, u'a'), false, 0xA1, 141},
    CLengthRow{QStringLiteral("{"), false, 2, 2},
    CLengthRow{QString(70, QChar(u'Ж')), true, 0x8C, 140},
    CLengthRow{QString(71, QChar(u'Ж')), true, 0x8E, 142},
    CLengthRow{QString(), false, 0, 0},
    CLengthRow{QString(), true, 0, 0}));

TEST(EncodePart, SevenBitSlicesOf152Septets)
{
    const QString text = QString(300, u'x');
    // PrepareUserData converts the text once; EncodePart then takes each part's slice by part
    // number.
    const CMessage_User_Data data = PrepareUserData(text, false);
    // The arguments after the flags are the total number of parts, this part's number and the
    // 16-bit reference shared by all parts.
    const CEncoded_Pdu p1 = EncodePart(data, QStringLiteral("+12345"), QString(), true, false, 2, 1, 0xABCD);
    const CEncoded_Pdu p2 = EncodePart(data, QStringLiteral("+12345"), QString(), true, false, 2, 2, 0xABCD);
    // The seven header octets take 56 bits, which the 7-bit length counts as 8 septets. That
    // leaves 152 text septets within the 160 limit.
    const auto r1 = ReadSubmitPdu(p1.hex);
    const auto r2 = ReadSubmitPdu(p2.hex);
    ASSERT_TRUE(r1 && r2);
    // First octet 51 adds the header-present bit 0x40 to 0x11. In the header 06 08 04 ABCD 02 01,
    // 06 is the header length, 08 04 is the 16-bit concatenation element with its length, then
    // come the reference, two parts, and part one.
    EXPECT_TRUE(p1.hex.startsWith("00510005912143F500008FA0060804ABCD0201"));
    EXPECT_EQ(r1->userDataLength, 0xA0); // 8 header septets + 152
    // 148 is what remains of 300 after the first part's 152.
    EXPECT_EQ(r2->userDataLength, 8 + 148);
    EXPECT_EQ(r2->reference, 0xABCD);
    EXPECT_EQ(r2->totalParts, 2);
    EXPECT_EQ(r2->partNumber, 2);
    EXPECT_EQ(r1->septets.size() + r2->septets.size(), 300u);
    // The text-converting overload gives the same PDUs.
    EXPECT_EQ(EncodePart(text, QStringLiteral("+12345"), QString(), true, false, false, 2, 2, 0xABCD), p2);
}

TEST(EncodePart, LastPartWithOneBitInItsLastOctet)
{
    // 152 + 7 septets: the last part's seven septets leave a one-bit last octet, whose fill
    // must not count as an eighth septet.
    const CMessage_User_Data data = PrepareUserData(QString(159, u'x'), false);
    ASSERT_TRUE(data.singleBitFlag);
    // Reading the septets back checks that the one-bit last octet yields seven "x" and no trailing
    // eighth septet.
    const auto last = ReadSubmitPdu(EncodePart(data, QStringLiteral("1"), QString(), true, false, 2, 2, 1).hex);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->userDataLength, 8 + 7);
    EXPECT_EQ(last->septets, std::vector<int>(7, 'x'));
}

TEST(EncodePart, Ucs2SlicesOf66Characters)
{
    const QString text = QString(100, QChar(u'Ж'));
    const CMessage_User_Data data = PrepareUserData(text, true);
    const auto r1 = ReadSubmitPdu(EncodePart(data, QStringLiteral("+12345"), QString(), true, true, 2, 1, 7).hex);
    const auto r2 = ReadSubmitPdu(EncodePart(data, QStringLiteral("+12345"), QString(), true, true, 2, 2, 7).hex);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->dataCoding, 0x18);
    // UCS-2 lengths are in octets: 66 characters give 132 octets plus the 7 header octets. The
    // second part carries the remaining 34 characters.
    EXPECT_EQ(r1->userDataLength, 132 + 7);
    EXPECT_EQ(r2->userDataLength, 34 * 2 + 7);
    // Joining the units of both parts gives back the original text, so no character is lost or
    // repeated at the split.
    EXPECT_EQ(r1->units + r2->units, text);
    EXPECT_EQ(r1->reference, 7);
}

} // namespace
