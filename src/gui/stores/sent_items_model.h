#pragma once

#include "core/sending/sent_item_deliveries.h"
#include "core/stores/sent_item.h"

#include <QAbstractTableModel>

#include <algorithm>
#include <vector>

// The rows of the Sent Items window: number, message, date, status, and the delivery
// the run database knows for them (a fifth column only when some record has one).
class CSent_Items_Model : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetItems(std::vector<CSent_Item> &&list, CSent_Item_Deliveries known = {})
    {
        beginResetModel();
        items = std::move(list);
        deliveries = std::move(known);
        shown = items.size();
        endResetModel();
    }

    // Takes the rows without showing them yet: a view takes a million new rows in one
    // step for longer than a frame, so ShowMore hands them over in blocks.
    void TakeItems(std::vector<CSent_Item> &&list, CSent_Item_Deliveries known = {})
    {
        beginResetModel();
        items = std::move(list);
        deliveries = std::move(known);
        shown = 0;
        endResetModel();
    }
    // Shows up to `block` more rows; false when every row is shown.
    bool ShowMore(size_t block)
    {
        const size_t n = std::min(block, items.size() - shown);
        if (n > 0) {
            beginInsertRows({}, int(shown), int(shown + n - 1));
            shown += n;
            endInsertRows();
        }
        return shown < items.size();
    }
    const std::vector<CSent_Item> &Items() const { return items; }
    const CSent_Item &Item(int row) const { return items[size_t(row)]; }
    const CSent_Item_Deliveries &Deliveries() const { return deliveries; }
    bool ShowsDelivery() const { return deliveries.Any(); }

    // Removes the rows marked in `selected` (one flag per row) in one pass.
    void RemoveRows(const std::vector<quint8> &selected)
    {
        beginResetModel();
        size_t out = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i < selected.size() && selected[i])
                continue;
            if (out != i)
                items[out] = std::move(items[i]);
            ++out;
        }
        items.resize(out);
        deliveries.Remove(selected);
        shown = items.size();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(shown); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : ShowsDelivery() ? kDeliveryColumn + 1 : kDeliveryColumn;
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
            return {};
        const CSent_Item &item = items[size_t(index.row())];
        switch (index.column()) {
        case 0: return item.number;
        case 1: return item.message;
        case 2: return item.date;
        case 3: return item.status;
        default: return deliveries.TextOf(size_t(index.row()));
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override
    {
        static const char *const names[] = {"Number", "Message", "Date", "Status", "Delivery"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return QString::fromLatin1(names[section]);
        return QAbstractTableModel::headerData(section, o, role);
    }

    static constexpr int kDeliveryColumn = 4;

private:
    std::vector<CSent_Item> items;
    CSent_Item_Deliveries deliveries; // in step with items
    size_t shown = 0; // rows the views know of: the first `shown` items
};
