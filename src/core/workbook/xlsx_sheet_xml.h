#pragma once

#include <QString>
#include <QStringView>

#include <QByteArray>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The worksheet XML of an export, built a row at a time into a byte buffer that the
// caller drains into the package (see TakeReady). Every cell is an inline string,
// so a sheet needs no shared-string table and memory stays flat however many rows
// it gets. Cell texts are written as given (the caller applies XlsxCellText); the
// characters XML cannot carry become "_xHHHH_" escapes, as Excel writes them.

// The letters of a 0-based column: 0 is "A", 26 is "AA".
QByteArray XlsxColumnName(int column);

// The range a sheet's cells cover, for its <dimension>: rows and columns are
// 0-based; an empty range is "A1".
struct CXlsx_Extent
{
    qint64 firstRow = -1, lastRow = -1;
    int firstColumn = -1, lastColumn = -1;

    bool IsEmpty() const { return lastRow < 0; }
    void Add(qint64 row, int column);
    QByteArray Ref() const;
};

// The escaped UTF-8 form of a cell text: "&", "<" and ">" as entities; control
// characters other than tab and line feed, and U+FFFE / U+FFFF, as "_xHHHH_"; a
// surrogate without its partner as "?" (what QString::toUtf8 gives).
// `out` needs room for kXmlBytesPerUnit bytes per UTF-16 unit; returns the end.
inline constexpr std::size_t kXmlBytesPerUnit = 7; // "_x001F_" for one unit
char *AppendXmlText(char *out, QStringView text);

class CXlsx_Sheet_Xml
{
public:
    CXlsx_Sheet_Xml();

    // The part up to <sheetData>; `selected` marks the sheet the workbook opens on.
    void Begin(const CXlsx_Extent &extent, bool selected);
    // Rows are 0-based (0 is the header row); cells of a row in column order.
    void BeginRow(qint64 row);
    void AddCell(int column, QStringView text); // an empty text is no cell
    void EndRow();
    void End();

    // The bytes built so far once there are at least `threshold` of them (all of
    // them with threshold 0); the caller consumes them before the next call.
    std::string_view TakeReady(std::size_t threshold);

    // Worst-case size of one cell's XML, for the bound of a sheet's size.
    static std::size_t CellBound(qsizetype units) { return std::size_t(units) * kXmlBytesPerUnit + 96; }
    static constexpr std::size_t kRowBound = 40;

private:
    void Reserve(std::size_t bytes);
    void Put(std::string_view text);

    std::string buffer_;
    std::size_t used_ = 0;
    char rowText_[24] = {}; // the current row's number (1-based) in decimal
    std::size_t rowTextSize_ = 0;
    bool rowOpen_ = false; // its <row> is written once it gets a cell
    std::vector<QByteArray> columnNames_;
};
