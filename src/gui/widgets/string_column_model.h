/*
 * Holds a read-only, one-column table model. SetStrings replaces the whole list inside a model
 * reset, so attached views discard their rows and selection in one step. data serves the display
 * role only, and the single horizontal header shows the text given to the constructor.
 */
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// A one-column list of texts with a header.
class CString_Column_Model : public QAbstractTableModel
{
    Q_OBJECT
public:
    CString_Column_Model(const QString &header, QObject *parent = nullptr)
        : QAbstractTableModel(parent), header(header)
    {
    }

    void SetStrings(const QStringList &list)
    {
        beginResetModel();
        strings = list;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Rows exist only under the root; a valid parent has none, as a flat table model requires.
        return parent.isValid() ? 0 : int(strings.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        // checkIndex rejects an index of another model or a row out of range before `strings` is
        // indexed.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
            return {};
        return strings[index.row()];
    }
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return header;
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    QString header;
    QStringList strings;
};
