#pragma once

#include "core/app/result.h"
#include "core/runs/run_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Campaigns shared by several PCs on one PostgreSQL server. A campaign's rows live on
// the server; every PC that works on it claims a few waiting rows at a time under a
// lease (owner and expiry) it renews while it works, writes each row as committing -
// committed on the server - before the body goes to a modem, and its outcome after.
//
// The rules that keep a number from going out twice:
//  - a row is claimed by one statement that locks what it takes and skips what others
//    hold, so two claimers never get the same row;
//  - a row goes committing only while its claimer still holds the lease;
//  - a claimed row whose lease ran out goes back to waiting (its body never went);
//  - a committing row whose lease ran out may have been delivered: it becomes
//    unconfirmed and is never taken again on its own.

using PGconn = struct pg_conn;

enum class ECampaign_State { Running, Stopped };

// Where a campaign row stands; stored by name (CampaignRowStateKey).
enum class ECampaign_Row_State { Waiting, Claimed, Committing, Sent, Failed, Unconfirmed, Excluded };

inline constexpr ECampaign_Row_State kAllCampaignRowStates[] = {
    ECampaign_Row_State::Waiting,     ECampaign_Row_State::Claimed,  ECampaign_Row_State::Committing,
    ECampaign_Row_State::Sent,        ECampaign_Row_State::Failed,   ECampaign_Row_State::Unconfirmed,
    ECampaign_Row_State::Excluded};

QString CampaignRowStateKey(ECampaign_Row_State state);
std::optional<ECampaign_Row_State> CampaignRowStateFromKey(const QString &key);
QString CampaignStateKey(ECampaign_State state);

struct CCampaign_Info
{
    qint64 id = 0;
    QString name;
    QString message;    // the common message ("" when every row has its own)
    QByteArray options; // JSON object, as MakeRunDefinition writes it
    ECampaign_State state = ECampaign_State::Running;
    qint64 createdMs = 0;
};

struct CCampaign_Row_Input
{
    QString number;
    QString message; // empty: the campaign's
};

// A row a worker holds: its id on the server, its place in the list, what to send.
struct CClaimed_Row
{
    qint64 id = 0;
    qint64 index = 0;
    QString number;
    QString message;
};

struct CCampaign_Claim
{
    std::vector<CClaimed_Row> rows; // claimed for this worker
    int excluded = 0;               // taken off the list at claim time (opt-outs)
};

struct CCampaign_Counts
{
    qint64 of[std::size(kAllCampaignRowStates)] = {};
    qint64 &Of(ECampaign_Row_State s) { return of[int(s)]; }
    qint64 Of(ECampaign_Row_State s) const { return of[int(s)]; }
    qint64 Total() const;
};

// Rows of one worker (or one modem of a worker) by state.
struct CCampaign_Share
{
    QString owner;
    int device = 0; // 0: the worker's total
    CCampaign_Counts counts;
};

// A worker as it last said: "working", "done" or "stopped", and when.
struct CCampaign_Worker
{
    QString owner;
    QString note;
    qint64 sinceSeenMs = 0;
    int leaseSeconds = 0;
};

// Rows by what their status reports said (rows sent with a message reference).
struct CCampaign_Deliveries
{
    qint64 delivered = 0;
    qint64 failed = 0;
    qint64 pending = 0;
};

struct CCampaign_Status
{
    CCampaign_Info info;
    CCampaign_Counts counts;
    std::vector<CCampaign_Share> owners;  // per worker (PC and process)
    std::vector<CCampaign_Share> devices; // per worker and modem
    std::vector<CCampaign_Worker> workers;
    double ratePerMinute = 0;             // rows finished in the last five minutes, per minute
    qint64 etaMs = -1;                    // rows left at that rate; -1: unknown
};

struct CCampaign_Summary
{
    CCampaign_Info info;
    CCampaign_Counts counts;
};

// One row as the server has it.
struct CCampaign_Row_Record
{
    qint64 index = 0;
    QString number;
    ECampaign_Row_State state = ECampaign_Row_State::Waiting;
    QString owner; // the worker that last held it; empty: never claimed
    int device = 0;
    int attempts = 0;
    QString result;
};

// What a worker did with the leases of others when it claimed.
struct CLease_Sweep
{
    int returned = 0;    // claimed rows back to waiting
    int unconfirmed = 0; // committing rows of a gone worker
};

// Sessions with the server, a few at most. Thread-safe: the engine's device threads and
// the lease renewal share them, each statement on a free session. A statement that
// finds its session broken tries to reconnect once and fails if it cannot.
class CCampaign_Store
{
public:
    ~CCampaign_Store();
    CCampaign_Store(const CCampaign_Store &) = delete;
    CCampaign_Store &operator=(const CCampaign_Store &) = delete;

    // Connects (a libpq URL or conninfo string) and creates the schema on first use.
    static CResult_Of<std::unique_ptr<CCampaign_Store>> Open(const QString &url);
    // The server and database, without credentials, for messages.
    QString Where() const;

