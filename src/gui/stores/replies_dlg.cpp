/*
 * Shows stored replies in a read-only table and exports them. ReplyCells turns one record into the
 * seven texts used by both the table rows and the export job, so the two agree cell for cell. The
 * dialog gets its data and its export through the load and exportReplies callbacks of its context;
 * Refresh reloads and rebuilds the model, and Export works on the records last loaded.
 * OpenRepliesWindow supplies those callbacks over the run store and the export flow.
 */
#include "gui/stores/replies_dlg.h"

#include "gui/export/export_flow.h"
#include "core/export/export_run.h"
#include "core/runs/run_store_location.h"
#include "core/stores/store_texts.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// With autoDefault off, Enter in the dialog does not press this button.
QPushButton *Button(QWidget *parent, const QString &text, int id)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty("controlId", id);
    b->setAutoDefault(false);
    return b;
}

} // namespace

QStringList ReplyColumnHeaders()
{
    // The order must match EReply_Column and ReplyCells, since the headers, the cells and the
    // constructor's widths are all indexed by column.
    return {QStringLiteral("Received"), QStringLiteral("Device"), QStringLiteral("Sender"), QStringLiteral("Message"),
            QStringLiteral("Run"),      QStringLiteral("Row"),    QStringLiteral("Opt-out")};
}

QStringList ReplyCells(const CReply_Record &reply)
{
    // A run of 0 or less marks a reply that answers no run; otherwise the stored row counts from
    // 0, so run 3, row 0 shows as "3" and "1".
    const bool answers = reply.run > 0;
    QString message = reply.reply.text;
    // An incomplete reply keeps its text with a marker added, so "Hel" shows as "Hel
    // (incomplete)".
    if (!reply.reply.complete)
        message += QStringLiteral(" (incomplete)");
    return {RunTimeText(reply.reply.receivedMs),
            reply.reply.device,
            reply.reply.sender,
            message,
            answers ? QString::number(reply.run) : QString(),
            answers ? QString::number(reply.row + 1) : QString(),
            reply.reply.optOut ? QStringLiteral("Yes") : QString()};
}

CExport_Job ReplyListExportJob(const std::vector<CReply_Record> &replies)
{
    CExport_Job job;
    // Only the two Excel formats are offered for this export.
    job.formats = {EExport_Format::Xlsx, EExport_Format::Xls};
    job.table = CExport_Table(kReplyColumnCount);
    job.table.Reserve(qsizetype(replies.size()));
    for (const CReply_Record &reply : replies) {
        const QStringList cells = ReplyCells(reply);
        // Each row passes all seven cells of ReplyCells, filling the seven-column table.
        job.table.AddRow(cells.constData(), int(cells.size()));
    }
    // The headers and success message travel with the job in ownList.
    CExport_Member_Info info;
    info.headers = ReplyColumnHeaders();
    info.successText = QStringLiteral("Replies have been exported successfully.");
    job.ownList = info;
    return job;
}

CReplies_Dlg::CReplies_Dlg(QWidget *parent, CContext ctx)
    : QDialog(parent), context(std::move(ctx)), model(new QStandardItemModel(0, kReplyColumnCount, this)),
      view(new QTableView(this)), total(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Replies"));
    model->setHorizontalHeaderLabels(ReplyColumnHeaders());
    view->setProperty("controlId", replies_ctl::kList);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    // One width per column in EReply_Column order; the last, Opt-out, then stretches to the view's
    // edge.
    const int widths[kReplyColumnCount] = {140, 110, 120, 200, 50, 50, 60};
    for (int c = 0; c < kReplyColumnCount; ++c)
        view->setColumnWidth(c, widths[c]);
    view->horizontalHeader()->setStretchLastSection(true);
    total->setProperty("controlId", replies_ctl::kTotal);

    auto *refresh = Button(this, QStringLiteral("Refresh"), replies_ctl::kRefresh);
    auto *exportButton = Button(this, QStringLiteral("Export"), replies_ctl::kExport);
    auto *close = Button(this, QStringLiteral("Close"), replies_ctl::kClose);
    connect(refresh, &QPushButton::clicked, this, &CReplies_Dlg::Refresh);
    connect(exportButton, &QPushButton::clicked, this, &CReplies_Dlg::Export);
    connect(close, &QPushButton::clicked, this, &CReplies_Dlg::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(total);
    layout->addWidget(view, 1);
    layout->addLayout(buttons);
    resize(820, 480);
    // The list is filled once while the dialog is built, before it is shown.
    Refresh();
}

void CReplies_Dlg::Refresh()
{
    // Clearing first means a missing load callback or a failed load leaves an empty list, and
    // Export then reports the empty-list message.
    replies.clear();
    if (context.load) {
        auto loaded = context.load();
        if (loaded.ok())
            replies = std::move(loaded.value);
        else
            CMessage_Box::Inform(this, loaded.result.text);
    }
    // The model is rebuilt from scratch each time, so rows never pile up across refreshes.
    model->removeRows(0, model->rowCount());
    for (const CReply_Record &reply : replies) {
        QList<QStandardItem *> items;
        for (const QString &cell : ReplyCells(reply)) {
            auto *item = new QStandardItem(cell);
            // The tooltip repeats the whole text, which a narrow column such as Message may cut
            // off.
            item->setToolTip(cell);
            items << item;
        }
        model->appendRow(items);
    }
    // The count is of the records loaded and is shown even when it is 0.
    total->setText(QStringLiteral("Total Replies : %1").arg(replies.size()));
}

void CReplies_Dlg::Export()
{
    // Export works on the records from the last Refresh, which are the same rows the table shows.
    if (replies.empty()) {
        CMessage_Box::Inform(this, kMsgStoreListEmpty);
        return;
    }
    if (context.exportReplies)
        context.exportReplies(this, replies);
}

void OpenRepliesWindow(QWidget *parent)
{
    CReplies_Dlg::CContext context;
    // A failed store open becomes the load's own failed result, which Refresh shows in a message
    // box.
    context.load = []() -> CResult_Of<std::vector<CReply_Record>> {
        auto store = OpenRunStore();
        if (!store.ok())
            return CResult_Of<std::vector<CReply_Record>>(store.result);
        return store.value->Replies();
    };
    context.exportReplies = [](QWidget *owner, const std::vector<CReply_Record> &replies) {
        CExport_Flow::RunModal(owner, ReplyListExportJob(replies));
    };
    // The dialog lives on this stack frame until Run returns, and the callbacks capture nothing.
    CReplies_Dlg dialog(parent, std::move(context));
    CDialog_Runner::Run(dialog);
}
