/*
 * Pads or cuts each row to the column count, keeping Cell's row-major index valid.
 */
#include "core/export/export_table.h"

void CExport_Table::AddRow(std::initializer_list<QString> cells)
{
    AddRow(cells.begin(), int(cells.size()));
}

void CExport_Table::AddRow(const QString *cells, int count)
{
    for (int c = 0; c < columns_; ++c)
        cells_.push_back(c < count ? cells[c] : QString());
}
