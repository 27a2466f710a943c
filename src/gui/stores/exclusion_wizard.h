#pragma once

#include "core/stores/exclusion_store.h"
#include "gui/stores/exclusion_wizard_parts.h"

#include <QDialog>

class CExclusion_Lists_Page;
class CExclusion_Numbers_Page;
class QLabel;
class QStackedWidget;

// "Exclusion List Wizard": page 1 (CExclusion_Lists_Page) keeps the available lists
// and the lists in force, page 2 (CExclusion_Numbers_Page) edits the numbers of one
// list. The wizard holds the store both pages use, turns the pages, keeps the
// information line under them, and asks about unsaved work on Close.
class CExclusion_Wizard : public QDialog
{
    Q_OBJECT
public:
    using CContext = CExclusion_Wizard_Context;

    CExclusion_Wizard(QWidget *parent, CContext context);

    CExclusion_Lists_Page &ListsPage() const { return *lists; }
    CExclusion_Numbers_Page &NumbersPage() const { return *numbers; }
    int Page() const;
    QString InfoText() const;

    void reject() override; // Close, the close box and Escape

private:
    void OpenNumbersPage(bool newList, const QString &name, const QStringList &list);
    void ReturnToLists();

    CContext context;
    CExclusion_Store store;
    QStackedWidget *pages;
    CExclusion_Lists_Page *lists;
    CExclusion_Numbers_Page *numbers;
    QLabel *info;
};
