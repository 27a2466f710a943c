// The .xlsx writer: whole workbooks read back by our own import (plain and Zip64
// packages, split sheets, a filter). The worksheet XML itself is tested byte for byte
// in tests/unit/workbook; openpyxl and LibreOffice read the same files in
// tests/oracle/export.

#include "core/export/export_member.h"
#include "core/export/workbook_writers.h"
#include "core/import/workbook_source.h"
#include "core/workbook/cell_text.h"

#include "param_names.h"
#include "qstring_printer.h"

#include <QFile>
#include <QTemporaryDir>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

namespace {

// ---- Whole workbooks read back by the import's package reader ----

const QString kLong = QString(32766, u'x') + QStringLiteral(u"\U0001F600"); // the pair straddles the cut

// One sent-items row as four cell texts, in the table's column order.
struct CSent_Row
{
    QString number, message, date, status;
};

// Seven rows, of which the August one falls outside the July filter, leaving six to write; the
// others carry a leading '=', CRLF, edge blanks and XML specials, control characters with a
// non-BMP character, an over-long cell and an empty message.
const std::vector<CSent_Row> kRows = {
    {"0123", "=1+1", "05/07/2024", "Message sent successfully."},
    {"0456", "line one\r\nline two", "06/07/2024", "Error : +CMS ERROR: 500"},
    {"0789", "not in July", "05/08/2024", "Message sent successfully."},
    {"1011", " lead & <trail>\t", "07/07/2024", "Message sent successfully."},
    {"1213", QStringLiteral(u"ctl\x01\x0b\r end \u041f\U0001F600"), "08/07/2024", "Message sent successfully."},
    {"1415", kLong, "09/07/2024", "Message sent successfully."},
    {"1617", "", "10/07/2024", "Message sent successfully."},
};

// True when the member's local header carries the Zip64 extra field (tag 1).
bool HasZip64Sizes(const QString &path, const char *member)
{
    // minizip needs the member opened before its local extra field can be read; any failed step
    // leaves found false.
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    bool found = false;
    if (zip != nullptr && unzLocateFile(zip, member, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        unsigned char extra[256];
        const int size = unzGetLocalExtrafield(zip, extra, sizeof extra);
        // Each extra-field entry is a 2-byte tag and a 2-byte little-endian size followed by that
        // many bytes, so the cursor steps 4 plus the size; a negative byte count skips the loop.
        for (int at = 0; at + 4 <= size; at += 4 + (extra[at + 2] | extra[at + 3] << 8))
            found = found || (extra[at] == 1 && extra[at + 1] == 0);
        unzCloseCurrentFile(zip);
    }
    if (zip != nullptr)
        unzClose(zip);
    return found;
}

// rowsPerSheet caps the data rows per sheet, zip64From is passed to the writer as its Zip64
// threshold, and rowsPerSheetRead is the expected split.
struct CBook_Case
{
    const char *name;
    qsizetype rowsPerSheet;
    quint64 zip64From;
    std::vector<int> rowsPerSheetRead; // data rows of each sheet as read back
};

class XlsxBook : public ::testing::TestWithParam<CBook_Case>
{
};

TEST_P(XlsxBook, ReadsBackAsWritten)
{
    const CBook_Case &c = GetParam();
    CExport_Table table(4);
    for (const CSent_Row &row : kRows)
        table.AddRow({row.number, row.message, row.date, row.status});
    const CExport_Member_Info info = ExportMemberInfo(EExport_Member::SentItems, 4);
    CExport_Filter filter;
    filter.from = QDate(2024, 7, 1);
    filter.to = QDate(2024, 7, 31);
    CSheet_Plan plan;
    plan.rowsPerSheet = c.rowsPerSheet;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    // Six rows pass the July filter whatever the split.
    const CResult_Of<CExport_Outcome> written = WriteWorkbookXlsx(path, table, info, filter, plan, c.zip64From);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value.rowsWritten, 6);
    EXPECT_EQ(written.value.sheets, int(c.rowsPerSheetRead.size()));

    // With a threshold of 0 the first sheet must carry Zip64 sizes; with kXlsxZip64From this small
    // book must not.
    EXPECT_EQ(HasZip64Sizes(path, "xl/worksheets/sheet1.xml"), c.zip64From == 0);

    const auto opened = OpenXlsxSource(path);
    ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
    const auto &source = opened.value;
    QStringList names;
    for (std::size_t s = 0; s < c.rowsPerSheetRead.size(); ++s)
        names << QStringLiteral("Sheet%1").arg(s + 1);
    EXPECT_EQ(source->SheetNames(), names);

    // The expected rows are the ones the filter keeps, in table order, with each message passed
    // through XlsxCellText.
    std::vector<QStringList> want;
    for (const CSent_Row &row : kRows) {
        if (row.date != QStringLiteral("05/08/2024"))
            want.push_back({row.number, XlsxCellText(row.message), row.date, row.status});
    }
    // next runs across all sheets, so each sheet must hold the next consecutive slice of want
    // after its header row.
    std::size_t next = 0;
    for (int s = 0; s < int(c.rowsPerSheetRead.size()); ++s) {
        std::vector<QStringList> rows;
        int columns = 0, count = 0;
        // The callback copies the first four cells and returns true to keep reading; count is
        // filled but not checked.
        const CResult read = source->ReadRecords(
            s,
            [&](CSheet_Row &&row) {
                QStringList texts;
                for (int col = 0; col < 4; ++col)
                    texts << row.Cell(col);
                rows.push_back(texts);
                return true;
            },
            columns, count);
        ASSERT_TRUE(read.ok()) << read.text.toStdString();
        EXPECT_EQ(columns, 4);
        ASSERT_EQ(int(rows.size()), c.rowsPerSheetRead[std::size_t(s)] + 1) << "sheet " << s + 1;
        EXPECT_EQ(rows[0], info.headers);
        for (std::size_t r = 1; r < rows.size(); ++r, ++next)
            EXPECT_EQ(rows[r], want[next]) << "sheet " << s + 1 << " row " << r;
    }
    // Every expected row must have been seen exactly once across the sheets.
    EXPECT_EQ(next, want.size());
}

// Six rows give {6} at full capacity, {4, 2} at four and {2, 2, 2} at two; at three the split
// lands exactly on the end as {3, 3} and adds no empty sheet.
INSTANTIATE_TEST_SUITE_P(Xlsx, XlsxBook,
                         ::testing::Values(CBook_Case{"one sheet", kXlsxRowsPerSheet, kXlsxZip64From, {6}},
                                           CBook_Case{"zip64 sizes", kXlsxRowsPerSheet, 0, {6}},
                                           CBook_Case{"sheets of four", 4, kXlsxZip64From, {4, 2}},
                                           CBook_Case{"sheets of two in zip64", 2, 0, {2, 2, 2}},
                                           CBook_Case{"exactly full sheets", 3, kXlsxZip64From, {3, 3}}),
                         RowName<CBook_Case>);

// The package has what a spreadsheet program looks for, each member's CRC right.
TEST(XlsxPackage, HoldsTheMembersWithTheirChecksums)
{
    // 3000 rows at 2000 per sheet make two worksheets, so the package must list sheet1 and sheet2.
    CExport_Table table(2);
    for (int i = 0; i < 3000; ++i)
        table.AddRow({QString::number(9000000 + i), QStringLiteral("message %1").arg(i)});
    CSheet_Plan plan;
    plan.rowsPerSheet = 2000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(WriteWorkbookXlsx(path, table, ExportMemberInfo(EExport_Member::RecipientList, 2), {}, plan).ok());
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    ASSERT_NE(zip, nullptr);
    QStringList names;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info{};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        names << QString::fromUtf8(name);
        ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        char buffer[65536];
        quint64 size = 0;
        // Reading a member to its end makes minizip check the CRC, and unzCloseCurrentFile then
        // reports a mismatch as an error.
        for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
            size += quint64(n);
        EXPECT_EQ(size, info.uncompressed_size) << name;
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": CRC";
    }
    unzClose(zip);
    // The names are compared as an ordered list, so the order in which the members are written is
    // checked too.
    EXPECT_EQ(names, QStringList({"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                  "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
}

} // namespace
