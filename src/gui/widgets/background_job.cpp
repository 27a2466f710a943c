/*
 * Runs one piece of work at a time on a std::thread the job owns, and brings its end back to the
 * object's thread as a queued call tagged with a generation number. Start stores `done`, raises
 * the generation and launches the thread. The queued Complete then joins, clears `running`, runs
 * `done` and emits `finished`, and it ignores the end of an earlier generation. CompleteNow gives
 * a blocking end and RunModal a nested loop over the same `running`, `generation` and
 * `pendingDone`. The destructor cancels and joins, so `done` never runs for a job destroyed
 * mid-work.
 */
#include "gui/widgets/background_job.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>

CBackground_Job::CBackground_Job(QObject *owner) : QObject(owner) {}

// Queued calls still pending for this object are discarded with it, which is why `done` never runs
// when the job goes first.
CBackground_Job::~CBackground_Job()
{
    if (thread.joinable()) {
        cancelRequested = true;
        // The hook runs before the join so that work blocked on something of its own is woken;
        // without it the join would wait for that work as long as it stays blocked.
        if (cancelHook)
            cancelHook();
        thread.join();
    }
    // What the work posted, and its end, are dropped with this object.
}

bool CBackground_Job::Start(std::function<void()> work, std::function<void()> done)
{
    if (running)
        return false;
    // Assigning a new std::thread over one that is still joinable calls std::terminate, so an
    // ended thread whose queued end has not arrived yet is joined first.
    Join(); // the previous work's thread, ended but perhaps not yet completed here
    running = true;
    cancelRequested = false;
    pendingDone = std::move(done);
    // The thread carries the generation it was started with. After CompleteNow has finished
    // generation 3, the queued Complete(3) still arrives, finds `running` false and returns; if
    // Start has meanwhile begun generation 4, Complete(3) fails the generation check instead.
    const unsigned current = ++generation;
    thread = std::thread([this, current, work = std::move(work)] {
        work();
        // `this` is the context object, so the call runs on the job's own thread and is dropped if
        // the job is destroyed before it is delivered.
        QMetaObject::invokeMethod(this, [this, current] { Complete(current); }, Qt::QueuedConnection);
    });
    return true;
}

CBackground_Job *CBackground_Job::Run(QObject *owner, std::function<void()> work, std::function<void()> done)
{
    auto *job = new CBackground_Job(owner);
    // deleteLater only schedules the deletion, so the job is still alive while the caller's `done`
    // runs right after it.
    job->Start(std::move(work), [job, done = std::move(done)] {
        job->deleteLater();
        if (done)
            done();
    });
    return job;
}

void CBackground_Job::RunModal(std::function<void()> work, std::function<void()> done)
{
    QEventLoop loop;
    const QMetaObject::Connection quit = connect(this, &CBackground_Job::finished, &loop, &QEventLoop::quit);
    // If Start refuses because work already runs, the loop is skipped and RunModal returns at
    // once, without waiting for that earlier work or running this `done`.
    if (Start(std::move(work), std::move(done)))
        loop.exec();
    // The connection is removed so that a later `finished` does not reach a loop that no longer
    // exists.
    disconnect(quit);
}

void CBackground_Job::Cancel()
{
    // While a request stands, a second Cancel does nothing, so `cancelled` is emitted at most once
    // between two Starts.
    if (!running || cancelRequested)
        return;
    cancelRequested = true;
    if (cancelHook)
        cancelHook();
    emit cancelled();
}

void CBackground_Job::Join()
{
    if (thread.joinable())
        thread.join();
}

void CBackground_Job::CompleteNow()
{
    if (!running)
        return;
    Join();
    // The reports and the end the work posted before it ended, in their order.
    QCoreApplication::sendPostedEvents(this);
    // Sending the posted events may already have delivered this work's queued Complete; in that
    // case `running` is false and this call returns without running `done` a second time.
    Complete(generation);
}

void CBackground_Job::Complete(unsigned completed)
{
    // Both conditions are needed: `running` stops a second completion of the same work, and the
    // generation check stops an old end from completing newer work.
    if (!running || completed != generation)
        return; // completed already (CompleteNow), or a previous work's end
    Join();
    running = false;
    // `done` is moved out and the member is cleared before it is called, so a `done` that starts
    // new work keeps the `done` it stores for that work.
    std::function<void()> done = std::move(pendingDone);
    pendingDone = nullptr;
    if (done)
        done();
    emit finished();
}

void CBackground_Job::Post(std::function<void()> f)
{
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void CBackground_Job::Ask(const std::function<void()> &f)
{
    // The calling thread blocks until `f` has run on the job's thread. If CompleteNow were joining
    // at that moment, each thread would wait on the other.
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

void ReleaseInBackground(std::function<void()> release)
{
    // The global pool wraps the function in a runnable that it owns and deletes after running it.
    QThreadPool::globalInstance()->start(std::move(release));
}
