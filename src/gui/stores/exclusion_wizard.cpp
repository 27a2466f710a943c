#include "stores/store_texts.h"
#include "stores/exclusion_wizard.h"

#include "stores/update_ex_num_dlg.h"

#include "app/app_services.h"
#include "widgets/dialog_runner.h"
#include "widgets/message_box.h"
#include "widgets/please_wait_dlg.h"
#include "recipients/recipient_rules.h"
#include "stores/exclusion_rules.h"
#include "widgets/string_column_model.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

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
const QString kMsgContinue = QStringLiteral("Are you sure you want to continue?");
const QString kMsgNewListInfo =
    QStringLiteral("\n\nGive a friendly name to your Exclusion list so that you can identify it easily.");
const QString kMsgUnsavedNumbers = QStringLiteral("You have made changes in exclusion number list that have not "
                                                  "been saved yet.\n\nDo you want to save the Changes?");
const QString kMsgUnsavedInForce = QStringLiteral("You have made changes in 'Exclude when sending SMS' list that "
                                                  "have not been saved yet.\n\nDo you want to save the Changes?");

QTableView *ListView(QWidget *parent, CString_Column_Model *model)
{
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

EMsg_Answer AskYesNoCancel(QWidget *parent, const QString &text)
{
    return CMessage_Box::Show(parent, {kCaptionConfirm, text, EMsg_Icon::Question, EMsg_Buttons::YesNoCancel});
}

QPushButton *MakeButton(QWidget *parent, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(text));
    b->setAutoDefault(false);
    return b;
}

} // namespace

CExclusion_Wizard::CExclusion_Wizard(QWidget *parent, CContext ctx)
    : QDialog(parent), context(std::move(ctx)), store(CExclusion_Store::ForPaths(context.paths)),
      pages(new QStackedWidget(this)),
      availableModel(new CString_Column_Model(QStringLiteral("Available Lists"), this)),
      inForceModel(new CString_Column_Model(QStringLiteral("Exclude when sending SMS"), this)),
      numberModel(new CString_Column_Model(kExclusionNumberHeader, this)),
      availableView(ListView(this, availableModel)), inForceView(ListView(this, inForceModel)),
      numberView(ListView(this, numberModel)), info(new QLabel(this)), listName(new QLabel(this)),
      totalNumbers(new QLabel(this)), nameEdit(new QLineEdit(this)), numberEdit(new QLineEdit(this)),
      pathEdit(new QLineEdit(this)), nextButton(nullptr), numberEditor(nullptr)
{
    setWindowTitle(QStringLiteral("Exclusion List Wizard"));
    info->setWordWrap(true);
    pages->addWidget(BuildListsPage());
    pages->addWidget(BuildNumbersPage());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(info);
    inForceView->installEventFilter(this);
    availableView->installEventFilter(this);
    numberView->installEventFilter(this);
    connect(numberView, &QTableView::doubleClicked, this, &CExclusion_Wizard::UpdateNumber);
    resize(640, 440);
    PrepareDataFolder(context.paths);
    LoadLists();
}

