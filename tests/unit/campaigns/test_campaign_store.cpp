// The claim, lease and commit rules of shared campaigns against a real PostgreSQL
// server of the test's own.

#include "pg_server.h"

#include "core/campaigns/campaign_run_store.h"
#include "core/campaigns/campaign_store.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

// One PostgreSQL server is shared by the whole suite, while each test opens its own store
// connection. The helpers create uniquely named campaigns and read their counts, and Connect opens
// further stores against the same server when a test plays more than one PC.
class CampaignStore : public ::testing::Test
{
protected:
    // Starts the server once for all tests. When the server programs are absent the pointer stays
    // null and SetUp skips each test, but a start that fails is reported as a failure.
    static void SetUpTestSuite()
    {
        if (!CPg_Server::Available())
            return;
        server = new CPg_Server();
        QString error;
        if (!server->Start(&error)) {
            ADD_FAILURE() << "PostgreSQL did not start: " << error.toStdString();
            delete server;
            server = nullptr;
        }
    }
    // Deleting a null pointer does nothing, so this also covers a suite where no server was
    // started.
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // The skip check comes first, so a machine without the server programs skips the test instead
    // of failing the null-server assertion.
    void SetUp() override
    {
        if (!CPg_Server::Available())
            GTEST_SKIP() << "no PostgreSQL 15 server programs";
        ASSERT_NE(server, nullptr);
        store = Connect();
        ASSERT_NE(store, nullptr);
    }

    // Static, so worker threads can open connections of their own. A failed open is recorded as a
    // test failure, and callers check the returned pointer against null.
    static std::unique_ptr<CCampaign_Store> Connect()
    {
        auto opened = CCampaign_Store::Open(server->Url());
        EXPECT_TRUE(opened.ok()) << opened.result.text.toStdString();
        return std::move(opened.value);
    }

