/*
 * Runs page 1 of the exclusion wizard on two in-memory name lists, the available lists and the
 * lists in force, each mirrored into a one-column model by SetStrings. The move buttons change
 * only the in-force list and set inForceChanged; nothing reaches the store until SaveInForce, or a
 * Yes in MayClose, writes it. Deleting, in contrast, writes to the store at once. Page 2 is
 * reached through the openList signal, and reports back through ListSaved and ListRenamed, which
 * keep both lists in step. An event filter on both views maps the Delete key to the matching
 * command.
 */
#include "gui/stores/exclusion_lists_page.h"

#include "core/stores/exclusion_store.h"
#include "gui/widgets/string_column_model.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace exclusion_wizard;

namespace {

// Texts of the information and question boxes shown by the commands below.
const QString kMsgAvailableEmpty = QStringLiteral("Available list is empty.");
const QString kMsgSelectAvailable = QStringLiteral("Please select a record from the available list to continue.");
const QString kMsgInUse = QStringLiteral("Selected list is already in use.");
const QString kMsgAllInUse = QStringLiteral("All available lists are already in use.");
const QString kMsgInForceEmpty = QStringLiteral("'Exclude when sending SMS' list is empty.");
const QString kMsgSelectInForce =
    QStringLiteral("Please select a record from 'Exclude when sending SMS' list to continue.");
const QString kMsgOnlyOne = QStringLiteral("Please select only one record to update.");
const QString kMsgSelectList = QStringLiteral("Please select a record from the list to continue.");
const QString kMsgDeleteQuestion = QStringLiteral("Are you sure you want to delete the selected available list?");
const QString kMsgUnsavedInForce = QStringLiteral("You have made changes in 'Exclude when sending SMS' list that "
                                                  "have not been saved yet.\n\nDo you want to save the Changes?");

} // namespace

