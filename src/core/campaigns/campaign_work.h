#pragma once

#include "core/app/pacing.h"
#include "core/campaigns/campaign_store.h"
#include "core/sending/send_options.h"
#include "core/sending/send_run.h"

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// This PC's part of a shared campaign: claims a small batch of waiting rows under a
// lease, sends it through the run engine with the server as its run record, renews
// the lease while the batch runs, and claims again until no row is left, the campaign
// is stopped or this PC is asked to stop. A server that cannot be reached stops the
// claims (no body goes without its committing record on the server); the worker waits
// with a growing pause and carries on when it is back. A device the engine gave up on
// (pulled out, or silent past its time-out on a loaded PC) is opened and identified
// again before later batches, after a growing pause; the work ends for want of devices
// only when every device has stayed unusable for a while. The command line and the
// Campaigns window both run it; they only show its events.
//
// The devices' ports stay open from one batch to the next: each batch is a run of the
// engine, which takes the channels the work keeps, so a batch costs no port opening
// and its senders start at once.
//
// Work() runs on the caller's thread and returns when the work has ended; Stop() and
// Abort() may be called from any thread.

class CCampaign_Run_Store;

// What a PC shows while its server cannot be reached.
inline const QString kCampaignWaitingText = QStringLiteral("waiting for the database");

enum class ECampaign_Work_Event_Kind {
    Row,            // run: a row's attempt ended or it was screened out; index: its place in the list
    DeviceLost,     // run: port, text; it is tried again before a later batch
    DeviceBack,     // run: port, text (how long it was away); a lost device answers again
    RecordFailed,   // run: text; the batch stops
    PauseStarted,   // run: text
    BatchStarted,   // rows: the batch's size
    Waiting,        // the server went away; text: why (once per outage)
    DatabaseBack,   // the server answers again
    LeasesReturned, // returned, unconfirmed: rows of a gone worker's lease
    OptOutsShared,  // rows: numbers of this PC's Opt-out list new to the campaigns' opt-outs
    Stopping,       // this PC was asked to stop; submissions under way finish first
    CampaignStopped // the campaign was stopped (by any PC) while a batch ran
};

struct CCampaign_Work_Event
{
    ECampaign_Work_Event_Kind kind = ECampaign_Work_Event_Kind::Row;
    qint64 index = -1; // Row: the row's place in the campaign's list (from 0)
    CRun_Event run;    // Row, DeviceLost, RecordFailed, PauseStarted: the engine's event
    QString text;      // Waiting: why
    int rows = 0;      // BatchStarted
    int returned = 0;  // LeasesReturned
    int unconfirmed = 0;
};

// How the work ended.
enum class ECampaign_Work_End {
    NoRowsLeft,       // every row is finished or in no one's hands
    CampaignStopped,  // the campaign is stopped: nothing to claim
    StopAsked,        // Stop() or Abort()
    NoDeviceLeft,     // every device of this PC stayed unusable for deviceGiveUpMs
    RecordRefused,    // a batch's record could not be opened; text: why
    StoreFailed       // the server refused a claim for another reason than being away; text
};

struct CCampaign_Work_Result
{
    ECampaign_Work_End end = ECampaign_Work_End::NoRowsLeft;
    QString text;
    CRun_Counts totals; // this PC's rows; excluded includes the opt-outs found at claim time
    // The command line's and the window's verdict: every row this PC tried was sent.
    bool Success() const { return end == ECampaign_Work_End::NoRowsLeft && totals.failed + totals.unconfirmed == 0; }
};

