// Rules the export writers share: stored dates, status classes, the extension rule
// and the sheet split with its capacity question.

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/sheet_walker.h"

#include "param_names.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One date case: a label for the test name, the stored text and the expected date, where a zero
// year marks text that must not parse.
struct CDate_Case
{
    const char *name;
    const char16_t *text;
    int year, month, day; // 0: not a date
};

// Each date case runs once per locale name, so a parser that leaned on the default locale would
// give different results for en_US and de_DE.
class StoredDate : public ::testing::TestWithParam<std::tuple<CDate_Case, const char *>>
{
};

TEST_P(StoredDate, ReadsDayMonthYearWhateverTheLocale)
{
    const auto &[c, locale] = GetParam();
    // The default locale is switched only around the parse and is reset to C before any assertion,
    // because a failing ASSERT returns early and would otherwise leave the locale set for later
    // tests.
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    const std::optional<QDate> date = ParseStoredDate(QStringView(c.text));
    QLocale::setDefault(QLocale::c());
    if (c.year == 0) {
        EXPECT_FALSE(date.has_value());
    } else {
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(*date, QDate(c.year, c.month, c.day));
    }
}

// "13/07/2024" passes and "01/13/2024" fails, which fixes the order as day then month; the blank
// and carriage-return case shows that surrounding whitespace is trimmed, while a time, dashes or a
// two-digit year are refused.
const CDate_Case kDates[] = {
    {"day first", u"05/07/2024", 2024, 7, 5},
    {"day above twelve", u"13/07/2024", 2024, 7, 13},
    {"short day and month", u"5/7/2024", 2024, 7, 5},
    {"blanks around", u" 31/12/2023\r", 2023, 12, 31},
    {"leap day", u"29/02/2024", 2024, 2, 29},
    {"no such day", u"29/02/2023", 0, 0, 0},
    {"month thirteen", u"01/13/2024", 0, 0, 0},
    {"two-digit year", u"05/07/24", 0, 0, 0},
    {"time of day", u"05/07/2024 10:00", 0, 0, 0},
    {"dashes", u"05-07-2024", 0, 0, 0},
    {"empty", u"", 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Export, StoredDate,
                         ::testing::Combine(::testing::ValuesIn(kDates), ::testing::Values("en_US", "de_DE")),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_' and the locale is appended: "day first"
                             // with "en_US" gives "day_first_en_US".
                             std::string name = std::get<0>(info.param).name;
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name + "_" + std::get<1>(info.param);
                         });

TEST(ExportRules, StatusClasses)
{
    // The success class matches the success texts exactly, trailing period included; the failure
    // class takes the capitalised "Error :" form but not the lower-case one; "Stopped" belongs
    // only to All.
    EXPECT_TRUE(ExportStatusBelongs(u"Message sent successfully.", EExport_Status::Suc));
    EXPECT_TRUE(ExportStatusBelongs(u"Message sent to device.", EExport_Status::Suc));
    EXPECT_FALSE(ExportStatusBelongs(u"Message sent successfully", EExport_Status::Suc));
    EXPECT_TRUE(ExportStatusBelongs(u"Error : +CMS ERROR: 500", EExport_Status::Fal));
    EXPECT_FALSE(ExportStatusBelongs(u"error : lower case", EExport_Status::Fal));
    EXPECT_FALSE(ExportStatusBelongs(u"Stopped", EExport_Status::Suc));
    EXPECT_FALSE(ExportStatusBelongs(u"Stopped", EExport_Status::Fal));
    EXPECT_TRUE(ExportStatusBelongs(u"Stopped", EExport_Status::All));
}

TEST(ExportRules, ExtensionRule)
{
    // The extension is appended unless the path already ends in the format's own extension,
    // compared without regard to case; any other extension, even xlsx for Xls, stays and gets the
    // new one after it.
    EXPECT_EQ(WithExportExtension(QStringLiteral("/t/list"), EExport_Format::Xls), QStringLiteral("/t/list.xls"));
    EXPECT_EQ(WithExportExtension(QStringLiteral("/t/list.XLS"), EExport_Format::Xls), QStringLiteral("/t/list.XLS"));
    EXPECT_EQ(WithExportExtension(QStringLiteral("/t/list.txt"), EExport_Format::Xls),
              QStringLiteral("/t/list.txt.xls"));
    EXPECT_EQ(WithExportExtension(QStringLiteral("/t/list.xlsx"), EExport_Format::Xls),
              QStringLiteral("/t/list.xlsx.xls"));
    EXPECT_EQ(WithExportExtension(QStringLiteral("/t/list.xls"), EExport_Format::Xlsx),
              QStringLiteral("/t/list.xls.xlsx"));
}

