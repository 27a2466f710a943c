/*
 * Checks CRecipient_List row order, staged blocks, removal by mask, the number lookup kept in step
 * with the rows, writing messages by mode, and pasting numbers through the validation rules. Tests
 * build lists with InsertRow at 0, so the last row inserted is on top, and read the numbers back
 * top to bottom.
 */
#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

QStringList NumbersOf(const CRecipient_List &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        out << list.Number(i);
    return out;
}

// Empty pieces are dropped, so an empty string gives no entries.
QStringList Split(const char *s)
{
    return QString::fromLatin1(s).split(u',', Qt::SkipEmptyParts);
}

TEST(RecipientList, TypedNumbersShowLastAddedOnTop)
{
    CRecipient_List list;
    for (const char *n : {"1", "2", "3"})
        list.InsertRow(0, {QString::fromLatin1(n), {}});
    EXPECT_EQ(NumbersOf(list), Split("3,2,1"));
    list.InsertRow(2, {QStringLiteral("x"), {}});
    // An index past the end appends at the bottom.
    list.InsertRow(99, {QStringLiteral("end"), {}});
    EXPECT_EQ(NumbersOf(list), Split("3,2,x,1,end"));
}

TEST(RecipientList, StagedBlockLandsOnTopInSourceOrderAndCountsForDuplicates)
{
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("old"), {}});
    list.StageRow({QStringLiteral("a"), {}});
    // A staged row is already found by ContainsNumber, so later rows of the block meet it as a
    // duplicate, yet RowCount does not include it before commit.
    EXPECT_TRUE(list.ContainsNumber(QStringLiteral("a")));
    EXPECT_EQ(list.RowCount(), 1);
    list.StageRow({QStringLiteral("b"), {}});
    // CommitStaged returns the count it added and puts the block on top in staging order.
    EXPECT_EQ(list.CommitStaged(), 2);
    EXPECT_EQ(NumbersOf(list), Split("a,b,old"));
}

TEST(RecipientList, RemoveKeepsOrderAndDuplicateCounts)
{
    CRecipient_List list;
    for (const char *n : {"5", "4", "3", "2", "1"}) // 1 on top
        list.InsertRow(0, {QString::fromLatin1(n), {}});
    list.InsertRow(0, {QStringLiteral("3"), {}}); // a second 3 on top
    EXPECT_EQ(NumbersOf(list), Split("3,1,2,3,4,5"));
    // Entry 1 marks a row to remove, so {1,0,1,0,0} on 3,1,2,3,4,5 removes the top 3 and the 2;
    // the sixth row is past the mask and stays.
    EXPECT_EQ(list.RemoveRows({1, 0, 1, 0, 0}), 2);
    EXPECT_EQ(NumbersOf(list), Split("1,3,4,5"));
    EXPECT_TRUE(list.ContainsNumber(QStringLiteral("3"))); // the other 3 stays
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("2")));
    EXPECT_EQ(list.RemoveRows({0, 1}), 1);
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("3")));
    // A mask longer than the list is allowed; only existing rows are counted as removed.
    EXPECT_EQ(list.RemoveRows(CRow_Mask(4, 1)), 3);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("1")));
}

TEST(RecipientList, SetNumberMovesTheIndex)
{
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("1"), {}});
    // The number is stored as given, blank included; SetNumber does not normalise.
    list.SetNumber(0, QStringLiteral(" 9"));
    EXPECT_FALSE(list.ContainsNumber(QStringLiteral("1")));
    EXPECT_TRUE(list.ContainsNumber(QStringLiteral(" 9")));
}

struct ApplyCase
{
    EApply_Mode mode;
    CRow_Mask mask;
    const char *expected; // messages top to bottom, '_' = empty
};

void PrintTo(const ApplyCase &c, std::ostream *os) { *os << "mode " << int(c.mode); }

class ApplyMessage : public testing::TestWithParam<ApplyCase> {};

