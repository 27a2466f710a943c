/*
 * Tests the planner that turns a text into submit PDUs for PDU mode or into bodies for text mode.
 * Every PDU plan is read back with ReadSubmitPdu and checked by CheckPlan against the rules any
 * plan must keep. Parameterized rows fix part counts and first-part sizes at the limits of one
 * SMS, at escape pairs and at surrogate pairs. Further tests require a plan to equal EncodeSingle
 * or EncodePart where nothing is split, require refusal of bad numbers and of more than 255 parts,
 * and require PduPartCount to agree with the planner.
 */
#include "core/modem/sms_planner.h"

#include "pdu_test_reader.h"

#include <gtest/gtest.h>

namespace {

// 12 digits pack into 6 address octets and 13 into 7; the extra octet pushes a 160-septet or
// 70-character single PDU into two parts, as the 13digits rows show.
const QString kNumber12 = QStringLiteral("+123456789012");
const QString kNumber13 = QStringLiteral("+1234567890123");

QString Repeat(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Widens septets to int so they compare with the septets ReadSubmitPdu returns.
std::vector<int> AsInts(const std::vector<quint8> &septets)
{
    return std::vector<int>(septets.begin(), septets.end());
}

// Reads every PDU of a plan and checks what must hold for any plan: valid fields,
// one reference, the announced total equal to the parts made, numbers 1..n, no empty
// part, no part over the SMS limits, nothing lost, no character split across parts.
void CheckPlan(const std::vector<CEncoded_Pdu> &plan, const QString &text, bool unicode,
               quint16 reference)
{
    ASSERT_FALSE(plan.empty());
    std::vector<int> septets;
    QString units;
    for (size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "part " << i + 1 << " of " << plan.size());
        const auto pdu = ReadSubmitPdu(plan[i].hex);
        ASSERT_TRUE(pdu.has_value()) << plan[i].hex.constData();
        EXPECT_EQ(pdu->tpduOctets, plan[i].tpduLength);
        EXPECT_EQ(pdu->dataCoding & 0x08, unicode ? 0x08 : 0x00);
        // A single PDU without a header must fit kSinglePduMaxTpduOctets; every other part needs
        // the header, with the shared reference, the total and its 1-based number.
        if (plan.size() == 1 && !pdu->hasHeader) {
            EXPECT_LE(plan[i].tpduLength, kSinglePduMaxTpduOctets);
        } else {
            ASSERT_TRUE(pdu->hasHeader);
            EXPECT_EQ(pdu->reference, reference);
            EXPECT_EQ(pdu->totalParts, int(plan.size()));
            EXPECT_EQ(pdu->partNumber, int(i + 1));
            EXPECT_TRUE(pdu->septets.size() + pdu->units.size() > 0) << "empty part";
        }
        EXPECT_LE(pdu->septets.size(), 160u);
        EXPECT_LE(pdu->units.size(), 70);
        // Septet 27 is the escape; if a non-last part ended on it, its character would land in the
        // next part.
        if (!pdu->septets.empty() && i + 1 < plan.size()) {
            EXPECT_NE(pdu->septets.back(), 27) << "escape split from its character";
        }
        if (!pdu->units.isEmpty() && i + 1 < plan.size()) {
            EXPECT_FALSE(pdu->units.back().isHighSurrogate()) << "surrogate pair split";
        }
        septets.insert(septets.end(), pdu->septets.begin(), pdu->septets.end());
        units += pdu->units;
    }
    // Joined together, the parts must give back the whole text: its UTF-16 units for UCS-2, or all
    // of ToGsmSeptets(text) for 7-bit.
    if (unicode) {
        EXPECT_EQ(units, text);
    } else {
        EXPECT_EQ(septets, AsInts(ToGsmSeptets(text)));
    }
}

struct CPduPlanRow
{
    const char *name;
    QString text;
    QString destination;
    bool unicode;
    int parts;        // 1: a single PDU without header
    int firstPartLen; // code units or septets in part 1 of a concatenated message
};

// Lets gtest show a row by its name in test names and failure output.
void PrintTo(const CPduPlanRow &row, std::ostream *os) { *os << row.name; }

class PduPlan : public ::testing::TestWithParam<CPduPlanRow> {};

TEST_P(PduPlan, PartsCarryTheWholeTextWithoutSplits)
{
    const CPduPlanRow &row = GetParam();
    // No service centre and a fixed reference 0x1234, which CheckPlan expects in every header.
    const std::vector<CEncoded_Pdu> plan = PlanPduMessage(row.text, row.destination, QString(), false, row.unicode, 0x1234);
    ASSERT_EQ(int(plan.size()), row.parts);
    CheckPlan(plan, row.text, row.unicode, 0x1234);
    const auto first = ReadSubmitPdu(plan[0].hex);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->hasHeader, row.parts > 1 || row.firstPartLen > 0);
    if (row.firstPartLen > 0) {
        EXPECT_EQ(int(first->septets.size() + size_t(first->units.size())), row.firstPartLen);
    }
}

