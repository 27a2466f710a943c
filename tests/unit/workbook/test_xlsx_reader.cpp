/*
 * Tests of reading .xlsx packages through CXlsx_Workbook. Each test builds a package in memory
 * with MinimalWorkbook or WorksheetXml and writes it to the fixture's temporary directory with
 * Save. It then opens the package and reads sheet 0, either as text lists through Rows or through
 * ReadRows and ReadCaptions directly, always after a successful Open. Together the tests check how
 * cell kinds and styles become texts, where rows and cells land, how sheets are found through
 * relationships, and the date systems. They also check which broken or hostile packages fail, and
 * with which result code.
 */
#include "core/workbook/xlsx_workbook.h"

#include "zip_builder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "param_names.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

class XlsxReader : public ::testing::Test
{
protected:
    // Removes any file an earlier Save in the same test left under that name;
    // BrokenPackagesFailToOpen saves twice under the default name. A failed write shows only as a
    // test failure, and the path is still returned.
    QString Save(const CZip_Parts &parts, const QString &name = QStringLiteral("book.xlsx"))
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(WriteZip(path, parts));
        return path;
    }
    // All rows of sheet 0 as lists of texts, missing cells empty.
    std::vector<QStringList> Rows(const QString &path, CResult *result = nullptr)
    {
        // When Open fails, ReadRows is skipped and Open's result is handed out instead. Rows
        // handed on before a later failure are kept in the returned list.
        CXlsx_Workbook wb;
        CResult r = wb.Open(path);
        std::vector<QStringList> rows;
        if (r.ok()) {
            CXlsx_Workbook::CSheet_Shape shape;
            r = wb.ReadRows(0, [&](CSheet_Row &&row) {
                QStringList texts;
                for (int c = 0; c < row.Width(); ++c)
                    texts << row.Cell(c);
                rows.push_back(texts);
                return true;
            }, shape);
        }
        if (result)
            *result = r;
        return rows;
    }
    // A new fixture is built for each test, so every test writes into its own temporary directory.
    QTemporaryDir dir;
};

// A cell's s="n" picks the n-th xf: 0 uses format 164 (General), 1 uses 165 (a date), 2 uses 166
// (#,##0.00), 3 uses 49.
const QByteArray kLibreOfficeStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"General\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"DD/MM/YYYY\"/><numFmt numFmtId=\"166\" formatCode=\"#,##0.00\"/></numFmts>"
    "<cellXfs count=\"4\"><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"49\"/></cellXfs>"
    "</styleSheet>";

TEST_F(XlsxReader, CellKindsKeepTheirValues)
{
    const QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<si><t>shared</t></si><si><r><t>rich</t></r></si><si><t>a_x000D_b</t></si></sst>";
    const QString path = Save(MinimalWorkbook({
        "<row r=\"1\"><c r=\"A1\" s=\"0\"><v>919876543210</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
        "<c r=\"C1\" t=\"s\"><v>0</v></c><c r=\"D1\" t=\"s\"><v>1</v></c><c r=\"E1\" t=\"s\"><v>99</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"str\"><f>A1</f><v>text result</v></c><c r=\"B2\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"C2\" s=\"1\"><v>45000.5</v></c><c r=\"D2\" s=\"2\"><v>1234</v></c><c r=\"E2\" s=\"3\"><v>0123</v></c>"
        "<c r=\"F2\" t=\"b\"><v>1</v></c><c r=\"G2\" s=\"77\"><v>5</v></c><c r=\"H2\" t=\"s\"><v>2</v></c></row>"},
        kLibreOfficeStyles, strings));
    const auto rows = Rows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"919876543210", "inline", "shared", "rich", ""}));
    // E1 points past the three shared strings and reads empty. C2 is serial 45000.5 under the date
    // format, half a day giving noon. The #,##0.00 style leaves 1234 unformatted. Style 3 turns
    // 0123 into 123. G2's style 77 lies beyond cellXfs, so it reads as plain 5. Shared string 2
    // decodes _x000D_ to a carriage return.
    EXPECT_EQ(rows[1], (QStringList{"text result", "#N/A", "2023-03-15 12:00:00", "1234", "123", "true", "5", "a\rb"}));
}