// The mode's integer value indexes the names.
std::string ModeName(const testing::TestParamInfo<ApplyCase> &info)
{
    static const char *const names[] = {"All", "Selected", "Blank"};
    return names[int(info.param.mode)];
}

TEST_P(ApplyMessage, WritesTheRowsOfItsMode)
{
    const ApplyCase &c = GetParam();
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("3"), QStringLiteral("file")});
    list.InsertRow(0, {QStringLiteral("2"), {}});
    // Top to bottom: 1 with "old", 2 with no message, 3 with "file".
    list.InsertRow(0, {QStringLiteral("1"), QStringLiteral("old")});
    list.ApplyMessage(c.mode, QStringLiteral("M"), c.mask);
    QStringList messages;
    for (qsizetype i = 0; i < list.RowCount(); ++i)
        messages << (list.Message(i).isEmpty() ? QStringLiteral("_") : list.Message(i));
    EXPECT_EQ(messages, Split(c.expected));
}

// Selected writes only masked rows; Blank writes only rows whose message is empty and ignores the
// mask, so row 1 gets M while "old" and "file" stay.
INSTANTIATE_TEST_SUITE_P(Modes, ApplyMessage,
                         testing::Values(ApplyCase{EApply_Mode::AllRows, {}, "M,M,M"},
                                         ApplyCase{EApply_Mode::SelectedRows, {0, 1, 1}, "old,M,M"},
                                         ApplyCase{EApply_Mode::BlankRows, {1}, "old,M,file"}),
                         ModeName);

TEST(RecipientList, BlankMessagesAndSelectedNumbers)
{
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("2"), QStringLiteral("x")});
    list.InsertRow(0, {QStringLiteral("1"), QStringLiteral("y")});
    EXPECT_FALSE(list.HasBlankMessage());
    list.SetMessage(1, {});
    EXPECT_TRUE(list.HasBlankMessage());
    // Numbers returns the numbers of the masked rows; row 1 holds 2.
    EXPECT_EQ(list.Numbers({0, 1}), QStringList{QStringLiteral("2")});
}

TEST(PasteNumbers, TabsAndLinesInReadingOrder)
{
    CRecipient_List list;
    list.InsertRow(0, {QStringLiteral("999"), {}});
    CExclusion_Numbers exclusion;
    ImportCounters c;
    // Fields split on tabs and line breaks; blank fields are not counted, and the rest go through
    // the import rules with skip on and exclusion off. 111, 222, 333 and 444 (trimmed) are staged;
    // abc is readable but invalid; the second 111 is valid but skipped, giving 6 readable, 5 valid
    // and 1 skipped.
    const qsizetype n = StagePastedNumbers(
        list, u"111\t222\r\n\n   \n333\t\t 444 \nabc\n111", QStringLiteral("Hi"), {true, false},
        exclusion, c);
    EXPECT_EQ(n, 4);
    list.CommitStaged();
    EXPECT_EQ(NumbersOf(list), Split("111,222,333,444,999"));
    // Pasted rows take the given message; the row already in the list keeps its empty one.
    EXPECT_EQ(list.Message(0), QStringLiteral("Hi"));
    EXPECT_TRUE(list.Message(4).isEmpty());
    // abc is readable but invalid; the second 111 is a duplicate of the block itself
    EXPECT_EQ(c, (ImportCounters{6, 5, 1, 0}));
}

TEST(PasteNumbers, AllRefusedAddsNothing)
{
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    exclusion.Replace({QStringLiteral("5")});
    ImportCounters c;
    // With exclusion on, x is readable but invalid and 5 is excluded, so nothing is staged and
    // commit adds 0.
    EXPECT_EQ(StagePastedNumbers(list, u"x\n5", {}, {false, true}, exclusion, c), 0);
    EXPECT_EQ(c, (ImportCounters{2, 1, 0, 1}));
    EXPECT_EQ(list.CommitStaged(), 0);
}

} // namespace
