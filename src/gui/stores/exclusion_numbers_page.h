#pragma once

#include "gui/stores/exclusion_wizard_parts.h"

#include <QStringList>
#include <QWidget>

class CExclusion_Lists_Page;
class CExclusion_Store;
class CString_Column_Model;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Page 2 of the exclusion wizard: the name and the numbers of one list, new or
// kept. Its name is checked against the available lists of page 1, which hears of
// every list saved or renamed here. Leaving the page emits left.
class CExclusion_Numbers_Page : public QWidget
{
    Q_OBJECT
public:
    CExclusion_Numbers_Page(QWidget *parent, const CExclusion_Wizard_Context &context, CExclusion_Store &store,
                            CExclusion_Lists_Page &lists);

    // Shows a list: a new one (no name yet, numbers locked until Next accepts a
    // name) or a kept one with its numbers.
    void Open(bool newList, const QString &name, const QStringList &numbers);

    QLineEdit *NameEdit() const { return nameEdit; }
    QLineEdit *NumberEdit() const { return numberEdit; }
    QTableView *NumberView() const { return numberView; }
    QStringList Numbers() const { return numbers; }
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

    // An import or export runs: the window does not close.
    bool Working() const { return working; }
    // The question about unsaved numbers: Yes saves, No drops them, Cancel stays.
    // False: stay on the page.
    bool MayLeave();

signals:
    void left();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowNumbers();
    void Leave();
    void ImportNumbers(const QString &path);

    const CExclusion_Wizard_Context &context;
    CExclusion_Store &store;
    CExclusion_Lists_Page &lists;
    QStringList numbers;
    QString editing; // the list's name
    bool newList = false;
    bool nameAccepted = false;
    bool numbersChanged = false;
    bool working = false;

    CString_Column_Model *numberModel;
    QTableView *numberView;
    QLabel *listName;
    QLabel *totalNumbers;
    QLineEdit *nameEdit;
    QLineEdit *numberEdit;
    QLineEdit *pathEdit;
    QPushButton *nextButton;
    QWidget *numberEditor;
};
