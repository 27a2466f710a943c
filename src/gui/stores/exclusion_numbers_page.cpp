/*
 * Runs page 2 of the exclusion wizard: one list's numbers, edited in memory and written to the
 * store only by SaveList. Open puts the page in new-list or existing-list mode; a new list must
 * pass Next, which checks its name against the lists page, before the number editor is enabled.
 * Adding, updating, removing and importing numbers set numbersChanged. SaveList creates or saves
 * the list, tells the lists page through ListSaved, then Leave clears the page and emits left.
 * Import and export are delegated to callbacks in the wizard context and guarded by the working
 * flag.
 */
#include "gui/stores/exclusion_numbers_page.h"

#include "gui/stores/exclusion_lists_page.h"
#include "core/stores/exclusion_store.h"
#include "core/stores/store_texts.h"
#include "gui/stores/update_ex_num_dlg.h"

#include "core/app/app_services.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/please_wait_dlg.h"
#include "core/recipients/recipient_rules.h"
#include "core/stores/exclusion_rules.h"
#include "gui/widgets/string_column_model.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

using namespace exclusion_wizard;

namespace {

// Asked by MayLeave when numbers were changed and not saved.
const QString kMsgUnsavedNumbers = QStringLiteral("You have made changes in exclusion number list that have not "
                                                  "been saved yet.\n\nDo you want to save the Changes?");

} // namespace

// The Next button and the number editor start null and are created in the body, before any member
// uses them.
CExclusion_Numbers_Page::CExclusion_Numbers_Page(QWidget *parent, const CExclusion_Wizard_Context &ctx,
                                                 CExclusion_Store &exclusionStore, CExclusion_Lists_Page &listsPage)
    : QWidget(parent), context(ctx), store(exclusionStore), lists(listsPage),
      numberModel(new CString_Column_Model(kExclusionNumberHeader, this)), numberView(ListView(this, numberModel)),
      listName(new QLabel(this)), totalNumbers(new QLabel(this)), nameEdit(new QLineEdit(this)),
      numberEdit(new QLineEdit(this)), pathEdit(new QLineEdit(this)), nextButton(nullptr), numberEditor(nullptr)
{
    // Caps typed input at the same limits the update dialogs apply.
    nameEdit->setMaxLength(kMaxListNameLength);
    numberEdit->setMaxLength(kMaxNumberLength);
    nextButton = MakeButton(this, "Next >");
    connect(nextButton, &QPushButton::clicked, this, &CExclusion_Numbers_Page::Next);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("List Name :"), this));
    nameRow->addWidget(nameEdit, 1);
    nameRow->addWidget(nextButton);
    nameRow->addWidget(listName);

    numberEditor = new QWidget(this);
    auto *grid = new QGridLayout(numberEditor);
    grid->addWidget(new QLabel(QStringLiteral("Enter Exclusion Number :"), numberEditor), 0, 0);
    grid->addWidget(numberEdit, 0, 1);
    auto *add = MakeButton(numberEditor, "Add Number");
    connect(add, &QPushButton::clicked, this, &CExclusion_Numbers_Page::AddNumber);
    grid->addWidget(add, 0, 2);
    // The list spans grid rows 1 to 6 in columns 0 and 1; the five command buttons below take rows
    // 1 to 5 of column 2.
    grid->addWidget(numberView, 1, 0, 6, 2);
    const std::pair<const char *, void (CExclusion_Numbers_Page::*)()> commands[] = {
        {"Update Number", &CExclusion_Numbers_Page::UpdateNumber},
        {"Remove Number", &CExclusion_Numbers_Page::RemoveNumbers},
        {"Browse File", &CExclusion_Numbers_Page::BrowseFile},
        {"Update Name", &CExclusion_Numbers_Page::UpdateName},
        {"Export Number", &CExclusion_Numbers_Page::ExportNumbers},
    };
    int row = 1;
    for (const auto &[text, slot] : commands) {
        auto *b = MakeButton(numberEditor, text);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, row++, 2);
    }
    // Row 7 holds the count, row 8 the file path across all three columns.
    grid->addWidget(totalNumbers, 7, 0);
    auto *pathRow = new QHBoxLayout;
    pathEdit->setReadOnly(true);
    pathEdit->setProperty("controlId", 1154);
    auto *load = MakeButton(numberEditor, "Load");
    connect(load, &QPushButton::clicked, this, &CExclusion_Numbers_Page::LoadFile);
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(load);
    grid->addLayout(pathRow, 8, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    auto *back = MakeButton(this, "< Back");
    auto *save = MakeButton(this, "Save");
    connect(back, &QPushButton::clicked, this, &CExclusion_Numbers_Page::Back);
    connect(save, &QPushButton::clicked, this, [this] { SaveList(); });
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(numberEditor, 1);
    layout->addLayout(buttons);
    // The filter maps the Delete key to RemoveNumbers, and a double-click opens the number for
    // update.
    numberView->installEventFilter(this);
    connect(numberView, &QTableView::doubleClicked, this, &CExclusion_Numbers_Page::UpdateNumber);
}

