/*
 * Shows a sending run as it goes. The constructor builds the window, records the run and starts
 * it. A timer then polls the run every activityMs, feeding changed rows to the table model and
 * redrawing the state, the bars, the rate, the pause countdown and the per-device counts. Once the
 * run reports finished, ShowFinished sets the final texts, turns Stop into Close and shows Export.
 * Stop and a window close both ask first, then disable the window behind a please-wait window
 * while the run winds down. A close asked during the run sets closeRequested, so the window closes
 * itself after closeWaitMs.
 */
#include "gui/sending/sending_progress_dlg.h"

#include "core/app/data_folder.h"
#include "gui/app/help_commands.h"
#include "gui/export/export_flow.h"
#include "core/recipients/recipient_rules.h"
#include "gui/sending/progress_table_model.h"
#include "gui/sending/progress_widgets.h"
#include "core/sending/run_texts.h"
#include "core/sending/sent_item_sink.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kNoticeTail = QStringLiteral(
    "\n\nPlease do not operate your device while message sending process is going on. Operating the device "
    "functions during the messaging process may interrupt the execution and may result errors in process.");

// Example: 3725000 ms is 3725 s and gives "01:02:05". Hours do not wrap, so 90000 s gives
// "25:00:00".
QString Clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

} // namespace

CSMS_Sending_Dlg::CSMS_Sending_Dlg(QWidget *parent, CRun_Setup setup, CProgress_Dlg_Options options)
    : QDialog(parent), deliveryShown(setup.options.requestReports),
      run(std::make_unique<CSend_Run>(std::move(setup))), options(std::move(options))
{
    Build();
    exportFlow = new CExport_Flow(this);
    activity = new QTimer(this);
    activity->setInterval(this->options.activityMs);
    connect(activity, &QTimer::timeout, this, &CSMS_Sending_Dlg::OnTick);
    activity->start();
    // Recorded before the first message: a run that cannot be resumed must not start.
    if (const CResult recorded = run->OpenRecord(); !recorded.ok()) {
        QTimer::singleShot(0, this, [this, text = recorded.text] {
            activity->stop();
            CMessage_Box::Inform(this, text);
            reject();
        });
        return;
    }
    run->Start();
}

// The timer is stopped before the run is aborted, so no tick touches it. Join then waits for the
// run before the members go.
CSMS_Sending_Dlg::~CSMS_Sending_Dlg()
{
    activity->stop();
    run->Abort();
    run->Join();
}

// Searches all child widgets in a linear scan and returns the first whose controlId matches, or
// nullptr if none does.
QWidget *CSMS_Sending_Dlg::Control(int id) const
{
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->property("controlId").toInt() == id)
            return widget;
    }
    return nullptr;
}

void CSMS_Sending_Dlg::Build()
{
    using namespace progress_ctl;
    setWindowTitle(kSendingCaption);
    auto *layout = new QVBoxLayout(this);
    noticeLabel = TintedLabel(this, kNotice);
    noticeLabel->setText(kMsgPleaseWait + kNoticeTail);
    stateLabel = TintedLabel(this, kState);
    stateLabel->setText(kStatePopulating);
    layout->addWidget(noticeLabel);
    layout->addWidget(stateLabel);
    layout->addWidget(BuildList(), 1);
    rowsBar = Tag(new QProgressBar(this), kRowsBar);
    // The maximum is at least 1, so a run with no rows still gets a valid range.
    rowsBar->setRange(0, std::max(run->RowCount(), 1));
    rowsBar->setValue(0);
    activityBar = Tag(new QProgressBar(this), kActivityBar);
    activityBar->setRange(0, 100);
    activityBar->setTextVisible(false);
    totalsLabel = TintedLabel(this, kTotals);
    rateLabel = new QLabel(this);
    pauseLabel = TintedLabel(this, kPause);
    pauseLabel->hide();
    layout->addWidget(rowsBar);
    layout->addWidget(activityBar);
    auto *totals = new QHBoxLayout;
    totals->addWidget(totalsLabel, 1);
    totals->addWidget(rateLabel);
    layout->addLayout(totals);
    layout->addWidget(pauseLabel);
    layout->addWidget(BuildDeviceCounts());
    auto *buttons = new QHBoxLayout;
    auto *help = Tag(new CLink_Label(QStringLiteral("Need help? Click here to contact us."), this), kHelp);
    help->SetPointing(true);
    connect(help, &CLink_Label::clicked, this, [this] { CHelp_Commands::ShowSupport(this); });
    stopButton = Tag(new QPushButton(QStringLiteral("Stop"), this), kStopClose);
    // Stop stays disabled until the first tick switches the state from populating to sending.
    stopButton->setEnabled(false);
    exportButton = Tag(new QPushButton(QStringLiteral("Export"), this), kExport);
    exportButton->setEnabled(false);
    // Export stays hidden and disabled until ShowFinished.
    exportButton->hide();
    buttons->addWidget(help, 1);
    buttons->addWidget(exportButton);
    buttons->addWidget(stopButton);
    layout->addLayout(buttons);
    connect(stopButton, &QPushButton::clicked, this, &CSMS_Sending_Dlg::StopOrClose);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (this->options.exportRows)
            this->options.exportRows(*exportFlow, *run);
    });
    resize(760, 520);
}

