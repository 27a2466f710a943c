/*
 * Shows this PC's share of a shared campaign while a CCampaign_Work runs on a background job. The
 * worker's event callback runs on its threads and only appends to `events` under `eventsLock`. A
 * 50 ms timer on the GUI thread swaps that queue out and feeds each event to ShowEvent. ShowEvent
 * updates the state label and the per-port tallies, and updates the row list through ShowRow. When
 * the job ends it sets `done`; the next tick calls ShowFinished, which shows the final counts and
 * the end text and turns Stop into Close. A close attempted before the end asks first, starts a
 * cooperative stop, and closes once the work has ended.
 */
#include "gui/campaigns/campaign_progress_dlg.h"

#include "gui/sending/sending_progress_dlg.h"
#include "gui/sending/progress_widgets.h"
#include "gui/widgets/background_job.h"
#include "gui/widgets/message_box.h"

#include "core/sending/row_result.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Shown while a stop is under way and the database can be reached. While the work waits for the
// database, the waiting text takes priority.
const QString kStoppingText = QStringLiteral("Stopping: submissions under way finish first");
// Column indices of the row list, in the order of the headers set in Build.
enum { kListRow, kListNumber, kListDevice, kListStatus };

// Returns a fixed sentence for the ends that need no detail. RecordRefused, StoreFailed and any
// value not listed fall back to the worker's own result.text.
QString EndText(const CCampaign_Work_Result &result, const QString &name)
{
    switch (result.end) {
    case ECampaign_Work_End::NoRowsLeft:
        return QStringLiteral("Campaign %1: no rows left to send.").arg(name);
    case ECampaign_Work_End::CampaignStopped:
        return QStringLiteral("Campaign %1 is stopped.").arg(name);
    case ECampaign_Work_End::StopAsked:
        return QStringLiteral("This PC stopped working on campaign %1; the other PCs go on.").arg(name);
    case ECampaign_Work_End::NoDeviceLeft:
        return QStringLiteral("No device left to work with.");
    case ECampaign_Work_End::RecordRefused:
    case ECampaign_Work_End::StoreFailed:
        break;
    }
    return result.text;
}

} // namespace

CCampaign_Progress_Dlg::CCampaign_Progress_Dlg(QWidget *parent, std::shared_ptr<CCampaign_Store> store,
                                               CCampaign_Work_Setup setup, qint64 campaignRows)
    : QDialog(parent), store(std::move(store)), devices(setup.options.devices), campaignName(setup.campaign.name)
{
    // The worker gets a raw pointer into the shared_ptr this dialog keeps. `store` is declared
    // before `worker`, so the store is destroyed after the worker.
    setup.store = this->store.get();
    // This callback runs on the worker's threads and must not touch widgets. It therefore only
    // queues a copy of the event under the lock.
    setup.onEvent = [this](const CCampaign_Work_Event &event) {
        std::lock_guard guard(eventsLock);
        events.push_back(event);
    };
    // The worker is created before Build, because ShowCounts runs at the end of Build and reads
    // worker->Totals().
    worker = std::make_unique<CCampaign_Work>(std::move(setup));
    Build(campaignRows);
    noticeLabel->setText(QStringLiteral("Campaign %1, shared with the other PCs that work on it. "
                                        "The list shows the rows this PC sends.")
                             .arg(campaignName));
    // Each tick drains the queue. The activity bar moves 5 per tick, so a sweep from 0 to 100
    // takes about twenty ticks, roughly a second.
    timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, &CCampaign_Progress_Dlg::OnTick);
    timer->start();
    job = new CBackground_Job(this);
    // The cancel hook lets the destructor's job->Cancel() reach the worker through Abort.
    job->SetCancelHook([this] { worker->Abort(); });
    // The end is shown by the next tick, after the events the work left.
    job->Start([this] { workResult = worker->Work(); }, [this] { done = true; });
}

CCampaign_Progress_Dlg::~CCampaign_Progress_Dlg()
{
    timer->stop();
    // The work uses this window's members: it ends before they go.
    job->Cancel();
    job->Join();
}

// Linear search over every child widget for the first one whose controlId property equals `id`. A
// widget without the property reads as 0, so asking for 0 can return an untagged widget.
QWidget *CCampaign_Progress_Dlg::Control(int id) const
{
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->property("controlId").toInt() == id)
            return widget;
    }
    return nullptr;
}

