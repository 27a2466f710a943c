/*
 * Shows the records of the sent-items store in a table, with their deliveries from the run
 * database and a details pane for the selected record. The constructor builds the widgets and
 * starts a background load; FinishLoading and ShowLoadedRows then hand the rows to the view. The
 * loading flag, and the exporting flag during Export, make every command and Close refuse through
 * IsWorking. Clear Selected only edits the model and sets changed, and reject writes the remaining
 * records back; Clear All rewrites the store at once. Both writes pass the file mark taken at load
 * time.
 */
#include "core/stores/store_texts.h"
#include "gui/stores/sent_items_dlg.h"

#include "gui/stores/sent_items_model.h"

#include "core/app/app_services.h"
#include "core/app/trace.h"
#include "gui/widgets/background_job.h"
#include "gui/widgets/message_box.h"
#include "core/recipients/recipient_rules.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Serves as the button label and, with a period appended, as the context-menu action.
const QString kSendToComposer = QStringLiteral("Send selected items to SMS Composer");

// Auto-default is off so that a focused button never becomes the dialog's default and takes Enter;
// each button also gets its id as the controlId property and an object name.
QPushButton *Button(QWidget *parent, const QString &text, int id, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty("controlId", id);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// What the run database says of the records' messages; without a readable database
// the list is shown without it.
CSent_Item_Deliveries LoadDeliveries(const std::vector<CSent_Item> &items)
{
    // A failed join is only traced, and an empty set is returned, so the record list still loads.
    auto joined = CSent_Item_Deliveries::JoinRecorded(items);
    if (!joined.ok()) {
        Trace(QStringLiteral("sent items: no deliveries: %1").arg(joined.result.text));
        return {};
    }
    return std::move(joined.value);
}

} // namespace

// store is built from context.storePath, so context must stay declared before store in the class.
CSent_Items::CSent_Items(QWidget *parent, CContext ctx)
    : QDialog(parent), context(std::move(ctx)), store(context.storePath), model(new CSent_Items_Model(this)),
      view(new QTableView(this)), total(new QLabel(this)), classes(new QLabel(this)), selected(new QLabel(this)),
      details(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Sent Items"));
    view->setProperty("controlId", 1003);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed-height rows spare the view from sizing each row one by one, which counts when the list
    // holds many records.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->setColumnWidth(0, 100);
    view->setColumnWidth(1, 200);
    view->setColumnWidth(2, 100);
    view->horizontalHeader()->setStretchLastSection(true);
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    // A selection change refreshes the counts and the pane; a click also reruns ShowDetails, so
    // clicking a row that is already selected refreshes the pane too.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        UpdateCounts();
        ShowDetails();
    });
    connect(view, &QTableView::clicked, this, [this] { ShowDetails(); });

    total->setProperty("controlId", 1102);
    selected->setProperty("controlId", 1103);
    classes->setObjectName(QStringLiteral("statusClasses"));
    details->setProperty("controlId", 1023);
    details->setReadOnly(true);
    details->setMaximumHeight(110);

    auto *toComposer = Button(this, kSendToComposer, 1114, "sendToComposer");
    auto *exportButton = Button(this, QStringLiteral("Export"), 1143, "export");
    auto *clearAll = Button(this, QStringLiteral("Clear All"), 1026, "clearAll");
    auto *clearSelected = Button(this, QStringLiteral("Clear Selected"), 1028, "clearSelected");
    auto *close = Button(this, QStringLiteral("Close"), 2, "close");
    connect(toComposer, &QPushButton::clicked, this, &CSent_Items::SendToComposer);
    connect(exportButton, &QPushButton::clicked, this, &CSent_Items::Export);
    connect(clearAll, &QPushButton::clicked, this, &CSent_Items::ClearAll);
    connect(clearSelected, &QPushButton::clicked, this, &CSent_Items::ClearSelected);
    connect(close, &QPushButton::clicked, this, &CSent_Items::reject);

    auto *counts = new QHBoxLayout;
    counts->addWidget(total);
    counts->addSpacing(24);
    counts->addWidget(classes);
    counts->addStretch();
    counts->addWidget(selected);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(toComposer);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(clearAll);
    buttons->addWidget(clearSelected);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(view, 1);
    layout->addWidget(new QLabel(QStringLiteral("Select an item to see the message details :"), this));
    layout->addWidget(details);
    layout->addLayout(buttons);
    resize(760, 520);

    // Before the load ends the labels show zero, because the model is still empty; StartLoading
    // only starts the job.
    UpdateCounts();
    UpdateClassCounts();
    StartLoading();
}