const QString kEmoji = QString::fromUtf16(u"😀");

// A concatenated part holds 152 septets or 66 UTF-16 units. When the boundary would fall inside an
// escape pair or a surrogate pair, the first part is one shorter (151 or 65). For example,
// escapes_only is 400 "{", which is 800 septets: five parts carry 760 without splitting a pair,
// and a sixth carries the last 40.
INSTANTIATE_TEST_SUITE_P(Boundaries, PduPlan, ::testing::Values(
    CPduPlanRow{"ascii160_single", QString(160, u'a'), kNumber12, false, 1, 0},
    CPduPlanRow{"ascii160_13digits", QString(160, u'a'), kNumber13, false, 2, 152},
    CPduPlanRow{"ascii161", QString(161, u'a'), kNumber12, false, 2, 152},
    // 160 characters with "[" and "]" are 162 septets.
    CPduPlanRow{"brackets160", QStringLiteral("[") + QString(158, u'a') + QStringLiteral("]"), kNumber12, false, 2, 152},
    // 161 septets in 160 characters would fit 154 octets to a short number, but not one SMS.
    CPduPlanRow{"septets161_short_number", QString(159, u'a') + QStringLiteral("€"), QStringLiteral("12345"), false, 2, 152},
    CPduPlanRow{"septets160_with_escape", QString(158, u'a') + QStringLiteral("€"), QStringLiteral("12345"), false, 1, 0},
    // 150 characters a part would announce 3 parts and leave the third empty.
    CPduPlanRow{"ascii304", QString(304, u'a'), kNumber12, false, 2, 152},
    CPduPlanRow{"ascii305", QString(305, u'a'), kNumber12, false, 3, 152},
    // 150 characters a part would announce 3 parts and lose the end of 456 septets.
    CPduPlanRow{"escapes_past_announced", Repeat(QStringLiteral("ab{"), 150), kNumber12, false, 4, 152},
    CPduPlanRow{"escape_at_boundary", QString(151, u'a') + QStringLiteral("{") + QString(10, u'b'), kNumber12, false, 2, 151},
    CPduPlanRow{"escape_after_boundary", QString(152, u'a') + QStringLiteral("{") + QString(10, u'b'), kNumber12, false, 2, 152},
    CPduPlanRow{"escapes_only", Repeat(QStringLiteral("{"), 400), kNumber12, false, 6, 152},
    CPduPlanRow{"max_composer_7bit", QString(1600, u'z'), kNumber12, false, 11, 152},
    CPduPlanRow{"ucs2_70_single", QString(70, QChar(u'Ж')), kNumber12, true, 1, 0},
    CPduPlanRow{"ucs2_70_13digits", QString(70, QChar(u'Ж')), kNumber13, true, 2, 66},
    CPduPlanRow{"ucs2_71", QString(71, QChar(u'Ж')), kNumber12, true, 2, 66},
    // 64 characters a part would announce 3 parts, the third empty.
    CPduPlanRow{"ucs2_129", QString(129, QChar(u'Ж')), kNumber12, true, 2, 66},
    CPduPlanRow{"ucs2_132", QString(132, QChar(u'Ж')), kNumber12, true, 2, 66},
    CPduPlanRow{"ucs2_133", QString(133, QChar(u'Ж')), kNumber12, true, 3, 66},
    CPduPlanRow{"surrogate_at_boundary", QString(65, u'a') + kEmoji + QString(10, u'b'), kNumber12, true, 2, 65},
    CPduPlanRow{"surrogate_after_boundary", QString(66, u'a') + kEmoji + QString(5, u'b'), kNumber12, true, 2, 66},
    CPduPlanRow{"emoji_only", Repeat(kEmoji, 200), kNumber12, true, 7, 66},
    CPduPlanRow{"max_composer_ucs2", QString(1600, QChar(u'Ж')), kNumber12, true, 25, 66},
    CPduPlanRow{"empty_7bit", QString(), kNumber12, false, 1, 0},
    CPduPlanRow{"empty_ucs2", QString(), kNumber12, true, 1, 0}));

