// Sent-items records joined to the deliveries of the rows that wrote them, on a real
// run database and a real sent-items store in a temporary folder: the records are read
// back from the store's file, so the keys are the ones a viewer has.
#include "core/sending/sent_item_deliveries.h"

#include "core/runs/row_delivery.h"
#include "core/runs/sqlite_run_store.h"
#include "core/sending/run_definition.h"
#include "core/stores/sent_items_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace {

enum class EReport { None, Delivered, Failed, StillTrying, NoReference };

struct CRow_Plan
{
    QString number;
    QString message; // "" : the run's message
    EReport report = EReport::Delivered;
};

struct CRun_Plan
{
    bool saveSentItems = true;
    std::vector<CRow_Plan> rows;
};

struct CRecord_Plan
{
    QString number;
    QString message;
    QString status = kStatusSent;
    int daysAgo = 0;
};

struct CJoin_Case
{
    const char *name;
    std::vector<CRun_Plan> runs; // sent in this order
    std::vector<CRecord_Plan> records;
    QStringList expected; // per record; "" : none
};

const QString kRunMessage = QStringLiteral("Hello");
const QString kFailed = QStringLiteral("Failed: absent subscriber");
const QString kTrying = QStringLiteral("Still trying: congestion");
const QString kA = QStringLiteral("+447700900001");
const QString kB = QStringLiteral("+447700900002");

// The run store's interface alone, as a store without a visit of its own has it: the
// join then reads the rows through the default visit (Rows and RowDeliveries).
class CInterface_Only_Store : public CRun_Store
{
public:
    explicit CInterface_Only_Store(CRun_Store &inner) : inner(inner) {}
    CResult_Of<qint64> BeginRun(const CRun_Definition &d, const std::vector<CRun_Row_Input> &r) override { return inner.BeginRun(d, r); }
    CResult MarkCommitting(qint64 run, qint64 row, int port) override { return inner.MarkCommitting(run, row, port); }
    CResult RecordOutcome(qint64 run, qint64 row, ERun_Row_State s, int port, const QString &t) override
    {
        return inner.RecordOutcome(run, row, s, port, t);
    }
    CResult EndRun(qint64 run, ERun_State s, const std::vector<CScreened_Row> &r) override { return inner.EndRun(run, s, r); }
    CResult_Of<std::vector<CRun_Summary>> ListRuns() override { return inner.ListRuns(); }
    CResult_Of<CRun_Summary> Run(qint64 id) override { return inner.Run(id); }
    CResult_Of<std::vector<CRun_Row_Record>> Rows(qint64 id) override { return inner.Rows(id); }
    CResult_Of<std::optional<CRun_Summary>> UnfinishedRunOfList(const QByteArray &k, qint64 since) override
    {
        return inner.UnfinishedRunOfList(k, since);
    }
    CResult_Of<std::optional<CRun_Summary>> InterruptedRunToOffer() override { return inner.InterruptedRunToOffer(); }
    CResult DiscardRun(qint64 run) override { return inner.DiscardRun(run); }
    CResult RecordSentParts(qint64 run, qint64 row, const QString &d, const QString &r, const std::vector<int> &m) override
    {
        return inner.RecordSentParts(run, row, d, r, m);
    }
    CResult_Of<CReport_Record> RecordReport(const CStatus_Report_Input &r) override { return inner.RecordReport(r); }
    CResult_Of<std::vector<CReport_Record>> RecordReports(const std::vector<CStatus_Report_Input> &r) override
    {
        return inner.RecordReports(r);
    }
    CResult_Of<std::vector<CReport_Record>> Reports(qint64 run) override { return inner.Reports(run); }
    CResult_Of<std::vector<CRow_Delivery>> RowDeliveries(qint64 run) override { return inner.RowDeliveries(run); }
    CResult_Of<CReply_Record> RecordReply(const CReply_Input &r) override { return inner.RecordReply(r); }
    CResult_Of<std::vector<CReply_Record>> Replies() override { return inner.Replies(); }

private:
    CRun_Store &inner;
};

