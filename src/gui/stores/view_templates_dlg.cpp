/*
 * Lists the templates store in a one-column table and keeps the list in memory. Add New appends to
 * the file at once, Clear All saves at once, and Update, Clear Selected and Import only set
 * changed. Close saves the whole list against the mark taken at load time. The load runs on a
 * background job behind a please-wait window. Every command passes through Ready, which refuses
 * while IsWorking holds. Use Template merges the selected template into the composer text at its
 * selection.
 */
#include "core/stores/store_texts.h"
#include "gui/stores/view_templates_dlg.h"

#include "gui/stores/update_temp_dlg.h"

#include "core/app/app_services.h"
#include "gui/widgets/background_job.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"
#include "core/recipients/recipient_rules.h"
#include "gui/widgets/string_column_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kMsgOnlyOneUpdate = QStringLiteral("Please select only one record to update.");
const QString kMsgOnlyOneUse = QStringLiteral("Please select only one record to use template.");
const QString kMsgSelectTemplate = QStringLiteral("Please select a template message to continue.");
const QString kMsgMoved = QStringLiteral("Selected message has been moved to Message Composer window of Software.");
const QString kMsgTooLong = QStringLiteral(
    "Maximum characters limit is 1600.\n\nPress \u2018Yes\u2019 to continue to composer window and it will show "
    "first 1600 characters of your message otherwise press \u2018No\u2019.");

} // namespace

// store is built from context.storePath, so context must stay declared before store in the class.
CViewTemplates::CViewTemplates(QWidget *parent, CContext ctx)
    : QDialog(parent), context(std::move(ctx)), store(context.storePath),
      model(new CString_Column_Model(QStringLiteral("Template Message"), this)), view(new QTableView(this)),
      total(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Templates"));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setColumnWidth(0, 458);
    view->horizontalHeader()->setStretchLastSection(true);
    view->installEventFilter(this);
    // A double-click acts as Update.
    connect(view, &QTableView::doubleClicked, this, &CViewTemplates::Update);

    auto *buttons = new QVBoxLayout;
    // Each label also becomes the button's object name; the table's order is the order of the
    // buttons from top to bottom.
    const std::pair<const char *, void (CViewTemplates::*)()> commands[] = {
        {"Add New", &CViewTemplates::AddNew},
        {"Update", &CViewTemplates::Update},
        {"Clear Selected", &CViewTemplates::ClearSelected},
        {"Clear All", &CViewTemplates::ClearAll},
        {"Import Templates", &CViewTemplates::Import},
        {"Export Templates", &CViewTemplates::Export},
        {"Use Template", &CViewTemplates::UseTemplate},
        {"Close", &CViewTemplates::reject},
    };
    for (const auto &[text, slot] : commands) {
        auto *b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(text));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addWidget(view, 1);
    left->addWidget(total);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(640, 420);
    // Shows the empty list and a zero total until the load has finished.
    Show();
    StartLoading();
}

// A load still running goes with its job, a child of this window.
CViewTemplates::~CViewTemplates() = default;

void CViewTemplates::StartLoading()
{
    loading = true;
    // The QPointer lets the finishing lambda delete the wait window only if it still exists;
    // deleting a null pointer does nothing.
    QPointer<CPlease_Wait_Dlg> wait(new CPlease_Wait_Dlg(this, kMsgPleaseWait));
    wait->show();
    const QString path = context.storePath;
    struct CLoaded
    {
        CResult result;
        QStringList list;
        CText_File_Mark mark;
    };
    auto loaded = std::make_shared<CLoaded>();
    CBackground_Job::Run(
        this, [path, loaded] { loaded->result = CTemplate_Store(path).Load(loaded->list, loaded->mark); },
        [this, wait, loaded] {
            delete wait.data();
            FinishLoading(loaded->result, std::move(loaded->list), loaded->mark);
        });
}

void CViewTemplates::FinishLoading(const CResult &result, QStringList list, CText_File_Mark loadedMark)
{
    loading = false;
    loadedOk = result.ok();
    // On a failed read the list stays empty and the mark stays unset, and Close then saves only if
    // the user changed something.
    if (!loadedOk) {
        CMessage_Box::Inform(this, FileErrorText(result.text));
    } else {
        templates = std::move(list);
        mark = loadedMark;
    }
    Show(templates.isEmpty() ? -1 : 0);
    emit loaded();
}

void CViewTemplates::Show(int selectRow)
{
    // The model takes the whole list again on every call.
    model->SetStrings(templates);
    total->setText(QStringLiteral("Total Items : %1").arg(templates.size()));
    // A row of -1, or one past the end, selects nothing.
    if (selectRow >= 0 && selectRow < templates.size())
        view->selectRow(selectRow);
}

std::vector<int> CViewTemplates::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Sorted ascending; ClearSelected relies on this to remove rows from the end.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The commands' common refusals: nothing while a worker runs; "List is empty." for
// a command that needs rows.
bool CViewTemplates::Ready(bool needsRows)
{
    if (IsWorking())
        return false;
    if (needsRows && templates.isEmpty()) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return false;
    }
    return true;
}