    // A campaign of `rows` numbers with a name of its own.
    qint64 Create(int rows, const QString &prefix = QStringLiteral("+4479"))
    {
        // The counter lives across the tests of the suite, so every campaign gets its own name and
        // number block even though all tests share one database.
        static int serial = 0;
        const int own = ++serial;
        std::vector<CCampaign_Row_Input> input;
        // Numbers are the prefix, a three-digit serial and a five-digit index: prefix +4479,
        // serial 2 and row 7 give +447900200007. Rows whose index divides by 3 carry their own
        // message with a tab, a backslash and a line feed, to show these survive storage.
        for (int i = 0; i < rows; ++i)
            input.push_back({QStringLiteral("%1%2%3").arg(prefix).arg(own, 3, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0')),
                             i % 3 == 0 ? QStringLiteral("own\ttext\\ %1\n").arg(i) : QStringLiteral("hello")});
        // The name, rows and id are kept for tests that compare claimed rows with their input or
        // reuse the name.
        lastName = QStringLiteral("c%1").arg(own);
        const auto id = store->CreateCampaign(lastName, QStringLiteral("hello"),
                                              QByteArrayLiteral("{}"), input);
        EXPECT_TRUE(id.ok()) << id.result.text.toStdString();
        lastRows = input;
        lastCampaign = id.value;
        return id.value;
    }

    CCampaign_Counts Counts(qint64 campaign)
    {
        const auto status = store->Status(campaign);
        EXPECT_TRUE(status.ok()) << status.result.text.toStdString();
        return status.value.counts;
    }

    // Inline static, so the one server outlives the per-test fixture objects.
    static inline CPg_Server *server = nullptr;
    std::unique_ptr<CCampaign_Store> store;
    std::vector<CCampaign_Row_Input> lastRows;
    QString lastName;
    qint64 lastCampaign = 0;
};

TEST_F(CampaignStore, LoadsEveryRowWithItsOwnMessageAndClaimsThemInListOrder)
{
    const qint64 campaign = Create(50);
    // The third argument is the most rows to take and the fourth is the lease length. Claiming all
    // 50 at once shows that rows come back in list order, with index equal to position.
    const auto claim = store->Claim(campaign, QStringLiteral("A"), 50, 60);
    ASSERT_TRUE(claim.ok()) << claim.result.text.toStdString();
    ASSERT_EQ(claim.value.rows.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(claim.value.rows[i].index, qint64(i));
        EXPECT_EQ(claim.value.rows[i].number, lastRows[i].number);
        EXPECT_EQ(claim.value.rows[i].message, lastRows[i].message); // tabs, backslashes, line ends kept
    }
    // Campaign names are unique, so creating another campaign with the name just used must fail
    // even with different rows.
    EXPECT_FALSE(store->CreateCampaign(lastName, QStringLiteral("x"), "{}", {{QStringLiteral("+1"), {}}}).ok())
        << "a name is taken once";
}

TEST_F(CampaignStore, ConcurrentClaimersNeverGetTheSameRowNorMoreThanTheyAskFor)
{
    // Statistics taken while nothing waits, as on a server whose earlier campaigns are
    // done: the plan a claim gets then must still take no more than its limit.
    Create(20);
    // The 20-row campaign is fully claimed before ANALYZE, so the statistics show no waiting rows
    // when the 600-row campaign is made.
    ASSERT_TRUE(store->Claim(lastCampaign, QStringLiteral("X"), 20, 60).ok());
    QString error;
    ASSERT_TRUE(server->Sql(QStringLiteral("ANALYZE"), &error)) << error.toStdString();
    const qint64 campaign = Create(600);
    constexpr int kClaimers = 4;
    std::vector<std::vector<qint64>> got(kClaimers);
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    std::atomic<bool> overLimit{false};
    for (int c = 0; c < kClaimers; ++c) {
        // Each thread has its own connection, so the claims race in the database. A thread claims
        // up to seven rows at a time until a claim returns none.
        threads.emplace_back([&, c] {
            auto own = CCampaign_Store::Open(server->Url());
            if (!own.ok()) {
                failed = true;
                return;
            }
            for (;;) {
                const auto claim = own.value->Claim(campaign, QStringLiteral("W%1").arg(c), 7, 60);
                if (!claim.ok()) {
                    failed = true;
                    return;
                }
                if (claim.value.rows.empty())
                    return;
                // The flags are set inside the threads and checked only after join, so a worker
                // never stops early on a failed check.
                if (claim.value.rows.size() > 7)
                    overLimit = true;
                for (const CClaimed_Row &row : claim.value.rows)
                    got[size_t(c)].push_back(row.id);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    ASSERT_FALSE(failed.load());
    EXPECT_FALSE(overLimit.load()) << "a claim took more rows than asked for";
    std::set<qint64> all;
    size_t total = 0;
    for (const auto &ids : got) {
        total += ids.size();
        all.insert(ids.begin(), ids.end());
        EXPECT_FALSE(ids.empty()) << "every claimer took part";
    }
    // 600 ids in total, with 600 distinct among them, means each row was handed out exactly once.
    EXPECT_EQ(total, 600u) << "no row handed out twice";
    EXPECT_EQ(all.size(), 600u) << "every row handed out";
    EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Claimed), 600);
}

// Claims start at different parts of the list; one whose parts have run dry goes on
// to the others, so that a claim comes back short only when nothing waits anywhere,
// and rows given back are handed out again first.
TEST_F(CampaignStore, AClaimFindsTheRowsLeftWhereverInTheListItStarts)
{
    const qint64 campaign = Create(100);
    const auto all = store->Claim(campaign, QStringLiteral("A"), 100, 60);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value.rows.size(), 100u);
    std::vector<qint64> left;
    // Rows at list positions 3, 50 and 97, from the start, middle and end of the list, are the
    // ones given back each round.
    for (size_t i : {3, 50, 97})
        left.push_back(all.value.rows[i].id);
    // Each round starts at a part of its own: almost every one misses a row at first.
    for (int round = 0; round < 24; ++round) {
        // Release returns the three rows to waiting. The claim of five must then find all three,
        // in list order, wherever it starts, and come back short with just three.
        ASSERT_TRUE(store->Release(left, QStringLiteral("A")).ok());
        const auto claim = store->Claim(campaign, QStringLiteral("A"), 5, 60);
        ASSERT_TRUE(claim.ok()) << claim.result.text.toStdString();
        std::vector<qint64> got;
        for (const CClaimed_Row &row : claim.value.rows)
            got.push_back(row.index);
        EXPECT_EQ(got, (std::vector<qint64>{3, 50, 97})) << "round " << round;
    }
    // Once only row 3 is given back, another claimer gets exactly that row. A further claim then
    // finds nothing, because every other row is still held.
    ASSERT_TRUE(store->Release({left[0]}, QStringLiteral("A")).ok());
    const auto one = store->Claim(campaign, QStringLiteral("B"), 1, 60);
    ASSERT_EQ(one.value.rows.size(), 1u);
    EXPECT_EQ(one.value.rows[0].index, 3);
    EXPECT_TRUE(store->Claim(campaign, QStringLiteral("B"), 5, 60).value.rows.empty());
}

// A server whose schema an earlier version set up: its rows given back kept their
// claim time and a failed row tried again its finishing time; brought up to date,
// the first are claimed again and the second is still in hand (swept when its lease
// runs out).
TEST_F(CampaignStore, AServerOfTheEarlierLayoutLosesNoRowWhenBroughtUpToDate)
{
    const qint64 campaign = Create(6);
    ASSERT_EQ(store->Claim(campaign, QStringLiteral("A"), 6, 60).value.rows.size(), 6u);
    const QString id = QString::number(campaign);
    QString error;
    // Puts rows into the earlier layout's states. Rows 0 to 2 become waiting with no lease, and
    // row 3 becomes committing with a finishing time and a lease already past. The schema version
    // is then set back to 2, so a new connection has to bring it up to date.
    ASSERT_TRUE(server->Sql(QStringLiteral("UPDATE campaign_rows SET state = 'waiting', lease_until = NULL"
                                           " WHERE campaign = %1 AND row_index < 3;"
                                           " UPDATE campaign_rows SET state = 'committing', finished = now(),"
                                           " lease_until = now() - interval '1 second' WHERE campaign = %1 AND row_index = 3;"
                                           " UPDATE campaign_schema SET version = 2")
                                .arg(id),
                            &error))
        << error.toStdString();
    auto updated = Connect();
    ASSERT_NE(updated, nullptr);
    // The sweep turns the committing row whose lease has passed into the single unconfirmed row.
    // Rows 4 and 5 stay claimed by A, so B's claim gets only 0, 1 and 2.
    const auto swept = updated->SweepLeases(campaign);
    ASSERT_TRUE(swept.ok());
    EXPECT_EQ(swept.value.unconfirmed, 1);
    const auto claim = updated->Claim(campaign, QStringLiteral("B"), 6, 60);
    ASSERT_TRUE(claim.ok());
    std::vector<qint64> got;
    for (const CClaimed_Row &row : claim.value.rows)
        got.push_back(row.index);
    EXPECT_EQ(got, (std::vector<qint64>{0, 1, 2}));
}

// What becomes of A's row when B sweeps the leases and claims, by where A left it.
struct CLease_Case
{
    const char *name;
    bool committing;     // A wrote its committing record
    bool leaseRunsOut;   // A stopped renewing
    ECampaign_Row_State after;
    bool bGetsIt;        // B's claim takes the row
    bool aMayCommit;     // A's committing record (when it had not written it) still taken
};

class LeaseRules : public CampaignStore, public ::testing::WithParamInterface<CLease_Case>
{
};

TEST_P(LeaseRules, SweepAndClaimTreatARowByWhereItsOwnerLeftIt)
{
    const CLease_Case &c = GetParam();
    const qint64 campaign = Create(1);
    // Cases where A stops renewing use a lease of 1, which the 1300 ms sleep below lets run out. A
    // lease of 60 outlasts the test.
    const auto a = store->Claim(campaign, QStringLiteral("A"), 1, c.leaseRunsOut ? 1 : 60);
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.value.rows.size(), 1u);
    const qint64 row = a.value.rows[0].id;
    if (c.committing) {
        ASSERT_TRUE(store->MarkCommitting(row, QStringLiteral("A"), 401).ok());
    }
    if (c.leaseRunsOut)
        QThread::msleep(1300);
    // B works through a separate connection, as another PC would.
    auto other = Connect();
    ASSERT_TRUE(other->SweepLeases(campaign).ok());
    const auto b = other->Claim(campaign, QStringLiteral("B"), 5, 60);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.value.rows.size(), c.bGetsIt ? 1u : 0u);
    // When B takes the row, it is counted as claimed again. Otherwise it must be in the state the
    // case expects after the sweep.
    const auto expected = c.bGetsIt ? ECampaign_Row_State::Claimed : c.after;
    EXPECT_EQ(Counts(campaign).Of(expected), 1) << CampaignRowStateKey(expected).toStdString();
    // This runs only when A had not yet written its committing record. Writing it is accepted
    // while A still holds the row and refused once the row has gone back to waiting.
    if (!c.committing) {
        EXPECT_EQ(store->MarkCommitting(row, QStringLiteral("A"), 401).ok(), c.aMayCommit);
    }
    // Never taken again on its own, however often others sweep and claim.
    if (c.after == ECampaign_Row_State::Unconfirmed) {
        QThread::msleep(200);
        ASSERT_TRUE(other->SweepLeases(campaign).ok());
        EXPECT_TRUE(other->Claim(campaign, QStringLiteral("C"), 5, 60).value.rows.empty());
        EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Unconfirmed), 1);
    }
}