// A load still running goes with its job, a child of this window.
CSent_Items::~CSent_Items() = default;

QString CSent_Items::DetailsText() const
{
    return details->toPlainText();
}

QString CSent_Items::ClassCountsText() const
{
    return classes->text();
}

// The worker lambda captures only a copy of the path and the shared result, never this; only the
// finishing lambda touches the window, moving the results into it.
void CSent_Items::StartLoading()
{
    loading = true;
    const QString path = context.storePath;
    struct CLoaded
    {
        std::vector<CSent_Item> items;
        CSent_Item_Deliveries deliveries;
        CText_File_Mark mark;
    };
    auto loaded = std::make_shared<CLoaded>();
    CBackground_Job::Run(
        this,
        [path, loaded] {
            // A missing or unreadable store is an empty list.
            CSent_Items_Store(path).Load(loaded->items, loaded->mark);
            loaded->deliveries = LoadDeliveries(loaded->items);
        },
        [this, loaded] { FinishLoading(std::move(loaded->items), std::move(loaded->deliveries), loaded->mark); });
}

void CSent_Items::FinishLoading(std::vector<CSent_Item> items, CSent_Item_Deliveries deliveries,
                                CText_File_Mark loadedMark)
{
    // Every later Rewrite gets this mark; a Changed result from it is shown as its own text rather
    // than as a file error.
    mark = loadedMark;
    // No rows are shown yet; column 3 is widened only when a delivery column follows it, since
    // otherwise it is the last section and stretches.
    model->TakeItems(std::move(items), std::move(deliveries));
    if (model->ShowsDelivery())
        view->setColumnWidth(3, 200);
    UpdateClassCounts();
    ShowLoadedRows();
}

// Hands the loaded rows to the view a block per turn of the event loop, so that the
// window stays responsive at a million records; the window is ready after the last.
void CSent_Items::ShowLoadedRows()
{
    // With 250,000 records ShowMore shows 100,000, then 200,000 and then all 250,000, returning
    // true twice and false on the third call. With no records the first call already returns
    // false.
    constexpr size_t kBlock = 100'000;
    if (model->ShowMore(kBlock)) {
        // A zero-delay timer lets pending events run before the next block is shown.
        QTimer::singleShot(0, this, &CSent_Items::ShowLoadedRows);
        return;
    }
    // Only here does loading end, so commands and Close stay refused until the last block is
    // shown.
    loading = false;
    if (model->rowCount() > 0) {
        view->selectRow(0);
        view->setFocus();
    }
    UpdateCounts();
    ShowDetails();
    raise();
    activateWindow();
    emit loaded();
}

void CSent_Items::UpdateCounts()
{
    total->setText(QStringLiteral("Total Items : %1").arg(model->rowCount()));
    selected->setText(QStringLiteral("Selected Items : %1").arg(view->selectionModel()->selectedRows().size()));
}

// Counted when the records change, not on every selection: a store may hold a
// million records.
void CSent_Items::UpdateClassCounts()
{
    // Counts every record held, including the rows not yet handed to the view.
    const CStatus_Class_Counts counts = CountStatusClasses(model->Items());
    classes->setText(QStringLiteral("Successful : %1    Failed : %2    Unconfirmed : %3")
                         .arg(counts.success).arg(counts.failure).arg(counts.unconfirmed));
}