QWidget *CExclusion_Wizard::BuildListsPage()
{
    auto *page = new QWidget(this);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    const std::pair<const char *, void (CExclusion_Wizard::*)()> moves[] = {
        {"Add >>", &CExclusion_Wizard::AddSelected},
        {"Add All >>", &CExclusion_Wizard::AddAll},
        {"<< Remove", &CExclusion_Wizard::RemoveSelected},
        {"<< Remove All", &CExclusion_Wizard::RemoveAll},
    };
    for (const auto &[text, slot] : moves) {
        auto *b = MakeButton(page, text);
        connect(b, &QPushButton::clicked, this, slot);
        middle->addWidget(b);
    }
    middle->addStretch();
    auto *lists = new QHBoxLayout;
    lists->addWidget(availableView, 1);
    lists->addLayout(middle);
    lists->addWidget(inForceView, 1);
    auto *buttons = new QHBoxLayout;
    const std::pair<const char *, void (CExclusion_Wizard::*)()> commands[] = {
        {"Add New", &CExclusion_Wizard::AddNew},     {"Update", &CExclusion_Wizard::UpdateList},
        {"Delete", &CExclusion_Wizard::DeleteLists}, {"Save", &CExclusion_Wizard::SaveInForce},
    };
    for (const auto &[text, slot] : commands) {
        auto *b = MakeButton(page, text);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *close = MakeButton(page, "Close");
    connect(close, &QPushButton::clicked, this, &CExclusion_Wizard::reject);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget *CExclusion_Wizard::BuildNumbersPage()
{
    auto *page = new QWidget(this);
    nameEdit->setMaxLength(kMaxListNameLength);
    numberEdit->setMaxLength(kMaxNumberLength);
    nextButton = MakeButton(page, "Next >");
    connect(nextButton, &QPushButton::clicked, this, &CExclusion_Wizard::Next);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("List Name :"), page));
    nameRow->addWidget(nameEdit, 1);
    nameRow->addWidget(nextButton);
    nameRow->addWidget(listName);

    numberEditor = new QWidget(page);
    auto *grid = new QGridLayout(numberEditor);
    grid->addWidget(new QLabel(QStringLiteral("Enter Exclusion Number :"), numberEditor), 0, 0);
    grid->addWidget(numberEdit, 0, 1);
    auto *add = MakeButton(numberEditor, "Add Number");
    connect(add, &QPushButton::clicked, this, &CExclusion_Wizard::AddNumber);
    grid->addWidget(add, 0, 2);
    grid->addWidget(numberView, 1, 0, 6, 2);
    const std::pair<const char *, void (CExclusion_Wizard::*)()> commands[] = {
        {"Update Number", &CExclusion_Wizard::UpdateNumber}, {"Remove Number", &CExclusion_Wizard::RemoveNumbers},
        {"Browse File", &CExclusion_Wizard::BrowseFile},     {"Update Name", &CExclusion_Wizard::UpdateName},
        {"Export Number", &CExclusion_Wizard::ExportNumbers},
    };
    int row = 1;
    for (const auto &[text, slot] : commands) {
        auto *b = MakeButton(numberEditor, text);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, row++, 2);
    }
    grid->addWidget(totalNumbers, 7, 0);
    auto *pathRow = new QHBoxLayout;
    pathEdit->setReadOnly(true);
    pathEdit->setProperty("controlId", 1154);
    auto *load = MakeButton(numberEditor, "Load");
    connect(load, &QPushButton::clicked, this, &CExclusion_Wizard::LoadFile);
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(load);
    grid->addLayout(pathRow, 8, 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    auto *back = MakeButton(page, "< Back");
    auto *save = MakeButton(page, "Save");
    connect(back, &QPushButton::clicked, this, &CExclusion_Wizard::Back);
    connect(save, &QPushButton::clicked, this, [this] { SaveList(); });
    buttons->addWidget(back);
    buttons->addStretch();
    buttons->addWidget(save);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(nameRow);
    layout->addWidget(numberEditor, 1);
    layout->addLayout(buttons);
    return page;
}

void CExclusion_Wizard::Fail(const CResult &r)
{
    const bool ruleText = r.code == EResult_Code::Refused || r.code == EResult_Code::Missing ||
                          r.code == EResult_Code::Changed;
    CMessage_Box::Inform(this, ruleText ? r.text : FileErrorText(r.text));
}

void CExclusion_Wizard::Reload()
{
    if (context.reloadExclusionSet)
        context.reloadExclusionSet();
}

