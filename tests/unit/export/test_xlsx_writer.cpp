// The .xlsx writer: the XML of texts and sheets byte for byte, and whole workbooks
// read back by our own import (plain and Zip64 packages, split sheets, a filter).
// openpyxl and LibreOffice read the same files in tests/oracle/export.

#include "export/cell_text.h"
#include "export/export_member.h"
#include "export/workbook_writers.h"
#include "export/xlsx_sheet_xml.h"
#include "import/workbook_source.h"

#include "param_names.h"
#include "qstring_printer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string XmlOf(QStringView text)
{
    std::string out(std::size_t(text.size()) * kXmlBytesPerUnit, '\0');
    out.resize(std::size_t(AppendXmlText(out.data(), text) - out.data()));
    return out;
}

struct CXml_Case
{
    const char *name;
    std::u16string text;
    std::string xml;
};

class XmlText : public ::testing::TestWithParam<CXml_Case>
{
};

TEST_P(XmlText, IsEscapedUtf8)
{
    EXPECT_EQ(XmlOf(QStringView(GetParam().text)), GetParam().xml);
}

INSTANTIATE_TEST_SUITE_P(
    Xlsx, XmlText,
    ::testing::Values(
        CXml_Case{"plain", u"Message sent successfully.", "Message sent successfully."},
        CXml_Case{"markup", u"a<b>&\"'", "a&lt;b&gt;&amp;\"'"},
        CXml_Case{"tab and line feed stay", u"a\tb\nc", "a\tb\nc"},
        // A lone CR would be read back as a line feed: XML normalises it.
        CXml_Case{"carriage return", u"a\rb", "a_x000D_b"},
        CXml_Case{"controls", u"\x01\x08\x0b\x0c\x1f", "_x0001__x0008__x000B__x000C__x001F_"},
        CXml_Case{"nul", std::u16string(u"a\0b", 3), "a_x0000_b"},
        CXml_Case{"delete is allowed", u"a\x7f", "a\x7f"},
        CXml_Case{"noncharacters", u"\uFFFE\uFFFF\uFFFD", "_xFFFE__xFFFF_\xEF\xBF\xBD"},
        CXml_Case{"two and three bytes", u"\u00e9\u07ff\u0800\u20ac", "\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC"},
        CXml_Case{"surrogate pair", u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        CXml_Case{"lone high at the end", std::u16string(u"a") + char16_t(0xD83D), "a?"},
        CXml_Case{"lone low", std::u16string(1, char16_t(0xDE00)) + u"b", "?b"},
        CXml_Case{"high before a pair", std::u16string(1, char16_t(0xD83D)) + u"\U0001F600", "?\xF0\x9F\x98\x80"},
        CXml_Case{"escape-like text as written", u"_x0041_", "_x0041_"}),
    RowName<CXml_Case>);

// Apart from the escapes, the bytes are exactly Qt's UTF-8, lone surrogates included.
TEST(XmlTextUtf8, AgreesWithQtOnRandomTexts)
{
    const char16_t pool[] = {u'a', u'Z', u' ', u'\u00e9', u'\u0416', u'\u20ac', u'\uFFFD', 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
    QRandomGenerator random(25);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(random.bounded(12));
        for (int i = 0; i < length; ++i)
            text += QChar(pool[random.bounded(int(std::size(pool)))]);
        const QByteArray qt = text.toUtf8();
        ASSERT_EQ(XmlOf(text), std::string(qt.constData(), std::size_t(qt.size()))) << round;
    }
}

struct CColumn_Case
{
    const char *name;
    int column;
};

class ColumnName : public ::testing::TestWithParam<CColumn_Case>
{
};

TEST_P(ColumnName, IsTheSpreadsheetLetters)
{
    EXPECT_EQ(XlsxColumnName(GetParam().column), QByteArray(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Xlsx, ColumnName,
                         ::testing::Values(CColumn_Case{"A", 0}, CColumn_Case{"Z", 25}, CColumn_Case{"AA", 26},
                                           CColumn_Case{"AZ", 51}, CColumn_Case{"BA", 52}, CColumn_Case{"ZZ", 701},
                                           CColumn_Case{"AAA", 702}, CColumn_Case{"XFD", 16383}),
                         RowName<CColumn_Case>);

TEST(XlsxSheetXml, WritesCellsRowsAndTheDimension)
{
    CXlsx_Extent extent;
    extent.Add(0, 0);
    extent.Add(2, 1);
    CXlsx_Sheet_Xml xml;
    xml.Begin(extent, true);
    xml.BeginRow(0);
    xml.AddCell(0, u"Number");
    xml.AddCell(1, u"Message");
    xml.EndRow();
    xml.BeginRow(1);
    xml.AddCell(0, u"0123");
    xml.AddCell(1, u"");
    xml.EndRow();
    xml.BeginRow(2);
    xml.AddCell(1, u" padded ");
    xml.EndRow();
    xml.BeginRow(3); // no cell: no row element
    xml.AddCell(0, u"");
    xml.EndRow();
    xml.End();
    EXPECT_EQ(std::string(xml.TakeReady(0)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<dimension ref=\"A1:B3\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Number</t></is></c>"
              "<c r=\"B1\" t=\"inlineStr\"><is><t>Message</t></is></c></row>"
              "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>0123</t></is></c></row>"
              "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> padded </t></is></c></row>"
              "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
              "footer=\"0.3\"/></worksheet>");
    EXPECT_TRUE(xml.TakeReady(0).empty());
}

TEST(XlsxSheetXml, AnEmptySheetSpansA1)
{
    EXPECT_EQ(CXlsx_Extent().Ref(), QByteArray("A1"));
    CXlsx_Extent one;
    one.Add(0, 0);
    EXPECT_EQ(one.Ref(), QByteArray("A1"));
}

// ---- Whole workbooks read back by the import's package reader ----

const QString kLong = QString(32766, u'x') + QStringLiteral(u"\U0001F600"); // the pair straddles the cut

struct CSent_Row
{
    QString number, message, date, status;
};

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
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    bool found = false;
    if (zip != nullptr && unzLocateFile(zip, member, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        unsigned char extra[256];
        const int size = unzGetLocalExtrafield(zip, extra, sizeof extra);
        for (int at = 0; at + 4 <= size; at += 4 + (extra[at + 2] | extra[at + 3] << 8))
            found = found || (extra[at] == 1 && extra[at + 1] == 0);
        unzCloseCurrentFile(zip);
    }
    if (zip != nullptr)
        unzClose(zip);
    return found;
}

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
    const CExport_Result result = WriteWorkbookXlsx(path, table, info, filter, plan, c.zip64From);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(result.rowsWritten, 6);
    EXPECT_EQ(result.sheets, int(c.rowsPerSheetRead.size()));

    EXPECT_EQ(HasZip64Sizes(path, "xl/worksheets/sheet1.xml"), c.zip64From == 0);

    CImport_Result opened;
    const auto source = OpenXlsxSource(path, opened);
    ASSERT_TRUE(source) << opened.text.toStdString();
    QStringList names;
    for (std::size_t s = 0; s < c.rowsPerSheetRead.size(); ++s)
        names << QStringLiteral("Sheet%1").arg(s + 1);
    EXPECT_EQ(source->SheetNames(), names);

    std::vector<QStringList> want;
    for (const CSent_Row &row : kRows) {
        if (row.date != QStringLiteral("05/08/2024"))
            want.push_back({row.number, XlsxCellText(row.message), row.date, row.status});
    }
    std::size_t next = 0;
    for (int s = 0; s < int(c.rowsPerSheetRead.size()); ++s) {
        std::vector<QStringList> rows;
        int columns = 0, count = 0;
        const CImport_Result read = source->ReadRecords(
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
    EXPECT_EQ(next, want.size());
}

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
    CExport_Table table(2);
    for (int i = 0; i < 3000; ++i)
        table.AddRow({QString::number(9000000 + i), QStringLiteral("message %1").arg(i)});
    CSheet_Plan plan;
    plan.rowsPerSheet = 2000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(WriteWorkbookXlsx(path, table, ExportMemberInfo(EExport_Member::RecipientList, 2), {}, plan).Ok());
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
        for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
            size += quint64(n);
        EXPECT_EQ(size, info.uncompressed_size) << name;
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": CRC";
    }
    unzClose(zip);
    EXPECT_EQ(names, QStringList({"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                  "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
}

} // namespace