CExport_Table Recipients(qsizetype rows)
{
    CExport_Table table(2);
    table.Reserve(rows);
    for (qsizetype i = 0; i < rows; ++i)
        table.AddRow({QString::number(1000000 + i), QString()});
    return table;
}

struct CWalk
{
    std::vector<qsizetype> rowsPerSheet;
};

CWalk Walk(const CExport_Table &table, const CExport_Member_Info &info, const CExport_Filter &filter,
           const CSheet_Plan &plan)
{
    // onSheet opens a fresh zero counter for each sheet, and onRow checks that the sheet-relative
    // index runs 1, 2, 3 within that sheet, so each entry ends as that sheet's row count.
    CWalk walk;
    CSheet_Walk_Calls calls;
    calls.onSheet = [&](int) { walk.rowsPerSheet.push_back(0); return true; };
    calls.onRow = [&](qsizetype, qsizetype sheetRow) {
        EXPECT_EQ(sheetRow, ++walk.rowsPerSheet.back());
        return true;
    };
    WalkSheets(table, info, filter, plan, calls);
    return walk;
}

TEST(ExportSheets, SplitAtTheXlsCapacity)
{
    const CExport_Member_Info info = ExportMemberInfo(EExport_Member::RecipientList, 2);
    // Exactly kXlsRowsPerSheet rows fill one sheet without the question; one more row raises the
    // question and spills into a second sheet holding 1 row.
    const CExport_Table full = Recipients(kXlsRowsPerSheet);
    EXPECT_FALSE(NeedsCapacityQuestion(full, info, {}));
    EXPECT_EQ(Walk(full, info, {}, {}).rowsPerSheet, std::vector<qsizetype>{kXlsRowsPerSheet});
    const CExport_Table over = Recipients(kXlsRowsPerSheet + 1);
    EXPECT_TRUE(NeedsCapacityQuestion(over, info, {}));
    EXPECT_EQ(Walk(over, info, {}, {}).rowsPerSheet, (std::vector<qsizetype>{kXlsRowsPerSheet, 1}));
}

// Sent items: the question counts passing rows; a full first sheet followed only
// by rows the filter drops still opens a second sheet that keeps its header alone.
TEST(ExportSheets, FilteredListAsksWhenTheFirstSheetFills)
{
    const CExport_Member_Info info = ExportMemberInfo(EExport_Member::SentItems, 4);
    CExport_Filter filter;
    // Only failure rows pass; no date range is set, so the 01/01/2024 dates play no part.
    filter.statusClass = EExport_Status::Fal;
    CExport_Table table(4);
    for (qsizetype i = 0; i < kXlsRowsPerSheet; ++i)
        table.AddRow({QStringLiteral("1"), QString(), QStringLiteral("01/01/2024"), QStringLiteral("Error : x")});
    EXPECT_FALSE(NeedsCapacityQuestion(table, info, filter));
    // The filter drops this success row, yet it follows a full first sheet, so the question is now
    // asked and the walk opens an empty second sheet.
    table.AddRow({QStringLiteral("2"), QString(), QStringLiteral("01/01/2024"), QStringLiteral("Message sent to device.")});
    EXPECT_TRUE(NeedsCapacityQuestion(table, info, filter));
    EXPECT_EQ(Walk(table, info, filter, {}).rowsPerSheet, (std::vector<qsizetype>{kXlsRowsPerSheet, 0}));
    CSheet_Plan no;
    // firstSheetOnly stops the walk after the first sheet, so the empty second sheet never
    // appears.
    no.firstSheetOnly = true;
    EXPECT_EQ(Walk(table, info, filter, no).rowsPerSheet, std::vector<qsizetype>{kXlsRowsPerSheet});
    // Fewer passing rows than a sheet holds: no question however long the list.
    filter.statusClass = EExport_Status::Suc;
    EXPECT_FALSE(NeedsCapacityQuestion(table, info, filter));
}

} // namespace
