#pragma once

#include "core/runs/run_lock.h"
#include "core/runs/run_store.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

struct sqlite3;

// The embedded run store: one SQLite database in the data folder (WAL, so a reader
// never waits for the run that writes), shared by every process of the user. A
// committing record is fsynced before MarkCommitting returns; outcomes ride on the next
// fsync (the write-ahead log is sequential, so an outcome is never durable after a later
// committing record). Safe to call from several threads: one connection, one lock.
class CSqlite_Run_Store final : public CRun_Store
{
public:
    // Opens (creating when missing) the database at `path`; its lock file is the same
    // path with ".lock" appended.
    static CResult_Of<std::unique_ptr<CSqlite_Run_Store>> Open(const QString &path);
    ~CSqlite_Run_Store() override;

    CResult_Of<qint64> BeginRun(const CRun_Definition &definition,
                                const std::vector<CRun_Row_Input> &rows) override;
    CResult MarkCommitting(qint64 run, qint64 row, int port) override;
    CResult RecordOutcome(qint64 run, qint64 row, ERun_Row_State state, int port,
                          const QString &result) override;
    CResult EndRun(qint64 run, ERun_State state, const std::vector<CScreened_Row> &screened = {}) override;

    CResult_Of<std::vector<CRun_Summary>> ListRuns() override;
    CResult_Of<CRun_Summary> Run(qint64 id) override;
    CResult_Of<std::vector<CRun_Row_Record>> Rows(qint64 id) override;
    CResult_Of<std::optional<CRun_Summary>> UnfinishedRunOfList(const QByteArray &listKey,
                                                                 qint64 sinceMs) override;
    CResult_Of<std::optional<CRun_Summary>> InterruptedRunToOffer() override;
    CResult DiscardRun(qint64 run) override;
    CResult RecordSentParts(qint64 run, qint64 row, const QString &device, const QString &recipient,
                            const std::vector<int> &references) override;
    CResult_Of<CReport_Record> RecordReport(const CStatus_Report_Input &report) override;
    CResult_Of<std::vector<CReport_Record>> RecordReports(const std::vector<CStatus_Report_Input> &reports) override;
    CResult_Of<std::vector<CReport_Record>> Reports(qint64 run) override;
    CResult_Of<std::vector<CRow_Delivery>> RowDeliveries(qint64 run) override;
    CResult VisitSentRows(qint64 fromMs, qint64 toMs, const CSent_Run_Filter &takeRun,
                          const std::function<void(const CSent_Row_View &)> &visit) override; // sqlite_sent_rows.cpp
    CResult_Of<CReply_Record> RecordReply(const CReply_Input &reply) override;
    CResult_Of<std::vector<CReply_Record>> Replies() override;

    const QString &Path() const { return path_; }

private:
    CSqlite_Run_Store(QString path, sqlite3 *db);
    // The report the part `p` (of run_parts) stands at: its final one, else its newest.
    static const char kLatestReportOfPart[];
    class CStatement;
    class CTransaction;

    CResult Exec(const char *sql);
    CResult Failure(const QString &what) const;
    CResult SetSynchronous(bool full);
    CResult WriteOutcomeLocked(qint64 run, qint64 row, ERun_Row_State state, int port, const QString &result);
    CResult_Of<CRun_Counts_By_State> CountRowsLocked(qint64 run);
    CResult_Of<std::vector<CRun_Summary>> SelectRunsLocked(const char *where, const QByteArray &key,
                                                           qint64 number);
    void SettleStateLocked(CRun_Summary &run);
    CResult_Of<CRun_Counts_By_State> CloseRowsLocked(qint64 run);
    CResult SettleInterruptedLocked(qint64 run, CRun_Summary *summary);
    bool SettleOnceLocked(qint64 run, CRun_Summary *summary);
    CResult CheckTakeOverLocked(qint64 previous, QByteArray *listKey);
    CResult TakeOverLocked(qint64 previous, qint64 by);
    // The number a device's key is stored as; 0 when it has none and `add` is false.
    CResult_Of<qint64> DeviceIdLocked(const QString &device, bool add);

    const QString path_;
    sqlite3 *db_ = nullptr;
    CRun_Lock_File lock_;
    std::mutex mutex_;
    bool synchronousFull_ = true;
    std::unique_ptr<CStatement> committing_; // the statements of every message, prepared once
    std::unique_ptr<CStatement> outcome_;
    std::unique_ptr<CStatement> reportCandidates_; // and those of every status report
    std::unique_ptr<CStatement> reportClosing_;
    std::unique_ptr<CStatement> reportInsert_;
    QHash<QString, qint64> deviceIds_; // devices' numbers, never changed once given; cleared by a rollback
};
