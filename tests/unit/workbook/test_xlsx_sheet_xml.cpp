// The worksheet XML of the .xlsx writer, byte for byte: cell texts, column letters,
// rows and the dimension. Whole workbooks written and read back are in
// tests/unit/export (test_xlsx_writer.cpp).

#include "core/workbook/xlsx_sheet_xml.h"

#include "param_names.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sizes the buffer at kXmlBytesPerUnit bytes per UTF-16 unit, then cuts it to the end pointer
// AppendXmlText returns. One control character becomes seven bytes, such as _x0001_, so the
// constant has to cover that.
std::string XmlOf(QStringView text)
{
    std::string out(std::size_t(text.size()) * kXmlBytesPerUnit, '\0');
    out.resize(std::size_t(AppendXmlText(out.data(), text) - out.data()));
    return out;
}

// text is the UTF-16 input; xml is the exact bytes expected.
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

// Quotes and apostrophes stay, while <, > and & become entities. Controls other than tab and line
// feed, CR, NUL, U+FFFE and U+FFFF become _xHHHH_, but U+FFFD is kept as UTF-8. A surrogate
// without its partner becomes "?", and text shaped like an escape is written unchanged.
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
    // Mixes one-, two- and three-byte characters with surrogate halves that can form pairs (D83D
    // DE00, DBFF DC00) or stand alone. It leaves out every character the writer escapes, so Qt's
    // bytes are the expected bytes.
    const char16_t pool[] = {u'a', u'Z', u' ', u'\u00e9', u'\u0416', u'\u20ac', u'\uFFFD', 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
    // The fixed seed makes every run check the same 2000 texts, and the failing round is printed.
    QRandomGenerator random(25);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // bounded(12) gives 0 to 11, so empty texts are tested too.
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

// Column numbers are 0-based, in bijective base 26: 25 is Z, 26 is AA, 701 = 26 + 26×26 − 1 is ZZ,
// and 16383 gives XFD, the last spreadsheet column.
INSTANTIATE_TEST_SUITE_P(Xlsx, ColumnName,
                         ::testing::Values(CColumn_Case{"A", 0}, CColumn_Case{"Z", 25}, CColumn_Case{"AA", 26},
                                           CColumn_Case{"AZ", 51}, CColumn_Case{"BA", 52}, CColumn_Case{"ZZ", 701},
                                           CColumn_Case{"AAA", 702}, CColumn_Case{"XFD", 16383}),
                         RowName<CColumn_Case>);

TEST(XlsxSheetXml, WritesCellsRowsAndTheDimension)
{
    // Add takes row then column: (2, 1) is B3, so the dimension becomes A1:B3.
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
    // "0123" stays an inline string with its leading zero. The empty B2 that follows writes no
    // cell.
    xml.AddCell(0, u"0123");
    xml.AddCell(1, u"");
    xml.EndRow();
    xml.BeginRow(2);
    // Leading or trailing spaces add xml:space="preserve" to the t element.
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
    // The first TakeReady took everything, so nothing is left.
    EXPECT_TRUE(xml.TakeReady(0).empty());
}

// Both an extent with nothing added and one holding only A1 give "A1", not a range.
TEST(XlsxSheetXml, AnEmptySheetSpansA1)
{
    EXPECT_EQ(CXlsx_Extent().Ref(), QByteArray("A1"));
    CXlsx_Extent one;
    one.Add(0, 0);
    EXPECT_EQ(one.Ref(), QByteArray("A1"));
}

} // namespace