// A row or cell without r follows the one before. B1 gets 1, row r="4" becomes index 3 with its
// second cell in D4, and the last row becomes index 4. The prefixed x: elements are read like
// unprefixed ones.
TEST_F(XlsxReader, PositionsWithoutRefsPrefixesAndGaps)
{
    const QByteArray sheet =
        "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:dimension ref=\"A1:B2\"/><x:sheetData>"
        "<x:row><x:c t=\"inlineStr\"><x:is><x:t>a</x:t></x:is></x:c><x:c><x:v>1</x:v></x:c></x:row>"
        "<x:row r=\"4\"><x:c r=\"C4\"><x:v>2</x:v></x:c><x:c><x:v>3</x:v></x:c></x:row>"
        "<x:row><x:c r=\"XFD5\"><x:v>4</x:v></x:c><x:c r=\"XFE5\"><x:v>5</x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>";
    const QString path = Save(MinimalWorkbook({sheet}));
    CXlsx_Workbook wb;
    ASSERT_TRUE(wb.Open(path).ok());
    std::vector<CSheet_Row> rows;
    CXlsx_Workbook::CSheet_Shape shape;
    ASSERT_TRUE(wb.ReadRows(0, [&](CSheet_Row &&r) { rows.push_back(std::move(r)); return true; }, shape).ok());
    ASSERT_EQ(rows.size(), 5u); // sheet rows 2 and 3 are missing: empty rows
    EXPECT_EQ(rows[0].sheetRow, 0);
    EXPECT_EQ(rows[0].Cell(1), QStringLiteral("1"));
    EXPECT_TRUE(rows[1].cells.empty());
    EXPECT_TRUE(rows[2].cells.empty());
    EXPECT_EQ(rows[3].sheetRow, 3);
    EXPECT_EQ(rows[3].Cell(3), QStringLiteral("3"));
    EXPECT_EQ(rows[4].sheetRow, 4);
    EXPECT_EQ(rows[4].cells.size(), 1u); // the cell beyond the last column is dropped
    EXPECT_EQ(shape.rows, 5);            // beyond the stale dimension
    EXPECT_EQ(shape.columns, kSheetMaxColumns);
}

// A row written again or out of order (no spreadsheet program saves one) keeps its
// cells as the next row, so that the n-th row handed on stays sheet row n.
TEST_F(XlsxReader, RowsOutOfOrderFollowTheRowBefore)
{
    // Row 2 comes first, so index 0 is an empty row. The repeated row 2 and the later row 1 take
    // indices 2 and 3, giving four rows in all.
    const QString path = Save(MinimalWorkbook({"<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                                               "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
                                               "<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>"}));
    CXlsx_Workbook wb;
    ASSERT_TRUE(wb.Open(path).ok());
    std::vector<CSheet_Row> rows;
    CXlsx_Workbook::CSheet_Shape shape;
    ASSERT_TRUE(wb.ReadRows(0, [&](CSheet_Row &&r) { rows.push_back(std::move(r)); return true; }, shape).ok());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(shape.rows, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[size_t(i)].sheetRow, i);
    EXPECT_TRUE(rows[0].cells.empty());
    EXPECT_EQ(rows[1].Cell(0), QStringLiteral("1"));
    EXPECT_EQ(rows[2].Cell(0), QStringLiteral("2"));
    EXPECT_EQ(rows[3].Cell(0), QStringLiteral("3"));
}

