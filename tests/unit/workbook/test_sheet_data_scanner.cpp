// The worksheet stream reads rows with the fast scanner and hands unusual rows back
// to expat: whatever the pieces the part arrives in, the rows and the verdict are
// the same, and the same as expat's alone would be.
#include "core/workbook/worksheet_stream.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One table case: the part to stream, the verdict Finish must give, and the rows the callback must
// have seen, in the form Stream writes them.
struct StreamCase
{
    // Also becomes the test's name through the generator given to INSTANTIATE_TEST_SUITE_P, so it
    // may hold only letters, digits and underscores.
    const char *name;
    const char *sheetData; // the content of sheetData, or a whole part when it starts with "<?"
    bool ok;
    const char *rows; // "row:cell|cell;" per row, 0-based row numbers
};

// Wraps the body between a dimension before sheetData and pageMargins after it, so the stream has
// to pass over both. A body starting with "<?" is used unchanged, for cases that need their own
// declaration or root, or that end cut off.
QByteArray Part(const StreamCase &c)
{
    const QByteArray body(c.sheetData);
    if (body.startsWith("<?"))
        return body;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"A1:C3\"/>"
           "<sheetData>" + body + "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

struct Outcome
{
    bool ok = false;
    QString rows;
    int walked = 0;
};

// Feeds the part in pieces of pieceSize bytes, the last one shorter: a 10-byte part in pieces of 4
// goes in as 4, 4 and 2. Each row is appended as its 0-based number, a colon, its cells joined by
// bars, and a semicolon.
Outcome Stream(const QByteArray &part, qsizetype pieceSize, int stopAfter = -1)
{
    CWorkbook_Styles styles;
    styles.sharedStrings = {QStringLiteral("shared")};
    Outcome out;
    int seen = 0;
    // Returning false asks the stream to stop. seen counts from 1, so the default stopAfter of -1
    // is never reached and every row is taken.
    CWorksheet_Stream stream(styles, [&](CSheet_Row &&row) {
        out.rows += QString::number(row.sheetRow) + u':';
        // Cell gives an empty text for a cell without a value, so in the Plain case C1 leaves a
        // trailing bar before the semicolon.
        for (int c = 0; c < row.Width(); ++c)
            out.rows += (c ? QStringLiteral("|") : QString()) + row.Cell(c);
        out.rows += u';';
        return ++seen != stopAfter;
    });
    // Feeding ends at the first false from Feed, but Finish is still called, so a verdict is read
    // in every case.
    for (qsizetype at = 0; at < part.size(); at += pieceSize) {
        if (!stream.Feed(part.constData() + at, size_t(qMin(pieceSize, part.size() - at))))
            break;
    }
    out.ok = stream.Finish().ok();
    out.walked = stream.rowsWalked;
    return out;
}

// In Plain, the number keeps all twelve digits, 12.5 comes out as 12.500000, the empty row 3 gives
// "2:;", and the last row, having no r, follows as row 3. Failing cases still list the rows handed
// on before the fault.
const StreamCase kCases[] = {
    {"Plain", "<row r=\"1\"><c r=\"A1\" t=\"n\"><v>919876543210</v></c><c r=\"B1\" t=\"inlineStr\"><is>"
              "<t xml:space=\"preserve\">A &amp; B &lt;\xC3\xA9&gt; </t></is></c><c r=\"C1\" s=\"0\"/></row>\n"
              "<row r=\"2\" spans=\"1:2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r='B2'><v>12.5</v></c></row>"
              "<row r=\"3\"/><row><c><v>7</v></c><c><v>8</v></c></row>",
     true, "0:919876543210|A & B <\xC3\xA9> |;1:shared|12.500000;2:;3:7|8;"},
    {"FormulaHandsBack", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"str\"><f>A1</f>"
                         "<v>x</v></c></row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>",
     true, "0:1;1:x;2:3;"},
    {"CommentCdataAndReferences", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><!-- note --><row r=\"2\"><c r=\"A2\">"
                                  "<v><![CDATA[22]]></v></c><c r=\"B2\" t=\"inlineStr\"><is><t>&#65;&#x42;</t></is></c>"
                                  "</row>",
     true, "0:1;1:22|AB;"},
    {"CarriageReturnsNormalised", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c></row>",
     true, "0:a\nb\nc;"},
    {"RichTextIsEveryRun", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>run</t></r><r><t>s</t></r></is></c>"
                           "<c r=\"B1\"><v>2</v></c></row>",
     true, "0:runs|2;"},
    {"MismatchedTags", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></row>", false,
     "0:1;"},
    {"RepeatedAttribute", "<row r=\"1\"><c r=\"A1\" r=\"B1\"><v>1</v></c></row>", false, ""},
    {"BadUtf8", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xC3(</t></is></c></row>", false, ""},
    {"Truncated", "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\">"
                  "<c r=\"A2\"><v>2</v>",
     false, "0:1;"},
    {"EmptySheetData", "<?xml version=\"1.0\"?><worksheet><sheetData/></worksheet>", true, ""},
    {"Latin1Declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row r=\"1\">"
                       "<c r=\"A1\" t=\"inlineStr\"><is><t>\xE9</t></is></c></row></sheetData></worksheet>",
     true, "0:\xC3\xA9;"},
};

// Lets GoogleTest print a case by its name in failure messages instead of its raw fields.
void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class SheetDataStream : public testing::TestWithParam<StreamCase> {};

// Streams each part whole, one byte at a time, and in pieces of 5 and 64, so tags, entities and
// multibyte characters are split across Feed calls.
TEST_P(SheetDataStream, SameRowsAndVerdictWhateverThePieces)
{
    const StreamCase &c = GetParam();
    const QByteArray part = Part(c);
    for (const qsizetype piece : {part.size(), qsizetype(1), qsizetype(5), qsizetype(64)}) {
        const Outcome o = Stream(part, piece);
        EXPECT_EQ(o.ok, c.ok) << "pieces of " << piece;
        EXPECT_EQ(o.rows, QString::fromUtf8(c.rows)) << "pieces of " << piece << ": " << o.rows.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SheetDataStream, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StreamCase> &i) { return std::string(i.param.name); });

// Stopping after the first row still gives an ok verdict, though the rest of the part is never
// read, whether the part is fed whole or in pieces of 3.
TEST(SheetDataStream, StopsAfterTheRowsTheCallerWants)
{
    const QByteArray part = Part(kCases[0]);
    for (const qsizetype piece : {part.size(), qsizetype(3)}) {
        const Outcome o = Stream(part, piece, 1);
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.walked, 1);
        EXPECT_EQ(o.rows, QStringLiteral("0:919876543210|A & B <\u00e9> |;"));
    }
}

} // namespace
