#pragma once

#include "core/import/excel_import.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QCheckBox;
class CPlease_Wait_Dlg;

// Controls of "Select Excel Sheet To Open", as Control() finds them.
namespace sheet_ctl {
inline constexpr int kSheets = 1072;
inline constexpr int kColumns = 1005;
inline constexpr int kSelectAll = 1062;
} // namespace sheet_ctl

// "Select Excel Sheet To Open" (dialog 105): one sheet on the left, its columns to
// check on the right. Choosing a sheet loads its captions on a worker thread behind
// a please-wait window; OK copies every column's caption and checked state.
class CSelect_Sheet_Dlg : public QDialog
{
    Q_OBJECT
public:
    // Reads one sheet's captions (called on a worker thread).
    using FLoad_Captions = std::function<CResult(int sheet, QStringList &captions)>;

    CSelect_Sheet_Dlg(QWidget *parent, const QString &method, const QStringList &sheets, FLoad_Captions load);

    const CSheet_Choice &Choice() const { return choice; }
    QWidget *Control(int id) const;
    bool IsLoading() const { return loading; }

    void accept() override;
    void reject() override;

signals:
    void ColumnsLoaded();

private:
    void SelectSheet(int row);
    void ShowColumns(const CResult &result, const QStringList &captions);
    void SyncSelectAll();

    QString method;
    FLoad_Captions load;
    CSheet_Choice choice;
    QListWidget *sheetList;  // 1072
    QListWidget *columnList; // 1005
    QCheckBox *selectAll;    // 1062, hidden
    CPlease_Wait_Dlg *wait = nullptr;
    bool loading = false;
    int shownSheet = -1;
};