struct CCampaign_Work_Setup
{
    CCampaign_Store *store = nullptr; // shared with the engine's threads; outlives the work
    CCampaign_Info campaign;
    QString owner;         // this PC's name on the server ("host:pid")
    QString origin;        // the run definition's origin ("command line", "window")
    CSend_Options options; // the campaign's options with this PC's devices
    int batchSize = 0;     // 0: four rows per device
    int leaseSeconds = 60;
    CPacing pacing = CPacing::Product();
    int waitStepMs = 100;  // how finely waits look at the stop requests
    int idlePollMs = 2000; // nothing to claim but rows in other hands: the next look
    // A lost device is tried again this long after it was lost, then after twice that,
    // up to the longest pause; the work ends once every device has been unusable for
    // deviceGiveUpMs (a lost device that answers again starts afresh).
    int deviceRetryMs = 5000;
    int deviceRetryLongestMs = 60000;
    int deviceGiveUpMs = 5 * 60 * 1000;
    // Called on the worker's and the engine's threads, in the order things happen;
    // keep it short and never call back into the worker from it.
    std::function<void(const CCampaign_Work_Event &)> onEvent;
    // Stop requests from outside (a signal handler's counter); null: none. 1 stops,
    // 2 or more also aborts.
    std::function<int()> externalStops;
};

// The campaign's stored options with this PC's devices; screening was done at load
// and opt-outs are checked at claim time, so the run screens nothing itself. None when
// the options were not written by this program.
std::optional<CSend_Options> CampaignRunOptions(const CCampaign_Info &campaign, const std::vector<CRun_Device> &devices);
// This process's name on the server: "host:pid".
QString CampaignWorkerName();
// The key each device's parts and reports are kept under on the server: this host and
// the device node, since another PC (or another worker with simulated modems) has a
// COM1 too. By the engine's device key.
std::map<QString, QString> CampaignServerDeviceKeys(const std::vector<CRun_Device> &devices);
// Puts the numbers of this PC's own "Opt-out" list on the campaigns' opt-outs, so that
// an opt-out taken here before (by a run of its own) is honoured by every PC. The
// count of numbers new to the shared list.
CResult_Of<int> ShareLocalOptOuts(CCampaign_Store &store);

class CCampaign_Work
{
public:
    explicit CCampaign_Work(CCampaign_Work_Setup setup);
    CCampaign_Work(const CCampaign_Work &) = delete;
    CCampaign_Work &operator=(const CCampaign_Work &) = delete;

    CCampaign_Work_Result Work();
    // Cooperative stop: no new claim; the batch under way stops, its submissions under
    // way finish. A second call (or Abort) also interrupts the channels' waits.
    void Stop() { ++stops_; }
    void Abort() { stops_ += 2; }
    // The server could not be reached at the last try, and has not answered since.
    bool Waiting() const { return waiting_; }
    CRun_Counts Totals() const;

private:
    int StopLevel() const;
    void Emit(CCampaign_Work_Event event) const;
    void Sleep(int ms) const;
    void WaitForDatabase(const QString &why);
    void SayWaiting(const QString &why);
    void DatabaseBack();
    bool FlushBatch(CCampaign_Run_Store &record);
    bool RunBatch(const std::vector<CClaimed_Row> &batch, CCampaign_Work_Result *result);
    // Lost devices whose pause is over are opened and identified again (at once, each
    // on its own thread); those that answer are back.
    void TryLostDevices();
    std::vector<CRun_Device> UsableDevices() const;
    bool WaitForDevices(CCampaign_Work_Result *result);
    bool EveryDeviceGoneForGood() const;
    int UntilNextDeviceTry() const;
    int LongestDevicePause() const;

    // A device the engine gave up on: since when, and when it is tried next.
    struct CAbsence
    {
        qint64 sinceMs = 0;
        qint64 nextTryMs = 0;
        int pauseMs = 0;
    };

    CCampaign_Work_Setup setup_;
    std::vector<CRun_Device> devices_; // every device of this PC, lost ones too
    bool batchPerDevice_ = false;      // the batch size follows the usable devices
    std::map<int, CAbsence> absent_;   // by port number; only the work's thread
    std::map<int, CAbsence> returned_; // back, but nothing sent since: the absence they ended
    // The usable devices' channels, open from one batch to the next; a lost device's
    // is closed (its check opens the port itself). All are closed when the work ends.
    std::map<int, std::shared_ptr<CSMSSerialPort>> channels_;
    QElapsedTimer clock_;
    std::atomic<int> stops_{0};
    std::atomic<bool> waiting_{false};
    int backoffMs_ = 500;
    mutable std::mutex totalsLock_;
    CRun_Counts totals_;
};
