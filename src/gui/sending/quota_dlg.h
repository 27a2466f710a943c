#pragma once

#include "core/devices/device_record.h"
#include "core/devices/quota_table.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

// Dialog 381, "Assign Quota": one row per device of the connected device report,
// with its quota type and amount and whether it takes part. It works on its own
// copy of the quota table: OK leaves the new table in QuotaTable(), a
// cancelled window the table it was given.
class CQuota_Dlg : public QDialog
{
    Q_OBJECT
public:
    enum EColumn { kColPort = 0, kColDetails, kColType, kColQuota, kColLast };
    static constexpr int kOk = 1, kCancel = 2;
    static constexpr int kList = 1003, kTotal = 1267, kAssigned = 1269, kAvailable = 1266, kReset = 1008,
                         kInformation = 1144;

    // reportedDevices: the devices of the connected device report, in its order.
    CQuota_Dlg(QWidget *parent, const std::vector<CDevice_Record> &reportedDevices, const CQuota_Table &table,
               qint64 totalMessages);

    QWidget *Control(int id) const;
    QTableWidget *List() const { return list; }

    // The confirmed table; after Cancel the table the window found.
    const CQuota_Table &QuotaTable() const { return quotaTable; }
    qint64 TotalAtAssignment() const { return totalAtAssignment; }

    void accept() override;
    void reject() override;

public slots:
    void Reset();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildLayout();
    void AddRows(const std::vector<CDevice_Record> &devices, const CQuota_Table &table);
    void OnItemChanged(QTableWidgetItem *item);
    void SetCell(int row, int column, const QString &text);
    QString Cell(int row, int column) const;
    bool Checked(int row) const;
    qint64 CheckedManualSum() const;
    void RecomputeTotals();
    bool ConfirmLesserQuota() const;
    void EmptyTable();

    QTableWidget *list;
    QLineEdit *total;
    QLineEdit *assigned;
    QLineEdit *available;
    CQuota_Table quotaTable;
    const CQuota_Table keptTable; // the table as it was at opening, for Cancel
    qint64 totalAtAssignment = 0;
    bool writing = false; // cells written by the window itself are no user edits
};
