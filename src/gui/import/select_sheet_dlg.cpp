/*
 * Shows sheet names on the left; choosing one loads its captions on a worker through the caller's
 * loader and lists them as checkable columns. While a load runs, `loading` is set and the dialog
 * is disabled; sheet changes, OK and Cancel are ignored until ShowColumns clears the flag. A
 * hidden Select All box follows the column checks and sets them all when clicked. accept validates
 * the checked columns before storing them in the choice.
 */
#include "gui/import/select_sheet_dlg.h"

#include "gui/widgets/background_job.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/import/import_request.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <memory>

CSelect_Sheet_Dlg::CSelect_Sheet_Dlg(QWidget *parent, const QString &method, const QStringList &sheets,
                                     FLoad_Captions load)
    : QDialog(parent), method(method), load(std::move(load)), sheetList(new QListWidget(this)),
      columnList(new QListWidget(this)), selectAll(new QCheckBox(QStringLiteral("Select All"), this))
{
    setWindowTitle(kSheetDialogTitle);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Sheets"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Columns"), this), 0, 1);
    grid->addWidget(sheetList, 1, 0);
    grid->addWidget(columnList, 1, 1);
    grid->addWidget(selectAll, 2, 1);
    // Select All stays hidden, yet its state still tracks the columns and Control exposes it.
    selectAll->setVisible(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelect_Sheet_Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelect_Sheet_Dlg::reject);

    sheetList->addItems(sheets); // each entry's row is its position
    // Wide enough for the longest name.
    sheetList->setMinimumWidth(sheetList->sizeHintForColumn(0) + 2 * sheetList->frameWidth() + 24);
    connect(sheetList, &QListWidget::currentRowChanged, this, &CSelect_Sheet_Dlg::SelectSheet);
    // Each change to a column's check resyncs Select All; ShowColumns blocks this while it fills
    // the list.
    connect(columnList, &QListWidget::itemChanged, this, &CSelect_Sheet_Dlg::SyncSelectAll);
    // clicked fires only on user clicks, not on setChecked from SyncSelectAll, so syncing the box
    // never loops back into the columns.
    connect(selectAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < columnList->count(); ++i)
            columnList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
}

// Maps the sheet_ctl ids to widgets; an unknown id gives nullptr.
QWidget *CSelect_Sheet_Dlg::Control(int id) const
{
    switch (id) {
    case sheet_ctl::kSheets: return sheetList;
    case sheet_ctl::kColumns: return columnList;
    case sheet_ctl::kSelectAll: return selectAll;
    default: return nullptr;
    }
}

void CSelect_Sheet_Dlg::SelectSheet(int row)
{
    // A negative row (no current item), the sheet already shown, and changes during a load are all
    // ignored.
    if (row < 0 || row == shownSheet || loading)
        return;
    shownSheet = row;
    // The sheet index and name are set before the load, so a failed load leaves them set with
    // empty captions.
    choice.sheet = row;
    choice.sheetName = sheetList->item(row)->text();
    columnList->clear();
    loading = true;
    setEnabled(false);
    wait = new CPlease_Wait_Dlg(this, kMsgReadingSheetContents);
    wait->show();
    auto captions = std::make_shared<QStringList>();
    auto result = std::make_shared<CResult>();
    // Loader and row are captured by value for the worker; captions and result are shared with the
    // completion, which passes them to ShowColumns.
    CBackground_Job::Run(this, [load = load, row, captions, result] { *result = load(row, *captions); },
                         [this, captions, result] { ShowColumns(*result, *captions); });
}

void CSelect_Sheet_Dlg::ShowColumns(const CResult &result, const QStringList &captions)
{
    // The wait window is a child of this dialog; deleting it here closes it before the dialog is
    // enabled again.
    delete wait;
    wait = nullptr;
    loading = false;
    setEnabled(true);
    // Captions go through ColumnListCaptions; a failed read or an empty sheet clears them and
    // shows the empty-sheet notice, leaving no columns to check.
    choice.captions = ColumnListCaptions(captions);
    if (!result.ok() || captions.isEmpty()) {
        choice.captions.clear();
        CMessage_Box::Inform(this, kMsgExcelSheetEmpty);
    }
    // Blocking itemChanged keeps SyncSelectAll from running for each new item; Select All is reset
    // once below.
    const QSignalBlocker block(columnList);
    for (const QString &caption : choice.captions) {
        auto *item = new QListWidgetItem(caption, columnList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    selectAll->setChecked(false);
    emit ColumnsLoaded();
}

void CSelect_Sheet_Dlg::SyncSelectAll()
{
    // An empty list never counts as all checked, so Select All stays clear when there are no
    // columns.
    bool all = columnList->count() > 0;
    for (int i = 0; i < columnList->count() && all; ++i)
        all = columnList->item(i)->checkState() == Qt::Checked;
    selectAll->setChecked(all);
}

void CSelect_Sheet_Dlg::accept()
{
    // OK during a load is ignored, so the choice cannot be taken before the captions arrive.
    if (loading)
        return;
    std::vector<bool> selected;
    for (int i = 0; i < columnList->count(); ++i)
        selected.push_back(columnList->item(i)->checkState() == Qt::Checked);
    // CheckColumnChoice judges the checked set; on refusal the dialog stays open with its checks
    // unchanged.
    if (const QString refusal = CheckColumnChoice(selected); !refusal.isEmpty()) {
        CMessage_Box::Inform(this, refusal);
        return;
    }
    choice.selected = selected;
    QDialog::accept();
}

void CSelect_Sheet_Dlg::reject()
{
    if (!loading) // a loading worker still reports back to this dialog
        QDialog::reject();
}