    CResult_Of<qint64> CreateCampaign(const QString &name, const QString &message, const QByteArray &options,
                                      const std::vector<CCampaign_Row_Input> &rows);
    CResult_Of<std::optional<CCampaign_Info>> Find(const QString &name);
    CResult_Of<std::vector<CCampaign_Summary>> List();
    CResult SetState(qint64 campaign, ECampaign_State state);
    CResult_Of<CCampaign_Status> Status(qint64 campaign);
    CResult_Of<std::vector<CCampaign_Row_Record>> Rows(qint64 campaign);
    // The worker is alive and what it is doing (its note), for status.
    CResult Heartbeat(qint64 campaign, const QString &owner, int leaseSeconds, const QString &note);
    // Adds numbers to the opt-out list every campaign is screened by at claim time.
    CResult_Of<int> AddExclusions(const QStringList &numbers);

    // Ends the leases that ran out (any worker's); see the rules above.
    CResult_Of<CLease_Sweep> SweepLeases(qint64 campaign);
    // Up to `limit` waiting rows for `owner`, leased for leaseSeconds; opted-out
    // numbers among them become excluded instead. Nothing while stopped. The list is
    // worked in a few interleaved parts, each in list order, and a claim starts at a
    // part picked at random (so that many claimers do not all meet at the head of the
    // list): rows go out roughly in list order, and the rows come back sorted by it.
    // Fewer than `limit` only when no part has more waiting.
    CResult_Of<CCampaign_Claim> Claim(qint64 campaign, const QString &owner, int limit, int leaseSeconds);
    // Extends the lease of every row the owner holds; the campaign's state.
    CResult_Of<ECampaign_State> RenewLease(qint64 campaign, const QString &owner, int leaseSeconds);
    // Committed on the server before it returns; refused (Fail) when the owner no
    // longer holds the row.
    CResult MarkCommitting(qint64 rowId, const QString &owner, int device);
    // The outcome of the owner's attempt: Sent, Failed or Unconfirmed; Claimed puts the
    // row back in the owner's hands (its body never went).
    CResult RecordOutcome(qint64 rowId, const QString &owner, ECampaign_Row_State state, int device,
                          const QString &result);
    // Rows of the owner not tried, back to waiting; Excluded marks screened ones.
    CResult Release(const std::vector<qint64> &rowIds, const QString &owner,
                    ECampaign_Row_State state = ECampaign_Row_State::Waiting);
    // Rows that may still be sent by someone: waiting and claimed.
    CResult_Of<qint64> RowsInPlay(qint64 campaign);

    // What comes back, kept on the server so that every PC sees it. Device keys name
    // the PC as well as the port (CampaignDeviceKey). Records name the campaign as
    // their run and the row by its place in the list.
    //
    // The TP-MR of each part of a row the modem confirmed (a row sent again replaces
    // its parts).
    CResult RecordSentParts(qint64 campaign, qint64 rowId, const QString &device, const QString &recipient,
                            const std::vector<int> &references);
    // Stored in one transaction, each matched as the run store's interface says: the
    // most recent part on its device with its TP-MR and recipient and no final report,
    // within kReportMatchDays; unmatched ones are kept, never guessed.
    CResult_Of<std::vector<CReport_Record>> RecordReports(const std::vector<CStatus_Report_Input> &reports);
    // A campaign's reports, oldest first; 0: every report, the unmatched ones too.
    CResult_Of<std::vector<CReport_Record>> Reports(qint64 campaign);
    CResult_Of<std::vector<CRow_Delivery>> RowDeliveries(qint64 campaign);
    CResult_Of<CCampaign_Deliveries> Deliveries(qint64 campaign);
    // The reply and the newest sent row of its sender; an opt-out reply puts the
    // sender on the shared opt-out list in the same transaction, so that no PC claims
    // that number again.
    CResult_Of<CReply_Record> RecordReply(const CReply_Input &reply);
    CResult_Of<std::vector<CReply_Record>> Replies();

private:
    CCampaign_Store();
    struct CQuery;
    // One session with the server; the store keeps a few, so that the records of many
    // devices are written side by side and share the disk's flushes.
    struct CConnection;
    // A free session (a new one while there are fewer than kMaxConnections), held
    // until the lock is released.
    CConnection &Acquire(std::unique_lock<std::mutex> &held);
    CResult_Of<CQuery> Exec(const char *sql, const QList<QByteArray> &params);
    CResult_Of<CQuery> ExecOn(CConnection &connection, const char *sql, const QList<QByteArray> &params);
    // `body` as one transaction on one session (its statements through ExecOn).
    CResult InTransaction(const std::function<CResult(CConnection &)> &body);
    CResult ExecOk(const char *sql, const QList<QByteArray> &params = {});
    CResult EnsureConnected(CConnection &connection);
    CResult CreateSchema();
    CResult CopyRows(CConnection &connection, qint64 campaign, const QString &message,
                     const std::vector<CCampaign_Row_Input> &rows);

    static constexpr size_t kMaxConnections = 8;
    QByteArray url_; // handed to libpq whole, never shown
    std::mutex poolLock_;
    std::vector<std::unique_ptr<CConnection>> pool_; // never more than kMaxConnections: never moves
    QString where_;
};