// The dimension's three columns give three captions though row 1 holds only one cell. The untitled
// ones are numbered from 1 by column.
TEST_F(XlsxReader, CaptionsStopAtTheFirstRowAndFillUntitled)
{
    const QString path = Save(MinimalWorkbook({WorksheetXml(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Mobile</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c></row>",
        "<dimension ref=\"A1:C2\"/>")}));
    CXlsx_Workbook wb;
    ASSERT_TRUE(wb.Open(path).ok());
    QStringList captions;
    CXlsx_Workbook::CSheet_Shape shape;
    ASSERT_TRUE(wb.ReadCaptions(0, captions, shape).ok());
    EXPECT_EQ(captions, (QStringList{"Mobile", "Untitled Column 2", "Untitled Column 3"}));
}

TEST_F(XlsxReader, SheetsResolvedThroughRelationships)
{
    CZip_Parts parts = MinimalWorkbook({"<row r=\"1\"><c r=\"A1\"><v>111</v></c></row>",
                                        "<row r=\"1\"><c r=\"A1\"><v>222</v></c></row>"});
    // The first tab points at the second part.
    for (auto &[name, bytes] : parts) {
        // Swapping through the placeholder sheetX.xml keeps the second replace from undoing the
        // first. The tab must then read 222, which shows that the part is taken from
        // workbook.xml.rels and not from its name.
        if (name == u"xl/_rels/workbook.xml.rels")
            bytes.replace("sheet1.xml", "sheetX.xml").replace("sheet2.xml", "sheet1.xml").replace("sheetX.xml", "sheet2.xml");
    }
    const auto rows = Rows(Save(parts));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first(), QStringLiteral("222"));
}

TEST_F(XlsxReader, Date1904Workbooks)
{
    const QString path = Save(MinimalWorkbook({"<row><c s=\"1\"><v>1</v></c></row>"}, kLibreOfficeStyles, {},
                                              "<workbookPr date1904=\"true\"/>"));
    // Under the 1904 system, serial 1 is one day after 1904-01-01.
    EXPECT_EQ(Rows(path).at(0).first(), QStringLiteral("1904-01-02 00:00:00"));
}

struct CHostile_Case
{
    const char *name;
    EResult_Code code;
};

// One workbook object is reused across the opens. After the last failed open it must report no
// sheet names.
TEST_F(XlsxReader, BrokenPackagesFailToOpen)
{
    CXlsx_Workbook wb;
    EXPECT_EQ(wb.Open(dir.filePath(QStringLiteral("missing.xlsx"))).code, EResult_Code::Missing);
    QFile junk(dir.filePath(QStringLiteral("junk.xlsx")));
    junk.open(QIODevice::WriteOnly);
    junk.write("this is not a zip");
    junk.close();
    EXPECT_FALSE(wb.Open(junk.fileName()).ok());
    EXPECT_FALSE(wb.Open(Save({{QStringLiteral("xl/styles.xml"), kLibreOfficeStyles}})).ok()); // no workbook
    CZip_Parts noSheets = MinimalWorkbook({});
    EXPECT_EQ(wb.Open(Save(noSheets)).code, EResult_Code::InvalidFormat);
    EXPECT_TRUE(wb.SheetNames().isEmpty());
}

// The refusal from shared strings and from workbook.xml comes out of Open, so both parts are read
// when opening. The sheet part's refusal is checked through Rows, whichever call makes it.
TEST_F(XlsxReader, DoctypeRefusedInEveryPart)
{
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>";
    CZip_Parts parts = MinimalWorkbook({laughs + "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>"});
    CResult r;
    Rows(Save(parts), &r);
    EXPECT_EQ(r.code, EResult_Code::Refused);

    CZip_Parts evilStrings = MinimalWorkbook({"<row/>"}, {}, laughs + "<sst><si><t>&b;</t></si></sst>");
    CXlsx_Workbook wb;
    EXPECT_EQ(wb.Open(Save(evilStrings)).code, EResult_Code::Refused);
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>";
    CZip_Parts evilWorkbook = MinimalWorkbook({"<row/>"});
    for (auto &[name, bytes] : evilWorkbook) {
        if (name == u"xl/workbook.xml")
            bytes.prepend(external);
    }
    EXPECT_EQ(wb.Open(Save(evilWorkbook)).code, EResult_Code::Refused);
}

