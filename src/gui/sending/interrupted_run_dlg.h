#pragma once

#include "core/runs/run_store.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <map>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableView;
class QTableWidget;

// The offer of a run that was interrupted: resume it, look at its rows, or set it
// aside. Closing the window decides nothing; the run is offered again at the next
// start. Rows that may have been delivered are listed apart and go again only when
// the box under them is ticked.
class CInterrupted_Run_Dlg : public QDialog
{
    Q_OBJECT
public:
    enum EResult { kLater = 0, kResume = 1, kShow = 2, kDiscard = 3 };
    CInterrupted_Run_Dlg(QWidget *parent, const QString &question, const std::vector<CRun_Row_Record> &unconfirmed,
                         bool sendUnconfirmed);

    QString Question() const;
    // Null when the run left no unconfirmed row.
    QCheckBox *SendUnconfirmedBox() const { return sendUnconfirmed; }
    QTableWidget *UnconfirmedList() const { return unconfirmedList; }
    bool SendUnconfirmed() const;
    QPushButton *Button(EResult result) const;

private:
    QString question;
    QCheckBox *sendUnconfirmed = nullptr;
    QTableWidget *unconfirmedList = nullptr;
    std::map<EResult, QPushButton *> buttons;
};

// The rows of a stored run as the run database keeps them, read-only: row, number,
// state, device, attempts and the text of the last attempt.
class CRun_Rows_Model : public QAbstractTableModel
{
    Q_OBJECT
public:
    // deviceTexts: the run's devices by port number; a port not among them shows as "COMn".
    CRun_Rows_Model(std::vector<CRun_Row_Record> rows, std::map<int, QString> deviceTexts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<CRun_Row_Record> rows;
    std::map<int, QString> deviceTexts;
};

class CRun_Rows_Dlg : public QDialog
{
    Q_OBJECT
public:
    CRun_Rows_Dlg(QWidget *parent, std::vector<CRun_Row_Record> rows, std::map<int, QString> deviceTexts);

    QTableView *View() const { return view; }

private:
    QTableView *view;
};
