#pragma once

#include "core/app/delivery_state.h"
#include "core/app/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The write-ahead record of sending runs. The engine keeps its queue in memory; the
// store is what survives the process: a row is written as committing, durably, before
// the byte that hands its body to the modem, and its outcome after. A row found
// committing with no outcome once its run's process is gone may have been delivered,
// so it is unconfirmed and never sent again on its own.
//
// One interface, so that a store shared by several PCs can sit behind it; the embedded
// one (SQLite in the data folder) is the default.

// Where one row of a run stands. Stored by name (RowStateKey), so the values may be
// reordered but the keys never change.
enum class ERun_Row_State {
    Waiting,     // not tried yet, or back in the queue
    Committing,  // its body is being handed to a modem: may be on the network
    Sent,        // confirmed by the modem
    Failed,      // refused; nothing went out
    Unconfirmed, // the modem took the body and never confirmed it
    NotSent,     // the run ended (stopped) before it was tried
    Excluded,    // screened out by an exclusion list
    Skipped,     // screened out as a duplicate
};

inline constexpr std::array<ERun_Row_State, 8> kAllRowStates{
    ERun_Row_State::Waiting,     ERun_Row_State::Committing, ERun_Row_State::Sent,
    ERun_Row_State::Failed,      ERun_Row_State::Unconfirmed, ERun_Row_State::NotSent,
    ERun_Row_State::Excluded,    ERun_Row_State::Skipped};

// A run's own state. Interrupted is a Running run whose process no longer holds its
// lock; it is stored as such once the run is settled (its committing rows unconfirmed,
// its waiting rows not sent).
enum class ERun_State { Running, Finished, Stopped, Interrupted };

QString RowStateKey(ERun_Row_State state);
std::optional<ERun_Row_State> RowStateFromKey(const QString &key);
QString RunStateKey(ERun_State state);
std::optional<ERun_State> RunStateFromKey(const QString &key);

// Rows whose message could still be delivered by another attempt.
bool IsNotSentState(ERun_Row_State state);

struct CRun_Row_Input
{
    QString number;
    QString message; // the row's own message; empty: the run's message
    ERun_Row_State state = ERun_Row_State::Waiting; // Excluded or Skipped when screened at load
};

// What a run was started with. Options and devices are kept as the front end wrote them
// (JSON text), so that a resumed run uses the same.
struct CRun_Definition
{
    QString origin;    // "window" or "command line"
    QString message;   // the common message ("" when every row has its own)
    QByteArray options; // JSON object
    QByteArray devices; // JSON array
    qint64 resumedFrom = 0; // the run this one resumes (or sends again), 0: none
};

struct CRun_Counts_By_State
{
    qint64 waiting = 0;
    qint64 committing = 0;
    qint64 sent = 0;
    qint64 failed = 0;
    qint64 unconfirmed = 0;
    qint64 notSent = 0;
    qint64 excluded = 0;
    qint64 skipped = 0;

    qint64 &Of(ERun_Row_State state);
    qint64 Of(ERun_Row_State state) const;
    // Rows a resume would send again: never tried, refused or stopped before their turn.
    qint64 NotSentTotal() const { return NotTriedTotal() + failed; }
    // Rows no modem was handed: never tried, or left when the run ended.
    qint64 NotTriedTotal() const { return waiting + notSent; }
    // Rows that may be on a phone without a confirmation; a committing row of a run
    // that is not running any more is one of them.
    qint64 UnconfirmedTotal() const { return unconfirmed + committing; }
};

struct CScreened_Row
{
    qint64 index = 0;
    ERun_Row_State state = ERun_Row_State::Excluded; // Excluded or Skipped
};