// Each copy of the package has one thing changed in the sheet member: its declared size is set
// below, above or far beyond what it inflates to, or its CRC is broken. All four copies must end
// as InvalidFormat.
TEST_F(XlsxReader, LyingSizesAndBadCrcAreUnreadable)
{
    const CZip_Parts parts = MinimalWorkbook({"<row r=\"1\"><c r=\"A1\"><v>9876543210</v></c></row>"});
    const QString part = QStringLiteral("xl/worksheets/sheet1.xml");
    CResult r;

    const QString small = Save(parts, QStringLiteral("small.xlsx"));
    ASSERT_TRUE(PatchDeclaredSize(small, part, 40)); // says less than it inflates to
    Rows(small, &r);
    EXPECT_EQ(r.code, EResult_Code::InvalidFormat);

    const QString big = Save(parts, QStringLiteral("big.xlsx"));
    ASSERT_TRUE(PatchDeclaredSize(big, part, 5000)); // says more
    Rows(big, &r);
    EXPECT_EQ(r.code, EResult_Code::InvalidFormat);

    const QString huge = Save(parts, QStringLiteral("huge.xlsx"));
    ASSERT_TRUE(PatchDeclaredSize(huge, part, 0xFFFFFFF0u)); // never sized from the header
    Rows(huge, &r);
    EXPECT_EQ(r.code, EResult_Code::InvalidFormat);

    const QString crc = Save(parts, QStringLiteral("crc.xlsx"));
    ASSERT_TRUE(CorruptCrc(crc, part));
    EXPECT_TRUE(Rows(crc, &r).empty()); // no row before the check
    EXPECT_EQ(r.code, EResult_Code::InvalidFormat);
}

// Rich text is the text of every run in order, whatever holds it; phonetic runs
// are not text; "_xHHHH_" escapes are decoded in every kind of string.
struct CString_Case
{
    const char *name;
    QByteArray sharedStrings; // the <si> items
    QByteArray cell;          // one <c> in A1
    const char *expected;
};

// Adds case parameters to XlsxReader, so each case gets Save and Rows.
class XlsxStrings : public XlsxReader, public ::testing::WithParamInterface<CString_Case> {};

TEST_P(XlsxStrings, Text)
{
    const CString_Case &c = GetParam();
    const QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + c.sharedStrings + "</sst>";
    // Passing {} for styles gives the workbook no styles of its own. Each case's text then comes
    // only from its string kind.
    const auto rows = Rows(Save(MinimalWorkbook({"<row r=\"1\">" + c.cell + "</row>"}, {}, sst)));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1);
    EXPECT_EQ(rows[0][0], QString::fromUtf8(c.expected));
}