// The four cases cross committing or not with the lease held or run out. Only a claimed row whose
// lease ran out returns to waiting and goes to B. A committing row whose owner is gone becomes
// unconfirmed rather than being handed out again.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaseRules,
    ::testing::Values(
        CLease_Case{"ClaimedLeaseHeld", false, false, ECampaign_Row_State::Claimed, false, true},
        CLease_Case{"ClaimedLeaseRanOut", false, true, ECampaign_Row_State::Waiting, true, false},
        CLease_Case{"CommittingLeaseHeld", true, false, ECampaign_Row_State::Committing, false, false},
        CLease_Case{"CommittingOwnerGone", true, true, ECampaign_Row_State::Unconfirmed, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CampaignStore, AnOutcomeTheServerMissedIsWrittenWhenItIsBackAndTheNextCommitWaitsForIt)
{
    const qint64 campaign = Create(2);
    const auto claim = store->Claim(campaign, QStringLiteral("A"), 2, 60);
    ASSERT_EQ(claim.value.rows.size(), 2u);
    // The run store wraps A's claimed batch and addresses rows by their place in that batch, 0 and
    // 1 here.
    CCampaign_Run_Store record(*store, campaign, QStringLiteral("A"), claim.value.rows);
    ASSERT_TRUE(record.MarkCommitting(campaign, 0, 401).ok());
    QString error;
    // With the server stopped, the outcome is still accepted and kept pending. Marking the next
    // row committing fails, so no message goes out without its committing record in the database.
    ASSERT_TRUE(server->StopServer(&error)) << error.toStdString();
    EXPECT_TRUE(record.RecordOutcome(campaign, 0, ERun_Row_State::Sent, 401, QStringLiteral("Sent")).ok());
    EXPECT_TRUE(record.HasPending());
    EXPECT_FALSE(record.MarkCommitting(campaign, 1, 401).ok()) << "no body without its committing record";
    ASSERT_TRUE(server->StartServer(&error)) << error.toStdString();
    // Once the server is back, flushing writes the pending outcome: one row is sent and the other
    // is still claimed.
    EXPECT_TRUE(record.FlushPending().ok());
    EXPECT_FALSE(record.HasPending());
    const CCampaign_Counts counts = Counts(campaign);
    EXPECT_EQ(counts.Of(ECampaign_Row_State::Sent), 1);
    EXPECT_EQ(counts.Of(ECampaign_Row_State::Claimed), 1);
    // Ending the run as stopped gives the row that was never tried back to waiting.
    ASSERT_TRUE(record.EndRun(campaign, ERun_State::Stopped, {}).ok());
    EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Waiting), 1) << "the row never tried goes back";
}