void CExclusion_Numbers_Page::ShowNumbers()
{
    numberModel->SetStrings(numbers);
    totalNumbers->setText(TotalNumbersText(numbers.size()));
}

// For an existing list the name is accepted already and stays read-only; for a new list the name
// is editable, Next shows, and the number editor stays disabled until Next accepts the name. The
// path and number fields are cleared so nothing carries over from a previous list.
void CExclusion_Numbers_Page::Open(bool isNew, const QString &name, const QStringList &list)
{
    newList = isNew;
    nameAccepted = !isNew;
    editing = name;
    numbers = list;
    numbersChanged = false;
    nameEdit->setText(name);
    nameEdit->setReadOnly(!isNew);
    nextButton->setVisible(isNew);
    numberEditor->setEnabled(!isNew);
    listName->setText(isNew ? QString() : name);
    pathEdit->clear();
    numberEdit->clear();
    ShowNumbers();
}

// Clears the numbers and the change flag before emitting left, so returning to page 1 leaves
// nothing pending here.
void CExclusion_Numbers_Page::Leave()
{
    numbers.clear();
    numbersChanged = false;
    ShowNumbers();
    emit left();
}

// A non-empty refusal text from the name check means the name is rejected and the page stays as it
// is. On acceptance the name is locked, Next is hidden and the number editor opens on an empty
// list.
void CExclusion_Numbers_Page::Next()
{
    const QString name = nameEdit->text().trimmed();
    if (const QString refusal = CheckNewListName(name, lists.Available()); !refusal.isEmpty())
        return CMessage_Box::Inform(window(), refusal);
    editing = name;
    nameAccepted = true;
    nameEdit->setReadOnly(true);
    nextButton->hide();
    listName->setText(name);
    numbers.clear();
    ShowNumbers();
    numberEditor->setEnabled(true);
    numberEdit->setFocus();
}

// Builds the keys of the current numbers, so the check can refuse one already present. The raw
// text is checked but the trimmed text is stored, and it goes to the top of the list.
void CExclusion_Numbers_Page::AddNumber()
{
    QSet<QString> keys;
    for (const QString &n : numbers)
        keys.insert(ExclusionKey(n));
    if (const QString refusal = CheckExclusionNumber(numberEdit->text(), keys); !refusal.isEmpty())
        return CMessage_Box::Inform(window(), refusal);
    numbers.prepend(numberEdit->text().trimmed());
    numbersChanged = true;
    numberEdit->clear();
    ShowNumbers();
}

// Only the first selected row is edited. Its own key is left out of the set, so saving it
// unchanged is not refused as a duplicate: for [A, B], editing row 1 checks the new text against A
// only.
void CExclusion_Numbers_Page::UpdateNumber()
{
    if (numbers.isEmpty())
        return CMessage_Box::Inform(window(), kMsgStoreListEmpty);
    const auto rows = SelectedRows(numberView);
    if (rows.empty())
        return CMessage_Box::Inform(window(), kMsgStoreSelectRecord);
    const int row = rows.front();
    CUpdate_Ex_Num editor(window(), QStringLiteral("Update Number"), numbers[row], kMaxNumberLength);
    if (CDialog_Runner::Run(editor) != QDialog::Accepted)
        return;
    QSet<QString> keys;
    for (int i = 0; i < numbers.size(); ++i) {
        if (i != row)
            keys.insert(ExclusionKey(numbers[i]));
    }
    if (const QString refusal = CheckExclusionNumber(editor.Text(), keys); !refusal.isEmpty())
        return CMessage_Box::Inform(window(), refusal);
    numbers[row] = editor.Text().trimmed();
    numbersChanged = true;
    ShowNumbers();
}

// Removes the selected rows from the in-memory list, walking from last to first as the lists page
// does, while a please-wait window shows; the window goes when this method returns.
void CExclusion_Numbers_Page::RemoveNumbers()
{
    if (numbers.isEmpty())
        return CMessage_Box::Inform(window(), kMsgStoreListEmpty);
    const auto rows = SelectedRows(numberView);
    if (rows.empty())
        return CMessage_Box::Inform(window(), kMsgStoreSelectRecord);
    CPlease_Wait_Dlg wait(window(), kMsgPleaseWait);
    wait.show();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        numbers.removeAt(*it);
    numbersChanged = true;
    ShowNumbers();
}

