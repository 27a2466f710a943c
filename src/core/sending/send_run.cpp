// The run's public face: construction, start and stop, and the snapshots the
// window and the command line read.
#include "sending/send_run.h"

#include "sending/run_texts.h"
#include "sending/send_run_slot.h"

#include <QHash>

namespace {

std::atomic<quint64> runCounter{0}; // run ids only grow: an old thread never passes for a new run's

} // namespace

CSend_Run::CSend_Run(CRun_Setup setup) : setup_(std::move(setup)), runId_(++runCounter)
{
    rows_.reserve(setup_.rows.size());
    firstRowOfNumber_.reserve(setup_.rows.size());
    QHash<QString, int> firstRow;
    firstRow.reserve(qsizetype(setup_.rows.size()));
    for (CRun_Input_Row &input : setup_.rows) {
        CProgress_Row row;
        row.number = std::move(input.number);
        row.message = std::move(input.message);
        const int index = int(rows_.size());
        const auto known = firstRow.constFind(row.number.toCaseFolded());
        if (known == firstRow.constEnd()) {
            firstRow.insert(row.number.toCaseFolded(), index);
            firstRowOfNumber_.push_back(index);
        } else {
            firstRowOfNumber_.push_back(known.value());
        }
        rows_.push_back(std::move(row));
    }
    setup_.rows.clear();
    setup_.rows.shrink_to_fit();
    changed_.assign(rows_.size(), 0);
    for (const CRun_Device &device : setup_.options.devices) {
        if (device.portNumber <= 0 || slotByPort_.count(device.portNumber) != 0)
            continue; // a port serves one device of a run
        auto slot = std::make_unique<CDevice_Slot>();
        slot->device = device;
        slot->channel = std::make_unique<CSMSSerialPort>(); // made here, so Abort may reach it any time
        slotByPort_[device.portNumber] = slot.get();
        slots_.push_back(std::move(slot));
    }
}

CSend_Run::~CSend_Run()
{
    Stop();
    Join();
}

CResult CSend_Run::OpenRecord()
{
    if (!setup_.runStore || recordId_ > 0)
        return {};
    std::vector<CRun_Row_Input> rows;
    rows.reserve(rows_.size());
    for (const CProgress_Row &row : rows_)
        rows.push_back({row.number, row.message, ERun_Row_State::Waiting});
    CResult_Of<qint64> id = setup_.runStore->BeginRun(setup_.runDefinition, rows);
    if (!id.ok())
        return id.result;
    recordId_ = id.value;
    return {};
}

void CSend_Run::Start()
{
    std::lock_guard guard(lock_);
    if (started_)
        return;
    started_ = true;
    startedAt_ = CClock::now();
    coordinator_ = std::thread(&CSend_Run::Coordinate, this);
}

void CSend_Run::Stop()
{
    std::lock_guard guard(lock_);
    stopRequest_.store(true);
    wake_.notify_all();
}

void CSend_Run::Abort()
{
    Stop();
    // Every channel's wait, write or pause ends at once; a row whose body went out
    // ends unconfirmed, one whose body did not goes back and ends "Stopped". The
    // channels are made with the run, so this never races their creation.
    for (const auto &slot : slots_)
        slot->channel->Cancel();
}

bool CSend_Run::WaitFinished(int timeoutMs) const
{
    std::unique_lock guard(lock_);
    return finishedCv_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
}

void CSend_Run::Join()
{
    if (coordinator_.joinable())
        coordinator_.join();
}

CRun_Status CSend_Run::Status() const
{
    std::lock_guard guard(lock_);
    CRun_Status status;
    status.rowCount = qint64(rows_.size());
    status.rowsFinished = rowsFinished_;
    status.pass = pass_;
    status.pausing = pausing_;
    const auto now = CClock::now();
    if (pausing_ && pauseDeadline_ > now)
        status.pauseRemainingMs = std::chrono::duration_cast<std::chrono::milliseconds>(pauseDeadline_ - now).count();
    status.stopRequested = stopRequest_.load();
    status.finished = finished_;
    if (started_) {
        const auto end = finished_ ? finishedAt_ : now;
        status.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - startedAt_).count();
    }
    if (status.elapsedMs > 0 && attempts_ > 0) {
        status.ratePerMinute = double(attempts_) * 60000.0 / double(status.elapsedMs);
        const qint64 left = status.rowCount - rowsFinished_;
        status.etaMs = finished_ ? 0 : qint64(double(left) * 60000.0 / status.ratePerMinute);
    }
    return status;
}

QString CSend_Run::Totals() const
{
    std::lock_guard guard(lock_);
    return TotalsText(rowsFinished_, qint64(rows_.size()));
}

CProgress_Row CSend_Run::Row(int i) const
{
    std::lock_guard guard(lock_);
    return rows_.at(size_t(i));
}

QStringList CSend_Run::RowCells(int i) const
{
    std::lock_guard guard(lock_);
    const CProgress_Row &row = rows_.at(size_t(i));
    return ::RowCells(row, DeviceText(row.port));
}

const QString &CSend_Run::DeviceText(int port) const
{
    static const QString none;
    const auto it = slotByPort_.find(port);
    return it == slotByPort_.end() ? none : it->second->device.displayText;
}

std::vector<int> CSend_Run::TakeChangedRows()
{
    std::lock_guard guard(lock_);
    std::vector<int> rows;
    rows.swap(changedRows_);
    for (int row : rows)
        changed_[size_t(row)] = 0;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CSend_Run::MarkChangedLocked(int row)
{
    if (changed_[size_t(row)] == 0) {
        changed_[size_t(row)] = 1;
        changedRows_.push_back(row);
    }
}

void CSend_Run::EmitLocked(CRun_Event event)
{
    event.pass = pass_;
    if (setup_.onEvent)
        setup_.onEvent(event);
}

CRun_Counts CSend_Run::Counts() const
{
    std::lock_guard guard(lock_);
    CRun_Counts counts;
    for (const CProgress_Row &row : rows_) {
        switch (row.state) {
        case ERow_State::Excluded: ++counts.excluded; break;
        case ERow_State::Skipped: ++counts.skipped; break;
        case ERow_State::Stopped: ++counts.stopped; break;
        case ERow_State::Done:
        case ERow_State::RetryDue:
        case ERow_State::StoppedAfterFailure:
        case ERow_State::SavedAtStop:
            switch (row.result.kind) {
            case ERow_Result::Sent: ++counts.sent; break;
            case ERow_Result::Refused: ++counts.failed; break;
            case ERow_Result::Unconfirmed: ++counts.unconfirmed; break;
            case ERow_Result::None: break;
            }
            break;
        case ERow_State::Waiting:
        case ERow_State::Sending:
        case ERow_State::QueuedRetry:
            break;
        }
    }
    return counts;
}

std::vector<CDevice_Counts> CSend_Run::DeviceCounts() const
{
    std::lock_guard guard(lock_);
    std::vector<CDevice_Counts> counts;
    for (const auto &slot : slots_)
        counts.push_back({slot->device.portNumber, slot->device.displayText, slot->sent, slot->failed,
                          slot->unconfirmed, slot->lost});
    return counts;
}

std::map<int, int> CSend_Run::UsageByPort() const
{
    std::lock_guard guard(lock_);
    std::map<int, int> usage;
    for (const auto &slot : slots_)
        usage[slot->device.portNumber] = slot->Used();
    return usage;
}

int CSend_Run::UnwrittenSentItems() const
{
    std::lock_guard guard(lock_);
    return unwritten_;
}

QString CSend_Run::StoreFailure() const
{
    std::lock_guard guard(lock_);
    return storeFailure_;
}
