/*
 * Checks how imported cell values become text: numbers by format id and date system, each
 * worksheet cell type, custom format codes mapped onto built-in kinds, numbers written regardless
 * of the C library locale, binary doubles, OOXML escapes, XML names, and column and dimension
 * references. Each test calls a free function with literal inputs and compares the text, so the
 * cases need no fixture and share no state.
 */
#include "import/cell_text.h"
#include "import/worksheet_stream.h"
#include "import/xml_text.h"

#include "param_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Raw value text, number format id, whether the workbook counts dates from 1904, and the expected
// text.
struct CNumeric_Case
{
    const char *name;
    const char *value;
    int format;
    bool date1904;
    const char *expected;
};

class NumericCell : public ::testing::TestWithParam<CNumeric_Case> {};

TEST_P(NumericCell, Text)
{
    const CNumeric_Case &c = GetParam();
    EXPECT_EQ(FormatNumericCell(QString::fromUtf8(c.value), c.format, c.date1904), QString::fromUtf8(c.expected));
}

// Under format 0, integers keep every digit, fractions get six decimals and non-numbers pass
// through. Date formats 14 and 22 give "yyyy-MM-dd HH:mm:ss": 45000.5 is noon of 2023-03-15, and
// 0.999999 of a day is 86399.91 seconds, which rounds up to midnight of the 16th. Negative, huge
// or NaN serials keep their text.
INSTANTIATE_TEST_SUITE_P(Formats, NumericCell, ::testing::Values(
    CNumeric_Case{"phone number beyond 32 bits keeps its digits", "919876543210", 0, false, "919876543210"},
    CNumeric_Case{"small integer", "12345", 0, false, "12345"},
    CNumeric_Case{"fraction with six decimals", "12.5", 0, false, "12.500000"},
    CNumeric_Case{"text format reads like General", "12345", 49, false, "12345"},
    CNumeric_Case{"exponent is a double, not the int 1", "1e+20", 0, false, "100000000000000000000.000000"},
    CNumeric_Case{"negative overflow keeps the value", "-99999999999", 0, false, "-99999999999"},
    CNumeric_Case{"not a number is never 0", "abc", 0, false, "abc"},
    CNumeric_Case{"thousands format gives a space", "1234", 3, false, " "},
    CNumeric_Case{"empty value is empty", "", 0, false, ""},
    CNumeric_Case{"date with noon", "45000.5", 14, false, "2023-03-15 12:00:00"},
    CNumeric_Case{"seconds round up with carry into the next day", "45000.999999", 22, false, "2023-03-16 00:00:00"},
    CNumeric_Case{"1904 date system", "0", 14, true, "1904-01-01 00:00:00"},
    CNumeric_Case{"negative serial stays as it is", "-1", 14, false, "-1"},
    CNumeric_Case{"huge serial stays as it is", "1e12", 14, false, "1e12"},
    CNumeric_Case{"NaN text stays as it is", "nan", 14, false, "nan"}),
    RowName<CNumeric_Case>);

TEST(CellText, TypesGiveTheirValues)
{
    const std::vector<QString> strings{QStringLiteral("zero"), QStringLiteral("one")};
    // The arguments are type, value, inline text, format id, 1904 flag and shared strings; an "s"
    // value indexes the shared strings, and a negative or too-large index gives empty text.
    EXPECT_EQ(CellText(u"s", QStringLiteral("1"), {}, 0, false, strings), QStringLiteral("one"));
    EXPECT_EQ(CellText(u"s", QStringLiteral("7"), {}, 0, false, strings), QString()); // out of range
    EXPECT_EQ(CellText(u"s", QStringLiteral("-1"), {}, 0, false, strings), QString());
    EXPECT_EQ(CellText(u"b", QStringLiteral("1"), {}, 0, false, strings), QStringLiteral("true"));
    EXPECT_EQ(CellText(u"b", QStringLiteral("0"), {}, 0, false, strings), QStringLiteral("false"));
    // An inline string takes its text from the third argument, and the value is empty.
    EXPECT_EQ(CellText(u"inlineStr", {}, QStringLiteral("9876543210"), 0, false, strings), QStringLiteral("9876543210"));
    EXPECT_EQ(CellText(u"str", QStringLiteral("Hello"), {}, 0, false, strings), QStringLiteral("Hello"));
    EXPECT_EQ(CellText(u"e", QStringLiteral("#DIV/0!"), {}, 0, false, strings), QStringLiteral("#DIV/0!"));
    EXPECT_EQ(CellText(u"d", QStringLiteral("2023-03-15T12:00:00"), {}, 0, false, strings),
              QStringLiteral("2023-03-15T12:00:00"));
}