TEST_F(CampaignStore, OptOutsAreTakenOffAtClaimTimeAndAStoppedCampaignHandsOutNothing)
{
    const qint64 campaign = Create(4, QStringLiteral("+4478"));
    // Two of the four numbers go on the shared exclusion list before any claim. While the campaign
    // is stopped, a claim returns nothing.
    ASSERT_TRUE(store->AddExclusions({lastRows[1].number, lastRows[3].number}).ok());
    ASSERT_TRUE(store->SetState(campaign, ECampaign_State::Stopped).ok());
    EXPECT_TRUE(store->Claim(campaign, QStringLiteral("A"), 4, 60).value.rows.empty());
    ASSERT_TRUE(store->SetState(campaign, ECampaign_State::Running).ok());
    const auto claim = store->Claim(campaign, QStringLiteral("A"), 4, 60);
    ASSERT_TRUE(claim.ok());
    // The running claim reports two rows as excluded and hands out rows 0 and 2. Rows 1 and 3 are
    // then counted as excluded.
    EXPECT_EQ(claim.value.excluded, 2);
    ASSERT_EQ(claim.value.rows.size(), 2u);
    EXPECT_EQ(claim.value.rows[0].number, lastRows[0].number);
    EXPECT_EQ(claim.value.rows[1].number, lastRows[2].number);
    EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Excluded), 2);
}