// The one selected row, or nothing after the refusal for none or several.
std::optional<int> CViewTemplates::SingleSelection(const QString &manyText, const QString &noneText)
{
    const auto rows = SelectedRows();
    if (rows.size() == 1)
        return rows.front();
    CMessage_Box::Inform(this, rows.empty() ? noneText : manyText);
    return std::nullopt;
}

void CViewTemplates::AddNew()
{
    if (!Ready(false))
        return;
    // The editor gets the list for its own duplicate check.
    CUpdateTemp editor(this, templates);
    if (CDialog_Runner::Run(editor) != QDialog::Accepted)
        return;
    const QString text = editor.Text();
    if (templates.contains(text)) {
        CMessage_Box::Inform(this, kMsgTemplateExists);
        return;
    }
    // Stored at once, so a run that adds templates meanwhile sees it.
    if (const auto r = store.Append(text, &mark); !r.ok()) {
        CMessage_Box::Inform(this, FileErrorText(r.text));
        return;
    }
    // The new template goes first, matching the row that Show selects.
    templates.prepend(text);
    Show(0);
}

void CViewTemplates::Update()
{
    if (!Ready(true))
        return;
    const auto row = SingleSelection(kMsgOnlyOneUpdate, kMsgStoreSelectRecord);
    if (!row)
        return;
    CUpdateTemp editor(this, templates, templates[*row]);
    if (CDialog_Runner::Run(editor) != QDialog::Accepted)
        return;
    // The template is replaced in place; the store is written at Close.
    templates[*row] = editor.Text();
    changed = true;
    Show(*row);
}

void CViewTemplates::ClearSelected()
{
    if (!Ready(true))
        return;
    const auto rows = SelectedRows();
    if (rows.empty()) {
        CMessage_Box::Inform(this, kMsgStoreSelectRecord);
        return;
    }
    // Removing from the highest row down keeps the lower indices valid; for rows {1, 3}, row 3
    // goes first, then row 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        templates.removeAt(*it);
    changed = true;
    // Example: with 5 templates, removing rows 3 and 4 leaves 3, and row min(3, 2) = 2 is
    // selected. Clearing every row gives -1, which selects nothing.
    Show(std::min(rows.front(), int(templates.size()) - 1));
}

void CViewTemplates::ClearAll()
{
    if (!Ready(true))
        return;
    if (!CMessage_Box::Confirm(this, kMsgClearAllQuestion, EMsg_Icon::Warning))
        return;
    // The list is emptied even if saving fails; changed then stays true, so Close tries the save
    // again.
    templates.clear();
    changed = true;
    Show();
    if (const auto r = store.Save(templates, mark); !r.ok()) {
        CMessage_Box::Inform(this, r.code == EResult_Code::Changed ? r.text : FileErrorText(r.text));
        return;
    }
    changed = false;
}

void CViewTemplates::Import()
{
    if (!Ready(false) || !context.importTemplates)
        return;
    // working stays set while the import windows run, so commands reached meanwhile are refused.
    working = true;
    const CList_Import_Outcome outcome = context.importTemplates(this, templates);
    working = false;
    if (outcome.added.isEmpty())
        return;
    // The imported templates go in front of the list, in their own order.
    templates = outcome.added + templates;
    changed = true;
    Show(0);
}

void CViewTemplates::Export()
{
    if (!Ready(true) || !context.exportTemplates)
        return;
    working = true;
    context.exportTemplates(this, templates);
    working = false;
}

void CViewTemplates::UseTemplate()
{
    if (!Ready(true))
        return;
    const auto row = SingleSelection(kMsgOnlyOneUse, kMsgSelectTemplate);
    if (!row)
        return;
    const CComposer_Link &composer = context.composer;
    if (!composer.text || !composer.setText)
        return;
    // Without a selection getter, start and end are both 0.
    const auto [start, end] = composer.selection ? composer.selection() : std::pair<int, int>{0, 0};
    QString text = ComposeWithTemplate(composer.text(), start, end, templates[*row]);
    // If the merged text is over the limit, the user either drops it or accepts it cut to
    // kComposerLimit.
    if (ComposerCharacterCount(text) > kComposerLimit) {
        const CMessage_Request question{kCaptionConfirm, kMsgTooLong, EMsg_Icon::Warning, EMsg_Buttons::YesNo};
        if (CMessage_Box::Show(this, question) != EMsg_Answer::Yes)
            return;
        text.truncate(kComposerLimit);
    }
    composer.setText(text);
    CMessage_Box::Inform(this, kMsgMoved);
}

void CViewTemplates::reject()
{
    if (IsWorking())
        return;
    // A store that could not be read is not overwritten from an empty list.
    if (loadedOk || changed) {
        // The please-wait window stays up while the save runs on this thread.
        CPlease_Wait_Dlg wait(this, kMsgPleaseWait);
        wait.show();
        const auto r = store.Save(templates, mark);
        if (!r.ok())
            CMessage_Box::Inform(this, r.code == EResult_Code::Changed ? r.text : FileErrorText(r.text));
    }
    QDialog::reject();
}

bool CViewTemplates::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            ClearSelected();
            return true;
        }
        // Return or Enter in the list acts as Update, and the key does not reach the dialog's
        // default handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Update();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CViewTemplates::keyPressEvent(QKeyEvent *event)
{
    // Escape is swallowed, so only the Close button or the close box closes the window.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