class SentItemDeliveries : public ::testing::TestWithParam<std::tuple<CJoin_Case, bool>>
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<CSqlite_Run_Store> store;
    int nextReference = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto opened = CSqlite_Run_Store::Open(dir.filePath(QStringLiteral("Runs.sqlite")));
        ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
        store = std::move(opened.value);
    }

    // Records a run as the engine does: committing, sent, the parts' references, the
    // reports the network sent back.
    void Send(const CRun_Plan &plan)
    {
        CSend_Options options;
        options.saveSentItems = plan.saveSentItems;
        options.requestReports = true;
        std::vector<CRun_Row_Input> rows;
        for (const CRow_Plan &row : plan.rows)
            rows.push_back({row.number, row.message, ERun_Row_State::Waiting});
        const auto run = store->BeginRun(MakeRunDefinition(QStringLiteral("window"), kRunMessage, options), rows);
        ASSERT_TRUE(run.ok()) << run.result.text.toStdString();
        for (size_t i = 0; i < plan.rows.size(); ++i) {
            const CRow_Plan &row = plan.rows[i];
            ASSERT_TRUE(store->MarkCommitting(run.value, qint64(i), 401).ok());
            ASSERT_TRUE(store->RecordOutcome(run.value, qint64(i), ERun_Row_State::Sent, 401, kStatusSent).ok());
            if (row.report == EReport::None)
                continue; // no reports asked: no references kept
            const int reference = nextReference++;
            ASSERT_TRUE(store->RecordSentParts(run.value, qint64(i), QStringLiteral("COM401"), row.number,
                                               {row.report == EReport::NoReference ? -1 : reference}).ok());
            if (row.report == EReport::NoReference)
                continue;
            CStatus_Report_Input report;
            report.device = QStringLiteral("COM401");
            report.reference = reference;
            report.recipient = row.number;
            report.state = row.report == EReport::Delivered ? EDelivery_State::Delivered
                           : row.report == EReport::Failed  ? EDelivery_State::Failed
                                                            : EDelivery_State::Pending;
            report.final = row.report != EReport::StillTrying;
            report.text = row.report == EReport::Delivered ? QStringLiteral("Delivered")
                          : row.report == EReport::Failed  ? kFailed
                                                           : kTrying;
            const auto stored = store->RecordReport(report);
            ASSERT_TRUE(stored.ok() && stored.value.run == run.value) << "the report matches its row";
        }
        ASSERT_TRUE(store->EndRun(run.value, ERun_State::Finished).ok());
    }
};

TEST_P(SentItemDeliveries, RecordsShowTheirRowsDeliveryOrNothing)
{
    const CJoin_Case &c = std::get<0>(GetParam());
    for (const CRun_Plan &run : c.runs)
        ASSERT_NO_FATAL_FAILURE(Send(run));
    const CSent_Items_Store sentItems(dir.filePath(QStringLiteral("SentItem.zenq")));
    for (const CRecord_Plan &r : c.records)
        ASSERT_TRUE(sentItems.Append(MakeSentItem(r.number, r.message, r.status,
                                                  QDate::currentDate().addDays(-r.daysAgo))).ok());
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    ASSERT_TRUE(sentItems.Load(items, mark).ok());
    ASSERT_EQ(items.size(), c.records.size());

    CInterface_Only_Store interfaceOnly(*store);
    const auto joined = CSent_Item_Deliveries::Join(items, std::get<1>(GetParam()) ? static_cast<CRun_Store &>(*store)
                                                                                  : interfaceOnly);
    ASSERT_TRUE(joined.ok()) << joined.result.text.toStdString();
    QStringList shown;
    for (size_t i = 0; i < items.size(); ++i)
        shown << joined.value.TextOf(i);
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(joined.value.Any(), std::any_of(c.expected.begin(), c.expected.end(),
                                              [](const QString &t) { return !t.isEmpty(); }));
}

// Three runs sent the same message to the same number on one day: one with reports
// (delivered), one without, one with reports (failed).
const std::vector<CRun_Plan> kThreeRunsToA{
    {true, {{kA, {}, EReport::Delivered}}},
    {true, {{kA, {}, EReport::None}}},
    {true, {{kA, {}, EReport::Failed}}},
};

