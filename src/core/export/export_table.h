#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

// The rows an export writes, copied from whatever list offers the export before the
// worker starts: the worker never reads a widget or a model that can change under it.
// Cells are row-major; QString copies share their data, so a snapshot of a core list
// costs one pointer-sized handle per cell.
class CExport_Table
{
public:
    explicit CExport_Table(int columns = 1) : columns_(columns < 1 ? 1 : columns) {}

    int ColumnCount() const { return columns_; }
    qsizetype RowCount() const { return qsizetype(cells_.size()) / columns_; }
    const QString &Cell(qsizetype row, int column) const { return cells_[size_t(row * columns_ + column)]; }

    // Missing cells of a short row are empty; extra ones are dropped.
    void AddRow(std::initializer_list<QString> cells);
    void AddRow(const QString *cells, int count);
    void Reserve(qsizetype rows) { cells_.reserve(size_t(rows * columns_)); }

private:
    int columns_;
    std::vector<QString> cells_;
};
