#pragma once

#include <QDialog>

class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

// Dialog 381, "Assign Quota": one row per device of the connected device report,
// with its quota type and amount and whether it takes part. It works on its own
// copy of the quota table: OK leaves the new table in QuotaText()/QuotaCount(), a
// cancelled window the table it was given.
class CQuota_Dlg : public QDialog
{
    Q_OBJECT
public:
    enum EColumn { kColPort = 0, kColDetails, kColType, kColQuota, kColLast };
    static constexpr int kOk = 1, kCancel = 2;
    static constexpr int kList = 1003, kTotal = 1267, kAssigned = 1269, kAvailable = 1266, kReset = 1008,
                         kInformation = 1144;

    CQuota_Dlg(QWidget *parent, const QString &connectedDeviceReport, const QString &tableText, int tableCount,
               qint64 totalMessages);

    QWidget *Control(int id) const;
    QTableWidget *List() const { return list; }

    QString QuotaText() const { return quotaText; }
    int QuotaCount() const { return quotaCount; }
    qint64 TotalAtAssignment() const { return totalAtAssignment; }

    void accept() override;
    void reject() override;

public slots:
    void Reset();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void BuildLayout();
    void AddRows(const QString &report, const QString &tableText, int tableCount);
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
    QString quotaText;
    int quotaCount = 0;
    const QString keptText; // the table as it was at opening, for Cancel
    const int keptCount;
    qint64 totalAtAssignment = 0;
    bool writing = false; // cells written by the window itself are no user edits
};
