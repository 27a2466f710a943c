// The coordinator of a run: passes, their workers, and the one finish.
#include "core/app/trace.h"
#include "core/sending/run_texts.h"
#include "core/sending/send_run.h"
#include "core/sending/send_run_slot.h"

#include <algorithm>

void CSend_Run::Coordinate()
{
    for (int pass = 0;; ++pass) {
        if (!PreparePass(pass))
            break;
        RunPass();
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
    pause_.StartPass();
    queue_.Refill(rows_.StartPass());
    if (queue_.Empty() || stopRequest_.load())
        return false;
    CRun_Event event;
    event.kind = ERun_Event_Kind::PassStarted;
    EmitLocked(event);
    return true;
}

// Starts one worker per usable device (never more than rows to send), the start
// gap apart, and joins them all: the pass ends once, when its last worker is back.
// The gap spaces the senders that open their ports; one whose channel the caller kept
// open from its previous run goes at once.
void CSend_Run::RunPass()
{
    std::vector<CDevice_Slot *> starting;
    {
        std::lock_guard guard(lock_);
        for (const auto &slot : slots_) {
            if (starting.size() >= queue_.Waiting())
                break;
            if (UsableLocked(*slot))
                starting.push_back(slot.get());
        }
    }
    std::vector<CDevice_Slot *> started;
    for (CDevice_Slot *slot : starting) {
        if (!(slot->lent && slot->channel->IsOpen()))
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
    const bool usable =
        std::any_of(slots_.begin(), slots_.end(), [this](const auto &slot) { return UsableLocked(*slot); });
    return usable && rows_.AnyRetryDue();
}

// A device takes rows until it is lost or has used its quota.
bool CSend_Run::UsableLocked(const CDevice_Slot &slot) const
{
    return !slot.lost && !booking_.Reached(slot.device.portNumber);
}

void CSend_Run::FinishRun()
{
    {
        std::lock_guard guard(lock_);
        if (pause_.Pausing())
            EndPauseLocked();
        queue_.Clear();
        rows_.Finalise();
    }
    WrapUp();
    if (record_.Kept()) {
        std::vector<CScreened_Row> screened;
        bool stopped;
        {
            std::lock_guard guard(lock_);
            stopped = stopRequest_.load();
            screened = rows_.Screened();
        }
        if (const CResult ended = record_.Close(stopped, screened); !ended.ok())
            Trace(QStringLiteral("run %1 not closed in the run database: %2").arg(record_.Id()).arg(ended.text));
    }
    for (const auto &slot : slots_) {
        if (slot->channel && !slot->lent)
            slot->channel->Close();
    }
    std::lock_guard guard(lock_);
    finished_ = true;
    finishedAt_ = CClock::now();
    CRun_Event event;
    event.kind = ERun_Event_Kind::Finished;
    EmitLocked(event);
    finishedCv_.notify_all();
}

// Writes every line still missing (failures kept back for a retry pass that never
// came, lines whose write failed before).
void CSend_Run::WrapUp()
{
    std::vector<int> missing;
    {
        std::lock_guard guard(lock_);
        for (int i = 0; i < rows_.Size(); ++i) {
            if (sink_.Due(rows_[i]))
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
