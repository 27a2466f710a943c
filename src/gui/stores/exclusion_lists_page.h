#pragma once

#include "gui/stores/exclusion_wizard_parts.h"

#include <QStringList>
#include <QWidget>

class CExclusion_Store;
class CString_Column_Model;
class QTableView;

// Page 1 of the exclusion wizard: the available lists beside the lists in force
// ("Exclude when sending SMS"), the moves between them, and the commands on lists.
// Add New and Update hand a list to page 2 through openList.
class CExclusion_Lists_Page : public QWidget
{
    Q_OBJECT
public:
    CExclusion_Lists_Page(QWidget *parent, const CExclusion_Wizard_Context &context, CExclusion_Store &store);
    // Reads the index and the lists in force, once the data folder is prepared.
    void LoadLists();

    QTableView *AvailableView() const { return availableView; }
    QTableView *InForceView() const { return inForceView; }
    QStringList Available() const { return available; }
    QStringList InForce() const { return inForce; }
    void AddSelected();
    void AddAll();
    void RemoveSelected();
    void RemoveAll();
    void AddNew();
    void UpdateList();
    void DeleteLists();
    void SaveInForce();

    // Page 2 saved a list (a new one joins the available lists), or renamed one.
    void ListSaved(const QString &name, bool newList);
    void ListRenamed(const QString &from, const QString &to);
    // The question about an unsaved selection in force, as the window closes: Yes
    // saves, No drops it, Cancel stays. False: the window stays open.
    bool MayClose();

signals:
    void openList(bool newList, const QString &name, const QStringList &numbers);
    void closeClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowLists();

    const CExclusion_Wizard_Context &context;
    CExclusion_Store &store;
    QStringList available;
    QStringList inForce;
    bool inForceChanged = false;

    CString_Column_Model *availableModel;
    CString_Column_Model *inForceModel;
    QTableView *availableView;
    QTableView *inForceView;
};
