/*
 * Checks dynamic-message import, where each chosen number column in a sheet row becomes an entry
 * whose message is either a cell of that row or a template filled from its cells. FillTemplate,
 * CutText, ProgressMessageText and PreviewTemplate are tested on literal rows and text.
 * ImportDynamicMessages is driven by CFake_Source, which generates rows through the
 * CWorkbook_Source interface, and a CImport_Inserter stages its entries into a CRecipient_List
 * that is read after CommitStaged. CheckDynamicFilePage is stepped through the page's choices in
 * order.
 */
#include "core/import/dynamic_messages.h"

#include "param_names.h"

#include <gtest/gtest.h>

namespace {

CSheet_Row MakeRow(int sheetRow, const QStringList &cells)
{
    // Empty strings are not put, so those cells stay absent instead of holding empty text.
    CSheet_Row row{sheetRow, {}};
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty())
            row.Put(c, cells[c]);
    return row;
}

struct CTemplate_Case
{
    const char *name;
    const char *templ;
    const char *expected;
};

class TemplateFilling : public ::testing::TestWithParam<CTemplate_Case> {};

TEST_P(TemplateFilling, Row)
{
    const CSheet_Row row = MakeRow(0, {QStringLiteral("9876543210"), QStringLiteral(" A "), QStringLiteral("40")});
    // With a column count of 3, placeholders may refer to columns 1 to 3; " A " fills in as "A",
    // so cell text is trimmed.
    EXPECT_EQ(FillTemplate(QString::fromUtf8(GetParam().templ), row, 3), QString::fromUtf8(GetParam().expected));
}

// Placeholders are 1-based and accept only the all-small, all-capital and capitalised spellings;
// column 0, a column past 3 and other case mixes are left as written.
INSTANTIATE_TEST_SUITE_P(Placeholders, TemplateFilling, ::testing::Values(
    CTemplate_Case{"small and capital spellings", "Dear <col-2>, <COL-3> marks", "Dear A, 40 marks"},
    CTemplate_Case{"Col spelling", "<Col-2>", "A"},
    CTemplate_Case{"other mixes stay", "<cOL-2>", "<cOL-2>"},
    CTemplate_Case{"column 0 and beyond stay", "<COL-0><COL-4>", "<COL-0><COL-4>"},
    CTemplate_Case{"repeated", "<COL-3>+<COL-3>", "40+40"},
    CTemplate_Case{"missing cell is empty", "[<COL-1>]", "[9876543210]"}),
    RowName<CTemplate_Case>);

TEST(DynamicMessages, CutsNeverSplitAPair)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const QString text = QString(159, u'a') + emoji + QStringLiteral("tail");
    // The cut would fall between the emoji's two units, so the whole pair is dropped before "..."
    // is added; CutText at kDynamicMessageLimit likewise stops after the last b.
    EXPECT_EQ(ProgressMessageText(text), QString(159, u'a') + QStringLiteral("..."));
    EXPECT_EQ(CutText(QString(1599, u'b') + emoji, kDynamicMessageLimit), QString(1599, u'b'));
    EXPECT_EQ(ProgressMessageText(QStringLiteral("short")), QStringLiteral("short"));
    // Column 1's cell in the sample row is empty, so the preview shows its caption "Mobile"
    // instead.
    EXPECT_EQ(PreviewTemplate(QStringLiteral("<col-1>/<COL-2>"), {QStringLiteral("Mobile"), QStringLiteral("Name")},
                              {QString(), QStringLiteral("Asha")}),
              QStringLiteral("Mobile/Asha"));
}

// A source with generated rows: numbers in columns 1 and 2, a name in column 3.
class CFake_Source final : public CWorkbook_Source
{
public:
    explicit CFake_Source(int rows) : rows(rows) {}
    QString Method() const override { return QStringLiteral("XML"); }
    QString Prefix() const override { return kPrefixXml; }
    const QStringList &SheetNames() const override { return names; }
    CResult Captions(int, QStringList &captions) override
    {
        captions = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        return {};
    }
    // count is set to all rows before any callback, and generation stops as soon as onRow returns
    // false.
    CResult ReadRecords(int, const FRow &onRow, int &columns, int &count) override
    {
        columns = 3;
        count = rows;
        for (int i = 0; i < rows; ++i) {
            if (!onRow(MakeRow(i, {QString::number(1000000 + i), QString::number(5000000 + i), QStringLiteral("n%1").arg(i)})))
                break;
        }
        return {};
    }
    QStringList names{QStringLiteral("S")};
    int rows;
};

