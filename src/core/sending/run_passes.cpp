// The coordinator of a run: passes, their workers, and the one finish.
#include "app/trace.h"
#include "sending/run_texts.h"
#include "sending/send_run.h"
#include "sending/send_run_slot.h"

void CSend_Run::Coordinate()
{
    for (int pass = 0;; ++pass) {
        if (!PreparePass(pass))
            break;
        RunPass(pass);
        if (!MorePasses(pass))
            break;
    }
    FinishRun();
}

// Queues the rows of a pass: all rows in the first; in a retry pass the failed rows
// (their Retry raised) and rows no device took, in row order. False when nothing is
// left to send or the run is stopping.
bool CSend_Run::PreparePass(int pass)
{
    std::lock_guard guard(lock_);
    pass_ = pass;
    rowsFinished_ = 0;
    sentSincePause_ = 0;
    queue_.clear();
    for (int i = 0; i < int(rows_.size()); ++i) {
        CProgress_Row &row = rows_[size_t(i)];
        if (row.state == ERow_State::RetryDue) {
            row.state = ERow_State::QueuedRetry;
            row.port = 0;
            ++row.retry;
            MarkChangedLocked(i);
            queue_.push_back(i);
        } else if (row.state == ERow_State::Waiting) {
            queue_.push_back(i);
        } else {
            ++rowsFinished_;
        }
    }
    if (queue_.empty() || stopRequest_.load())
        return false;
    CRun_Event event;
    event.kind = ERun_Event_Kind::PassStarted;
    EmitLocked(event);
    return true;
}

// Starts one worker per usable device (never more than rows to send), the start
// gap apart, and joins them all: the pass ends once, when its last worker is back.
void CSend_Run::RunPass(int)
{
    std::vector<CDevice_Slot *> starting;
    {
        std::lock_guard guard(lock_);
        for (const auto &slot : slots_) {
            if (starting.size() >= queue_.size())
                break;
            if (!slot->lost && !QuotaReachedLocked(*slot))
                starting.push_back(slot.get());
        }
    }
    std::vector<CDevice_Slot *> started;
    for (CDevice_Slot *slot : starting) {
        SleepUnlessStopped(setup_.pacing.senderStartGapMs);
        if (stopRequest_.load())
            break;
        slot->thread = std::thread(&CSend_Run::WorkerLoop, this, std::ref(*slot));
        started.push_back(slot);
    }
    for (CDevice_Slot *slot : started)
        slot->thread.join();
}

bool CSend_Run::MorePasses(int pass) const
{
    std::lock_guard guard(lock_);
    if (stopRequest_.load() || pass >= setup_.options.retries)
        return false;
    bool usable = false;
    for (const auto &slot : slots_)
        usable = usable || (!slot->lost && !QuotaReachedLocked(*slot));
    if (!usable)
        return false;
    for (const CProgress_Row &row : rows_) {
        if (row.state == ERow_State::RetryDue)
            return true;
    }
    return false;
}

void CSend_Run::FinishRun()
{
    {
        std::lock_guard guard(lock_);
        if (pausing_)
            EndPauseLocked();
        FinaliseRowsLocked();
    }
    WrapUp();
    CloseRecord();
    for (const auto &slot : slots_) {
        if (slot->channel)
            slot->channel->Close();
    }
    std::lock_guard guard(lock_);
    unwritten_ = 0;
    for (const CProgress_Row &row : rows_)
        unwritten_ += NeedsSentItemLocked(row) ? 1 : 0;
    finished_ = true;
    finishedAt_ = CClock::now();
    CRun_Event event;
    event.kind = ERun_Event_Kind::Finished;
    EmitLocked(event);
    finishedCv_.notify_all();
}

// Rows the run did not finish: never sent -> "Stopped"; failed with a retry due ->
// stopped keeping the result; queued for retry but unclaimed -> "Save".
void CSend_Run::FinaliseRowsLocked()
{
    queue_.clear();
    for (int i = 0; i < int(rows_.size()); ++i) {
        CProgress_Row &row = rows_[size_t(i)];
        const ERow_State before = row.state;
        if (row.state == ERow_State::Waiting)
            row.state = ERow_State::Stopped;
        else if (row.state == ERow_State::RetryDue)
            row.state = ERow_State::StoppedAfterFailure;
        else if (row.state == ERow_State::QueuedRetry)
            row.state = ERow_State::SavedAtStop;
        if (row.state != before)
            MarkChangedLocked(i);
    }
}

bool CSend_Run::NeedsSentItemLocked(const CProgress_Row &row) const
{
    if (!setup_.options.saveSentItems || !setup_.sentItems || row.sentItem || !row.attempted)
        return false;
    return row.result.kind != ERow_Result::None && row.state != ERow_State::Stopped &&
           row.state != ERow_State::Skipped && row.state != ERow_State::Excluded;
}

// Writes every line still missing (failures kept back for a retry pass that never
// came, lines whose write failed before).
void CSend_Run::WrapUp()
{
    std::vector<int> missing;
    {
        std::lock_guard guard(lock_);
        for (int i = 0; i < int(rows_.size()); ++i) {
            if (NeedsSentItemLocked(rows_[size_t(i)]))
                missing.push_back(i);
        }
    }
    for (int row : missing)
        WriteSentItem(row);
}

void CSend_Run::SleepUnlessStopped(int ms)
{
    if (ms <= 0)
        return;
    std::unique_lock guard(lock_);
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopRequest_.load(); });
}
