#pragma once

#include "core/app/result.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

// An Excel 97-2003 workbook (BIFF8 in a compound file) of text cells, fed sheet by
// sheet and row by row, then written in one go. Every cell is a shared string, so a
// spreadsheet shows exactly the given texts ("0123" stays "0123", "=1+1" is no
// formula); line breaks stay in the cells, texts past kMaxCellUnits are cut. The
// sheets are "Sheet1", "Sheet2", ..., each headed by the same header row.
//
// The globals name every sheet's offset and the shared strings come before the
// first sheet, so the whole layout is known before a byte is written. It keeps
// views of the texts, not copies: the header and every cell text must stay alive
// and unchanged until Write returns.
class CBiff8_Workbook_Writer
{
public:
    // The first `columns` texts of `header` head every sheet; each row has `columns` cells.
    CBiff8_Workbook_Writer(const QStringList &header, int columns);

    void BeginSheet();
    void BeginRow();
    void AddCell(QStringView text); // the row's next column; an empty text is no cell

    int Sheets() const { return int(rowsPerSheet_.size()); }
    qsizetype Rows() const; // data rows of all sheets, headers not counted

    // Writes the workbook to `path`; WriteFailed with the product's text when the
    // file cannot be written.
    CResult Write(const QString &path) const;

private:
    class CStream;
    std::uint32_t Intern(QStringView text);
    bool WriteStream(CStream &out) const;
    bool WriteSheet(CStream &out, std::size_t sheet, std::size_t &nextCell) const;

    // The shared strings in order of first use, one string index per cell of every
    // written row, the rows per sheet.
    std::vector<QStringView> strings_;
    QHash<QStringView, std::uint32_t> lookup_;
    std::uint32_t references_ = 0;
    std::vector<std::uint32_t> headerCells_;
    qsizetype headerCellCount_ = 0;         // non-empty header cells
    std::vector<std::uint32_t> cells_;      // row-major, `columns_` per written row
    std::vector<qsizetype> rowsPerSheet_;
    std::vector<qsizetype> cellsPerSheet_;  // non-empty cells, header included
    int columns_ = 0;
};