QWidget *CSMS_Sending_Dlg::BuildList()
{
    model = new CProgress_Table_Model(*run, deliveryShown, this);
    list = Tag(new QTableView(this), progress_ctl::kList);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const bool retry = options.retryOn;
    // The product's 100 pixels cut an international number to "+44..." in most fonts.
    const int numberWidth = std::max(100, list->fontMetrics().horizontalAdvance(QStringLiteral("+000000000000000")) + 12);
    // A width of 0 hides a column. With retries on, two of the wide columns lose 50 pixels each
    // and the seventh column shows at 50; with retries off, that column stays hidden.
    const int widths[kColumnCount] = {numberWidth, 150, 0, 0, retry ? 200 : 250, retry ? 150 : 200, retry ? 50 : 0, 0};
    for (int c = 0; c < kColumnCount; ++c) {
        list->setColumnWidth(c, widths[c]);
        list->setColumnHidden(c, widths[c] == 0);
    }
    // The delivery column gets its own width only when delivery reports were asked for.
    if (deliveryShown)
        list->setColumnWidth(CProgress_Table_Model::kDeliveryColumn, 160);
    return list;
}

// Sent, failed and unconfirmed per device, as the command line's summary counts them.
QWidget *CSMS_Sending_Dlg::BuildDeviceCounts()
{
    deviceCounts = Tag(new QTableWidget(0, 4, this), progress_ctl::kDevices);
    deviceCounts->setHorizontalHeaderLabels(
        {QStringLiteral("Device"), QStringLiteral("Sent"), QStringLiteral("Failed"), QStringLiteral("Unconfirmed")});
    deviceCounts->verticalHeader()->hide();
    deviceCounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceCounts->setSelectionMode(QAbstractItemView::NoSelection);
    deviceCounts->setFocusPolicy(Qt::NoFocus);
    deviceCounts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const int rowHeight = deviceCounts->fontMetrics().height() + 6;
    deviceCounts->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    deviceCounts->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Up to three devices show whole; more scroll, so the window keeps its size.
    const int devices = int(run->DeviceCounts().size());
    // Example: 5 devices give the header plus 3 rows, and 0 devices still get room for 1 row.
    deviceCounts->setFixedHeight(deviceCounts->horizontalHeader()->sizeHint().height() +
                                 std::clamp(devices, 1, 3) * rowHeight + 2 * deviceCounts->frameWidth());
    ShowDeviceCounts();
    return deviceCounts;
}

void CSMS_Sending_Dlg::ShowDeviceCounts()
{
    const std::vector<CDevice_Counts> counts = run->DeviceCounts();
    // The table is resized to the run's current device list. Items are created once, with the
    // number columns right-aligned, and a text is written only when it differs.
    deviceCounts->setRowCount(int(counts.size()));
    for (int r = 0; r < int(counts.size()); ++r) {
        const CDevice_Counts &device = counts[size_t(r)];
        const QString cells[4] = {device.lost ? device.deviceText + QStringLiteral(", device lost") : device.deviceText,
                                  QString::number(device.sent), QString::number(device.failed),
                                  QString::number(device.unconfirmed)};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem *item = deviceCounts->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                if (c > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                deviceCounts->setItem(r, c, item);
            }
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
    }
}

void CSMS_Sending_Dlg::OnTick()
{
    // Only the rows the run marks as changed since the last tick are refreshed.
    model->Refresh(run->TakeChangedRows());
    const CRun_Status status = run->Status();
    if (!finishedShown && stateLabel->text() == kStatePopulating) {
        stateLabel->setText(kStateSending);
        stopButton->setEnabled(true);
    }
    totalsLabel->setText(run->Totals());
    // The value is clamped to the bar's maximum.
    rowsBar->setValue(int(std::min<qint64>(status.rowsFinished, rowsBar->maximum())));
    // The rate line shows only when the rate is positive, and a negative time left is shown as
    // 00:00:00.
    rateLabel->setText(status.ratePerMinute > 0 ? QStringLiteral("%1 per minute, %2 left")
                                                      .arg(status.ratePerMinute, 0, 'f', 1)
                                                      .arg(Clock(std::max<qint64>(status.etaMs, 0)))
                                                : QString());
    ShowPause(status);
    ShowDeviceCounts();
    // A finished run moves to ShowFinished, and the activity bar does not step again.
    if (status.finished) {
        ShowFinished();
        return;
    }
    if (!status.pausing)
        activityBar->setValue(activityBar->value() >= 100 ? 0 : activityBar->value() + 5);
}