// Two PCs, each with a "COM1", send to the same number with the same TP-MR (the
// list holds the number twice); a report is matched only to a part of the device it
// came in on, the most recent one without a final report; what matches nothing is
// kept, never guessed.
TEST_F(CampaignStore, AReportFindsItsPartOnItsOwnPcsDeviceAndNothingIsGuessed)
{
    // Rows 0 and 1 share one number, so the same reference 5 can arrive from both PCs. Row 3 is
    // sent in two parts, with references 7 and 8.
    std::vector<CCampaign_Row_Input> input{{QStringLiteral("+447700900001"), {}}, // PC A, mr 5
                                           {QStringLiteral("+447700900001"), {}}, // PC B, mr 5, later
                                           {QStringLiteral("+447700900002"), {}}, // PC A, mr 6
                                           {QStringLiteral("+447700900003"), {}}}; // PC A, two parts
    const auto created = store->CreateCampaign(QStringLiteral("reports"), QStringLiteral("hello"), "{}", input);
    ASSERT_TRUE(created.ok()) << created.result.text.toStdString();
    const qint64 campaign = created.value;
    auto pcB = Connect();
    // A takes the list and gives the second row back for B (a claim starts anywhere).
    const auto a = store->Claim(campaign, QStringLiteral("A"), 4, 60);
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.value.rows.size(), 4u);
    // Row 1 is released, so B's one-row claim must get exactly that row. A's batch then holds list
    // rows 0, 2 and 3 at batch places 0, 1 and 2.
    ASSERT_TRUE(store->Release({a.value.rows[1].id}, QStringLiteral("A")).ok());
    const auto b = pcB->Claim(campaign, QStringLiteral("B"), 1, 60);
    ASSERT_TRUE(b.ok());
    const std::vector<CClaimed_Row> batchA{a.value.rows[0], a.value.rows[2], a.value.rows[3]};
    ASSERT_EQ(b.value.rows.size(), 1u);
    ASSERT_EQ(b.value.rows[0].index, 1);
    CCampaign_Run_Store recordA(*store, campaign, QStringLiteral("A"), batchA);
    CCampaign_Run_Store recordB(*pcB, campaign, QStringLiteral("B"), b.value.rows);
    const QString com1 = QStringLiteral("COM1");
    // Both PCs call their device COM1, but each key joins a PC name with a port. That way a report
    // on A's COM1 is told apart from one on B's.
    recordA.SetDeviceKeys({{com1, CampaignDeviceKey(QStringLiteral("pc-a"), QStringLiteral("/dev/ttyUSB0"))}});
    recordB.SetDeviceKeys({{com1, CampaignDeviceKey(QStringLiteral("pc-b"), QStringLiteral("/dev/ttyUSB0"))}});
    ASSERT_TRUE(recordA.RecordSentParts(campaign, 0, com1, input[0].number, {5}).ok());
    // The pause makes B's send to the shared number the more recent one.
    QThread::msleep(20);
    ASSERT_TRUE(recordB.RecordSentParts(campaign, 0, com1, input[1].number, {5}).ok());
    ASSERT_TRUE(recordA.RecordSentParts(campaign, 1, com1, input[2].number, {6}).ok());
    ASSERT_TRUE(recordA.RecordSentParts(campaign, 2, com1, input[3].number, {7, 8}).ok());

    struct CCase
    {
        CCampaign_Run_Store *at;
        int reference;
        QString recipient;
        EDelivery_State state;
        bool final;
        qint64 batchRow; // -1: unmatched
    };
    const QString failure = QStringLiteral("Failed: unknown subscriber");
    // The first report is in national form and matches A's place 0 by number key. The third
    // repeats reference 5 after that part already has a final report, so it matches nothing. B's
    // report with reference 6 finds no such part on B's device.
    const std::vector<CCase> cases{
        {&recordA, 5, QStringLiteral("07700900001"), EDelivery_State::Delivered, true, 0}, // national form
        {&recordB, 5, input[1].number, EDelivery_State::Failed, true, 0},
        {&recordA, 5, input[0].number, EDelivery_State::Delivered, true, -1}, // a duplicate
        {&recordA, 9, input[2].number, EDelivery_State::Delivered, true, -1}, // no such reference
        {&recordB, 6, input[2].number, EDelivery_State::Delivered, true, -1}, // the other PC's COM1
        {&recordA, 6, input[2].number, EDelivery_State::Pending, false, 1},   // still trying
        {&recordA, 6, input[2].number, EDelivery_State::Delivered, true, 1},
        {&recordA, 7, input[3].number, EDelivery_State::Delivered, true, 2}, // one part of two
        {&recordA, 8, input[3].number, EDelivery_State::Pending, false, 2},  // the other, still trying
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const CCase &c = cases[i];
        CStatus_Report_Input report;
        report.device = com1;
        report.reference = c.reference;
        report.recipient = c.recipient;
        report.state = c.state;
        report.final = c.final;
        // The status byte and the text follow the case's state and finality. Only the failure text
        // is checked again later.
        report.status = c.state == EDelivery_State::Failed ? 0x41 : c.final ? 0 : 0x20;
        report.text = c.state == EDelivery_State::Failed ? failure
                      : c.final                                ? QStringLiteral("Delivered")
                                                               : QStringLiteral("Trying");
        const auto stored = c.at->RecordReport(report);
        ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();
        // A matched report carries the campaign as its run and its place in the receiving PC's
        // batch as its row. An unmatched report has run 0.
        EXPECT_EQ(stored.value.run, c.batchRow < 0 ? 0 : campaign) << "report " << i;
        if (c.batchRow >= 0) {
            EXPECT_EQ(stored.value.row, c.batchRow) << "report " << i;
        }
        EXPECT_EQ(stored.value.report.device, com1) << "the engine gets its own key back";
    }
    const auto all = store->Reports(0);
    ASSERT_TRUE(all.ok());
    const auto unmatched = std::count_if(all.value.begin(), all.value.end(),
                                         [&](const CReport_Record &r) { return r.run == 0; });
    // The count is at least three, because other tests in the suite share the database and may
    // have stored unmatched reports of their own.
    EXPECT_GE(unmatched, 3) << "unmatched reports are kept";
    const auto ofCampaign = store->Reports(campaign);
    ASSERT_TRUE(ofCampaign.ok());
    // Six of the nine reports matched a part: the first two and the last four. Each one's
    // recipient must equal, by match key, the number of the row it was matched to.
    EXPECT_EQ(ofCampaign.value.size(), 6u);
    for (const CReport_Record &r : ofCampaign.value)
        EXPECT_EQ(RecipientMatchKey(input[size_t(r.row)].number), RecipientMatchKey(r.report.recipient));

    const auto deliveries = store->RowDeliveries(campaign);
    ASSERT_TRUE(deliveries.ok());
    ASSERT_EQ(deliveries.value.size(), 4u);
    EXPECT_EQ(deliveries.value[0].state, EDelivery_State::Delivered);
    EXPECT_EQ(deliveries.value[1].state, EDelivery_State::Failed);
    EXPECT_EQ(deliveries.value[1].text, failure);
    EXPECT_EQ(deliveries.value[2].state, EDelivery_State::Delivered);
    // Row 3 stays pending, because only one of its two parts has a final delivered report.
    EXPECT_EQ(deliveries.value[3].state, EDelivery_State::Pending) << "delivered only when every part is";
    EXPECT_EQ(deliveries.value[3].text, QStringLiteral("Pending: Trying")) << "read as the run database reads it";
    const auto counts = store->Deliveries(campaign);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts.value.delivered, 2);
    EXPECT_EQ(counts.value.failed, 1);
    EXPECT_EQ(counts.value.pending, 1);
    // Each PC's engine sees the rows of its own batch, by their place in it.
    const auto ofB = recordB.RowDeliveries(campaign);
    ASSERT_TRUE(ofB.ok());
    ASSERT_EQ(ofB.value.size(), 1u);
    EXPECT_EQ(ofB.value[0].row, 0);
    EXPECT_EQ(ofB.value[0].state, EDelivery_State::Failed);
}

