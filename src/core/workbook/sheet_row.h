#pragma once

#include <QString>

#include <utility>
#include <vector>

// The sheet limits: rows and columns beyond them are never read.
inline constexpr int kSheetMaxRows = 1048576;
inline constexpr int kSheetMaxColumns = 16384;

// One sheet row as a reader yields it: only the cells that exist, in column order,
// each with its 0-based column. A missing cell reads as an empty text, so a row
// with one cell in the last column costs one cell, not sixteen thousand.
struct CSheet_Row
{
    int sheetRow = 0; // 0-based position in the sheet
    std::vector<std::pair<int, QString>> cells;

    const QString &Cell(int column) const;
    int Width() const { return cells.empty() ? 0 : cells.back().first + 1; }
    // Stores a cell; a later cell in the same column replaces the earlier one.
    void Put(int column, QString text);
};
