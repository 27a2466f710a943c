#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

// Work of a window on a thread of its own, the one way the window runs work in the
// background. The job object lives on the window's thread and belongs to the window
// (its QObject parent): what the work reports, its end (`done`, then `finished`) and a
// cancel (`cancelled`) all arrive on that thread. The thread is always joined, never
// detached: the job's end waits for it, so a window closed while the work runs takes
// the thread with it, and `done` then never runs.
//
// The work must not touch a widget. It works on its own copies (or on values the
// window keeps unchanged meanwhile) and hands its result to `done`.
class CBackground_Job : public QObject
{
    Q_OBJECT
public:
    explicit CBackground_Job(QObject *owner);
    ~CBackground_Job() override; // cancels a running work and joins its thread

    // Starts `work` unless work runs already. `done` runs on the window's thread once
    // the thread has ended; `finished` follows it.
    bool Start(std::function<void()> work, std::function<void()> done = {});
    // A job that deletes itself after its `done`: for one piece of work whose end
    // nobody else waits for. It goes with `owner` when the owner goes first.
    static CBackground_Job *Run(QObject *owner, std::function<void()> work, std::function<void()> done);

    // Runs `work` and returns once it has ended and `done` has run, serving the
    // window's events meanwhile (a nested event loop). Only for a caller whose own
    // answer is the work's result; everything else starts the job and returns.
    void RunModal(std::function<void()> work, std::function<void()> done = {});

    bool Running() const { return running; }

    // Asks the running work to stop: the work sees CancelRequested(), the cancel hook
    // runs (a work that waits on something of its own is woken there), and
    // `cancelled` is emitted. The work still ends on its own and `done` still runs.
    void Cancel();
    bool CancelRequested() const { return cancelRequested.load(); }
    void SetCancelHook(std::function<void()> hook) { cancelHook = std::move(hook); }

    // Blocks until the thread has ended. `done` runs later, from the event loop (or
    // never, if the job goes first).
    void Join();
    // Blocks until the thread has ended, then runs what the work posted and its
    // `done` at once. Never call while the work waits in Ask.
    void CompleteNow();

    // From the work: runs `f` on the window's thread later (dropped if the job goes).
    void Post(std::function<void()> f);
    // From the work: runs `f` on the window's thread and waits for it.
    void Ask(const std::function<void()> &f);

signals:
    void finished();
    void cancelled();

private:
    void Complete(unsigned generation);

    std::thread thread;
    std::function<void()> pendingDone;
    std::function<void()> cancelHook;
    std::atomic<bool> cancelRequested{false};
    bool running = false;
    unsigned generation = 0;
};

// Frees a large value on a pool thread, so that dropping a million rows does not
// stall the window. The pool is waited for when the application ends.
void ReleaseInBackground(std::function<void()> release);