void CSent_Items::ShowDetails()
{
    // With no selection the pane is cleared; with several it keeps its last text. A single record
    // with neither number nor message also leaves the pane as it is.
    const auto rows = SelectedRows();
    if (rows.empty()) {
        details->clear();
        return;
    }
    if (rows.size() != 1)
        return;
    const CSent_Item &item = model->Item(rows.front());
    if (item.number.isEmpty() && item.message.isEmpty())
        return;
    // CR LF pairs become plain line breaks for the text edit.
    details->setPlainText(SentItemDetails(item).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

std::vector<int> CSent_Items::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Sorted ascending, because the selection model's order need not follow the rows;
    // SendToComposer relies on this for list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CSent_Items::ClearSelected()
{
    // The refusal is silent; runActive may be unset, so it is checked before it is called.
    if (IsWorking() || (context.runActive && context.runActive()))
        return;
    if (model->rowCount() == 0) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return;
    }
    const auto rows = SelectedRows();
    if (rows.empty()) {
        CMessage_Box::Inform(this, kMsgStoreSelectRecord);
        // With nothing selected, the current row's details are still shown next to the prompt.
        const int mark = view->currentIndex().row();
        if (mark >= 0)
            details->setPlainText(SentItemDetails(model->Item(mark)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return;
    }
    // Example: with 10 rows, current row 9 and rows 7 to 9 deleted, 7 rows remain and row min(9,
    // 6) = 6 is selected.
    const int selectionMark = view->currentIndex().isValid() ? view->currentIndex().row() : rows.front();
    // One flag per row; RemoveRows drops the flagged items and their deliveries in one pass, so
    // the two stay in step.
    std::vector<quint8> mask(size_t(model->rowCount()), 0);
    for (const int row : rows)
        mask[size_t(row)] = 1;
    model->RemoveRows(mask);
    UpdateClassCounts();
    // The store is not written here; reject writes the remaining records when the window closes.
    changed = true;
    details->clear();
    if (model->rowCount() > 0)
        view->selectRow(std::min(selectionMark, model->rowCount() - 1));
    details->clear();
    UpdateCounts();
}

void CSent_Items::ClearAll()
{
    if (IsWorking())
        return;
    if (model->rowCount() == 0) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return;
    }
    if (!CMessage_Box::Confirm(this, kMsgClearAllQuestion, EMsg_Icon::Warning))
        return;
    // Records a run appended after the window opened were never listed: they stay.
    const auto r = store.Rewrite({}, mark);
    if (!r.ok()) {
        // On failure the list is kept as it was.
        CMessage_Box::Inform(this, r.code == EResult_Code::Changed ? r.text : FileErrorText(r.text));
        return;
    }
    model->SetItems({});
    UpdateClassCounts();
    // The store now matches the empty list, so Close writes nothing.
    changed = false;
    details->clear();
    UpdateCounts();
}

void CSent_Items::SendToComposer()
{
    if (IsWorking())
        return;
    if (model->rowCount() == 0) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return;
    }
    const auto rows = SelectedRows();
    if (rows.empty())
        return;
    // The records are taken in ascending row order; the callback is optional.
    std::vector<CSent_Item> items;
    for (const int row : rows)
        items.push_back(model->Item(row));
    if (context.sendToComposer)
        context.sendToComposer(items);
    view->clearSelection();
    view->setFocus();
}

void CSent_Items::Export()
{
    if (IsWorking())
        return;
    if (model->rowCount() == 0) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return;
    }
    if (!context.exportItems)
        return;
    // The callback returns only when the export has ended, so commands and Close reached meanwhile
    // are refused by IsWorking.
    exporting = true;
    context.exportItems(this, model->Items(), model->Deliveries());
    exporting = false;
}

void CSent_Items::reject()
{
    // Covers the Close button, the close box and Escape, so none of them closes the window during
    // a load or an export.
    if (IsWorking())
        return;
    if (changed) {
        // A failed rewrite keeps the old file; the deletions are lost and the user is told.
        const auto r = store.Rewrite(model->Items(), mark);
        if (!r.ok())
            CMessage_Box::Inform(this, r.code == EResult_Code::Changed ? r.text : FileErrorText(r.text));
        changed = false;
    }
    QDialog::reject();
}

bool CSent_Items::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the list acts as Clear Selected, and the key goes no further.
    if (watched == view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        ClearSelected();
        return true;
    }
    // With an empty list the context-menu event is left to the default handling.
    if (watched == view && event->type() == QEvent::ContextMenu && model->rowCount() > 0) {
        QMenu menu(this);
        menu.addAction(kSendToComposer + u'.', this, &CSent_Items::SendToComposer);
        menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