struct CRun_Summary
{
    qint64 id = 0;
    ERun_State state = ERun_State::Running;
    qint64 startedMs = 0; // milliseconds since the epoch, UTC
    qint64 endedMs = 0;   // 0 while running; interrupted: the last thing it recorded (once settled)
    CRun_Definition definition;
    QByteArray listKey; // fingerprint of the list's numbers and messages in order (a
                        // run that takes up another carries that run's key)
    qint64 rowCount = 0;
    CRun_Counts_By_State counts;
    qint64 resumedBy = 0;   // the run that took over its rows; 0: none
    qint64 discardedMs = 0; // when the user set it aside; 0: not discarded

    // Neither resumed nor discarded: its rows not sent are still the user's to decide.
    bool Open() const { return resumedBy == 0 && discardedMs == 0; }
};

struct CRun_Row_Record
{
    qint64 index = 0;
    QString number;
    QString message; // the row's own message, or the run's
    ERun_Row_State state = ERun_Row_State::Waiting;
    int port = 0; // the device of its last attempt; 0: none
    int attempts = 0;
    QString result; // the text the run showed for its last attempt
    qint64 committingMs = 0;
    qint64 finishedMs = 0;
};


// A status report as a modem handed it over, already decoded and classified.
struct CStatus_Report_Input
{
    QString device;     // the key of the device it came in on (as the parts were recorded)
    int reference = 0;  // TP-MR
    QString recipient;  // TP-RA
    int status = 0;     // TP-ST
    EDelivery_State state = EDelivery_State::Pending;
    bool final = false; // no further report will follow for this part
    QString text;       // the status's short text
    qint64 serviceCentreMs = 0; // TP-SCTS, 0: unknown
    qint64 dischargeMs = 0;     // TP-DT, 0: unknown
    qint64 receivedMs = 0;      // when this program read it
};

// A stored report and the part it was matched to (run 0: unmatched).
struct CReport_Record
{
    qint64 id = 0;
    CStatus_Report_Input report;
    qint64 run = 0;
    qint64 row = 0;
    int part = 0;
};

// One row's delivery, from the reports of its parts.
struct CRow_Delivery
{
    qint64 row = 0;
    EDelivery_State state = EDelivery_State::Pending;
    int parts = 0;     // parts sent with a reference
    int delivered = 0; // parts with a final "delivered" report
    QString text;      // "Delivered", the failure's text, or "Pending"
};

// A row confirmed sent (state Sent), as the sent-items viewers join it to the record
// its run wrote. The texts are views, valid during the visit only.
struct CSent_Row_View
{
    qint64 run = 0;
    qint64 row = 0;
    QStringView number;
    QStringView message; // the message it was sent with
    qint64 finishedMs = 0;
    // Its delivery; nullopt when no part of it was sent with a reference (its run asked
    // for no reports, or the modem gave none).
    std::optional<CRow_Delivery> delivery;
};

// Which runs a visit of sent rows takes, by their id and definition.
using CSent_Run_Filter = std::function<bool(qint64 run, const CRun_Definition &definition)>;

// An incoming message, whole (its parts joined) or as much of it as arrived.
struct CReply_Input
{
    QString device;
    QString sender;
    qint64 sentMs = 0;     // the service centre's time stamp of its first part, 0: unknown
    qint64 receivedMs = 0; // when this program read it
    QString text;
    int parts = 1;
    bool complete = true; // false: some parts never arrived
    bool optOut = false;  // its text is an opt-out word: the sender was excluded
};

struct CReply_Record
{
    qint64 id = 0;
    CReply_Input reply;
    qint64 run = 0; // the run and row it answers; 0: none
    qint64 row = 0;
};

// How many days a sent part waits for its report; an older part is never matched.
inline constexpr int kReportMatchDays = 7;

// The digits a report's recipient and a row's number are compared by: the last nine,
// so that an international and a national form of one number agree.
QString RecipientMatchKey(const QString &number);

// Fingerprint of a recipient list (numbers and messages, in order): two runs over the
// same list have the same key. A row's message is the one it is sent with.
QByteArray RecipientListKey(const std::vector<CRun_Row_Input> &rows, const QString &runMessage);

class CRun_Store
{
public:
    virtual ~CRun_Store() = default;

