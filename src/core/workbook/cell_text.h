#pragma once

#include <QString>
#include <QStringView>

#include <map>

// The texts of workbook cells, both ways. Read: how a cell's stored value becomes
// the text the import sees (numbers without exponent, dates as
// "yyyy-mm-dd hh:mm:ss", booleans as "true"/"false"; all conversions are
// locale-free). Written: how long a text a cell holds.

// The two number formats a cell is read under.
inline constexpr int kFormatGeneral = 0;
inline constexpr int kFormatDate = 14;

// What a number format stands for when the import reads a cell: a date or time
// (built-in 14-22 and 45-47, or a code with a date or time part) acts as 14, and
// every other format (General in any spelling, text, thousands, currency, custom
// codes) as 0, because the import wants the number the cell holds, not its
// decoration. `formatCode` is the workbook's own code for the id, empty for a
// built-in one it does not define.
int EffectiveNumberFormat(int id, QStringView formatCode);
bool IsDateFormatId(int id);
bool IsDateTimeFormatCode(QStringView formatCode);

// The text of a numeric cell under a number format id (after the mapping above).
// A value that is not a number is returned as it is: nothing ever becomes "0".
QString FormatNumericCell(const QString &value, int formatId, bool date1904);

// A serial day count (since 1899-12-30, or 1904-01-01 when date1904) as
// "%04d-%02d-%02d %02d:%02d:%02d", seconds rounded to the nearest with carry.
// Negative, huge or non-numeric serials give the value as it is.
QString ExcelSerialToText(const QString &value, bool date1904);

// A number read from a binary workbook: an integral value gives all its digits
// (919876543210), any other the shortest text that reads back exactly, written
// without an exponent for ordinary magnitudes (0.0004, not 4e-04).
QString BinaryNumberText(double value);
// The same under a number format: a date format gives the date text.
QString BinaryNumberText(double value, int formatId, bool date1904);

// Locale-free number parsing of a whole text; false when it is not a number.
bool ParseDouble(QStringView text, double &value);

// The cell-types of a worksheet cell ("t" attribute) as the import reads them.
QString CellText(QStringView type, const QString &value, const QString &inlineText, int formatId,
                 bool date1904, const std::vector<QString> &sharedStrings);

// The longest text a cell of either workbook format holds, in UTF-16 units.
inline constexpr qsizetype kMaxCellUnits = 32767;

// The text cut to kMaxCellUnits units, one unit shorter when the cut would fall
// inside a surrogate pair: a spreadsheet program refuses or drops longer cells.
QStringView CutCellText(QStringView text);

// The .xlsx form of a cell: cut as above, every CR LF pair a single space (the
// sheet shows one line per cell).
QString XlsxCellText(const QString &text);
