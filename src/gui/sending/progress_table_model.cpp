/*
 * Presents the run's rows to the progress list without copying them: every data() call reads the
 * run's current cells, so the view repaints only when Refresh() signals. The run is held by
 * reference and must outlive the model. A ninth column, Delivery, is added only when
 * deliveryShown.
 */
#include "gui/sending/progress_table_model.h"

#include "core/sending/progress_row.h"
#include "core/sending/send_run.h"

CProgress_Table_Model::CProgress_Table_Model(const CSend_Run &run, bool deliveryShown, QObject *parent)
    : QAbstractTableModel(parent), run(run), headers(ProgressColumnHeaders()), deliveryShown(deliveryShown)
{
    // Delivery must come right after the engine's cells, so its header lands at kDeliveryColumn.
    static_assert(kDeliveryColumn == kColumnCount);
    if (deliveryShown)
        headers << QStringLiteral("Delivery");
}

int CProgress_Table_Model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : run.RowCount();
}

int CProgress_Table_Model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(headers.size());
}

QVariant CProgress_Table_Model::data(const QModelIndex &index, int role) const
{
    // Tooltips show the same text as the cell.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    if (index.column() == kDeliveryColumn)
        return deliveryShown ? QVariant(run.Row(index.row()).delivery) : QVariant();
    return run.RowCells(index.row()).value(index.column());
}

QVariant CProgress_Table_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return headers.value(section);
}

QList<QPair<int, int>> CProgress_Table_Model::Refresh(std::vector<int> changedRows)
{
    QList<QPair<int, int>> ranges;
    for (int row : changedRows) {
        // Only ascending neighbours join: [3,4,5,9] gives (3,5) and (9,9); unsorted input only
        // yields more ranges.
        if (!ranges.isEmpty() && ranges.last().second + 1 == row)
            ranges.last().second = row;
        else
            ranges.append({row, row});
    }
    for (const auto &range : ranges)
        emit dataChanged(index(range.first, 0), index(range.second, columnCount() - 1));
    return ranges;
}
