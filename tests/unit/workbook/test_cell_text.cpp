/*
 * Checks how worksheet values become cell text whatever the process locale is. FormatNumericCell
 * takes a number given as text and falls back to that text when no date can be formed from it.
 * BinaryNumberText takes a double and gives the shortest text, without an exponent for ordinary
 * magnitudes. EffectiveNumberFormat reduces a format id and the workbook's code for it to a date
 * or General, which decides what both of them print. CellText picks shared strings, booleans,
 * inline and literal values by the cell's type, and the remaining helpers for escapes, names,
 * columns and lengths are checked with fixed inputs.
 */
#include "core/workbook/cell_text.h"
#include "core/workbook/worksheet_stream.h"
#include "core/workbook/xml_text.h"

#include "param_names.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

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

// A General fraction prints with six decimals as printf %f does, while whole values print as
// integers even past 32 bits. Date formats count the serial in days from 1899-12-30, or from
// 1904-01-01 in the 1904 system. For 45000.999999, only 0.0864 seconds are left before midnight,
// so rounding carries the time into 2023-03-16. Negative, huge or non-numeric serials are returned
// as written.
INSTANTIATE_TEST_SUITE_P(Formats, NumericCell, ::testing::Values(
    CNumeric_Case{"phone number beyond 32 bits keeps its digits", "919876543210", 0, false, "919876543210"},
    CNumeric_Case{"small integer", "12345", 0, false, "12345"},
    CNumeric_Case{"fraction with six decimals", "12.5", 0, false, "12.500000"},
    CNumeric_Case{"text format reads like General", "12345", 49, false, "12345"},
    CNumeric_Case{"exponent is a double, not the int 1", "1e+20", 0, false, "100000000000000000000.000000"},
    CNumeric_Case{"negative overflow keeps the value", "-99999999999", 0, false, "-99999999999"},
    CNumeric_Case{"not a number is never 0", "abc", 0, false, "abc"},
    CNumeric_Case{"any non-date format reads like General", "1234", 3, false, "1234"},
    CNumeric_Case{"currency format keeps the fraction", "12.5", 7, false, "12.500000"},
    CNumeric_Case{"time format 18 is a date", "0.75", 18, false, "1899-12-30 18:00:00"},
    CNumeric_Case{"time format 19 is a date", "0.5", 19, false, "1899-12-30 12:00:00"},
    CNumeric_Case{"elapsed format 46 is a date", "1.25", 46, false, "1899-12-31 06:00:00"},
    CNumeric_Case{"format 48 is no date", "1500", 48, false, "1500"},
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
    // An s value is an index into strings: 7 lies past the two entries and -1 lies below them, and
    // both give empty text.
    EXPECT_EQ(CellText(u"s", QStringLiteral("1"), {}, 0, false, strings), QStringLiteral("one"));
    EXPECT_EQ(CellText(u"s", QStringLiteral("7"), {}, 0, false, strings), QString()); // out of range
    EXPECT_EQ(CellText(u"s", QStringLiteral("-1"), {}, 0, false, strings), QString());
    EXPECT_EQ(CellText(u"b", QStringLiteral("1"), {}, 0, false, strings), QStringLiteral("true"));
    EXPECT_EQ(CellText(u"b", QStringLiteral("0"), {}, 0, false, strings), QStringLiteral("false"));
    // inlineStr reads its text from the third argument and ignores the value.
    EXPECT_EQ(CellText(u"inlineStr", {}, QStringLiteral("9876543210"), 0, false, strings), QStringLiteral("9876543210"));
    EXPECT_EQ(CellText(u"str", QStringLiteral("Hello"), {}, 0, false, strings), QStringLiteral("Hello"));
    EXPECT_EQ(CellText(u"e", QStringLiteral("#DIV/0!"), {}, 0, false, strings), QStringLiteral("#DIV/0!"));
    EXPECT_EQ(CellText(u"d", QStringLiteral("2023-03-15T12:00:00"), {}, 0, false, strings),
              QStringLiteral("2023-03-15T12:00:00"));
}

// What a format id and the workbook's code for it stand for: a date (14) or the
// plain number (0).
struct CFormat_Case
{
    const char *name;
    int id;
    const char16_t *code;
    int expected;
};

class NumberFormat : public ::testing::TestWithParam<CFormat_Case> {};

TEST_P(NumberFormat, Effective)
{
    EXPECT_EQ(EffectiveNumberFormat(GetParam().id, GetParam().code), GetParam().expected);
}

// Quoted or escaped text, colour and condition brackets and [$...] locale sections are not date
// letters, so those codes stay General, while d, m, y, h and the elapsed forms [h] and [mm] make a
// date. A built-in id with an empty code decides by its id alone, but a code given for that id
// wins: 14 with General is General.
INSTANTIATE_TEST_SUITE_P(Codes, NumberFormat, ::testing::Values(
    CFormat_Case{"LibreOffice General", 164, u"General", kFormatGeneral},
    CFormat_Case{"LibreOffice GENERAL", 164, u"GENERAL", kFormatGeneral},
    CFormat_Case{"text", 165, u"@", kFormatGeneral},
    CFormat_Case{"phone column 0", 166, u"0", kFormatGeneral},
    CFormat_Case{"thousands", 167, u"#,##0", kFormatGeneral},
    CFormat_Case{"currency with escapes", 168, u"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", kFormatGeneral},
    CFormat_Case{"locale currency section", 169, u"[$\u20ac-407] #,##0.00", kFormatGeneral},
    CFormat_Case{"quoted letters", 170, u"\"day\" 0", kFormatGeneral},
    CFormat_Case{"colour and condition", 171, u"[Red][<=100]0", kFormatGeneral},
    CFormat_Case{"scientific", 172, u"0.00E+00", kFormatGeneral},
    CFormat_Case{"custom date", 173, u"dd/mm/yyyy", kFormatDate},
    CFormat_Case{"LibreOffice date", 174, u"DD/MM/YYYY HH:MM:SS", kFormatDate},
    CFormat_Case{"locale time", 175, u"[$-409]h:mm AM/PM", kFormatDate},
    CFormat_Case{"elapsed hours", 176, u"[h]:mm", kFormatDate},
    CFormat_Case{"elapsed alone", 177, u"[mm]", kFormatDate},
    CFormat_Case{"built-in date without a code", 14, u"", kFormatDate},
    CFormat_Case{"built-in time without a code", 21, u"", kFormatDate},
    CFormat_Case{"built-in elapsed without a code", 46, u"", kFormatDate},
    CFormat_Case{"built-in thousands without a code", 3, u"", kFormatGeneral},
    CFormat_Case{"built-in currency without a code", 7, u"", kFormatGeneral},
    CFormat_Case{"built-in id redefined by the workbook", 14, u"General", kFormatGeneral}),
    RowName<CFormat_Case>);

TEST(CellText, LocaleFreeNumbers)
{
    // A German locale, compiled for this test where the system has none.
    QTemporaryDir locales;
    const QString name = QStringLiteral("de_DE.UTF-8");
    // localedef compiles de_DE into the temporary directory and LOCPATH makes setlocale look
    // there, so no installed system locale is needed.
    if (QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                         QStringLiteral("UTF-8"), locales.filePath(name)}) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE";
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char cText[32];
    // Under this locale %f writes a decimal comma, so the dots expected below show that the
    // parsing and formatting ignore LC_NUMERIC.
    std::snprintf(cText, sizeof cText, "%f", 12.5);
    EXPECT_STREQ(cText, "12,500000"); // the locale is in force
    EXPECT_EQ(FormatNumericCell(QStringLiteral("12.5"), 0, false), QStringLiteral("12.500000"));
    // The dot and the exponent parse under the comma locale, and the result prints with six
    // decimals.
    EXPECT_EQ(FormatNumericCell(QStringLiteral("4.0000000000000002E-4"), 0, false), QStringLiteral("0.000400"));
    EXPECT_EQ(BinaryNumberText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(BinaryNumberText(919876543210.0), QStringLiteral("919876543210"));
    double parsed = 0;
    EXPECT_TRUE(ParseDouble(u"12.5", parsed));
    EXPECT_EQ(parsed, 12.5);
    // Restore the C numeric locale and the environment so later tests see the usual state.
    std::setlocale(LC_NUMERIC, "C");
    qunsetenv("LOCPATH");
}

TEST(CellText, BinaryNumbers)
{
    EXPECT_EQ(BinaryNumberText(919876543210.0), QStringLiteral("919876543210"));
    EXPECT_EQ(BinaryNumberText(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(BinaryNumberText(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(BinaryNumberText(-3.0), QStringLiteral("-3"));
    // No exponent for ordinary magnitudes; the shortest exact text otherwise.
    EXPECT_EQ(BinaryNumberText(0.0004), QStringLiteral("0.0004"));
    EXPECT_EQ(BinaryNumberText(-0.000012345), QStringLiteral("-0.000012345"));
    EXPECT_EQ(BinaryNumberText(123456789.125), QStringLiteral("123456789.125"));
    EXPECT_EQ(BinaryNumberText(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_EQ(BinaryNumberText(1.5e-300), QStringLiteral("1.5e-300"));
    // With date format 14, 45000.5 becomes noon of 2023-03-15; with format 0 the number stays a
    // number.
    EXPECT_EQ(BinaryNumberText(45000.5, 14, false), QStringLiteral("2023-03-15 12:00:00"));
    EXPECT_EQ(BinaryNumberText(45000.5, 0, false), QStringLiteral("45000.5"));
    // NaN gives empty text.
    EXPECT_EQ(BinaryNumberText(std::numeric_limits<double>::quiet_NaN()), QString());
}

TEST(CellText, EscapesAndNames)
{
    // _xHHHH_ stands for the UTF-16 unit with that hex code, so 000D is a CR. _x005F_ is an
    // escaped underscore, which leaves the following _x000D_ literal, and non-hex digits leave the
    // sequence as it is.
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("a_x000D_b")), QStringLiteral("a\rb"));
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("_x005F_x000D_")), QStringLiteral("_x000D_"));
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("_xZZZZ_")), QStringLiteral("_xZZZZ_"));
    // The part before a colon, or before the \x01 separator in the char form, is dropped.
    EXPECT_EQ(LocalXmlName(u"x:row"), u"row");
    EXPECT_STREQ(LocalXmlName("http://ns\x01row"), "row");
}

TEST(CellText, ColumnsAndDimensions)
{
    // Letters count in base 26 with A as 1: ZZ is 26 × 26 + 26 = 702, and XFD in either case is 24
    // × 676 + 6 × 26 + 4 = 16384, the last column. XFE and any four-letter column give 0.
    EXPECT_EQ(ColumnNumberOfRef(u"A1"), 1);
    EXPECT_EQ(ColumnNumberOfRef(u"Z9"), 26);
    EXPECT_EQ(ColumnNumberOfRef(u"AA1"), 27);
    EXPECT_EQ(ColumnNumberOfRef(u"ZZ1"), 702);
    EXPECT_EQ(ColumnNumberOfRef(u"xfd1"), 16384);
    EXPECT_EQ(ColumnNumberOfRef(u"XFE1"), 0);   // beyond the sheet
    EXPECT_EQ(ColumnNumberOfRef(u"AAAA1"), 0);
    // A range gives its last row and last column, a single cell gives no columns, and rows past
    // the limit are clamped to kSheetMaxRows.
    const CSheet_Dimension d = ParseDimensionRef(u"A1:C10");
    EXPECT_EQ(d.rows, 10);
    EXPECT_EQ(d.columns, 3);
    EXPECT_EQ(ParseDimensionRef(u"A1").columns, 0);
    EXPECT_EQ(ParseDimensionRef(u"A1:XFD99999999").rows, kSheetMaxRows);
}

TEST(CellText, CutNeverSplitsASurrogatePair)
{
    // One emoji is a surrogate pair, that is, two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString exact(kMaxCellUnits, u'a');
    EXPECT_EQ(CutCellText(exact).size(), kMaxCellUnits);
    EXPECT_EQ(CutCellText(exact + u'b').size(), kMaxCellUnits);
    // The pair would straddle the limit: the cut falls before it.
    const QString straddling = QString(kMaxCellUnits - 1, u'a') + emoji;
    EXPECT_EQ(CutCellText(straddling).size(), kMaxCellUnits - 1);
    // The pair ends exactly at the limit: it stays.
    const QString ending = QString(kMaxCellUnits - 2, u'a') + emoji + u'z';
    EXPECT_EQ(CutCellText(ending).size(), kMaxCellUnits);
    // A CR LF pair becomes a space while a lone line feed is kept.
    EXPECT_EQ(XlsxCellText(QStringLiteral("one\r\ntwo\nthree")), QStringLiteral("one two\nthree"));
}

} // namespace