std::vector<int> CExclusion_Wizard::Rows(QTableView *view) const
{
    std::vector<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CExclusion_Wizard::LoadLists()
{
    if (auto r = store.ReadIndex(available); !r.ok())
        Fail(r);
    if (auto r = store.ReadInForce(inForce); !r.ok())
        Fail(r);
    ShowLists();
    if (!available.isEmpty())
        availableView->selectRow(0);
}

void CExclusion_Wizard::ShowLists()
{
    availableModel->SetStrings(available);
    inForceModel->SetStrings(inForce);
}

void CExclusion_Wizard::ShowNumbers()
{
    numberModel->SetStrings(numbers);
    totalNumbers->setText(TotalNumbersText(numbers.size()));
}

QString CExclusion_Wizard::InfoText() const
{
    return info->text();
}

int CExclusion_Wizard::Page() const
{
    return pages->currentIndex() + 1;
}

void CExclusion_Wizard::AddSelected()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(this, kMsgAvailableEmpty);
    const auto rows = Rows(availableView);
    if (rows.empty())
        return CMessage_Box::Inform(this, kMsgSelectAvailable);
    bool added = false;
    for (const int row : rows) {
        if (!inForce.contains(available[row])) {
            inForce << available[row];
            added = true;
        }
    }
    if (!added)
        return CMessage_Box::Inform(this, kMsgInUse);
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

void CExclusion_Wizard::AddAll()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(this, kMsgAvailableEmpty);
    bool added = false;
    for (const QString &name : available) {
        if (!inForce.contains(name)) {
            inForce << name;
            added = true;
        }
    }
    if (!added)
        return CMessage_Box::Inform(this, kMsgAllInUse);
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

void CExclusion_Wizard::RemoveSelected()
{
    if (inForce.isEmpty())
        return CMessage_Box::Inform(this, kMsgInForceEmpty);
    const auto rows = Rows(inForceView);
    if (rows.empty())
        return CMessage_Box::Inform(this, kMsgSelectInForce);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        inForce.removeAt(*it);
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

void CExclusion_Wizard::RemoveAll()
{
    if (inForce.isEmpty())
        return CMessage_Box::Inform(this, kMsgInForceEmpty);
    inForce.clear();
    inForceChanged = true;
    inForceModel->SetStrings(inForce); // the available lists keep their selection
}

void CExclusion_Wizard::AddNew()
{
    OpenNumbersPage(true, QString(), {});
}

void CExclusion_Wizard::UpdateList()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(this, kMsgAvailableEmpty);
    auto rows = Rows(availableView);
    QStringList *from = &available;
    if (rows.empty()) {
        rows = Rows(inForceView);
        from = &inForce;
    }
    if (rows.size() > 1)
        return CMessage_Box::Inform(this, kMsgOnlyOne);
    if (rows.empty())
        return CMessage_Box::Inform(this, kMsgSelectList);
    const QString name = (*from)[rows.front()];
    QStringList list;
    if (auto r = store.ReadList(name, list); !r.ok())
        return Fail(r);
    OpenNumbersPage(false, name, list);
}

void CExclusion_Wizard::DeleteLists()
{
    if (available.isEmpty())
        return CMessage_Box::Inform(this, kMsgAvailableEmpty);
    const auto rows = Rows(availableView);
    if (rows.empty())
        return CMessage_Box::Inform(this, kMsgSelectAvailable);
    if (!CMessage_Box::Confirm(this, kMsgDeleteQuestion, EMsg_Icon::Question))
        return;
    QStringList names;
    for (const int row : rows)
        names << available[row];
    if (auto r = store.DeleteLists(names); !r.ok())
        return Fail(r);
    for (const QString &name : names) {
        available.removeAll(name);
        inForce.removeAll(name);
    }
    ShowLists();
    Reload();
}

void CExclusion_Wizard::SaveInForce()
{
    if (!CMessage_Box::Confirm(this, kMsgContinue, EMsg_Icon::Question))
        return;
    if (auto r = store.SaveInForce(inForce); !r.ok())
        return Fail(r);
    inForceChanged = false;
    Reload();
}

void CExclusion_Wizard::OpenNumbersPage(bool isNew, const QString &name, const QStringList &list)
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
    info->setText(isNew ? kMsgNewListInfo : QString());
    ShowNumbers();
    pages->setCurrentIndex(1);
}

void CExclusion_Wizard::ReturnToLists()
{
    numbers.clear();
    numbersChanged = false;
    ShowNumbers();
    info->clear();
    pages->setCurrentIndex(0);
}

