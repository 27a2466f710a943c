#pragma once

#include "core/app/pacing.h"
#include "core/runs/run_store.h"
#include "core/sending/delivery_pause.h"
#include "core/sending/progress_rows.h"
#include "core/sending/quota_booking.h"
#include "core/sending/run_queue.h"
#include "core/sending/run_record.h"
#include "core/sending/run_screening.h"
#include "core/sending/run_sink.h"
#include "core/sending/send_options.h"
#include "core/sending/sent_item_sink.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSMSSerialPort;

// One recipient handed to a run: its number and its own message.
struct CRun_Input_Row
{
    QString number;
    QString message;
};

enum class ERun_Event_Kind {
    RowFinished,  // an attempt ended, or a row was screened out
    PauseStarted, // text: the pause text for the whole length
    PauseEnded,
    DeviceLost,   // port: the device; text: what its channel said
    Delivery,     // row: a row of this run; text: its delivery ("Delivered", "Pending: ...", "Failed: ...")
    PassStarted,  // pass: 0 for the first, 1.. for retry passes
    StoreFailed,  // text: why a sent-item record could not be written; the run stops
    RecordFailed, // text: why the run database could not be written; the run stops
    Finished,
};

struct CRun_Event
{
    ERun_Event_Kind kind = ERun_Event_Kind::RowFinished;
    int row = -1;
    int port = 0;
    int pass = 0;
    QString number;
    CRow_Result result; // RowFinished after an attempt: how it ended
    QString text;       // RowFinished: the row's Status text; DeviceLost: the reason
};

struct CRun_Setup
{
    std::vector<CRun_Input_Row> rows;
    CSend_Options options; // the devices of the run are options.devices, keyed by port number
    CPacing pacing = CPacing::Product();
    // The exclusion look-up (exact match); null: nothing is excluded.
    std::function<bool(const QString &number)> isExcluded;
    std::shared_ptr<CSent_Item_Sink> sentItems; // written when options.saveSentItems
    std::shared_ptr<CTemplate_Sink> templates;  // written when options.saveTemplates
    // The run database: every row is recorded there as committing before its body goes
    // to a modem, and with its outcome after. Null: the run keeps no record.
    std::shared_ptr<CRun_Store> runStore;
    CRun_Definition runDefinition;
    // Channels the caller keeps from one run to its next (a campaign's batches), by port
    // number. A device whose channel is here and open sends on it at once, without
    // opening its port again or waiting the start gap, and the run leaves it open; the
    // run opens one that is closed, and closes one whose device it loses. A device not
    // here gets a channel of the run's own, opened and closed by the run.
    std::map<int, std::shared_ptr<CSMSSerialPort>> channels;
    // Called on the run's threads under its lock, in the order things happen: keep it
    // short and never call back into the run from it.
    std::function<void(const CRun_Event &)> onEvent;
};

struct CDevice_Counts
{
    int port = 0;
    QString deviceText;
    int sent = 0;        // confirmed messages
    int failed = 0;      // attempts the modem or network refused
    int unconfirmed = 0; // attempts whose outcome is unknown (with `sent`, the quota usage)
    bool lost = false;
};

// A snapshot of where the run stands, for the window's timer and the command line.
struct CRun_Status
{
    qint64 rowCount = 0;
    qint64 rowsFinished = 0; // in the current pass
    int pass = 0;
    bool pausing = false;
    qint64 pauseRemainingMs = 0;
    bool stopRequested = false;
    bool finished = false;
    qint64 elapsedMs = 0;
    double ratePerMinute = 0; // attempts per minute so far
    qint64 etaMs = -1;        // time left at that rate; -1 when unknown
};

// A sending run: one worker thread per device, each with its own channel opened
// once per run (or kept open by the caller across its runs), taking waiting rows from
// one queue; a coordinator runs the passes (the first, then retry passes over failed
// rows), joins each pass's workers, and finishes the run exactly once. Qt Core only: the window and the command line
// watch it through Status(), TakeChangedRows() and the events.
//
// The run's state lives in parts with one job each: the progress rows and their
// counts, the queue and its claims, screening, the quota booking, the delivery pause,
// the sink (sent items and templates) and the run database record. The parts keep no
// lock of their own: the run holds one, lock_, over all of them, so that a claim, a
// screening and an outcome each change them together.
class CSend_Run
{
public:
    explicit CSend_Run(CRun_Setup setup);
    ~CSend_Run(); // stops the run and joins every thread
    CSend_Run(const CSend_Run &) = delete;
    CSend_Run &operator=(const CSend_Run &) = delete;

