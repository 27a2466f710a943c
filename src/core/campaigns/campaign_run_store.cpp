/*
 * Adapts the sending engine's run record to one claimed batch of a campaign on the shared server.
 * The engine addresses rows by their position in the batch, and those positions are mapped to the
 * server ids of the claimed rows. Outcomes are translated into campaign row states and written
 * through the campaign store under this worker's owner name. A write the server refuses is queued
 * in pending_ under lock_ and replayed in order by FlushPending, which MarkCommitting calls before
 * every committing record and EndRun drains before its releases. Device keys are rewritten to the
 * server's keys on the way out and back to the engine's keys on the way in.
 */
#include "core/campaigns/campaign_run_store.h"

#include <QSysInfo>

#include <algorithm>

CResult NotForCampaigns()
{
    return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("not available for campaigns"));
}

// A space joins the two, so host "pc1" and device "COM1" give "pc1 COM1".
QString CampaignDeviceKey(const QString &host, const QString &device)
{
    return host + u' ' + device;
}

CCampaign_Run_Store::CCampaign_Run_Store(CCampaign_Store &store, qint64 campaign, QString owner,
                                         std::vector<CClaimed_Row> batch)
    : store_(store), campaign_(campaign), owner_(std::move(owner)), batch_(std::move(batch))
{
    // Keys each claimed row by its list index for BatchRow: a batch holding list rows 40 and 57
    // gives {40: 0, 57: 1}.
    for (size_t i = 0; i < batch_.size(); ++i)
        batchRowOfIndex_[batch_[i].index] = qint64(i);
}

void CCampaign_Run_Store::SetDeviceKeys(std::map<QString, QString> keys)
{
    std::lock_guard guard(lock_);
    deviceKeys_ = std::move(keys);
}

QString CCampaign_Run_Store::ServerDeviceKey(const QString &device) const
{
    std::lock_guard guard(lock_);
    const auto found = deviceKeys_.find(device);
    // A device missing from the map falls back to this host's name, so its key still names this
    // PC.
    return found != deviceKeys_.end() ? found->second : CampaignDeviceKey(QSysInfo::machineHostName(), device);
}

qint64 CCampaign_Run_Store::BatchRow(qint64 campaign, qint64 index) const
{
    // The engine sees the campaign as its run (BeginRun returns campaign_), so any other run id
    // names no row of this batch.
    if (campaign != campaign_)
        return -1;
    const auto found = batchRowOfIndex_.find(index);
    return found == batchRowOfIndex_.end() ? -1 : found->second;
}

bool CCampaign_Run_Store::HasPending() const
{
    std::lock_guard guard(lock_);
    return !pending_.empty();
}

CResult CCampaign_Run_Store::Write(const CPending &write)
{
    switch (write.state) {
    case ECampaign_Row_State::Waiting:
    case ECampaign_Row_State::Excluded:
        // Waiting and Excluded release a claimed row rather than record an outcome; every other
        // state goes through the store's outcome update.
        return store_.Release({write.rowId}, owner_, write.state);
    default:
        return store_.RecordOutcome(write.rowId, owner_, write.state, write.port, write.result);
    }
}

CResult CCampaign_Run_Store::FlushPending()
{
    std::lock_guard guard(lock_);
    // Oldest first, and an entry is erased only after it is written, so on a failure it and
    // everything after it stay queued in their order for the next call.
    while (!pending_.empty()) {
        if (CResult written = Write(pending_.front()); !written.ok())
            return written;
        pending_.erase(pending_.begin());
    }
    return {};
}

CResult_Of<qint64> CCampaign_Run_Store::BeginRun(const CRun_Definition &, const std::vector<CRun_Row_Input> &rows)
{
    // Only the row count is checked, because the engine's row i must be batch row i; the campaign
    // id then serves as the run id.
    if (rows.size() != batch_.size())
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("the batch and the run differ"));
    return campaign_;
}