void CCampaign_Progress_Dlg::Build(qint64 campaignRows)
{
    using namespace progress_ctl;
    setWindowTitle(kSendingCaption);
    auto *layout = new QVBoxLayout(this);
    noticeLabel = TintedLabel(this, kNotice);
    stateLabel = TintedLabel(this, kState);
    stateLabel->setText(kStateSending);
    layout->addWidget(noticeLabel);
    layout->addWidget(stateLabel);

    rows = new QStandardItemModel(0, 4, this);
    rows->setHorizontalHeaderLabels(
        {QStringLiteral("Row"), QStringLiteral("Number"), QStringLiteral("Device"), QStringLiteral("Status")});
    list = Tag(new QTableView(this), kList);
    list->setModel(rows);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setColumnWidth(kListRow, 60);
    // The number column is sized for a 16-character sample in the list's own font, plus 12 px.
    list->setColumnWidth(kListNumber, list->fontMetrics().horizontalAdvance(QStringLiteral("+000000000000000")) + 12);
    list->setColumnWidth(kListDevice, 150);
    layout->addWidget(list, 1);

    rowsBar = Tag(new QProgressBar(this), kRowsBar);
    // The bar's length is the campaign's row count clamped to 1..INT_MAX. With 0 rows the range
    // becomes 0..1 rather than 0..0, which Qt would draw as a busy bar. Counts beyond int range
    // are capped.
    rowsBar->setRange(0, int(std::clamp<qint64>(campaignRows, 1, std::numeric_limits<int>::max())));
    rowsBar->setValue(0);
    activityBar = Tag(new QProgressBar(this), kActivityBar);
    activityBar->setRange(0, 100);
    activityBar->setTextVisible(false);
    totalsLabel = TintedLabel(this, kTotals);
    layout->addWidget(rowsBar);
    layout->addWidget(activityBar);
    layout->addWidget(totalsLabel);

    deviceCounts = Tag(new QTableWidget(0, 4, this), kDevices);
    deviceCounts->setHorizontalHeaderLabels(
        {QStringLiteral("Device"), QStringLiteral("Sent"), QStringLiteral("Failed"), QStringLiteral("Unconfirmed")});
    deviceCounts->verticalHeader()->hide();
    deviceCounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceCounts->setSelectionMode(QAbstractItemView::NoSelection);
    deviceCounts->setFocusPolicy(Qt::NoFocus);
    deviceCounts->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Each device row is the font height plus 6 px. The table's fixed height fits the header plus
    // 1 to 3 rows: 5 devices still get room for 3 rows, and the rest scroll.
    const int rowHeight = deviceCounts->fontMetrics().height() + 6;
    deviceCounts->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    deviceCounts->verticalHeader()->setDefaultSectionSize(rowHeight);
    deviceCounts->setFixedHeight(deviceCounts->horizontalHeader()->sizeHint().height() +
                                 std::clamp(int(devices.size()), 1, 3) * rowHeight + 2 * deviceCounts->frameWidth());
    layout->addWidget(deviceCounts);

    auto *buttons = new QHBoxLayout;
    stopButton = Tag(new QPushButton(QStringLiteral("Stop"), this), kStopClose);
    buttons->addStretch(1);
    buttons->addWidget(stopButton);
    layout->addLayout(buttons);
    connect(stopButton, &QPushButton::clicked, this, &CCampaign_Progress_Dlg::StopOrClose);
    // Fills the totals label with zeros before any event arrives.
    ShowCounts();
    resize(760, 520);
}

// Finds the port among the run's devices. A port that is not among them is shown as COM plus its
// number, e.g. port 7 gives COM7.
QString CCampaign_Progress_Dlg::DeviceText(int port) const
{
    for (const CRun_Device &device : devices) {
        if (device.portNumber == port)
            return device.displayText;
    }
    return QStringLiteral("COM%1").arg(port);
}