TEST(PduPlan, SingleGivesExactlyEncodeSingle)
{
    // 160 characters to a 12-digit international number: one TPDU of exactly 154 octets.
    const QString text(160, u'a');
    // The service centre is given with blanks around it, and the plan must equal EncodeSingle with
    // the trimmed number.
    const auto plan = PlanPduMessage(text, kNumber12, QStringLiteral(" +447911123456 "), true, false, 9);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0], EncodeSingle(text, kNumber12, QStringLiteral("+447911123456"), true, true, false));
    EXPECT_EQ(plan[0].tpduLength, 154);
    EXPECT_TRUE(plan[0].hex.startsWith("0791449711214365"));
}

TEST(PduPlan, TextThatFitsItsPartsGivesExactlyEncodePart)
{
    // Texts whose part boundaries split nothing: each part is the fixed slice of the
    // whole message, so the plan must equal EncodePart part by part.
    const struct {
        QString text;
        bool unicode;
    } rows[] = {
        {QString(161, u'a'), false},
        {QString(300, u'x') + QStringLiteral("{}\n"), false},
        {QString(159, u'q'), false}, // the flag of the packer on the last part
        {QString(1000, u'k'), false},
        {QString(71, QChar(u'Ж')), true},
        {QString(500, QChar(u'Ж')) + kEmoji, true},
    };
    for (const auto &row : rows) {
        // Every row uses the 13-digit number, service centre "+12" and reference 0xBEEF;
        // EncodePart takes the total and a 1-based part number.
        const auto plan = PlanPduMessage(row.text, kNumber13, QStringLiteral("+12"), true, row.unicode, 0xBEEF);
        ASSERT_GE(plan.size(), 2u);
        const int total = int(plan.size());
        for (int n = 1; n <= total; ++n) {
            EXPECT_EQ(plan[size_t(n - 1)],
                      EncodePart(row.text, kNumber13, QStringLiteral("+12"), true, true, row.unicode, total, n, 0xBEEF))
                << "part " << n << " of " << total << ", " << row.text.size() << " units";
        }
    }
}

TEST(PduPlan, RefusesWhatItCannotSendFaithfully)
{
    const QString text = QStringLiteral("hi");
    // An empty number, a bare plus, blanks, a CR LF followed by further text, a hex prefix and 21
    // digits must all give an empty plan.
    for (const char *bad : {"", "+", "12 34", "12345\r\nAT+CMGD=1", "0x12", "123456789012345678901"})
        EXPECT_TRUE(PlanPduMessage(text, QString::fromLatin1(bad), QString(), false, false, 1).empty()) << bad;
    // A control character in the service centre refuses the plan, while an all-blank service
    // centre is taken as none and still gives one part.
    EXPECT_TRUE(PlanPduMessage(text, kNumber12, QStringLiteral("12\x1A"), false, false, 1).empty());
    EXPECT_EQ(PlanPduMessage(text, kNumber12, QStringLiteral("   "), false, false, 1).size(), 1u);

    // 255 parts is the most a one-octet header can announce.
    EXPECT_EQ(PlanPduMessage(QString(152 * 255, u'a'), kNumber12, QString(), false, false, 1).size(), 255u);
    // 152 × 255 septets fill exactly 255 parts; one septet more would need a 256th part, so the
    // plan is empty.
    EXPECT_TRUE(PlanPduMessage(QString(152 * 255 + 1, u'a'), kNumber12, QString(), false, false, 1).empty());
}

// --- Text mode ------------------------------------------------------------------

struct CTextPlanRow
{
    const char *name;
    QString text;
    QString destination;
    bool unicode;
    // The expected UTF-16 length of each body, in order.
    std::vector<int> partUnits;
};

