#pragma once

#include "app/data_folder.h"
#include "import/list_import_command.h"
#include "stores/exclusion_store.h"

#include <QDialog>

#include <functional>

class CString_Column_Model;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

// "Exclusion List Wizard": page 1 keeps the available lists and the lists in force,
// page 2 edits the numbers of one list.
class CExclusion_Wizard : public QDialog
{
    Q_OBJECT
public:
    struct CContext
    {
        CData_Paths paths;
        // The main window reloads its exclusion set (after a save, delete or rename).
        std::function<void()> reloadExclusionSet;
        // The file import with the number list as its target: the numbers it adds go
        // on top. An empty path asks for the file. Both return when their work has ended.
        std::function<CList_Import_Outcome(QWidget *owner, const QStringList &numbers, const QString &path)>
            importNumbers;
        std::function<void(QWidget *owner, const QStringList &numbers)> exportNumbers;
    };

    CExclusion_Wizard(QWidget *parent, CContext context);

    // Page 1.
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

    // Page 2.
    int Page() const;
    QLineEdit *NameEdit() const { return nameEdit; }
    QLineEdit *NumberEdit() const { return numberEdit; }
    QTableView *NumberView() const { return numberView; }
    QStringList Numbers() const { return numbers; }
    QString InfoText() const;
    void Next();
    void AddNumber();
    void UpdateNumber();
    void RemoveNumbers();
    QLineEdit *PathEdit() const { return pathEdit; }
    void BrowseFile();
    void LoadFile(); // the file named in the path box
    void UpdateName();
    void ExportNumbers();
    bool SaveList(); // false when refused, answered No or failed
    void Back();

    void reject() override; // Close, the close box and Escape

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildListsPage();
    QWidget *BuildNumbersPage();
    void LoadLists();
    void ShowLists();
    void ShowNumbers();
    void OpenNumbersPage(bool newList, const QString &name, const QStringList &list);
    void ReturnToLists();
    void Reload();
    void Fail(const CResult &r);
    bool AskSaveNumbers(bool &stay); // the question of unsaved numbers; false to stop
    std::vector<int> Rows(QTableView *view) const;
    void ImportNumbers(const QString &path);

    CContext context;
    CExclusion_Store store;
    QStringList available;
    QStringList inForce;
    QStringList numbers;
    QString editing;      // the list on page 2
    bool newList = false;
    bool nameAccepted = false;
    bool numbersChanged = false;
    bool inForceChanged = false;
    bool working = false; // an import or export runs

    QStackedWidget *pages;
    CString_Column_Model *availableModel;
    CString_Column_Model *inForceModel;
    CString_Column_Model *numberModel;
    QTableView *availableView;
    QTableView *inForceView;
    QTableView *numberView;
    QLabel *info;
    QLabel *listName;
    QLabel *totalNumbers;
    QLineEdit *nameEdit;
    QLineEdit *numberEdit;
    QLineEdit *pathEdit;
    QPushButton *nextButton;
    QWidget *numberEditor;
};
