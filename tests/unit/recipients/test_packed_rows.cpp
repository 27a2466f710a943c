// The packed storage under the recipient list: number keys, the number index and
// the rows that do not pack.
#include "core/recipients/number_index.h"
#include "core/recipients/number_key.h"
#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

TEST(NumberKey, PlainTextsRoundTripAndStayDistinct)
{
    // Every text here must pack and round-trip through Text and OfLatin1: empty, a lone plus,
    // leading zeros, and up to 18 digits with or without a plus; 0, 00 and 000000000000000000 must
    // still get distinct codes.
    const char *const packed[] = {"",    "+",      "0",      "00",     "007",   "+0091", "9",
                                  "10",  "919876543210",     "+919876543210", "999999999999999999",
                                  "+999999999999999999",     "000000000000000000"};
    // Maps each code to its text, so a collision names both texts.
    std::unordered_map<quint64, const char *> seen;
    for (const char *t : packed) {
        const CNumber_Key key = CNumber_Key::Of(QString::fromLatin1(t));
        ASSERT_TRUE(key.IsPacked()) << t;
        EXPECT_EQ(key.Text(), QString::fromLatin1(t));
        EXPECT_EQ(CNumber_Key::OfLatin1(QByteArrayView(t)), key) << t;
        // emplace returns false when the code is already present, which is the collision case.
        EXPECT_TRUE(seen.emplace(key.Code(), t).second) << t << " collides with " << seen[key.Code()];
    }
    // The empty text packs too but is flagged apart from "0".
    EXPECT_TRUE(CNumber_Key::Of(u"").IsEmptyText());
    EXPECT_FALSE(CNumber_Key::Of(u"0").IsEmptyText());
}

TEST(NumberKey, AnythingElseStaysText)
{
    // 19 digits, any blank, a letter, an inner or doubled plus, a dash or a non-ASCII digit keep a
    // key as text.
    const char16_t *const texts[] = {u"1234567890123456789", u"+1234567890123456789", u" 9", u"9 ", u"12a",
                                     u"+-1",                 u"1+2",                  u"++1", u"\u0663",
                                     u"98765-43210"};
    for (const char16_t *t : texts)
        EXPECT_FALSE(CNumber_Key::Of(t).IsPacked()) << QString::fromUtf16(t).toStdString();
    // A Latin-1 byte above 127 is not a digit for OfLatin1 either.
    EXPECT_FALSE(CNumber_Key::OfLatin1("9\xb9").IsPacked());
}

// Many adds and removes against a plain map, through growth and deletions that
// have to shift probe runs back.
TEST(NumberIndex, AgreesWithAMapThroughGrowthAndRemovals)
{
    CNumber_Index index;
    std::unordered_map<quint64, int> oracle;
    // A fixed seed replays the same operations on every run, so a failure repeats.
    std::mt19937_64 random(7);
    for (int step = 0; step < 200000; ++step) {
        // A small key range keeps runs long and duplicates common.
        const quint64 code = 1 + random() % 5000;
        if (random() % 3 == 0) {
            index.Remove(code);
            // The oracle counts adds per code: a code stays present until removed as often as
            // added, and removing an absent code changes neither side.
            if (auto it = oracle.find(code); it != oracle.end() && --it->second == 0)
                oracle.erase(it);
        } else {
            index.Add(code);
            ++oracle[code];
        }
        // Every 1000 steps the whole key range is compared, absent codes included; Size counts
        // distinct codes, not adds.
        if (step % 1000 == 0) {
            for (quint64 c = 1; c <= 5000; ++c)
                ASSERT_EQ(index.Contains(c), oracle.count(c) == 1) << "code " << c << " at step " << step;
            ASSERT_EQ(index.Size(), qsizetype(oracle.size()));
        }
    }
}

// Numbers top to bottom as the list shows them.
QStringList NumbersOf(const CRecipient_List &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        out << list.Number(i);
    return out;
}