    // Records the run and its rows in the run database (when there is one); call before
    // Start. A run whose record cannot be written must not start.
    CResult OpenRecord();
    // The run's id in the run database; 0 when it keeps no record.
    qint64 RecordId() const { return record_.Id(); }
    void Start();
    // Cooperative stop: submissions under way finish and keep their results; rows
    // never sent end "Stopped"; the run then finishes on its own.
    void Stop();
    // Stop, and also interrupt the channels' waits at once (a second Ctrl-C,
    // closing the program): the rows in flight end unconfirmed when their body went.
    void Abort();
    bool WaitFinished(int timeoutMs) const;
    void Join();

    quint64 RunId() const { return runId_; }
    int RowCount() const { return rows_.Size(); }
    CRun_Status Status() const;
    QString Totals() const;
    CProgress_Row Row(int i) const;
    QStringList RowCells(int i) const;
    const QString &DeviceText(int port) const;
    // Rows changed since the last call, ascending.
    std::vector<int> TakeChangedRows();

    CRun_Counts Counts() const;
    std::vector<CDevice_Counts> DeviceCounts() const;
    // Messages that may have gone out (confirmed and unconfirmed) per port number over
    // all passes: the quota booking.
    std::map<int, int> UsageByPort() const;
    // Rows whose sent-item line could not be written (after the run finished).
    int UnwrittenSentItems() const;
    // Why a sent-item record could not be written, which stopped the run; empty
    // when none failed.
    QString StoreFailure() const;

private:
    struct CDevice_Slot;
    using CClock = std::chrono::steady_clock;

    // The coordinator (run_passes.cpp).
    void Coordinate();
    bool PreparePass(int pass);
    void RunPass();
    bool MorePasses(int pass) const;
    void FinishRun();
    void WrapUp();
    bool UsableLocked(const CDevice_Slot &slot) const;

    // A device's worker (run_worker.cpp).
    void WorkerLoop(CDevice_Slot &slot);
    CResult OpenChannel(CDevice_Slot &slot);
    int ClaimRow(CDevice_Slot &slot, QString *number, QString *message);
    void PutBack(int row);
    void ReadIncoming(CDevice_Slot &slot, const std::function<void()> &read);

    // What an attempt leaves behind (run_outcome.cpp).
    bool RecordOutcome(CDevice_Slot &slot, int row, const struct CAttempt_Outcome &outcome);
    void RetireDevice(CDevice_Slot &slot, const QString &reason);
    void NoteTemplate(const QString &message);
    bool WriteSentItem(int row);
    void RecordCommitting(int row, int port);
    void RecordAttempt(int row, int port, const struct CAttempt_Outcome &outcome);
    void RecordReferences(int row, const CRun_Device &device, const QString &number, const std::vector<int> &references);
    void NoteReport(const CReport_Record &report);
    void StopForStore(const QString &reason, ERun_Event_Kind kind = ERun_Event_Kind::StoreFailed);

    void EndPauseLocked();
    void SleepUnlessStopped(int ms);
    void EmitLocked(CRun_Event event);

    CRun_Setup setup_; // its rows, look-up, sinks and store are handed to the parts
    const quint64 runId_;
    CProgress_Rows rows_;
    CRun_Screening screening_;
    CRun_Queue queue_;
    CQuota_Booking booking_;
    CDelivery_Pause pause_;
    CRun_Sink sink_;
    CRun_Record record_;
    std::vector<std::unique_ptr<CDevice_Slot>> slots_;
    std::map<int, CDevice_Slot *> slotByPort_;

    mutable std::mutex lock_;
    mutable std::condition_variable wake_;     // queue, pause, in-flight and stop changes
    mutable std::condition_variable finishedCv_;
    int pass_ = 0;
    CClock::time_point startedAt_;
    CClock::time_point finishedAt_;
    bool started_ = false;
    bool finished_ = false;
    QString storeFailure_;
    std::atomic<bool> stopRequest_{false};

    std::thread coordinator_;
};