void PrintTo(const CTextPlanRow &row, std::ostream *os) { *os << row.name; }

class TextPlan : public ::testing::TestWithParam<CTextPlanRow> {};

TEST_P(TextPlan, SplitsIntoBodies)
{
    const CTextPlanRow &row = GetParam();
    // Joined, the bodies must rebuild the text. Each 7-bit body stays within 160 septets, and in a
    // multi-body list no body ends on a high surrogate.
    const QStringList bodies = PlanTextMessage(row.text, row.destination, row.unicode);
    std::vector<int> sizes;
    for (const QString &b : bodies)
        sizes.push_back(int(b.size()));
    EXPECT_EQ(sizes, row.partUnits);
    EXPECT_EQ(bodies.join(QString()), row.text);
    for (const QString &b : bodies) {
        if (!row.unicode) {
            EXPECT_LE(ToGsmSeptets(b).size(), 160u);
        }
        if (bodies.size() > 1 && !b.isEmpty()) {
            EXPECT_FALSE(b.back().isHighSurrogate());
        }
    }
}

// Once a text needs more than one body, text mode splits 7-bit text at 150 characters and UCS-2 at
// 64 units. For example, 160 "{" are 320 septets, so the bodies are 75, 75 and 10 characters.
// surrogate_at_64 moves the emoji whole into the second body, which becomes 2 + 10 = 12 units.
// Empty text gives one empty body.
INSTANTIATE_TEST_SUITE_P(Boundaries, TextPlan, ::testing::Values(
    CTextPlanRow{"ascii400", QString(400, u'a'), kNumber12, false, {150, 150, 100}},
    CTextPlanRow{"ascii160", QString(160, u'a'), kNumber12, false, {160}},
    CTextPlanRow{"ascii160_13digits", QString(160, u'a'), kNumber13, false, {150, 10}},
    CTextPlanRow{"ascii161", QString(161, u'a'), kNumber12, false, {150, 11}},
    CTextPlanRow{"escapes_cap_septets", Repeat(QStringLiteral("{"), 160), kNumber12, false, {75, 75, 10}},
    CTextPlanRow{"ucs2_100", QString(100, QChar(u'Ж')), kNumber12, true, {64, 36}},
    CTextPlanRow{"ucs2_70", QString(70, QChar(u'Ж')), kNumber12, true, {70}},
    CTextPlanRow{"ucs2_70_13digits", QString(70, QChar(u'Ж')), kNumber13, true, {64, 6}},
    CTextPlanRow{"surrogate_at_64", QString(63, u'a') + kEmoji + QString(10, u'b'), kNumber12, true, {63, 12}},
    CTextPlanRow{"space_only", QStringLiteral(" "), kNumber12, false, {1}},
    CTextPlanRow{"empty", QString(), kNumber12, true, {0}}));

TEST(TextPlan, RefusesANumberThatIsNotPlain)
{
    // A quote and a CR in the number give no bodies at all.
    EXPECT_TRUE(PlanTextMessage(QStringLiteral("hi"), QStringLiteral("12\"\r"), false).isEmpty());
}

} // namespace

// The composer's "n SMS" label: the parts the planner makes, at the limits of one SMS.
struct CPartCountRow
{
    QString text;
    bool unicode;
    int parts;
};

class PartCount : public ::testing::TestWithParam<CPartCountRow> {};

TEST_P(PartCount, FollowsThePlanner)
{
    // The count takes only the text and the encoding, with no destination.
    EXPECT_EQ(PduPartCount(GetParam().text, GetParam().unicode), GetParam().parts);
}

// The same limits as the PDU rows: 305 characters are 3 parts, as in ascii305, and an empty text
// still counts as one part.
INSTANTIATE_TEST_SUITE_P(Limits, PartCount, ::testing::Values(
    CPartCountRow{QString(160, u'a'), false, 1},
    CPartCountRow{QString(161, u'a'), false, 2},
    CPartCountRow{QString(159, u'a') + u'€', false, 2}, // an escape pair: 161 septets
    CPartCountRow{QString(70, u'a'), true, 1},
    CPartCountRow{QString(71, u'a'), true, 2},
    CPartCountRow{QString(305, u'a'), false, 3},
    CPartCountRow{QString(), false, 1}));
