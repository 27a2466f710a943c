#pragma once

#include <QAbstractTableModel>

class CSend_Run;

// The progress list (1209) over a run: the eight cells of each row, read from the
// engine's snapshot, and a ninth, "Delivery", only when the run asks for delivery
// reports. Refresh() takes the rows the engine changed since the last call and
// signals one dataChanged per range of neighbouring rows.
class CProgress_Table_Model : public QAbstractTableModel
{
    Q_OBJECT
public:
    CProgress_Table_Model(const CSend_Run &run, bool deliveryShown, QObject *parent = nullptr);

    // The column of the row's delivery (after the eight), when it is shown.
    static constexpr int kDeliveryColumn = 8;
    bool DeliveryShown() const { return deliveryShown; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows changed since the last call, as (first, last) ranges: what Refresh signals.
    QList<QPair<int, int>> Refresh(std::vector<int> changedRows);

private:
    const CSend_Run &run;
    QStringList headers;
    bool deliveryShown;
};
