/*
 * Exposes a recipient list to Qt views as a two-column table, number then message, with tooltips
 * that wrap. Single edits go through InsertRow and SetRow, which change the core list and emit the
 * matching model signals. Whole-list swaps go through ReplaceList, which either reports a change
 * in the message column or resets the model. SelectionMask turns a view's selection into one flag
 * per row.
 */
#include "gui/recipients/recipient_table_model.h"

#include "gui/widgets/background_job.h"

#include <QItemSelectionModel>

#include <memory>

// Here `list` refers to the model's own member `own`, which is declared before `list` and so is
// constructed first.
CRecipient_Table_Model::CRecipient_Table_Model(QObject *parent) : QAbstractTableModel(parent), list(own) {}

CRecipient_Table_Model::CRecipient_Table_Model(CRecipient_List &rows, QObject *parent)
    : QAbstractTableModel(parent), list(rows)
{
}

int CRecipient_Table_Model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(list.RowCount());
}

int CRecipient_Table_Model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CRecipient_Table_Model::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const CRecipient_Row &row = list.Row(index.row());
    // checkIndex limits the column to 0 or 1: column 0 shows the number and column 1 the message.
    const QString &text = index.column() == 0 ? row.number : row.message;
    // As rich text a tooltip wraps at the screen's width instead of running off it.
    if (role == Qt::ToolTipRole && !text.isEmpty())
        return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
    return text;
}

QVariant CRecipient_Table_Model::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("Number") : QStringLiteral("Message");
}

void CRecipient_Table_Model::InsertRow(qsizetype position, CRecipient_Row row)
{
    // Out-of-range positions are clamped: -5 inserts at the top, and a position past the end
    // appends.
    position = std::clamp<qsizetype>(position, 0, list.RowCount());
    beginInsertRows({}, int(position), int(position));
    list.InsertRow(position, std::move(row));
    endInsertRows();
}

void CRecipient_Table_Model::SetRow(qsizetype i, const QString &number, const QString &message)
{
    // The caller passes an existing row, and both of its cells are then reported changed together.
    list.SetNumber(i, number);
    list.SetMessage(i, message);
    emit dataChanged(index(int(i), 0), index(int(i), 1));
}

void CRecipient_Table_Model::Clear()
{
    ReplaceList(CRecipient_List{}, CChange::Rows);
}

void CRecipient_Table_Model::ReplaceList(CRecipient_List &&next, CChange change)
{
    // The incoming list goes into shared storage, and the swap below leaves the old rows there so
    // they can be released later.
    auto old = std::make_shared<CRecipient_List>(std::move(next));
    // MessagesOnly with an equal row count reports only column 1 as changed, which keeps the
    // view's selection and scroll position; any other case resets the view.
    if (change == CChange::MessagesOnly && old->RowCount() == list.RowCount()) {
        std::swap(list, *old);
        // An empty list has no index range to report.
        if (list.RowCount() > 0)
            emit dataChanged(index(0, 1), index(int(list.RowCount() - 1), 1));
    } else {
        beginResetModel();
        std::swap(list, *old);
        endResetModel();
    }
    // Dropping a million rows takes longer than a frame: do it off the window's thread.
    if (old->RowCount() > 10000)
        ReleaseInBackground([o = std::move(old)]() mutable { o.reset(); });
}

CRow_Mask CRecipient_Table_Model::SelectionMask(const QItemSelectionModel *selection, qsizetype rows)
{
    // The mask starts at zero, one entry per row, and a null selection model returns it unchanged.
    CRow_Mask mask(size_t(rows), 0);
    if (!selection)
        return mask;
    for (const QItemSelectionRange &range : selection->selection()) {
        const int top = std::max(0, range.top());
        // Ranges are clipped to 0..rows-1: with 3 rows and a selected range of 1..5, only rows 1
        // and 2 are marked.
        const int bottom = std::min<int>(range.bottom(), int(rows) - 1);
        for (int r = top; r <= bottom; ++r)
            mask[size_t(r)] = 1;
    }
    return mask;
}