CResult CCampaign_Run_Store::MarkCommitting(qint64, qint64 row, int port)
{
    if (row < 0 || size_t(row) >= batch_.size())
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("no such row in the batch"));
    // An outcome not written yet would be overtaken by this record; none may be left
    // behind, so the server must take those first.
    if (CResult flushed = FlushPending(); !flushed.ok())
        return flushed;
    // A failure here goes back to the engine, unlike an outcome's, because the row may no longer
    // be held by this PC.
    return store_.MarkCommitting(batch_[size_t(row)].id, owner_, port);
}

CResult CCampaign_Run_Store::RecordOutcome(qint64, qint64 row, ERun_Row_State state, int port, const QString &result)
{
    if (row < 0 || size_t(row) >= batch_.size())
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("no such row in the batch"));
    CPending write{batch_[size_t(row)].id, ECampaign_Row_State::Claimed, port, result};
    // Committing maps to Unconfirmed, since the body may already be out; Waiting and NotSent map
    // to Claimed, which the store treats as putting a committing row back in hand.
    switch (state) {
    case ERun_Row_State::Sent: write.state = ECampaign_Row_State::Sent; break;
    case ERun_Row_State::Failed: write.state = ECampaign_Row_State::Failed; break;
    case ERun_Row_State::Unconfirmed:
    case ERun_Row_State::Committing: write.state = ECampaign_Row_State::Unconfirmed; break;
    case ERun_Row_State::Excluded:
    case ERun_Row_State::Skipped: write.state = ECampaign_Row_State::Excluded; break;
    case ERun_Row_State::Waiting:
    case ERun_Row_State::NotSent: write.state = ECampaign_Row_State::Claimed; break;
    }
    std::lock_guard guard(lock_);
    // An outcome is written at once only when nothing is queued ahead of it, so the server
    // receives outcomes in the order they were given.
    if (pending_.empty()) {
        if (Write(write).ok())
            return {};
    }
    // Kept for FlushPending; the engine goes on (its next committing record needs the
    // server anyway).
    pending_.push_back(write);
    return {};
}

CResult CCampaign_Run_Store::EndRun(qint64, ERun_State, const std::vector<CScreened_Row> &screened)
{
    std::lock_guard guard(lock_);
    std::vector<qint64> excluded, batch;
    // Screened positions that fall outside the batch are ignored.
    for (const CScreened_Row &row : screened) {
        if (row.index >= 0 && size_t(row.index) < batch_.size())
            excluded.push_back(batch_[size_t(row.index)].id);
    }
    // Every row of the batch still claimed (never tried, or put back) goes back to
    // waiting for any worker; the statement leaves rows in any other state alone.
    for (const CClaimed_Row &row : batch_)
        batch.push_back(row.id);
    // Outcomes not written yet go first; then the releases, each one statement for
    // the whole batch.
    while (!pending_.empty()) {
        if (!Write(pending_.front()).ok())
            break;
        pending_.erase(pending_.begin());
    }
    const bool flushed = pending_.empty();
    // When the queued outcomes could not all be written, the exclusions are queued row by row
    // instead of tried, which keeps them behind those outcomes.
    if (!flushed || !store_.Release(excluded, owner_, ECampaign_Row_State::Excluded).ok()) {
        for (qint64 id : excluded)
            pending_.push_back({id, ECampaign_Row_State::Excluded, 0, QString()});
    }
    // A non-empty queue here means the exclusions are queued, so the release to waiting is queued
    // behind them and a screened row is never put back to waiting first.
    if (!flushed || !pending_.empty() || !store_.Release(batch, owner_, ECampaign_Row_State::Waiting).ok()) {
        for (qint64 id : batch)
            pending_.push_back({id, ECampaign_Row_State::Waiting, 0, QString()});
    }
    return {}; // FlushPending writes what is left
}