// Passes an empty path, where LoadFile passes the path typed in the path field.
void CExclusion_Numbers_Page::BrowseFile()
{
    ImportNumbers(QString());
}

void CExclusion_Numbers_Page::LoadFile()
{
    const QString path = pathEdit->text().trimmed();
    // The path must name an existing regular file before any import starts.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return CMessage_Box::Inform(window(), kMsgSelectValidFile);
    ImportNumbers(path);
}

// The working flag stops a second import or export from starting while the callback is still
// running. Added numbers go in front, in their own order: added [X, Y] and numbers [A] give [X, Y,
// A]. When nothing was added, only the returned path is shown.
void CExclusion_Numbers_Page::ImportNumbers(const QString &path)
{
    if (working || !context.importNumbers)
        return;
    working = true;
    const CList_Import_Outcome outcome = context.importNumbers(window(), numbers, path);
    working = false;
    if (!outcome.path.isEmpty())
        pathEdit->setText(outcome.path);
    if (outcome.added.isEmpty())
        return;
    numbers = outcome.added + numbers;
    numbersChanged = true;
    ShowNumbers();
}

// The same name returns without asking. The other available names, without the current one, are
// the ones checked for a clash. The store renames first; only on success are the lists page, the
// labels and the edited name updated.
void CExclusion_Numbers_Page::UpdateName()
{
    CUpdate_Ex_Num editor(window(), QStringLiteral("Update Name"), editing, kMaxListNameLength);
    if (CDialog_Runner::Run(editor) != QDialog::Accepted)
        return;
    const QString name = editor.Text().trimmed();
    if (name == editing)
        return;
    QStringList others = lists.Available();
    others.removeAll(editing);
    if (const QString refusal = CheckNewListName(name, others); !refusal.isEmpty())
        return CMessage_Box::Inform(window(), refusal);
    if (!CMessage_Box::Confirm(window(), kMsgContinue, EMsg_Icon::Question))
        return;
    if (auto r = store.RenameList(editing, name); !r.ok())
        return ShowFailure(window(), r);
    lists.ListRenamed(editing, name);
    editing = name;
    nameEdit->setText(name);
    listName->setText(name);
    Reload(context);
}

// Refuses an empty list; without an export callback it does nothing.
void CExclusion_Numbers_Page::ExportNumbers()
{
    if (working)
        return;
    if (numbers.isEmpty())
        return CMessage_Box::Inform(window(), kMsgStoreListEmpty);
    if (!context.exportNumbers)
        return;
    working = true;
    context.exportNumbers(window(), numbers);
    working = false;
}

// Returns whether the list was saved, so MayLeave can keep the page open on failure. An empty
// list, or a new list whose name never passed Next, is refused. A new list is created, an existing
// one saved; after success page 1 learns the name, then Leave clears this page.
bool CExclusion_Numbers_Page::SaveList()
{
    if (numbers.isEmpty()) {
        CMessage_Box::Inform(window(), kMsgStoreListEmpty);
        return false;
    }
    if (newList && !nameAccepted) {
        CMessage_Box::Inform(window(), kMsgInvalidName);
        return false;
    }
    if (!CMessage_Box::Confirm(window(), kMsgContinue, EMsg_Icon::Question))
        return false;
    const auto r = newList ? store.CreateList(editing, numbers) : store.SaveList(editing, numbers);
    if (!r.ok()) {
        ShowFailure(window(), r);
        return false;
    }
    lists.ListSaved(editing, newList);
    CMessage_Box::Inform(window(), kMsgListSaved);
    Leave();
    Reload(context);
    return true;
}

// Yes leaves only if the save succeeds; No drops the changes; any other answer stays on the page.
bool CExclusion_Numbers_Page::MayLeave()
{
    if (!numbersChanged)
        return true;
    switch (AskYesNoCancel(window(), kMsgUnsavedNumbers)) {
    case EMsg_Answer::Yes:
        return SaveList();
    case EMsg_Answer::No:
        return true;
    default:
        return false;
    }
}

// Goes back to page 1 only when no unsaved changes remain or the user chose to drop or save them.
void CExclusion_Numbers_Page::Back()
{
    if (MayLeave())
        Leave();
}

// Delete on the number list removes the selected numbers and is consumed; other events go to the
// base filter.
bool CExclusion_Numbers_Page::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete
        && watched == numberView) {
        RemoveNumbers();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