TEST(PackedRows, RowsThatDoNotPackKeepTheirTextAndLookUp)
{
    CRecipient_List list;
    const QString twenty = QStringLiteral("12345678901234567890");
    // 0091 packs, while the text with a blank and the 20-digit number stay text, so the list mixes
    // both kinds of row.
    list.InsertRow(0, {QStringLiteral("0091"), QStringLiteral("a")});
    list.InsertRow(0, {QStringLiteral("98765 43210"), {}});
    list.InsertRow(0, {twenty, QStringLiteral("a")});
    list.InsertRow(0, {QStringLiteral("98765 43210"), {}}); // a second one
    // Each insert at 0 puts its row on top, so the list reads in reverse order of insertion.
    EXPECT_EQ(NumbersOf(list), (QStringList{QStringLiteral("98765 43210"), twenty, QStringLiteral("98765 43210"),
                                            QStringLiteral("0091")}));
    EXPECT_TRUE(list.ContainsNumber(twenty));
    // 91 does not find 0091: the leading zeros are part of the key.
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("91")));
    list.SetNumber(1, QStringLiteral("+1")); // side to packed
    // Moving a row from text to packed storage removes its old text from the lookup.
    EXPECT_FALSE(list.ContainsNumber(twenty));
    EXPECT_TRUE(list.ContainsKey(CNumber_Key::Of(u"+1")));
    list.SetNumber(3, QStringLiteral("x y")); // packed to side
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("0091")));
    // Mask entries past its end count as unselected, so {1} on four rows removes row 0 only.
    EXPECT_EQ(list.RemoveRows({1}), 1);
    EXPECT_TRUE(list.ContainsNumber(QStringLiteral("98765 43210"))); // the other row keeps it
    // {0, 1} now removes the second text-with-blank row, and with it the last holder of that text.
    EXPECT_EQ(list.RemoveRows({0, 1}), 1);
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("98765 43210")));
    EXPECT_EQ(NumbersOf(list), (QStringList{QStringLiteral("+1"), QStringLiteral("x y")}));
    // SetNumber keeps each row's message, so both survivors still carry "a".
    EXPECT_EQ(list.Message(0), QStringLiteral("a"));
    EXPECT_EQ(list.Message(1), QStringLiteral("a"));
}

TEST(PackedRows, MessagesAreSharedButEachRowChangesAlone)
{
    CRecipient_List list;
    const QString hi = QStringLiteral("Hi");
    // Staged rows join the list only at CommitStaged.
    for (int i = 0; i < 4; ++i)
        list.StageRow({QString::number(i), hi});
    list.CommitStaged();
    CRecipient_List copy = list; // a worker's copy
    list.SetMessage(1, QStringLiteral("other"));
    // Setting a row from a text the list already holds leaves the two rows independent.
    list.SetMessage(2, list.Message(1)); // a text the list itself holds
    // Selected mode writes only the rows the mask marks, here row 3.
    list.ApplyMessage(EApply_Mode::SelectedRows, QStringLiteral("sel"), {0, 0, 0, 1});
    QStringList messages;
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        messages << list.Message(i);
    EXPECT_EQ(messages, (QStringList{hi, QStringLiteral("other"), QStringLiteral("other"), QStringLiteral("sel")}));
    // The copy keeps its old messages although the original changed after the copy.
    EXPECT_EQ(copy.Message(1), hi);
    copy.ApplyMessage(EApply_Mode::AllRows, {});
    // An empty message applied to all rows leaves the copy with a blank message, and the
    // original's rows keep theirs.
    EXPECT_TRUE(copy.HasBlankMessage());
    EXPECT_EQ(list.Message(0), hi);
}

// The fast path for plain numbers must count and decide exactly as the full rules.
class PackedValidation : public testing::TestWithParam<const char *> {};

TEST_P(PackedValidation, SameOutcomeAndCountersAsTheFullRules)
{
    const QString token = QString::fromLatin1(GetParam());
    const CNumber_Key key = CNumber_Key::Of(token);
    ASSERT_TRUE(key.IsPacked());
    // Each token is tried under all four combinations of skip and exclude, each on a fresh list
    // holding 111 and +222 and a fresh exclusion set of 111 and 333.
    for (const CNumber_Checks checks : {CNumber_Checks{false, false}, CNumber_Checks{true, false},
                                        CNumber_Checks{false, true}, CNumber_Checks{true, true}}) {
        CRecipient_List list;
        list.InsertRow(0, {QStringLiteral("111"), {}});
        list.InsertRow(0, {QStringLiteral("+222"), {}});
        CExclusion_Numbers exclusion;
        exclusion.Replace({QStringLiteral("111"), QStringLiteral("333")});
        ImportCounters slow, fast;
        QString error;
        const bool accepted = !ValidateRecipientNumber(list, token, error, checks, exclusion, slow).isEmpty();
        // The packed path must agree on acceptance and leave exactly the same counters as the full
        // rules.
        EXPECT_EQ(AcceptPackedNumber(list, key, checks, exclusion, fast), accepted);
        EXPECT_EQ(fast, slow);
    }
}

// 222 and +222 are both given so that a plus makes a different number in the packed path too; +, 0
// and 007 test edge forms.
INSTANTIATE_TEST_SUITE_P(Tokens, PackedValidation,
                         testing::Values("111", "+222", "222", "333", "+", "0", "007", "999999999999999999"));

} // namespace