void CExclusion_Wizard::Next()
{
    const QString name = nameEdit->text().trimmed();
    if (const QString refusal = CheckNewListName(name, available); !refusal.isEmpty())
        return CMessage_Box::Inform(this, refusal);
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

void CExclusion_Wizard::AddNumber()
{
    QSet<QString> keys;
    for (const QString &n : numbers)
        keys.insert(ExclusionKey(n));
    if (const QString refusal = CheckExclusionNumber(numberEdit->text(), keys); !refusal.isEmpty())
        return CMessage_Box::Inform(this, refusal);
    numbers.prepend(numberEdit->text().trimmed());
    numbersChanged = true;
    numberEdit->clear();
    ShowNumbers();
}

void CExclusion_Wizard::UpdateNumber()
{
    if (numbers.isEmpty())
        return CMessage_Box::Inform(this, kMsgStoreListEmpty);
    const auto rows = Rows(numberView);
    if (rows.empty())
        return CMessage_Box::Inform(this, kMsgStoreSelectRecord);
    const int row = rows.front();
    CUpdate_Ex_Num editor(this, QStringLiteral("Update Number"), numbers[row], kMaxNumberLength);
    if (CDialog_Runner::Run(editor) != QDialog::Accepted)
        return;
    QSet<QString> keys;
    for (int i = 0; i < numbers.size(); ++i) {
        if (i != row)
            keys.insert(ExclusionKey(numbers[i]));
    }
    if (const QString refusal = CheckExclusionNumber(editor.Text(), keys); !refusal.isEmpty())
        return CMessage_Box::Inform(this, refusal);
    numbers[row] = editor.Text().trimmed();
    numbersChanged = true;
    ShowNumbers();
}

void CExclusion_Wizard::RemoveNumbers()
{
    if (numbers.isEmpty())
        return CMessage_Box::Inform(this, kMsgStoreListEmpty);
    const auto rows = Rows(numberView);
    if (rows.empty())
        return CMessage_Box::Inform(this, kMsgStoreSelectRecord);
    CPlease_Wait_Dlg wait(this, kMsgPleaseWait);
    wait.show();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        numbers.removeAt(*it);
    numbersChanged = true;
    ShowNumbers();
}

void CExclusion_Wizard::BrowseFile()
{
    ImportNumbers(QString());
}

void CExclusion_Wizard::LoadFile()
{
    const QString path = pathEdit->text().trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return CMessage_Box::Inform(this, kMsgSelectValidFile);
    ImportNumbers(path);
}

void CExclusion_Wizard::ImportNumbers(const QString &path)
{
    if (working || !context.importNumbers)
        return;
    working = true;
    const CList_Import_Outcome outcome = context.importNumbers(this, numbers, path);
    working = false;
    if (!outcome.path.isEmpty())
        pathEdit->setText(outcome.path);
    if (outcome.added.isEmpty())
        return;
    numbers = outcome.added + numbers;
    numbersChanged = true;
    ShowNumbers();
}

void CExclusion_Wizard::UpdateName()
{
    CUpdate_Ex_Num editor(this, QStringLiteral("Update Name"), editing, kMaxListNameLength);
    if (CDialog_Runner::Run(editor) != QDialog::Accepted)
        return;
    const QString name = editor.Text().trimmed();
    if (name == editing)
        return;
    QStringList others = available;
    others.removeAll(editing);
    if (const QString refusal = CheckNewListName(name, others); !refusal.isEmpty())
        return CMessage_Box::Inform(this, refusal);
    if (!CMessage_Box::Confirm(this, kMsgContinue, EMsg_Icon::Question))
        return;
    if (auto r = store.RenameList(editing, name); !r.ok())
        return Fail(r);
    for (QStringList *list : {&available, &inForce}) {
        for (QString &n : *list) {
            if (n == editing)
                n = name;
        }
    }
    editing = name;
    nameEdit->setText(name);
    listName->setText(name);
    ShowLists();
    Reload();
}

void CExclusion_Wizard::ExportNumbers()
{
    if (working)
        return;
    if (numbers.isEmpty())
        return CMessage_Box::Inform(this, kMsgStoreListEmpty);
    if (!context.exportNumbers)
        return;
    working = true;
    context.exportNumbers(this, numbers);
    working = false;
}

bool CExclusion_Wizard::SaveList()
{
    if (numbers.isEmpty()) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return false;
    }
    if (newList && !nameAccepted) {
        CMessage_Box::Inform(this, kMsgInvalidName);
        return false;
    }
    if (!CMessage_Box::Confirm(this, kMsgContinue, EMsg_Icon::Question))
        return false;
    const auto r = newList ? store.CreateList(editing, numbers) : store.SaveList(editing, numbers);
    if (!r.ok()) {
        Fail(r);
        return false;
    }
    if (newList)
        available << editing;
    ShowLists();
    CMessage_Box::Inform(this, kMsgListSaved);
    ReturnToLists();
    Reload();
    return true;
}

// The question about unsaved numbers: Yes saves, No drops them, Cancel stays.
bool CExclusion_Wizard::AskSaveNumbers(bool &stay)
{
    stay = false;
    if (!numbersChanged)
        return true;
    switch (AskYesNoCancel(this, kMsgUnsavedNumbers)) {
    case EMsg_Answer::Yes:
        stay = !SaveList();
        return !stay;
    case EMsg_Answer::No:
        return true;
    default:
        stay = true;
        return false;
    }
}

void CExclusion_Wizard::Back()
{
    bool stay = false;
    AskSaveNumbers(stay);
    if (!stay)
        ReturnToLists();
}

void CExclusion_Wizard::reject()
{
    if (working)
        return;
    bool stay = false;
    AskSaveNumbers(stay);
    if (stay)
        return;
    if (inForceChanged) {
        switch (AskYesNoCancel(this, kMsgUnsavedInForce)) {
        case EMsg_Answer::Yes:
            if (auto r = store.SaveInForce(inForce); !r.ok())
                return Fail(r);
            inForceChanged = false;
            Reload();
            break;
        case EMsg_Answer::No:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

bool CExclusion_Wizard::eventFilter(QObject *watched, QEvent *event)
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
        if (watched == numberView) {
            RemoveNumbers();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
