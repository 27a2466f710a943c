/*
 * Keeps a row's cells sorted by column: Cell binary-searches them, and Put appends in the usual
 * ordered case and otherwise inserts or replaces.
 */
#include "core/workbook/sheet_row.h"

#include <algorithm>

namespace {
// Cell returns a reference, so an absent cell needs an empty QString that lasts for the whole
// program.
const QString kNoCell;

bool ColumnBefore(const std::pair<int, QString> &cell, int column) { return cell.first < column; }
} // namespace

const QString &CSheet_Row::Cell(int column) const
{
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnBefore);
    return (it != cells.end() && it->first == column) ? it->second : kNoCell;
}

void CSheet_Row::Put(int column, QString text)
{
    // Columns 0, 2, 5 arriving in turn are each appended with no search.
    if (cells.empty() || cells.back().first < column) {
        cells.emplace_back(column, std::move(text)); // the usual, ordered case
        return;
    }
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnBefore);
    if (it != cells.end() && it->first == column)
        it->second = std::move(text);
    else
        cells.emplace(it, column, std::move(text));
}