// The countdown in whole seconds, as the pause label counts it down.
void CSMS_Sending_Dlg::ShowPause(const CRun_Status &status)
{
    // The countdown is hidden when there is no pause, and also once a stop is asked for.
    if (!status.pausing || status.stopRequested) {
        pauseLabel->clear();
        pauseLabel->hide();
        return;
    }
    activityBar->setValue(0);
    // Rounds up to a whole second: 1200 ms becomes 2000, and 0 stays 0.
    pauseLabel->setText(PauseText((status.pauseRemainingMs + 999) / 1000 * 1000));
    pauseLabel->show();
}

void CSMS_Sending_Dlg::ShowFinished()
{
    // Runs once. A later call returns at once.
    if (finishedShown)
        return;
    finishedShown = true;
    activity->stop();
    // A last refresh picks up the rows that changed since the final tick.
    model->Refresh(run->TakeChangedRows());
    const CRun_Status status = run->Status();
    // A stopped run says so and keeps the bars where the work stopped.
    const bool stopped = status.stopRequested;
    stateLabel->setText(stopped ? kStateStopped : kStateFinished);
    setWindowTitle(stopped ? kStoppedCaption : kFinishedCaption);
    noticeLabel->setText((stopped ? kStoppedCaption : kFinishedCaption) + kNoticeTail);
    totalsLabel->setText(run->Totals());
    ShowDeviceCounts();
    stopButton->setText(QStringLiteral("Close"));
    stopButton->setEnabled(true);
    exportButton->show();
    exportButton->setEnabled(true);
    // A finished run fills the bar; a stopped one keeps the count of rows finished.
    rowsBar->setValue(stopped ? int(std::min<qint64>(status.rowsFinished, rowsBar->maximum())) : rowsBar->maximum());
    activityBar->setValue(stopped ? 0 : 100);
    // Closes the please-wait window from BeginStop and enables the window that BeginStop disabled.
    if (pleaseWait)
        pleaseWait->close();
    setEnabled(true);
    // A store failure takes the place of the count of unwritten items, so at most one of the two
    // messages shows.
    if (const QString failure = run->StoreFailure(); !failure.isEmpty())
        CMessage_Box::Inform(this, SentItemsUnwritableText(AppPaths().sentItems, failure));
    else if (const int unwritten = run->UnwrittenSentItems(); unwritten > 0)
        CMessage_Box::Inform(this, QStringLiteral("%1 sent items could not be written to the sent items file.").arg(unwritten));
    // A close asked during the run is carried out here. closing is set, so reject and closeEvent
    // let it through.
    if (closeRequested)
        QTimer::singleShot(options.closeWaitMs, this, [this] {
            closing = true;
            accept();
        });
}

bool CSMS_Sending_Dlg::AskStop()
{
    return CMessage_Box::Show(this, {kCaptionConfirm, kStopQuestion, EMsg_Icon::Information, EMsg_Buttons::YesNo}) ==
           EMsg_Answer::Yes;
}

bool CSMS_Sending_Dlg::ExportRunning() const
{
    return exportFlow->Running();
}

void CSMS_Sending_Dlg::StopOrClose()
{
    // While an export is running, the press does nothing. After the finish it closes; before the
    // finish it asks and then stops.
    if (ExportRunning())
        return; // the file is being written from these rows
    if (finishedShown) {
        closing = true;
        accept();
        return;
    }
    if (!AskStop())
        return;
    BeginStop();
}

// The run winds down behind the please-wait window: submissions under way finish
// first, which may take a while on a slow modem.
void CSMS_Sending_Dlg::BeginStop()
{
    // The please-wait window is created only once. The window stays disabled until ShowFinished
    // enables it again.
    stopButton->setEnabled(false);
    if (!pleaseWait) {
        pleaseWait = new CPlease_Wait_Dlg(this, kMsgPleaseWait);
        pleaseWait->setAttribute(Qt::WA_DeleteOnClose);
        pleaseWait->show();
    }
    setEnabled(false);
    run->Stop();
}

void CSMS_Sending_Dlg::closeEvent(QCloseEvent *event)
{
    // An export in progress blocks closing. A closing or finished window closes; otherwise the
    // event is ignored and the stop question is asked once.
    if (ExportRunning()) {
        event->ignore();
        return;
    }
    if (closing || finishedShown) {
        closing = true;
        event->accept();
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeRequested || !AskStop())
        return;
    // Set only after a Yes. A second close while the run winds down returns without asking, and
    // ShowFinished closes the window later.
    closeRequested = true;
    BeginStop();
}

void CSMS_Sending_Dlg::reject()
{
    // Only passes the reject on when closing is set; otherwise Escape leaves the window open.
    if (closing)
        QDialog::reject();
}