CExclusion_Lists_Page::CExclusion_Lists_Page(QWidget *parent, const CExclusion_Wizard_Context &ctx,
                                             CExclusion_Store &exclusionStore)
    : QWidget(parent), context(ctx), store(exclusionStore),
      availableModel(new CString_Column_Model(QStringLiteral("Available Lists"), this)),
      inForceModel(new CString_Column_Model(QStringLiteral("Exclude when sending SMS"), this)),
      availableView(ListView(this, availableModel)), inForceView(ListView(this, inForceModel))
{
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    // Each entry pairs a button caption with the member it runs; the loop builds the buttons in
    // this order, top to bottom.
    const std::pair<const char *, void (CExclusion_Lists_Page::*)()> moves[] = {
        {"Add >>", &CExclusion_Lists_Page::AddSelected},
        {"Add All >>", &CExclusion_Lists_Page::AddAll},
        {"<< Remove", &CExclusion_Lists_Page::RemoveSelected},
        {"<< Remove All", &CExclusion_Lists_Page::RemoveAll},
    };
    for (const auto &[text, slot] : moves) {
        auto *b = MakeButton(this, text);
        connect(b, &QPushButton::clicked, this, slot);
        middle->addWidget(b);
    }
    middle->addStretch();
    auto *lists = new QHBoxLayout;
    lists->addWidget(availableView, 1);
    lists->addLayout(middle);
    lists->addWidget(inForceView, 1);
    auto *buttons = new QHBoxLayout;
    const std::pair<const char *, void (CExclusion_Lists_Page::*)()> commands[] = {
        {"Add New", &CExclusion_Lists_Page::AddNew},     {"Update", &CExclusion_Lists_Page::UpdateList},
        {"Delete", &CExclusion_Lists_Page::DeleteLists}, {"Save", &CExclusion_Lists_Page::SaveInForce},
    };
    for (const auto &[text, slot] : commands) {
        auto *b = MakeButton(this, text);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *close = MakeButton(this, "Close");
    connect(close, &QPushButton::clicked, this, &CExclusion_Lists_Page::closeClicked);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    // The filter sends the Delete key to RemoveSelected or DeleteLists, depending on which view
    // has it.
    inForceView->installEventFilter(this);
    availableView->installEventFilter(this);
}

// A failed read is shown but does not stop the rest: the lists are displayed with whatever the
// reads left in them.
void CExclusion_Lists_Page::LoadLists()
{
    if (auto r = store.ReadIndex(available); !r.ok())
        ShowFailure(window(), r);
    if (auto r = store.ReadInForce(inForce); !r.ok())
        ShowFailure(window(), r);
    ShowLists();
    // Selecting the first row lets Add, Update and Delete work without a click.
    if (!available.isEmpty())
        availableView->selectRow(0);
}

void CExclusion_Lists_Page::ShowLists()
{
    availableModel->SetStrings(available);
    inForceModel->SetStrings(inForce);
}

// Names already in force are skipped, so the in-force list never holds a name twice from this
// method. If every selected name is already in force, the user is told and inForceChanged stays as
// it was.
void CExclusion_Lists_Page::AddSelected()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(window(), kMsgAvailableEmpty);
    const auto rows = SelectedRows(availableView);
    if (rows.empty())
        return CMessage_Box::Inform(window(), kMsgSelectAvailable);
    bool added = false;
    for (const int row : rows) {
        if (!inForce.contains(available[row])) {
            inForce << available[row];
            added = true;
        }
    }
    if (!added)
        return CMessage_Box::Inform(window(), kMsgInUse);
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

// Appends every available name not yet in force, in the available order; when all are already in
// force, nothing changes.
void CExclusion_Lists_Page::AddAll()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(window(), kMsgAvailableEmpty);
    bool added = false;
    for (const QString &name : available) {
        if (!inForce.contains(name)) {
            inForce << name;
            added = true;
        }
    }
    if (!added)
        return CMessage_Box::Inform(window(), kMsgAllInUse);
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

// Removes only from the in-memory list; the store keeps its copy until a save.
void CExclusion_Lists_Page::RemoveSelected()
{
    if (inForce.isEmpty())
        return CMessage_Box::Inform(window(), kMsgInForceEmpty);
    const auto rows = SelectedRows(inForceView);
    if (rows.empty())
        return CMessage_Box::Inform(window(), kMsgSelectInForce);
    // Walks the rows from last to first so that, with rows in ascending order, each removal leaves
    // the indexes still to be removed unshifted.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        inForce.removeAt(*it);
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

void CExclusion_Lists_Page::RemoveAll()
{
    if (inForce.isEmpty())
        return CMessage_Box::Inform(window(), kMsgInForceEmpty);
    inForce.clear();
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

// An empty name and no numbers, with the new flag set, put page 2 in its new-list mode.
void CExclusion_Lists_Page::AddNew()
{
    emit openList(true, QString(), {});
}

// The available selection is used first; only when it is empty does the in-force selection count.
// With nothing selected on the left and one row on the right, that right-hand name is opened. The
// list's numbers are read from the store before page 2 gets them, and a failed read opens nothing.
void CExclusion_Lists_Page::UpdateList()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(window(), kMsgAvailableEmpty);
    auto rows = SelectedRows(availableView);
    QStringList *from = &available;
    if (rows.empty()) {
        rows = SelectedRows(inForceView);
        from = &inForce;
    }
    // Checked before emptiness, so two selected rows are refused even on the fallback side.
    if (rows.size() > 1)
        return CMessage_Box::Inform(window(), kMsgOnlyOne);
    if (rows.empty())
        return CMessage_Box::Inform(window(), kMsgSelectList);
    const QString name = (*from)[rows.front()];
    QStringList list;
    if (auto r = store.ReadList(name, list); !r.ok())
        return ShowFailure(window(), r);
    emit openList(false, name, list);
}

// Asks before deleting, deletes the selected lists from the store, and only after a successful
// delete drops those names from both in-memory lists, so a deleted list does not linger in the
// in-force view.
void CExclusion_Lists_Page::DeleteLists()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(window(), kMsgAvailableEmpty);
    const auto rows = SelectedRows(availableView);
    if (rows.empty())
        return CMessage_Box::Inform(window(), kMsgSelectAvailable);
    if (!CMessage_Box::Confirm(window(), kMsgDeleteQuestion, EMsg_Icon::Question))
        return;
    QStringList names;
    for (const int row : rows)
        names << available[row];
    if (auto r = store.DeleteLists(names); !r.ok())
        return ShowFailure(window(), r);
    for (const QString &name : names) {
        available.removeAll(name);
        inForce.removeAll(name);
    }
    ShowLists();
    Reload(context);
}

// Asks even when nothing has changed, and clears inForceChanged only after the store accepts the
// save.
void CExclusion_Lists_Page::SaveInForce()
{
    if (!CMessage_Box::Confirm(window(), kMsgContinue, EMsg_Icon::Question))
        return;
    if (auto r = store.SaveInForce(inForce); !r.ok())
        return ShowFailure(window(), r);
    inForceChanged = false;
    Reload(context);
}

// An existing list that was saved is only redisplayed; a new name is appended after the others.
void CExclusion_Lists_Page::ListSaved(const QString &name, bool newList)
{
    if (newList)
        available << name;
    ShowLists();
}

// Replaces every occurrence of the old name in both lists, so a renamed list stays in force under
// its new name.
void CExclusion_Lists_Page::ListRenamed(const QString &from, const QString &to)
{
    for (QStringList *list : {&available, &inForce}) {
        for (QString &n : *list) {
            if (n == from)
                n = to;
        }
    }
    ShowLists();
}

// Any answer other than Yes or No, such as Cancel, keeps the window open. A Yes whose save fails
// also keeps it open, so unsaved changes are never dropped silently.
bool CExclusion_Lists_Page::MayClose()
{
    if (!inForceChanged)
        return true;
    switch (AskYesNoCancel(window(), kMsgUnsavedInForce)) {
    case EMsg_Answer::Yes:
        if (auto r = store.SaveInForce(inForce); !r.ok()) {
            ShowFailure(window(), r);
            return false;
        }
        inForceChanged = false;
        Reload(context);
        return true;
    case EMsg_Answer::No:
        return true;
    default:
        return false;
    }
}

// Returning true consumes the Delete key so the view does not handle it as well; every other event
// goes to the base filter.
bool CExclusion_Lists_Page::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (watched == inForceView) {
            RemoveSelected();
            return true;
        }
        if (watched == availableView) {
            DeleteLists();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