// The engine's listing and recovery calls all fail with NotForCampaigns, because these runs keep
// no listing.
CResult_Of<std::vector<CRun_Summary>> CCampaign_Run_Store::ListRuns() { return NotForCampaigns(); }
CResult_Of<CRun_Summary> CCampaign_Run_Store::Run(qint64) { return NotForCampaigns(); }
CResult_Of<std::vector<CRun_Row_Record>> CCampaign_Run_Store::Rows(qint64) { return NotForCampaigns(); }
CResult_Of<std::optional<CRun_Summary>> CCampaign_Run_Store::UnfinishedRunOfList(const QByteArray &, qint64)
{
    return NotForCampaigns();
}
CResult_Of<std::optional<CRun_Summary>> CCampaign_Run_Store::InterruptedRunToOffer() { return NotForCampaigns(); }
CResult CCampaign_Run_Store::DiscardRun(qint64) { return NotForCampaigns(); }
CResult CCampaign_Run_Store::RecordSentParts(qint64, qint64 row, const QString &device, const QString &recipient,
                                             const std::vector<int> &references)
{
    if (row < 0 || size_t(row) >= batch_.size())
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("no such row in the batch"));
    // The engine's device key is turned into the server's key, and the parts are stored against
    // the campaign row's id.
    return store_.RecordSentParts(campaign_, batch_[size_t(row)].id, ServerDeviceKey(device), recipient, references);
}

CResult_Of<CReport_Record> CCampaign_Run_Store::RecordReport(const CStatus_Report_Input &report)
{
    // A single report goes through the batch path, and its record is taken from the front of the
    // result.
    auto stored = RecordReports({report});
    if (!stored.ok())
        return stored.result;
    return std::move(stored.value.front());
}

CResult_Of<std::vector<CReport_Record>> CCampaign_Run_Store::RecordReports(const std::vector<CStatus_Report_Input> &reports)
{
    std::vector<CStatus_Report_Input> keyed = reports;
    for (CStatus_Report_Input &report : keyed)
        report.device = ServerDeviceKey(report.device);
    auto stored = store_.RecordReports(keyed);
    if (!stored.ok())
        return stored;
    for (size_t i = 0; i < stored.value.size(); ++i) {
        CReport_Record &record = stored.value[i];
        // The i-th stored record answers the i-th input report, so the store must return records
        // in the order of the inputs.
        record.report.device = reports[i].device;
        // A record with a nonzero run gets its row turned into a batch position, or -1 when the
        // row belongs to another batch.
        if (record.run != 0)
            record.row = BatchRow(record.run, record.row);
    }
    return stored;
}

CResult_Of<std::vector<CReport_Record>> CCampaign_Run_Store::Reports(qint64)
{
    auto reports = store_.Reports(campaign_);
    if (!reports.ok())
        return reports;
    std::vector<CReport_Record> ours;
    for (CReport_Record &record : reports.value) {
        // The store returns every report of the campaign; those whose row lies outside this batch
        // come out as -1 and are dropped.
        record.row = BatchRow(record.run, record.row);
        if (record.row >= 0)
            ours.push_back(std::move(record));
    }
    return ours;
}

CResult_Of<std::vector<CRow_Delivery>> CCampaign_Run_Store::RowDeliveries(qint64)
{
    auto rows = store_.RowDeliveries(campaign_);
    if (!rows.ok())
        return rows;
    std::vector<CRow_Delivery> ours;
    for (CRow_Delivery &row : rows.value) {
        // Rows are translated to batch positions, rows of other batches are dropped, and the rest
        // are sorted so the engine gets them in batch order.
        row.row = BatchRow(campaign_, row.row);
        if (row.row >= 0)
            ours.push_back(std::move(row));
    }
    std::sort(ours.begin(), ours.end(), [](const CRow_Delivery &a, const CRow_Delivery &b) { return a.row < b.row; });
    return ours;
}

// The sender of an opt-out reply goes on the shared list (with the reply, in one
// transaction on the server); the reader has put it on this PC's Opt-out list first.
CResult_Of<CReply_Record> CCampaign_Run_Store::RecordReply(const CReply_Input &reply)
{
    CReply_Input keyed = reply;
    keyed.device = ServerDeviceKey(reply.device);
    auto stored = store_.RecordReply(keyed);
    if (!stored.ok())
        return stored;
    // The stored reply carries the server key, so the engine's own device key is put back.
    stored.value.reply.device = reply.device;
    if (stored.value.run != 0)
        stored.value.row = BatchRow(stored.value.run, stored.value.row);
    return stored;
}

CResult_Of<std::vector<CReply_Record>> CCampaign_Run_Store::Replies()
{
    // Replies pass through untranslated: devices keep their server keys and rows are not mapped to
    // batch positions.
    return store_.Replies();
}