TEST(DynamicMessages, CapTwoColumnsAndLongMessages)
{
    CFake_Source source(60000);
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    ImportCounters counters;
    const CImport_Request request = CImport_Request::ForMainWindow(false, false, {}, 0);
    CImport_Inserter inserter(list, request, exclusion, counters);
    CImport_Error_Log log;
    CDynamic_Choice choice;
    choice.mode = EDynamic_Mode::Template;
    // With two number columns over 60000 rows, each column is capped at kDynamicRowCap entries,
    // and column 0's numbers come first, so entry kDynamicRowCap holds 5000000, the first number
    // of column 1.
    choice.numberColumns = {0, 1};
    choice.templ = QStringLiteral("Dear <COL-3>");
    quint64 total = 0;
    CDynamic_Progress progress;
    // The reported total is 60000 rows times two number columns, not the capped count.
    progress.onTotal = [&](quint64 t) { total = t; };
    ASSERT_TRUE(ImportDynamicMessages(source, choice, inserter, log, progress));
    // RowCount, Number and Message see the staged entries only after CommitStaged.
    list.CommitStaged();
    EXPECT_EQ(list.RowCount(), 2 * kDynamicRowCap);
    EXPECT_EQ(list.Number(0), QStringLiteral("1000000"));
    EXPECT_EQ(list.Number(kDynamicRowCap), QStringLiteral("5000000")); // column by column
    EXPECT_EQ(list.Message(0), QStringLiteral("Dear n0"));
    EXPECT_EQ(total, 2u * 60000); // the sheet's rows times the number columns
}

TEST(DynamicMessages, MessageColumnAndPageChecks)
{
    CFake_Source source(2);
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    ImportCounters counters;
    const CImport_Request request = CImport_Request::ForMainWindow(false, false, {}, 0);
    CImport_Inserter inserter(list, request, exclusion, counters);
    CImport_Error_Log log;
    // The first run takes messages from column index 2 (the names) and numbers from column 0; the
    // second fills a template of 1700 x's plus a placeholder for column 1's numbers, adding
    // entries 2 and 3.
    CDynamic_Choice choice{EDynamic_Mode::MessageColumn, 0, {0}, 2, {}};
    ASSERT_TRUE(ImportDynamicMessages(source, choice, inserter, log));
    choice = {EDynamic_Mode::Template, 0, {1}, -1, QString(1700, u'x') + QStringLiteral("<COL-3>")};
    ASSERT_TRUE(ImportDynamicMessages(source, choice, inserter, log));
    list.CommitStaged();
    EXPECT_EQ(list.Message(1), QStringLiteral("n1"));
    // The filled template is cut to kDynamicMessageLimit, which drops the name together with the
    // remaining x's.
    EXPECT_EQ(list.Message(2), QString(kDynamicMessageLimit, u'x'));

    // Setting each flag in turn moves the check to the next missing choice, and the result is
    // empty once the sheet, columns, number column and message column are all chosen.
    CDynamic_Page_State page;
    EXPECT_EQ(CheckDynamicFilePage(page), kMsgNoSheetInFile);
    page.hasSheetList = true;
    EXPECT_EQ(CheckDynamicFilePage(page), kMsgSelectSheet);
    page.sheetChosen = true;
    EXPECT_EQ(CheckDynamicFilePage(page), kMsgNoColumnInSheet);
    page.columnCount = 2;
    EXPECT_EQ(CheckDynamicFilePage(page), kMsgSelectNumberColumn);
    page.numberColumnChosen = true;
    EXPECT_EQ(CheckDynamicFilePage(page), kMsgSelectMessageColumn);
    page.messageColumnChosen = true;
    EXPECT_EQ(CheckDynamicFilePage(page), QString());
    // In template mode with neither column chosen, the check returns one combined text.
    page = {true, true, 2, EDynamic_Mode::Template, false, false};
    EXPECT_EQ(CheckDynamicFilePage(page), QStringLiteral("There is no column.\n\nOR\n\nNo column is selected."));
}

} // namespace
