// What comes back to the PCs of a campaign: the message references of the parts they
// sent, the status reports matched to them, the replies, and the opt-outs those carry.
// A report is matched on the server, so it finds its row whichever batch or process
// sent it; the device key keeps two PCs' ports of the same name apart.

#include "core/campaigns/campaign_store.h"

#include "core/campaigns/campaign_query.h"
#include "core/runs/row_delivery.h"

#include <QDateTime>

namespace {

// The row a report belongs to is locked while its part is marked, so two reports of
// one part (a duplicate from the network) never both take it.
constexpr const char *kMatchReport =
    "WITH target AS ("
    "  SELECT row_id, part FROM campaign_parts"
    "  WHERE device = $1 AND mr = $2::int AND recipient_key = $3 AND NOT final"
    "  AND sent >= now() - make_interval(days => $4::int)"
    "  ORDER BY sent DESC, row_id DESC LIMIT 1 FOR UPDATE),"
    " marked AS ("
    "  UPDATE campaign_parts p SET state = $5, final = $6::boolean, status = $7::int, report_text = $8"
    "  FROM target t WHERE p.row_id = t.row_id AND p.part = t.part"
    "  RETURNING p.campaign, p.row_id, p.part)"
    " INSERT INTO campaign_reports (device, mr, recipient, status, state, final, text, sc_ms, discharge_ms,"
    "  received_ms, campaign, row_id, part)"
    " SELECT $1, $2::int, $9, $7::int, $5, $6::boolean, $8, $10::bigint, $11::bigint, $12::bigint,"
    "  m.campaign, m.row_id, m.part"
    " FROM (SELECT 1) one LEFT JOIN marked m ON true"
    " RETURNING id, COALESCE(campaign, 0),"
    "  COALESCE((SELECT row_index FROM campaign_rows r WHERE r.id = campaign_reports.row_id), 0),"
    "  COALESCE(part, 0)";

// Every part sent with a reference, in row and part order, with its last report.
constexpr const char *kRowParts =
    "SELECT r.row_index, p.state, p.final, COALESCE(p.report_text, '')"
    " FROM campaign_parts p JOIN campaign_rows r ON r.id = p.row_id"
    " WHERE p.campaign = $1 ORDER BY r.row_index, p.part";

constexpr const char *kDeliveries =
    "SELECT count(*) FILTER (WHERE failed > 0), count(*) FILTER (WHERE failed = 0 AND delivered = parts),"
    " count(*) FILTER (WHERE failed = 0 AND delivered < parts)"
    " FROM (SELECT count(*) AS parts, count(*) FILTER (WHERE final AND state = 'delivered') AS delivered,"
    "  count(*) FILTER (WHERE final AND state = 'failed') AS failed"
    "  FROM campaign_parts WHERE campaign = $1 GROUP BY row_id) rows";

// The newest row sent to the sender, compared by the digits reports are matched by.
// Replies are few: a scan of the rows costs less than an index every load would pay.
constexpr const char *kReplyRow =
    "SELECT campaign, row_index, id FROM campaign_rows"
    " WHERE right(regexp_replace(number, '[^0-9]', '', 'g'), 9) = $1 AND state = 'sent'"
    " ORDER BY finished DESC NULLS LAST, id DESC LIMIT 1";

constexpr const char *kReportColumns =
    "SELECT p.id, p.device, p.mr, p.recipient, p.status, p.state, p.final, p.text, p.sc_ms, p.discharge_ms,"
    " p.received_ms, COALESCE(p.campaign, 0), COALESCE(r.row_index, 0), COALESCE(p.part, 0)"
    " FROM campaign_reports p LEFT JOIN campaign_rows r ON r.id = p.row_id";

EDelivery_State DeliveryStateOf(const QString &key)
{
    if (key == u"delivered")
        return EDelivery_State::Delivered;
    if (key == u"failed")
        return EDelivery_State::Failed;
    return EDelivery_State::Pending;
}

QByteArray Bool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

CResult CCampaign_Store::RecordSentParts(qint64 campaign, qint64 rowId, const QString &device,
                                         const QString &recipient, const std::vector<int> &references)
{
    QByteArray mrs = "{";
    for (size_t i = 0; i < references.size(); ++i)
        mrs += (i ? "," : "") + QByteArray::number(references[i]);
    mrs += '}';
    const QByteArray id = QByteArray::number(rowId);
    return InTransaction([&](CConnection &c) -> CResult {
        // A row sent again (a retry) replaces its parts: its new references are the
        // ones the network will report on.
        if (const auto cleared = ExecOn(c, "DELETE FROM campaign_parts WHERE row_id = $1", {id}); !cleared.ok())
            return cleared.result;
        // A part confirmed without a reference (-1) cannot be matched: not kept.
        return ExecOn(c, "INSERT INTO campaign_parts (campaign, row_id, part, device, mr, recipient_key)"
                          " SELECT $1, $2, t.n, $3, t.mr, $4 FROM unnest($5::int[]) WITH ORDINALITY AS t(mr, n)"
                          " WHERE t.mr >= 0",
                          {QByteArray::number(campaign), id, device.toUtf8(), RecipientMatchKey(recipient).toUtf8(), mrs})
            .result;
    });
}

CResult_Of<std::vector<CReport_Record>> CCampaign_Store::RecordReports(const std::vector<CStatus_Report_Input> &reports)
{
    std::vector<CReport_Record> records;
    records.reserve(reports.size());
    // Durable before the modem is told it may forget them (AT+CNMA, AT+CMGD).
    const CResult stored = InTransaction([&](CConnection &c) -> CResult {
        const qint64 now = NowMs();
        for (const CStatus_Report_Input &report : reports) {
            CReport_Record record;
            record.report = report;
            if (record.report.receivedMs <= 0)
                record.report.receivedMs = now;
            const auto inserted = ExecOn(c, 
                kMatchReport,
                {report.device.toUtf8(), QByteArray::number(report.reference),
                 RecipientMatchKey(report.recipient).toUtf8(), QByteArray::number(kReportMatchDays),
                 DeliveryStateKey(report.state).toUtf8(), Bool(report.final), QByteArray::number(report.status),
                 report.text.toUtf8(), report.recipient.toUtf8(), QByteArray::number(report.serviceCentreMs),
                 QByteArray::number(report.dischargeMs), QByteArray::number(record.report.receivedMs)});
            if (!inserted.ok())
                return inserted.result;
            record.id = inserted.value.Number(0, 0);
            record.run = inserted.value.Number(0, 1);
            record.row = inserted.value.Number(0, 2);
            record.part = int(inserted.value.Number(0, 3));
            records.push_back(std::move(record));
        }
        return {};
    });
    if (!stored.ok())
        return stored;
    return records;
}

CResult_Of<std::vector<CReport_Record>> CCampaign_Store::Reports(qint64 campaign)
{
    const QByteArray sql = QByteArray(kReportColumns) +
                           (campaign > 0 ? " WHERE p.campaign = $1 ORDER BY p.id" : " WHERE $1::bigint = 0 ORDER BY p.id");
    const auto selected = Exec(sql.constData(), {QByteArray::number(campaign)});
    if (!selected.ok())
        return selected.result;
    const CQuery &q = selected.value;
    std::vector<CReport_Record> out;
    out.reserve(size_t(q.Rows()));
    for (int i = 0; i < q.Rows(); ++i) {
        CReport_Record r;
        r.id = q.Number(i, 0);
        r.report.device = q.Text(i, 1);
        r.report.reference = int(q.Number(i, 2));
        r.report.recipient = q.Text(i, 3);
        r.report.status = int(q.Number(i, 4));
        r.report.state = DeliveryStateOf(q.Text(i, 5));
        r.report.final = q.Text(i, 6) == u"t";
        r.report.text = q.Text(i, 7);
        r.report.serviceCentreMs = q.Number(i, 8);
        r.report.dischargeMs = q.Number(i, 9);
        r.report.receivedMs = q.Number(i, 10);
        r.run = q.Number(i, 11);
        r.row = q.Number(i, 12);
        r.part = int(q.Number(i, 13));
        out.push_back(std::move(r));
    }
    return out;
}

CResult_Of<std::vector<CRow_Delivery>> CCampaign_Store::RowDeliveries(qint64 campaign)
{
    const auto selected = Exec(kRowParts, {QByteArray::number(campaign)});
    if (!selected.ok())
        return selected.result;
    const CQuery &q = selected.value;
    // A row reads as it does in the run database: one derivation for every viewer.
    std::vector<CRow_Delivery> out;
    std::vector<CPart_Delivery> parts;
    for (int i = 0; i < q.Rows();) {
        const qint64 row = q.Number(i, 0);
        parts.clear();
        for (; i < q.Rows() && q.Number(i, 0) == row; ++i)
            parts.push_back({DeliveryStateOf(q.Text(i, 1)), q.Text(i, 2) == u"t", q.Text(i, 3)});
        out.push_back(DeriveRowDelivery(row, parts));
    }
    return out;
}

CResult_Of<CCampaign_Deliveries> CCampaign_Store::Deliveries(qint64 campaign)
{
    const auto counted = Exec(kDeliveries, {QByteArray::number(campaign)});
    if (!counted.ok())
        return counted.result;
    CCampaign_Deliveries deliveries;
    deliveries.failed = counted.value.Number(0, 0);
    deliveries.delivered = counted.value.Number(0, 1);
    deliveries.pending = counted.value.Number(0, 2);
    return deliveries;
}

CResult_Of<CReply_Record> CCampaign_Store::RecordReply(const CReply_Input &reply)
{
    CReply_Record record;
    record.reply = reply;
    if (record.reply.receivedMs <= 0)
        record.reply.receivedMs = NowMs();
    // Durable before the modem may delete it (AT+CMGD) or be told it was taken (AT+CNMA).
    const CResult stored = InTransaction([&](CConnection &c) -> CResult {
        QByteArray campaign, rowId; // null: it answers no row
        const QString key = RecipientMatchKey(reply.sender);
        if (key.size() >= 6) { // short codes answer no row
            const auto matched = ExecOn(c, kReplyRow, {key.toUtf8()});
            if (!matched.ok())
                return matched.result;
            if (matched.value.Rows() > 0) {
                record.run = matched.value.Number(0, 0);
                record.row = matched.value.Number(0, 1);
                campaign = QByteArray::number(record.run);
                rowId = QByteArray::number(matched.value.Number(0, 2));
            }
        }
        const auto inserted = ExecOn(c, 
            "INSERT INTO campaign_replies (device, sender, sent_ms, received_ms, text, parts, complete, opt_out,"
            " campaign, row_id) VALUES ($1, $2, $3::bigint, $4::bigint, $5, $6::int, $7::boolean, $8::boolean,"
            " $9::bigint, $10::bigint) RETURNING id",
            {reply.device.toUtf8(), reply.sender.toUtf8(), QByteArray::number(reply.sentMs),
             QByteArray::number(record.reply.receivedMs), reply.text.toUtf8(), QByteArray::number(reply.parts),
             Bool(reply.complete), Bool(reply.optOut), campaign, rowId});
        if (!inserted.ok())
            return inserted.result;
        record.id = inserted.value.Number(0, 0);
        if (!reply.optOut)
            return {};
        return ExecOn(c, "INSERT INTO campaign_exclusions (number) VALUES ($1) ON CONFLICT DO NOTHING",
                          {reply.sender.toUtf8()})
            .result;
    });
    if (!stored.ok())
        return stored;
    return record;
}

CResult_Of<std::vector<CReply_Record>> CCampaign_Store::Replies()
{
    const auto selected =
        Exec("SELECT p.id, p.device, p.sender, p.sent_ms, p.received_ms, p.text, p.parts, p.complete, p.opt_out,"
             " COALESCE(p.campaign, 0), COALESCE(r.row_index, 0)"
             " FROM campaign_replies p LEFT JOIN campaign_rows r ON r.id = p.row_id"
             " ORDER BY p.received_ms DESC, p.id DESC",
             {});
    if (!selected.ok())
        return selected.result;
    const CQuery &q = selected.value;
    std::vector<CReply_Record> out;
    out.reserve(size_t(q.Rows()));
    for (int i = 0; i < q.Rows(); ++i) {
        CReply_Record r;
        r.id = q.Number(i, 0);
        r.reply.device = q.Text(i, 1);
        r.reply.sender = q.Text(i, 2);
        r.reply.sentMs = q.Number(i, 3);
        r.reply.receivedMs = q.Number(i, 4);
        r.reply.text = q.Text(i, 5);
        r.reply.parts = int(q.Number(i, 6));
        r.reply.complete = q.Text(i, 7) == u"t";
        r.reply.optOut = q.Text(i, 8) == u"t";
        r.run = q.Number(i, 9);
        r.row = q.Number(i, 10);
        out.push_back(std::move(r));
    }
    return out;
}