const CJoin_Case kCases[] = {
    {"CountsAgreeRecordsPairInOrder", kThreeRunsToA,
     {{kA, kRunMessage}, {kA, kRunMessage}, {kA, kRunMessage}},
     {QStringLiteral("Delivered"), QString(), kFailed}},
    // One of the three records was cleared: which one is unknown, and the rows disagree.
    {"ARecordDeletedRowsDisagree", kThreeRunsToA,
     {{kA, kRunMessage}, {kA, kRunMessage}},
     {QString(), QString()}},
    // Two rows, one record left: both rows say delivered, so the record was.
    {"ARecordDeletedRowsAgree",
     {{true, {{kA, {}, EReport::Delivered}}}, {true, {{kA, {}, EReport::Delivered}}}},
     {{kA, kRunMessage}},
     {QStringLiteral("Delivered")}},
    // Records whose run is gone from the database (or never was).
    {"RunsRemoved", {}, {{kA, kRunMessage}, {kB, kRunMessage}}, {QString(), QString()}},
    {"RunsWithoutReports",
     {{true, {{kA, {}, EReport::None}, {kB, {}, EReport::None}}}},
     {{kA, kRunMessage}, {kB, kRunMessage}},
     {QString(), QString()}},
    // Each row its own message; a line feed and a bell in one (the store drops the bell).
    {"PersonalisedMessages",
     {{true,
       {{kA, QStringLiteral("Dear Ann, 10% off"), EReport::Delivered},
        {kA, QStringLiteral("Dear Bob,\nyour code\a is 7"), EReport::Failed},
        {kB, QStringLiteral("Dear Cy"), EReport::StillTrying}}}},
     {{kA, QStringLiteral("Dear Ann, 10% off")},
      {kA, QStringLiteral("Dear Bob,\nyour code\a is 7")},
      {kB, QStringLiteral("Dear Cy")}},
     {QStringLiteral("Delivered"), kFailed, QStringLiteral("Pending: ") + kTrying}},
    // A run that kept no sent items wrote none of these records.
    {"RunsWithoutSentItemsDoNotCount",
     {{false, {{kA, {}, EReport::Delivered}}}, {true, {{kA, {}, EReport::Failed}}}},
     {{kA, kRunMessage}},
     {kFailed}},
    // Only a record of a message the service centre took, on its row's day, has one.
    {"OtherStatusesDaysAndMessagesShowNothing",
     {{true, {{kA, {}, EReport::Delivered}, {kB, {}, EReport::NoReference}}}},
     {{kA, kRunMessage, kStatusUnconfirmed},
      {kA, kRunMessage, kStatusSent, 1},
      {kA, QStringLiteral("Hello!")},
      {kB, kRunMessage},
      {kA, kRunMessage}},
     {QString(), QString(), QString(), QString(), QStringLiteral("Delivered")}},
};

INSTANTIATE_TEST_SUITE_P(Join, SentItemDeliveries, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_Embedded" : "_InterfaceOnly");
                         });

// The progress window, the run database and the viewers read a row's parts the same way.
struct CDerive_Case
{
    const char *name;
    std::vector<CPart_Delivery> parts;
    EDelivery_State state;
    QString text;
};

class RowDelivery : public ::testing::TestWithParam<CDerive_Case>
{
};

TEST_P(RowDelivery, FollowsItsParts)
{
    const CDerive_Case &c = GetParam();
    const CRow_Delivery row = DeriveRowDelivery(4, c.parts);
    EXPECT_EQ(row.row, 4);
    EXPECT_EQ(row.parts, int(c.parts.size()));
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(row.text, c.text);
}

const CPart_Delivery kUnreported{};
const CPart_Delivery kDelivered{EDelivery_State::Delivered, true, QStringLiteral("Delivered (replaced by the service centre)")};
const CPart_Delivery kFailedPart{EDelivery_State::Failed, true, kFailed};
const CPart_Delivery kTryingPart{EDelivery_State::Pending, false, kTrying};

const CDerive_Case kDeriveCases[] = {
    {"NoPartReported", {kUnreported, kUnreported}, EDelivery_State::Pending, QStringLiteral("Pending")},
    {"OnePartOfTwoDelivered", {kDelivered, kUnreported}, EDelivery_State::Pending, QStringLiteral("Pending")},
    {"EveryPartDelivered", {kDelivered, kDelivered}, EDelivery_State::Delivered, QStringLiteral("Delivered")},
    {"StillTryingShowsWhy", {kDelivered, kTryingPart}, EDelivery_State::Pending, QStringLiteral("Pending: ") + kTrying},
    {"OneFailedPartFailsTheMessage", {kTryingPart, kFailedPart, kDelivered}, EDelivery_State::Failed, kFailed},
    {"NoPartsIsNotDelivered", {}, EDelivery_State::Pending, QStringLiteral("Pending")},
};

INSTANTIATE_TEST_SUITE_P(Parts, RowDelivery, ::testing::ValuesIn(kDeriveCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