// A "STOP" read at one PC puts its sender on the shared list with the reply: the
// sender's other row is excluded when any PC claims it.
TEST_F(CampaignStore, AStopReplyAtOnePcExcludesItsSenderAtTheNextClaimOfAnyPc)
{
    const QString stopper = QStringLiteral("+447700900777");
    std::vector<CCampaign_Row_Input> input{{stopper, {}}, {QStringLiteral("+447700900778"), {}}, {stopper, {}}};
    const auto created = store->CreateCampaign(QStringLiteral("stop"), QStringLiteral("hello"), "{}", input);
    ASSERT_TRUE(created.ok());
    const qint64 campaign = created.value;
    // A works on the first row and gives the others back (a claim starts anywhere).
    const auto first = store->Claim(campaign, QStringLiteral("A"), 3, 60);
    ASSERT_EQ(first.value.rows.size(), 3u);
    ASSERT_TRUE(store->Release({first.value.rows[1].id, first.value.rows[2].id}, QStringLiteral("A")).ok());
    CCampaign_Run_Store record(*store, campaign, QStringLiteral("A"), {first.value.rows[0]});
    // A commits and sends row 0 first, so the reply from that sender has a sent row to answer.
    ASSERT_TRUE(record.MarkCommitting(campaign, 0, 1).ok());
    ASSERT_TRUE(record.RecordOutcome(campaign, 0, ERun_Row_State::Sent, 1, QStringLiteral("Sent")).ok());
    CReply_Input reply;
    reply.device = QStringLiteral("COM1");
    reply.sender = stopper;
    reply.text = QStringLiteral("Stop");
    reply.optOut = true;
    const auto stored = record.RecordReply(reply);
    ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();
    EXPECT_EQ(stored.value.run, campaign);
    EXPECT_EQ(stored.value.row, 0) << "it answers the row sent to its sender";

    auto pcB = Connect();
    const auto next = pcB->Claim(campaign, QStringLiteral("B"), 5, 60);
    ASSERT_TRUE(next.ok());
    // B's claim of up to five meets the two released rows. The stopper's second row is excluded,
    // and only the other number is handed out.
    EXPECT_EQ(next.value.excluded, 1);
    ASSERT_EQ(next.value.rows.size(), 1u);
    EXPECT_EQ(next.value.rows[0].number, input[1].number);
    const auto replies = pcB->Replies();
    ASSERT_TRUE(replies.ok());
    ASSERT_FALSE(replies.value.empty());
    EXPECT_EQ(replies.value.front().reply.sender, stopper);
    EXPECT_TRUE(replies.value.front().reply.optOut);
    EXPECT_EQ(replies.value.front().row, 0);
}

TEST_F(CampaignStore, AnUnreachableServerIsNamedWithoutTheUrlsPassword)
{
    // The host is a socket folder that does not exist, so Open fails. The error must begin with
    // the fixed wording and leave out the password given in the URL.
    const auto opened = CCampaign_Store::Open(
        QStringLiteral("postgresql://someone:s3cretPass@/postgres?host=%1/nowhere").arg(server->Folder()));
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.result.text.contains(QStringLiteral("s3cretPass"))) << opened.result.text.toStdString();
    EXPECT_TRUE(opened.result.text.startsWith(QStringLiteral("the database cannot be reached")));
}

} // namespace