// Swapping under the lock holds the worker's threads only for the swap. The events are then shown
// without holding the lock.
void CCampaign_Progress_Dlg::OnTick()
{
    std::vector<CCampaign_Work_Event> taken;
    {
        std::lock_guard guard(eventsLock);
        taken.swap(events);
    }
    for (const CCampaign_Work_Event &event : taken)
        ShowEvent(event);
    // The device table is rebuilt only when something arrived, because ShowCounts recreates every
    // row.
    if (!taken.empty())
        ShowCounts();
    // `done` is set by the job's completion callback. ShowFinished stops the timer and guards
    // itself, so the end is shown once.
    if (done) {
        ShowFinished();
        return;
    }
    // While waiting for the database the bar stays at 0. Otherwise it climbs by 5 and wraps from
    // 100 back to 0.
    if (!waiting)
        activityBar->setValue(activityBar->value() >= 100 ? 0 : activityBar->value() + 5);
}

void CCampaign_Progress_Dlg::ShowEvent(const CCampaign_Work_Event &event)
{
    switch (event.kind) {
    case ECampaign_Work_Event_Kind::Row:
        ShowRow(event);
        break;
    // Waiting freezes the activity bar and takes over the state text until DatabaseBack arrives.
    case ECampaign_Work_Event_Kind::Waiting:
        waiting = true;
        activityBar->setValue(0);
        stateLabel->setText(kCampaignWaitingText);
        break;
    case ECampaign_Work_Event_Kind::DatabaseBack:
        waiting = false;
        // When the database is back, the label shows the stopping text if a stop began meanwhile,
        // and the sending text otherwise.
        stateLabel->setText(stopping ? kStoppingText : kStateSending);
        break;
    case ECampaign_Work_Event_Kind::DeviceLost:
        // operator[] creates a tally for a port not seen yet, so a lost device gets a line in the
        // table even before it sent any row.
        tallies[event.run.port].lost = true;
        break;
    case ECampaign_Work_Event_Kind::DeviceBack:
        tallies[event.run.port].lost = false;
        break;
    case ECampaign_Work_Event_Kind::Stopping:
        stopping = true;
        if (!waiting)
            stateLabel->setText(kStoppingText);
        break;
    case ECampaign_Work_Event_Kind::CampaignStopped:
        stopping = true;
        stateLabel->setText(QStringLiteral("The campaign was stopped; submissions under way finish."));
        break;
    case ECampaign_Work_Event_Kind::RecordFailed:
    case ECampaign_Work_Event_Kind::PauseStarted:
        stateLabel->setText(event.run.text);
        break;
    // These kinds change nothing on screen.
    case ECampaign_Work_Event_Kind::BatchStarted:
    case ECampaign_Work_Event_Kind::LeasesReturned:
    case ECampaign_Work_Event_Kind::OptOutsShared:
        break;
    }
}

// A row may end more than once (a retry pass after a failure): its line and the
// tallies follow its last attempt.
void CCampaign_Progress_Dlg::ShowRow(const CCampaign_Work_Event &event)
{
    const qint64 index = event.index;
    const CRow_Result &attempt = event.run.result;
    // The earlier attempt is taken off the tally of the port it ran on, which can differ from this
    // attempt's port. For example, Refused on port 3 and then Sent on port 5 lowers port 3's
    // failed count by one and raises port 5's sent count by one.
    if (auto previous = lastResult.find(index); previous != lastResult.end()) {
        CDevice_Tally &was = tallies[portOfIndex[index]];
        switch (previous->second.kind) {
        case ERow_Result::Sent: --was.sent; break;
        case ERow_Result::Refused: --was.failed; break;
        case ERow_Result::Unconfirmed: --was.unconfirmed; break;
        case ERow_Result::None: break;
        }
    }
    lastResult[index] = attempt;
    portOfIndex[index] = event.run.port;
    CDevice_Tally &now = tallies[event.run.port];
    switch (attempt.kind) {
    case ERow_Result::Sent: ++now.sent; break;
    case ERow_Result::Refused: ++now.failed; break;
    case ERow_Result::Unconfirmed: ++now.unconfirmed; break;
    case ERow_Result::None: break;
    }
    // The list shows the 1-based row number. A port of 0 or less leaves the device cell empty.
    const QStringList cells = {QString::number(index + 1), event.run.number,
                               event.run.port > 0 ? DeviceText(event.run.port) : QString(), event.run.text};
    // A row seen before is rewritten in place at the list row recorded for it. Rows are only ever
    // appended, so the recorded positions stay valid.
    auto found = rowOfIndex.find(index);
    if (found == rowOfIndex.end()) {
        QList<QStandardItem *> items;
        for (const QString &cell : cells)
            items << new QStandardItem(cell);
        rows->appendRow(items);
        rowOfIndex[index] = rows->rowCount() - 1;
        return;
    }
    for (int c = 0; c < cells.size(); ++c)
        rows->item(found->second, c)->setText(cells[c]);
}