TEST(CellText, CustomFormatsActAsBuiltIns)
{
    // Custom ids from 164 up are mapped by their code: General, "@" and date or time codes become
    // built-in kinds, with a prefix such as [$-409] skipped. Quoted text and a colour tag such as
    // [Red] are not read as date letters, and any other code keeps its own id.
    EXPECT_EQ(EffectiveCustomFormat(164, u"General"), kFormatGeneral); // LibreOffice's own General
    EXPECT_EQ(EffectiveCustomFormat(165, u"@"), kFormatText);
    EXPECT_EQ(EffectiveCustomFormat(166, u"dd/mm/yyyy"), kFormatDate);
    EXPECT_EQ(EffectiveCustomFormat(167, u"[$-409]h:mm AM/PM"), kFormatDate);
    EXPECT_EQ(EffectiveCustomFormat(168, u"#,##0.00"), 168);
    EXPECT_EQ(EffectiveCustomFormat(169, u"\"day\" 0"), 169); // quoted letters are not a date
    EXPECT_EQ(EffectiveCustomFormat(170, u"[Red]0"), 170);
    EXPECT_EQ(EffectiveCustomFormat(3, u"General"), 3); // built-in ids keep their meaning
}

TEST(CellText, LocaleFreeNumbers)
{
    // Where de_DE is not installed, setlocale fails and the test checks only the C locale.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed, "%f" would write a comma
    EXPECT_EQ(FormatNumericCell(QStringLiteral("12.5"), 0, false), QStringLiteral("12.500000"));
    std::setlocale(LC_NUMERIC, "C");
}

TEST(CellText, BinaryNumbers)
{
    // A double gets the shortest text that reads back as the same value, so 0.1 stays 0.1 and
    // whole values lose the decimal point; NaN gives empty text.
    EXPECT_EQ(BinaryNumberText(919876543210.0), QStringLiteral("919876543210"));
    EXPECT_EQ(BinaryNumberText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(BinaryNumberText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(BinaryNumberText(-3.0), QStringLiteral("-3"));
    EXPECT_EQ(BinaryNumberText(std::numeric_limits<double>::quiet_NaN()), QString());
}

TEST(CellText, EscapesAndNames)
{
    // _xHHHH_ becomes that UTF-16 unit; _x005F_ stands for an underscore, so the _x000D_ after it
    // stays literal, and a non-hex body is left alone.
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("a_x000D_b")), QStringLiteral("a\rb"));
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("_x005F_x000D_")), QStringLiteral("_x000D_"));
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("_xZZZZ_")), QStringLiteral("_xZZZZ_"));
    EXPECT_EQ(LocalXmlName(u"x:row"), u"row");
    // The byte-string overload also cuts at a \x01 separator between namespace and name.
    EXPECT_STREQ(LocalXmlName("http://ns\x01row"), "row");
}

TEST(CellText, ColumnsAndDimensions)
{
    // Letters are base-26 digits without a zero, and case is ignored: ZZ is 26 × 26 + 26 = 702.
    // XFD (16384) is the last column, so XFE or four letters give 0.
    EXPECT_EQ(ColumnNumberOfRef(u"A1"), 1);
    EXPECT_EQ(ColumnNumberOfRef(u"Z9"), 26);
    EXPECT_EQ(ColumnNumberOfRef(u"AA1"), 27);
    EXPECT_EQ(ColumnNumberOfRef(u"ZZ1"), 702);
    EXPECT_EQ(ColumnNumberOfRef(u"xfd1"), 16384);
    EXPECT_EQ(ColumnNumberOfRef(u"XFE1"), 0);   // beyond the sheet
    EXPECT_EQ(ColumnNumberOfRef(u"AAAA1"), 0);
    const CSheet_Dimension d = ParseDimensionRef(u"A1:C10");
    EXPECT_EQ(d.rows, 10);
    EXPECT_EQ(d.columns, 3);
    // A single-cell reference gives 0 columns, and a row count above the sheet maximum is clamped
    // to kSheetMaxRows.
    EXPECT_EQ(ParseDimensionRef(u"A1").columns, 0);
    EXPECT_EQ(ParseDimensionRef(u"A1:XFD99999999").rows, kSheetMaxRows);
}

} // namespace