    // Records a new run and all of its rows in one transaction, and takes the run's
    // lock for this process (held until EndRun or the process ends). With
    // definition.resumedFrom, the run taken over is marked in the same transaction, and
    // refused when it is still running or another run took it over already: two runs
    // never send the same rows.
    virtual CResult_Of<qint64> BeginRun(const CRun_Definition &definition,
                                        const std::vector<CRun_Row_Input> &rows) = 0;
    // Durable before it returns: called right before the body goes to the modem.
    virtual CResult MarkCommitting(qint64 run, qint64 row, int port) = 0;
    // The outcome of an attempt (or of screening): becomes durable at the latest with
    // the next committing record or the end of the run.
    virtual CResult RecordOutcome(qint64 run, qint64 row, ERun_Row_State state, int port,
                                  const QString &result) = 0;
    // Finished or Stopped, with the rows screened out during the run, in one durable
    // transaction; rows still waiting become NotSent; releases the run's lock.
    virtual CResult EndRun(qint64 run, ERun_State state, const std::vector<CScreened_Row> &screened = {}) = 0;

    virtual CResult_Of<std::vector<CRun_Summary>> ListRuns() = 0;
    virtual CResult_Of<CRun_Summary> Run(qint64 id) = 0;
    virtual CResult_Of<std::vector<CRun_Row_Record>> Rows(qint64 id) = 0;
    // The newest open run over the same list (same key), started at sinceMs or later,
    // that ended stopped or was interrupted and left rows not sent; nullopt when none.
    virtual CResult_Of<std::optional<CRun_Summary>> UnfinishedRunOfList(const QByteArray &listKey,
                                                                         qint64 sinceMs) = 0;
    // The newest open interrupted run that left rows not sent or unconfirmed: the one to
    // offer when the program starts. nullopt when there is none.
    virtual CResult_Of<std::optional<CRun_Summary>> InterruptedRunToOffer() = 0;
    // The user set the run aside: it is not offered again (it can still be resumed by id).
    virtual CResult DiscardRun(qint64 run) = 0;

    // The TP-MR of each part of a row the modem confirmed, on `device`, to `recipient`.
    virtual CResult RecordSentParts(qint64 run, qint64 row, const QString &device, const QString &recipient,
                                    const std::vector<int> &references) = 0;
    // Stores a report, durably, matched to the most recent part sent on its device with
    // its TP-MR and recipient that has no final report yet, within kReportMatchDays; a
    // report with no such part is kept unmatched, never guessed.
    virtual CResult_Of<CReport_Record> RecordReport(const CStatus_Report_Input &report) = 0;
    // Several at once, in their order, in one durable transaction (a modem's stored
    // reports read at start).
    virtual CResult_Of<std::vector<CReport_Record>> RecordReports(const std::vector<CStatus_Report_Input> &reports) = 0;
    // The reports of a run, oldest first; run 0: every report, the unmatched ones too.
    virtual CResult_Of<std::vector<CReport_Record>> Reports(qint64 run) = 0;
    // The delivery of each row of a run that had parts recorded, in row order.
    virtual CResult_Of<std::vector<CRow_Delivery>> RowDeliveries(qint64 run) = 0;
    // Visits every row confirmed sent that finished between fromMs and toMs (both
    // included) in the runs `takeRun` accepts, run by run, rows in order, each once.
    // The embedded store reads them in one pass; this default goes through Rows and
    // RowDeliveries run by run.
    virtual CResult VisitSentRows(qint64 fromMs, qint64 toMs, const CSent_Run_Filter &takeRun,
                                  const std::function<void(const CSent_Row_View &)> &visit);

    // Stores an incoming message, durably, with the row it answers: the newest row sent
    // to its sender (compared as RecipientMatchKey), if any.
    virtual CResult_Of<CReply_Record> RecordReply(const CReply_Input &reply) = 0;
    // Every stored reply, newest first.
    virtual CResult_Of<std::vector<CReply_Record>> Replies() = 0;
};