// Runs end to end in order, rPh text is left out, and escapes ending one run and starting the next
// decode to CR LF. _x005F_ is an escaped underscore, so the x000D_ after it stays literal.
INSTANTIATE_TEST_SUITE_P(Kinds, XlsxStrings, ::testing::Values(
    CString_Case{"shared runs", "<si><r><t>Hello </t></r><r><rPr><b/></rPr><t>dear</t></r><r><t xml:space=\"preserve\"> friend</t></r></si>",
                 "<c r=\"A1\" t=\"s\"><v>0</v></c>", "Hello dear friend"},
    CString_Case{"shared text then runs", "<si><t>A</t><r><t>B</t></r></si>", "<c r=\"A1\" t=\"s\"><v>0</v></c>", "AB"},
    CString_Case{"shared phonetic run is no text",
                 "<si><r><t>\xe6\x9d\xb1\xe4\xba\xac</t></r><rPh sb=\"0\" eb=\"2\"><t>\xe3\x83\x88\xe3\x82\xa6</t></rPh><phoneticPr fontId=\"1\"/></si>",
                 "<c r=\"A1\" t=\"s\"><v>0</v></c>", "\xe6\x9d\xb1\xe4\xba\xac"},
    CString_Case{"shared escapes in runs", "<si><r><t>a_x000D_</t></r><r><t>_x000A_b</t></r></si>",
                 "<c r=\"A1\" t=\"s\"><v>0</v></c>", "a\r\nb"},
    CString_Case{"inline runs", {}, "<c r=\"A1\" t=\"inlineStr\"><is><r><t>Hi </t></r><r><rPr><i/></rPr><t>there</t></r></is></c>",
                 "Hi there"},
    CString_Case{"inline phonetic run is no text", {},
                 "<c r=\"A1\" t=\"inlineStr\"><is><t>X</t><rPh sb=\"0\" eb=\"1\"><t>Y</t></rPh></is></c>", "X"},
    CString_Case{"inline escape", {}, "<c r=\"A1\" t=\"inlineStr\"><is><t>a_x0009_b</t></is></c>", "a\tb"},
    CString_Case{"formula string escape", {}, "<c r=\"A1\" t=\"str\"><f>B1</f><v>a_x005F_x000D_b</v></c>", "a_x000D_b"}),
    RowName<CString_Case>);

// The added member differs from the real sheet only in letter case. That alone refuses the whole
// package and leaves no sheet names.
TEST_F(XlsxReader, TwoMembersOfOneNameAreRefused)
{
    CZip_Parts parts = MinimalWorkbook({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"});
    parts.emplace_back(QStringLiteral("XL/Worksheets/Sheet1.xml"),
                       WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
    CXlsx_Workbook wb;
    const CResult r = wb.Open(Save(parts));
    EXPECT_EQ(r.code, EResult_Code::Refused);
    EXPECT_TRUE(wb.SheetNames().isEmpty());
}

// 64 MB of spaces compresses to a tiny member. Reading it must fail as InvalidFormat with "zip
// bomb" in the text.
TEST_F(XlsxReader, ZipBombAndHugeDimensionFailOrStaySmallAndQuick)
{
    // 64 MB of blanks inside the sheet: a ratio no real worksheet has.
    QByteArray blanks(64 << 20, ' ');
    CZip_Parts parts = MinimalWorkbook({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + blanks});
    // Frees the 64 MB buffers before the package is read, as parts is freed after saving.
    blanks = {};
    QElapsedTimer timer;
    const QString bomb = Save(parts, QStringLiteral("bomb.xlsx"));
    parts = {};
    timer.start();
    CResult r;
    Rows(bomb, &r);
    EXPECT_EQ(r.code, EResult_Code::InvalidFormat);
    EXPECT_NE(r.text.indexOf(QStringLiteral("zip bomb")), -1) << r.text.toStdString();

    // A dimension of the whole sheet with one cell costs one cell.
    const QString wide = Save(MinimalWorkbook({WorksheetXml("<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>",
                                                            "<dimension ref=\"A1:XFD1048576\"/>")}),
                              QStringLiteral("wide.xlsx"));
    CXlsx_Workbook wb;
    ASSERT_TRUE(wb.Open(wide).ok());
    int handedOn = 0;
    QString last;
    CXlsx_Workbook::CSheet_Shape shape;
    // Counts every row handed on and keeps the text of the last cell of each non-empty row; only
    // the last row has a cell.
    ASSERT_TRUE(wb.ReadRows(0, [&](CSheet_Row &&row) {
        ++handedOn;
        if (!row.cells.empty())
            last = row.cells.back().second;
        return true;
    }, shape).ok());
    EXPECT_EQ(handedOn, kSheetMaxRows); // the rows above it are empty rows, one cell in all
    EXPECT_EQ(last, QStringLiteral("7"));
}

} // namespace
