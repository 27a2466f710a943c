/*
 * Builds the two-page exclusion list dialog: a stack holds the lists page at index 0 and the
 * numbers page at index 1, and the dialog turns between them on the pages' signals. The lists
 * page's openList fills the numbers page and shows it, with a hint under it for a new list; the
 * numbers page's left clears the hint and returns to the lists. Closing goes through reject, which
 * asks both pages first.
 */
#include "gui/stores/exclusion_wizard.h"

#include "gui/stores/exclusion_lists_page.h"
#include "gui/stores/exclusion_numbers_page.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kMsgNewListInfo =
    QStringLiteral("\n\nGive a friendly name to your Exclusion list so that you can identify it easily.");

} // namespace

// Members are built in declaration order, so context exists before the store reads its paths, and
// the store and lists page exist before the pages that take them by reference.
CExclusion_Wizard::CExclusion_Wizard(QWidget *parent, CContext ctx)
    : QDialog(parent), context(std::move(ctx)), store(CExclusion_Store::ForPaths(context.paths)),
      pages(new QStackedWidget(this)), lists(new CExclusion_Lists_Page(this, context, store)),
      numbers(new CExclusion_Numbers_Page(this, context, store, *lists)), info(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Exclusion List Wizard"));
    info->setWordWrap(true);
    pages->addWidget(lists);
    pages->addWidget(numbers);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(info);
    connect(lists, &CExclusion_Lists_Page::openList, this, &CExclusion_Wizard::OpenNumbersPage);
    connect(lists, &CExclusion_Lists_Page::closeClicked, this, &CExclusion_Wizard::reject);
    connect(numbers, &CExclusion_Numbers_Page::left, this, &CExclusion_Wizard::ReturnToLists);
    resize(640, 440);
    // The data folder is prepared before LoadLists reads the lists.
    PrepareDataFolder(context.paths);
    lists->LoadLists();
}

QString CExclusion_Wizard::InfoText() const
{
    return info->text();
}

int CExclusion_Wizard::Page() const
{
    // Pages are counted from 1: index 0, the lists, is page 1.
    return pages->currentIndex() + 1;
}

void CExclusion_Wizard::OpenNumbersPage(bool isNew, const QString &name, const QStringList &list)
{
    numbers->Open(isNew, name, list);
    info->setText(isNew ? kMsgNewListInfo : QString());
    pages->setCurrentIndex(1);
}

void CExclusion_Wizard::ReturnToLists()
{
    info->clear();
    pages->setCurrentIndex(0);
}

void CExclusion_Wizard::reject()
{
    // The checks stop at the first refusal, so the lists page is asked only once the numbers page
    // has agreed to be left.
    if (numbers->Working() || !numbers->MayLeave() || !lists->MayClose())
        return;
    QDialog::reject();
}
