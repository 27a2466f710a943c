// The run's public face: construction, start and stop, and the snapshots the
// window and the command line read.
#include "core/sending/send_run.h"

#include "core/sending/run_texts.h"
#include "core/sending/send_run_slot.h"

namespace {

std::atomic<quint64> runCounter{0}; // run ids only grow: an old thread never passes for a new run's

// Moves each input's number and message into a fresh progress row, then empties the inputs and
// frees their storage, so setup_.rows holds nothing after construction.
std::vector<CProgress_Row> TakeRows(std::vector<CRun_Input_Row> &inputs)
{
    std::vector<CProgress_Row> rows;
    rows.reserve(inputs.size());
    for (CRun_Input_Row &input : inputs) {
        CProgress_Row row;
        row.number = std::move(input.number);
        row.message = std::move(input.message);
        rows.push_back(std::move(row));
    }
    inputs.clear();
    inputs.shrink_to_fit();
    return rows;
}

} // namespace

// screening_ reads rows_.All(), so rows_ must be declared before screening_. The setup_ fields
// moved out here are not to be read again.
CSend_Run::CSend_Run(CRun_Setup setup)
    : setup_(std::move(setup)), runId_(++runCounter), rows_(TakeRows(setup_.rows), setup_.options.retries),
      screening_(setup_.options, std::move(setup_.isExcluded), rows_.All()), booking_(setup_.options.quotaMode),
      pause_(setup_.options), sink_(setup_.options, std::move(setup_.sentItems), std::move(setup_.templates)),
      record_(std::move(setup_.runStore), std::move(setup_.runDefinition))
{
    for (const CRun_Device &device : setup_.options.devices) {
        // A non-positive port is dropped. For a repeated port, the first entry of options.devices
        // wins.
        if (device.portNumber <= 0 || slotByPort_.count(device.portNumber) != 0)
            continue; // a port serves one device of a run
        auto slot = std::make_unique<CDevice_Slot>();
        slot->device = device;
        // Made (or taken) here, so Abort may reach it any time.
        if (const auto lent = setup_.channels.find(device.portNumber); lent != setup_.channels.end() && lent->second) {
            slot->channel = lent->second;
            slot->lent = true;
        } else {
            slot->channel = std::make_shared<CSMSSerialPort>();
        }
        // slotByPort_ holds raw pointers into slots_; they stay valid as long as the unique_ptrs
        // in slots_ own the slots.
        slotByPort_[device.portNumber] = slot.get();
        booking_.AddDevice(device);
        slots_.push_back(std::move(slot));
    }
}

CSend_Run::~CSend_Run()
{
    // Stop wakes any waiting worker and sets the stop flag before Join waits for the coordinator
    // thread.
    Stop();
    Join();
}

CResult CSend_Run::OpenRecord()
{
    return record_.Open(rows_.All());
}

void CSend_Run::Start()
{
    std::lock_guard guard(lock_);
    // A second Start finds started_ set and returns, so there is never a second coordinator
    // thread.
    if (started_)
        return;
    started_ = true;
    startedAt_ = CClock::now();
    coordinator_ = std::thread(&CSend_Run::Coordinate, this);
}

void CSend_Run::Stop()
{
    std::lock_guard guard(lock_);
    // The flag is set under lock_, so a worker that checked it in ClaimRow and is about to wait on
    // wake_ cannot miss this notify.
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
    // True once finished_ is set, false on timeout; the predicate also absorbs spurious wakeups.
    return finishedCv_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
}

void CSend_Run::Join()
{
    // Does nothing when Start never ran or the thread was already joined.
    if (coordinator_.joinable())
        coordinator_.join();
}

CRun_Status CSend_Run::Status() const
{
    std::lock_guard guard(lock_);
    CRun_Status status;
    status.rowCount = qint64(rows_.Size());
    status.rowsFinished = rows_.FinishedInPass();
    status.pass = pass_;
    status.pausing = pause_.Pausing();
    const auto now = CClock::now();
    status.pauseRemainingMs = pause_.RemainingMs(now);
    status.stopRequested = stopRequest_.load();
    status.finished = finished_;
    if (started_) {
        // Elapsed time freezes at finishedAt_ once the run ends, and stays 0 before Start.
        const auto end = finished_ ? finishedAt_ : now;
        status.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - startedAt_).count();
    }
    const qint64 attempts = rows_.Attempts();
    // Rate and ETA need both elapsed time and at least one attempt. Example: 30 attempts in
    // 120,000 ms give 15 per minute. With 60 rows left, that gives an ETA of 240,000 ms.
    if (status.elapsedMs > 0 && attempts > 0) {
        status.ratePerMinute = double(attempts) * 60000.0 / double(status.elapsedMs);
        const qint64 left = status.rowCount - status.rowsFinished;
        status.etaMs = finished_ ? 0 : qint64(double(left) * 60000.0 / status.ratePerMinute);
    }
    return status;
}

QString CSend_Run::Totals() const
{
    std::lock_guard guard(lock_);
    return TotalsText(rows_.FinishedInPass(), qint64(rows_.Size()));
}

CProgress_Row CSend_Run::Row(int i) const
{
    std::lock_guard guard(lock_);
    // at() throws std::out_of_range for an index outside the rows.
    return rows_.All().at(size_t(i));
}

QStringList CSend_Run::RowCells(int i) const
{
    std::lock_guard guard(lock_);
    const CProgress_Row &row = rows_.All().at(size_t(i));
    return ::RowCells(row, DeviceText(row.port));
}

const QString &CSend_Run::DeviceText(int port) const
{
    // A static empty string lets the function return a reference even for a port that has no slot.
    static const QString none;
    const auto it = slotByPort_.find(port);
    return it == slotByPort_.end() ? none : it->second->device.displayText;
}

std::vector<int> CSend_Run::TakeChangedRows()
{
    std::lock_guard guard(lock_);
    return rows_.TakeChanged();
}

void CSend_Run::EmitLocked(CRun_Event event)
{
    // Called with lock_ held, as ClaimRow does, so onEvent runs under the run's lock.
    event.pass = pass_;
    if (setup_.onEvent)
        setup_.onEvent(event);
}

CRun_Counts CSend_Run::Counts() const
{
    std::lock_guard guard(lock_);
    return rows_.Counts();
}

std::vector<CDevice_Counts> CSend_Run::DeviceCounts() const
{
    std::lock_guard guard(lock_);
    std::vector<CDevice_Counts> counts;
    for (const auto &slot : slots_) {
        // Counts come from the booking kept per port; lost comes from the slot itself.
        const CDevice_Booking &booked = booking_.Of(slot->device.portNumber);
        counts.push_back({slot->device.portNumber, slot->device.displayText, booked.sent, booked.failed,
                          booked.unconfirmed, slot->lost});
    }
    return counts;
}

std::map<int, int> CSend_Run::UsageByPort() const
{
    std::lock_guard guard(lock_);
    return booking_.UsageByPort();
}

int CSend_Run::UnwrittenSentItems() const
{
    std::lock_guard guard(lock_);
    // The count is reported only once the run has finished; while the run is going, it is 0.
    return finished_ ? sink_.CountDue(rows_.All()) : 0;
}

QString CSend_Run::StoreFailure() const
{
    std::lock_guard guard(lock_);
    return storeFailure_;
}
