#pragma once

#include "core/sending/sent_item_deliveries.h"
#include "core/stores/sent_items_store.h"

#include <QDialog>

#include <functional>

class CSent_Items_Model;
class QLabel;
class QPlainTextEdit;
class QTableView;

// "Sent Items" (dialog 135): the records of the sent-items store, their details,
// Clear Selected (written back when the window closes), Clear All, the hand-over to
// the composer and Export.
class CSent_Items : public QDialog
{
    Q_OBJECT
public:
    struct CContext
    {
        QString storePath;
        // True while a sending run is active: Clear Selected is refused then.
        std::function<bool()> runActive;
        // The selected records in list order, for the recipient list.
        std::function<void(const std::vector<CSent_Item> &)> sendToComposer;
        // Every record of the list with their deliveries, for the export windows;
        // returns when the export has ended.
        std::function<void(QWidget *owner, const std::vector<CSent_Item> &, const CSent_Item_Deliveries &)>
            exportItems;
    };

    CSent_Items(QWidget *parent, CContext context);
    ~CSent_Items() override;

    const CSent_Items_Model &Model() const { return *model; }
    QTableView *List() const { return view; }
    QString DetailsText() const;
    QString ClassCountsText() const;
    bool IsLoading() const { return loading; }
    bool IsWorking() const { return loading || exporting; }

    void ClearSelected();
    void ClearAll();
    void SendToComposer();
    void Export();
    void reject() override; // Close, the close box and Escape

signals:
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartLoading();
    void FinishLoading(std::vector<CSent_Item> items, CSent_Item_Deliveries deliveries, CText_File_Mark loadedMark);
    void ShowLoadedRows();
    void UpdateCounts();
    void UpdateClassCounts();
    void ShowDetails();
    std::vector<int> SelectedRows() const;

    CContext context;
    CSent_Items_Store store;
    CText_File_Mark mark;
    CSent_Items_Model *model;
    QTableView *view;
    QLabel *total;
    QLabel *classes; // the records per status class
    QLabel *selected;
    QPlainTextEdit *details;
    bool loading = false;
    bool exporting = false;
    bool changed = false;
};