// Rebuilds the device table from scratch and sums the tallies. Ports of 0 or less are skipped for
// both, so their results count neither in the table nor in the totals.
void CCampaign_Progress_Dlg::ShowCounts()
{
    int sent = 0, failed = 0, unconfirmed = 0;
    deviceCounts->setRowCount(0);
    for (const auto &[port, tally] : tallies) {
        if (port <= 0)
            continue;
        sent += tally.sent;
        failed += tally.failed;
        unconfirmed += tally.unconfirmed;
        const int r = deviceCounts->rowCount();
        deviceCounts->insertRow(r);
        const QString cells[4] = {tally.lost ? DeviceText(port) + QStringLiteral(", device lost") : DeviceText(port),
                                  QString::number(tally.sent), QString::number(tally.failed),
                                  QString::number(tally.unconfirmed)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            deviceCounts->setItem(r, c, item);
        }
    }
    // Excluded rows come from the worker's totals, not from events. The bar adds them to the three
    // tallied results and is capped at its maximum. For example, 12 sent + 1 failed + 3 excluded
    // on a 10-row bar shows 10.
    const int excluded = worker->Totals().excluded;
    totalsLabel->setText(QStringLiteral("This PC: Sent %1, Failed %2, Unconfirmed %3, Excluded %4")
                             .arg(sent).arg(failed).arg(unconfirmed).arg(excluded));
    rowsBar->setValue(std::min(sent + failed + unconfirmed + excluded, rowsBar->maximum()));
}

void CCampaign_Progress_Dlg::ShowFinished()
{
    // Guards against a second call, so the end text and any pending close are handled only once.
    if (finishedShown)
        return;
    finishedShown = true;
    timer->stop();
    ShowCounts();
    // Only NoRowsLeft counts as finished. Every other end shows the stopped caption and state and
    // empties the activity bar.
    const bool finished = workResult.end == ECampaign_Work_End::NoRowsLeft;
    stateLabel->setText(finished ? kStateFinished : kStateStopped);
    setWindowTitle(finished ? kFinishedCaption : kStoppedCaption);
    noticeLabel->setText(EndText(workResult, campaignName));
    activityBar->setValue(finished ? 100 : 0);
    stopButton->setText(QStringLiteral("Close"));
    stopButton->setEnabled(true);
    setEnabled(true);
    // A close attempted during the work (closeRequested, set in closeEvent) is completed here,
    // once the end is on screen.
    if (closeRequested) {
        closing = true;
        accept();
    }
}

// After the end the button closes the window. Before it, only a Yes to the question starts a stop;
// any other answer leaves the work running.
void CCampaign_Progress_Dlg::StopOrClose()
{
    if (finishedShown) {
        closing = true;
        accept();
        return;
    }
    if (CMessage_Box::Show(this, {kCaptionConfirm, kStopQuestion, EMsg_Icon::Information, EMsg_Buttons::YesNo}) !=
        EMsg_Answer::Yes)
        return;
    BeginStop();
}

// Stop is disabled so the question cannot be asked twice; ShowFinished enables it again as Close.
// The window stays open until the job reports `done`.
void CCampaign_Progress_Dlg::BeginStop()
{
    stopButton->setEnabled(false);
    stopping = true;
    if (!waiting)
        stateLabel->setText(kStoppingText);
    worker->Stop();
}

// Before the end, a close is ignored. The user is asked once, and a Yes starts the stop with
// closeRequested set, so ShowFinished closes the window itself. Later close attempts are ignored
// without asking again.
void CCampaign_Progress_Dlg::closeEvent(QCloseEvent *event)
{
    if (closing || finishedShown) {
        closing = true;
        event->accept();
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (closeRequested || CMessage_Box::Show(this, {kCaptionConfirm, kStopQuestion, EMsg_Icon::Information,
                                                    EMsg_Buttons::YesNo}) != EMsg_Answer::Yes)
        return;
    closeRequested = true;
    BeginStop();
}

// Escape and other rejects close the dialog only after `closing` is set. The normal close goes
// through accept.
void CCampaign_Progress_Dlg::reject()
{
    if (closing)
        QDialog::reject();
}
