#include "campaigns/campaign_run_store.h"

CResult NotForCampaigns()
{
    return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("not available for campaigns"));
}

CCampaign_Run_Store::CCampaign_Run_Store(CCampaign_Store &store, qint64 campaign, QString owner,
                                         std::vector<CClaimed_Row> batch)
    : store_(store), campaign_(campaign), owner_(std::move(owner)), batch_(std::move(batch))
{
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
        return store_.Release({write.rowId}, owner_, write.state);
    default:
        return store_.RecordOutcome(write.rowId, owner_, write.state, write.port, write.result);
    }
}

CResult CCampaign_Run_Store::FlushPending()
{
    std::lock_guard guard(lock_);
    while (!pending_.empty()) {
        if (CResult written = Write(pending_.front()); !written.ok())
            return written;
        pending_.erase(pending_.begin());
    }
    return {};
}

CResult_Of<qint64> CCampaign_Run_Store::BeginRun(const CRun_Definition &, const std::vector<CRun_Row_Input> &rows)
{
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
    return store_.MarkCommitting(batch_[size_t(row)].id, owner_, port);
}

CResult CCampaign_Run_Store::RecordOutcome(qint64, qint64 row, ERun_Row_State state, int port, const QString &result)
{
    if (row < 0 || size_t(row) >= batch_.size())
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("no such row in the batch"));
    CPending write{batch_[size_t(row)].id, ECampaign_Row_State::Claimed, port, result};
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
    for (const CScreened_Row &row : screened) {
        if (row.index >= 0 && size_t(row.index) < batch_.size())
            pending_.push_back({batch_[size_t(row.index)].id, ECampaign_Row_State::Excluded, 0, QString()});
    }
    // Every row of the batch still claimed (never tried, or put back) goes back to
    // waiting for any worker; the statement leaves rows in any other state alone.
    for (const CClaimed_Row &row : batch_)
        pending_.push_back({row.id, ECampaign_Row_State::Waiting, 0, QString()});
    while (!pending_.empty()) {
        if (CResult written = Write(pending_.front()); !written.ok())
            return {}; // FlushPending writes the rest
        pending_.erase(pending_.begin());
    }
    return {};
}

CResult_Of<std::vector<CRun_Summary>> CCampaign_Run_Store::ListRuns() { return NotForCampaigns(); }
CResult_Of<CRun_Summary> CCampaign_Run_Store::Run(qint64) { return NotForCampaigns(); }
CResult_Of<std::vector<CRun_Row_Record>> CCampaign_Run_Store::Rows(qint64) { return NotForCampaigns(); }
CResult_Of<std::optional<CRun_Summary>> CCampaign_Run_Store::UnfinishedRunOfList(const QByteArray &, qint64)
{
    return NotForCampaigns();
}
CResult_Of<std::optional<CRun_Summary>> CCampaign_Run_Store::InterruptedRunToOffer() { return NotForCampaigns(); }
CResult CCampaign_Run_Store::DiscardRun(qint64) { return NotForCampaigns(); }
CResult CCampaign_Run_Store::RecordSentParts(qint64, qint64, const QString &, const QString &, const std::vector<int> &)
{
    return NotForCampaigns();
}
CResult_Of<CReport_Record> CCampaign_Run_Store::RecordReport(const CStatus_Report_Input &) { return NotForCampaigns(); }
CResult_Of<std::vector<CReport_Record>> CCampaign_Run_Store::RecordReports(const std::vector<CStatus_Report_Input> &)
{
    return NotForCampaigns();
}
CResult_Of<std::vector<CReport_Record>> CCampaign_Run_Store::Reports(qint64) { return NotForCampaigns(); }
CResult_Of<std::vector<CRow_Delivery>> CCampaign_Run_Store::RowDeliveries(qint64) { return NotForCampaigns(); }
CResult_Of<CReply_Record> CCampaign_Run_Store::RecordReply(const CReply_Input &) { return NotForCampaigns(); }
CResult_Of<std::vector<CReply_Record>> CCampaign_Run_Store::Replies() { return NotForCampaigns(); }
