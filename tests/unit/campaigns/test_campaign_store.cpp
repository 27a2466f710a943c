// The claim, lease and commit rules of shared campaigns against a real PostgreSQL
// server of the test's own.

#include "pg_server.h"

#include "campaigns/campaign_run_store.h"
#include "campaigns/campaign_store.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

class CampaignStore : public ::testing::Test
{
protected:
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
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!CPg_Server::Available())
            GTEST_SKIP() << "no PostgreSQL 15 server programs";
        ASSERT_NE(server, nullptr);
        store = Connect();
        ASSERT_NE(store, nullptr);
    }

    static std::unique_ptr<CCampaign_Store> Connect()
    {
        auto opened = CCampaign_Store::Open(server->Url());
        EXPECT_TRUE(opened.ok()) << opened.result.text.toStdString();
        return std::move(opened.value);
    }

    // A campaign of `rows` numbers with a name of its own.
    qint64 Create(int rows, const QString &prefix = QStringLiteral("+4479"))
    {
        static int serial = 0;
        const int own = ++serial;
        std::vector<CCampaign_Row_Input> input;
        for (int i = 0; i < rows; ++i)
            input.push_back({QStringLiteral("%1%2%3").arg(prefix).arg(own, 3, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0')),
                             i % 3 == 0 ? QStringLiteral("own\ttext\\ %1\n").arg(i) : QStringLiteral("hello")});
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

    static inline CPg_Server *server = nullptr;
    std::unique_ptr<CCampaign_Store> store;
    std::vector<CCampaign_Row_Input> lastRows;
    QString lastName;
    qint64 lastCampaign = 0;
};

TEST_F(CampaignStore, LoadsEveryRowWithItsOwnMessageAndClaimsThemInListOrder)
{
    const qint64 campaign = Create(50);
    const auto claim = store->Claim(campaign, QStringLiteral("A"), 50, 60);
    ASSERT_TRUE(claim.ok()) << claim.result.text.toStdString();
    ASSERT_EQ(claim.value.rows.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(claim.value.rows[i].index, qint64(i));
        EXPECT_EQ(claim.value.rows[i].number, lastRows[i].number);
        EXPECT_EQ(claim.value.rows[i].message, lastRows[i].message); // tabs, backslashes, line ends kept
    }
    EXPECT_FALSE(store->CreateCampaign(lastName, QStringLiteral("x"), "{}", {{QStringLiteral("+1"), {}}}).ok())
        << "a name is taken once";
}

TEST_F(CampaignStore, ConcurrentClaimersNeverGetTheSameRowNorMoreThanTheyAskFor)
{
    // Statistics taken while nothing waits, as on a server whose earlier campaigns are
    // done: the plan a claim gets then must still take no more than its limit.
    Create(20);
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
    EXPECT_EQ(total, 600u) << "no row handed out twice";
    EXPECT_EQ(all.size(), 600u) << "every row handed out";
    EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Claimed), 600);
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
    const auto a = store->Claim(campaign, QStringLiteral("A"), 1, c.leaseRunsOut ? 1 : 60);
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.value.rows.size(), 1u);
    const qint64 row = a.value.rows[0].id;
    if (c.committing) {
        ASSERT_TRUE(store->MarkCommitting(row, QStringLiteral("A"), 401).ok());
    }
    if (c.leaseRunsOut)
        QThread::msleep(1300);
    auto other = Connect();
    ASSERT_TRUE(other->SweepLeases(campaign).ok());
    const auto b = other->Claim(campaign, QStringLiteral("B"), 5, 60);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.value.rows.size(), c.bGetsIt ? 1u : 0u);
    const auto expected = c.bGetsIt ? ECampaign_Row_State::Claimed : c.after;
    EXPECT_EQ(Counts(campaign).Of(expected), 1) << CampaignRowStateKey(expected).toStdString();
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
    CCampaign_Run_Store record(*store, campaign, QStringLiteral("A"), claim.value.rows);
    ASSERT_TRUE(record.MarkCommitting(campaign, 0, 401).ok());
    QString error;
    ASSERT_TRUE(server->StopServer(&error)) << error.toStdString();
    EXPECT_TRUE(record.RecordOutcome(campaign, 0, ERun_Row_State::Sent, 401, QStringLiteral("Sent")).ok());
    EXPECT_TRUE(record.HasPending());
    EXPECT_FALSE(record.MarkCommitting(campaign, 1, 401).ok()) << "no body without its committing record";
    ASSERT_TRUE(server->StartServer(&error)) << error.toStdString();
    EXPECT_TRUE(record.FlushPending().ok());
    EXPECT_FALSE(record.HasPending());
    const CCampaign_Counts counts = Counts(campaign);
    EXPECT_EQ(counts.Of(ECampaign_Row_State::Sent), 1);
    EXPECT_EQ(counts.Of(ECampaign_Row_State::Claimed), 1);
    ASSERT_TRUE(record.EndRun(campaign, ERun_State::Stopped, {}).ok());
    EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Waiting), 1) << "the row never tried goes back";
}

TEST_F(CampaignStore, OptOutsAreTakenOffAtClaimTimeAndAStoppedCampaignHandsOutNothing)
{
    const qint64 campaign = Create(4, QStringLiteral("+4478"));
    ASSERT_TRUE(store->AddExclusions({lastRows[1].number, lastRows[3].number}).ok());
    ASSERT_TRUE(store->SetState(campaign, ECampaign_State::Stopped).ok());
    EXPECT_TRUE(store->Claim(campaign, QStringLiteral("A"), 4, 60).value.rows.empty());
    ASSERT_TRUE(store->SetState(campaign, ECampaign_State::Running).ok());
    const auto claim = store->Claim(campaign, QStringLiteral("A"), 4, 60);
    ASSERT_TRUE(claim.ok());
    EXPECT_EQ(claim.value.excluded, 2);
    ASSERT_EQ(claim.value.rows.size(), 2u);
    EXPECT_EQ(claim.value.rows[0].number, lastRows[0].number);
    EXPECT_EQ(claim.value.rows[1].number, lastRows[2].number);
    EXPECT_EQ(Counts(campaign).Of(ECampaign_Row_State::Excluded), 2);
}

TEST_F(CampaignStore, AnUnreachableServerIsNamedWithoutTheUrlsPassword)
{
    const auto opened = CCampaign_Store::Open(
        QStringLiteral("postgresql://someone:s3cretPass@/postgres?host=%1/nowhere").arg(server->Folder()));
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.result.text.contains(QStringLiteral("s3cretPass"))) << opened.result.text.toStdString();
    EXPECT_TRUE(opened.result.text.startsWith(QStringLiteral("the database cannot be reached")));
}

} // namespace
