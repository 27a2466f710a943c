#pragma once

#include "core/recipients/recipient_list.h"

#include <QAbstractTableModel>

class QItemSelectionModel;

// The recipient rows as the list view sees them: columns "Number" and "Message".
// The rows themselves are the core list; a worker takes a copy, changes it, and the
// window hands the result back through ReplaceList on its own thread.
class CRecipient_Table_Model : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Over rows of its own, or over rows another owner keeps (the window's session).
    explicit CRecipient_Table_Model(QObject *parent = nullptr);
    CRecipient_Table_Model(CRecipient_List &rows, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const CRecipient_List &List() const { return list; }
    qsizetype RowCount() const { return list.RowCount(); }

    void InsertRow(qsizetype position, CRecipient_Row row);
    void SetRow(qsizetype i, const QString &number, const QString &message);
    void Clear();

    // Takes a list a worker built. When only messages changed (same row count,
    // same numbers), the view keeps its selection and scroll position.
    enum class CChange { Rows, MessagesOnly };
    void ReplaceList(CRecipient_List &&next, CChange change);

    // The view's selection as one flag per row.
    static CRow_Mask SelectionMask(const QItemSelectionModel *selection, qsizetype rows);

private:
    CRecipient_List own;
    CRecipient_List &list;
};
