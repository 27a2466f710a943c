#pragma once

#include "core/campaigns/campaign_store.h"
#include "core/runs/run_store.h"

#include <map>
#include <mutex>
#include <vector>

// The run record of one claimed batch, for the sending engine: its committing records
// and outcomes go to the campaign's rows on the server. The engine's row i is the
// batch's row i. An outcome the server could not take is kept and written again by
// FlushPending once the server is back; a committing record that cannot be written
// fails, so its body is kept back. Run listings are not kept for campaigns.
//
// Message references, status reports and replies go to the server under device keys
// that name this PC (CampaignDeviceKey), so that a report is matched to the row of
// the device it came in on whichever PC sent it. What comes back to the engine names
// the run as the campaign and the row by its place in the batch (-1: a row of another
// batch).
class CCampaign_Run_Store : public CRun_Store
{
public:
    CCampaign_Run_Store(CCampaign_Store &store, qint64 campaign, QString owner, std::vector<CClaimed_Row> batch);

    // The server's key of each device key of the engine; a device not named here is
    // kept as CampaignDeviceKey(this host, its key).
    void SetDeviceKeys(std::map<QString, QString> keys);

    // Rows whose outcome (or release) still has to reach the server.
    bool HasPending() const;
    CResult FlushPending();

    CResult_Of<qint64> BeginRun(const CRun_Definition &definition, const std::vector<CRun_Row_Input> &rows) override;
    CResult MarkCommitting(qint64 run, qint64 row, int port) override;
    CResult RecordOutcome(qint64 run, qint64 row, ERun_Row_State state, int port, const QString &result) override;
    CResult EndRun(qint64 run, ERun_State state, const std::vector<CScreened_Row> &screened) override;

    CResult_Of<std::vector<CRun_Summary>> ListRuns() override;
    CResult_Of<CRun_Summary> Run(qint64 id) override;
    CResult_Of<std::vector<CRun_Row_Record>> Rows(qint64 id) override;
    CResult_Of<std::optional<CRun_Summary>> UnfinishedRunOfList(const QByteArray &listKey, qint64 sinceMs) override;
    CResult_Of<std::optional<CRun_Summary>> InterruptedRunToOffer() override;
    CResult DiscardRun(qint64 run) override;
    CResult RecordSentParts(qint64 run, qint64 row, const QString &device, const QString &recipient,
                            const std::vector<int> &references) override;
    CResult_Of<CReport_Record> RecordReport(const CStatus_Report_Input &report) override;
    CResult_Of<std::vector<CReport_Record>> RecordReports(const std::vector<CStatus_Report_Input> &reports) override;
    CResult_Of<std::vector<CReport_Record>> Reports(qint64 run) override;
    CResult_Of<std::vector<CRow_Delivery>> RowDeliveries(qint64 run) override;
    CResult_Of<CReply_Record> RecordReply(const CReply_Input &reply) override;
    CResult_Of<std::vector<CReply_Record>> Replies() override;

private:
    struct CPending
    {
        qint64 rowId = 0;
        ECampaign_Row_State state = ECampaign_Row_State::Waiting; // Waiting/Excluded: a release
        int port = 0;
        QString result;
    };
    CResult Write(const CPending &write);
    QString ServerDeviceKey(const QString &device) const;
    // The batch position of a campaign row; -1: another batch's, or another campaign's.
    qint64 BatchRow(qint64 campaign, qint64 index) const;

    CCampaign_Store &store_;
    const qint64 campaign_;
    const QString owner_;
    const std::vector<CClaimed_Row> batch_;
    mutable std::mutex lock_;
    std::vector<CPending> pending_;
    std::map<QString, QString> deviceKeys_;
    std::map<qint64, qint64> batchRowOfIndex_;
};

// The key a device's parts and reports are kept under on the server: the host and the
// device (its node, or its port name), since every PC has a COM1.
QString CampaignDeviceKey(const QString &host, const QString &device);

// "not available for campaigns"
CResult NotForCampaigns();
