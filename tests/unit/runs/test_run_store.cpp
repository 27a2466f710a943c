// The embedded run store against a real SQLite database in a temporary folder; the
// "another process" cases fork a child that writes and then dies as a crash would.
#include "runs/sqlite_run_store.h"

#include "file_size_limit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RunStore : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString DbPath() const { return dir_.filePath(QStringLiteral("Runs.sqlite")); }

    std::unique_ptr<CSqlite_Run_Store> OpenStore()
    {
        auto opened = CSqlite_Run_Store::Open(DbPath());
        EXPECT_TRUE(opened.ok()) << opened.result.text.toStdString();
        return std::move(opened.value);
    }

    static CRun_Definition Definition(const QString &message = QStringLiteral("Hello"))
    {
        CRun_Definition d;
        d.origin = QStringLiteral("command line");
        d.message = message;
        d.options = R"({"retries":1})";
        d.devices = R"(["COM401:pdu"])";
        return d;
    }

    static std::vector<CRun_Row_Input> Rows(int n)
    {
        std::vector<CRun_Row_Input> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({QStringLiteral("+4477009000%1").arg(i, 2, 10, QLatin1Char('0')), {}, ERun_Row_State::Waiting});
        return rows;
    }

    // Runs `work` in a child process that then dies by SIGKILL, as a crash would.
    template <typename F>
    void InChildThenKill(F work)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            work();
            ::kill(::getpid(), SIGKILL);
            ::_exit(99);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not die by its signal";
    }

    QTemporaryDir dir_;
};

TEST_F(RunStore, RecordsARunAndItsRowsWithEveryState)
{
    auto store = OpenStore();
    std::vector<CRun_Row_Input> rows = Rows(8);
    rows[1].message = QStringLiteral("Personal: Γειά σου 👋");
    rows[6].state = ERun_Row_State::Excluded;
    rows[7].state = ERun_Row_State::Skipped;
    auto run = store->BeginRun(Definition(), rows);
    ASSERT_TRUE(run.ok()) << run.result.text.toStdString();

    ASSERT_TRUE(store->MarkCommitting(run.value, 0, 401).ok());
    ASSERT_TRUE(store->RecordOutcome(run.value, 0, ERun_Row_State::Sent, 401, "Message sent successfully.").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 1, 402).ok());
    ASSERT_TRUE(store->RecordOutcome(run.value, 1, ERun_Row_State::Failed, 402, "Error : +CMS ERROR: 38").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 1, 401).ok()); // its retry
    ASSERT_TRUE(store->RecordOutcome(run.value, 1, ERun_Row_State::Sent, 401, "Message sent successfully.").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 2, 401).ok());
    ASSERT_TRUE(store->RecordOutcome(run.value, 2, ERun_Row_State::Unconfirmed, 401, "Unconfirmed").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 3, 402).ok()); // never answered before the end
    ASSERT_TRUE(store->EndRun(run.value, ERun_State::Stopped).ok());

    auto summary = store->Run(run.value);
    ASSERT_TRUE(summary.ok());
    EXPECT_EQ(summary.value.state, ERun_State::Stopped);
    EXPECT_EQ(summary.value.rowCount, 8);
    EXPECT_GT(summary.value.endedMs, 0);
    const CRun_Counts_By_State &c = summary.value.counts;
    EXPECT_EQ(c.sent, 2);
    EXPECT_EQ(c.unconfirmed, 2) << "a row still committing at the end is unconfirmed";
    EXPECT_EQ(c.committing, 0);
    EXPECT_EQ(c.notSent, 2) << "rows never tried end not sent";
    EXPECT_EQ(c.waiting, 0);
    EXPECT_EQ(c.excluded, 1);
    EXPECT_EQ(c.skipped, 1);
    EXPECT_EQ(c.NotSentTotal(), 2);

    auto stored = store->Rows(run.value);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.value.size(), 8u);
    EXPECT_EQ(stored.value[0].message, QStringLiteral("Hello"));
    EXPECT_EQ(stored.value[1].message, QStringLiteral("Personal: Γειά σου 👋"));
    EXPECT_EQ(stored.value[1].attempts, 2);
    EXPECT_EQ(stored.value[1].port, 401);
    EXPECT_EQ(stored.value[1].state, ERun_Row_State::Sent);
    EXPECT_EQ(stored.value[3].state, ERun_Row_State::Unconfirmed);
    EXPECT_EQ(stored.value[3].port, 402);
    EXPECT_EQ(stored.value[4].state, ERun_Row_State::NotSent);
    EXPECT_EQ(stored.value[4].attempts, 0);
}

TEST_F(RunStore, RowsScreenedDuringTheRunAreWrittenWithItsEnd)
{
    auto store = OpenStore();
    auto run = store->BeginRun(Definition(), Rows(4));
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(store->EndRun(run.value, ERun_State::Finished,
                              {{1, ERun_Row_State::Excluded}, {3, ERun_Row_State::Skipped}}).ok());
    auto rows = store->Rows(run.value);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value[1].state, ERun_Row_State::Excluded);
    EXPECT_EQ(rows.value[3].state, ERun_Row_State::Skipped);
    EXPECT_EQ(rows.value[0].state, ERun_Row_State::NotSent);
    const CRun_Counts_By_State c = store->Run(run.value).value.counts;
    EXPECT_EQ(c.excluded + c.skipped + c.NotTriedTotal(), 4);
}

TEST_F(RunStore, ARunWhoseProcessDiedIsInterruptedAndItsCommittingRowUnconfirmed)
{
    qint64 runId = 0;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    InChildThenKill([&] {
        auto opened = CSqlite_Run_Store::Open(DbPath());
        if (!opened.ok())
            return;
        auto run = opened.value->BeginRun(Definition(), Rows(5));
        opened.value->MarkCommitting(run.value, 0, 401);
        opened.value->RecordOutcome(run.value, 0, ERun_Row_State::Sent, 401, "Message sent successfully.");
        opened.value->MarkCommitting(run.value, 1, 401);
        const qint64 id = run.value;
        [[maybe_unused]] auto n = ::write(pipeFds[1], &id, sizeof id);
    });
    ASSERT_EQ(::read(pipeFds[0], &runId, sizeof runId), ssize_t(sizeof runId));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    auto store = OpenStore();
    auto summary = store->Run(runId);
    ASSERT_TRUE(summary.ok()) << summary.result.text.toStdString();
    EXPECT_EQ(summary.value.state, ERun_State::Interrupted);
    EXPECT_EQ(summary.value.counts.sent, 1) << "the outcome rode on the next committing record";
    EXPECT_EQ(summary.value.counts.UnconfirmedTotal(), 1);
    EXPECT_EQ(summary.value.counts.NotSentTotal(), 3);
}

TEST_F(RunStore, ARunOfALiveProcessIsRunningForEveryOtherReader)
{
    auto writer = OpenStore();
    auto run = writer->BeginRun(Definition(), Rows(2));
    ASSERT_TRUE(run.ok());
    // A second connection (as another process would open) sees it held.
    auto reader = OpenStore();
    EXPECT_EQ(reader->Run(run.value).value.state, ERun_State::Running);
    EXPECT_EQ(writer->Run(run.value).value.state, ERun_State::Running);
    ASSERT_TRUE(writer->EndRun(run.value, ERun_State::Finished).ok());
    EXPECT_EQ(reader->Run(run.value).value.state, ERun_State::Finished);
}

TEST_F(RunStore, FindsTheUnfinishedRunOfTheSameListOnly)
{
    auto store = OpenStore();
    const auto rows = Rows(4);
    const QByteArray key = RecipientListKey(rows, QStringLiteral("Hello"));

    auto finished = store->BeginRun(Definition(), rows);
    ASSERT_TRUE(store->EndRun(finished.value, ERun_State::Finished).ok());
    auto none = store->UnfinishedRunOfList(key, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value.has_value()) << "a finished run left nothing to send";

    auto stopped = store->BeginRun(Definition(), rows);
    store->MarkCommitting(stopped.value, 0, 401);
    store->RecordOutcome(stopped.value, 0, ERun_Row_State::Sent, 401, {});
    ASSERT_TRUE(store->EndRun(stopped.value, ERun_State::Stopped).ok());
    auto found = store->UnfinishedRunOfList(key, 0);
    ASSERT_TRUE(found.ok() && found.value.has_value());
    EXPECT_EQ(found.value->id, stopped.value);
    EXPECT_EQ(found.value->counts.NotSentTotal(), 3);

    EXPECT_FALSE(store->UnfinishedRunOfList(RecipientListKey(rows, QStringLiteral("Other")), 0).value.has_value());
    auto reordered = rows;
    std::swap(reordered[0], reordered[1]);
    EXPECT_NE(RecipientListKey(reordered, QStringLiteral("Hello")), key);
    EXPECT_FALSE(store->UnfinishedRunOfList(key, found.value->startedMs + 60000).value.has_value())
        << "runs before the given moment are not asked about";
}

TEST_F(RunStore, AFullDiskFailsTheWriteAndLeavesNoHalfRun)
{
    auto store = OpenStore();
    auto small = store->BeginRun(Definition(), Rows(3));
    ASSERT_TRUE(small.ok());
    {
        CFileSizeLimit limit(32 * 1024);
        std::vector<CRun_Row_Input> many;
        for (int i = 0; i < 3000; ++i)
            many.push_back({QStringLiteral("+44770090%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("x").repeated(40), {}});
        auto big = store->BeginRun(Definition(), many);
        ASSERT_FALSE(big.ok());
        EXPECT_EQ(big.result.code, EResult_Code::WriteFailed);
        EXPECT_TRUE(big.result.text.contains(QStringLiteral("Runs.sqlite"))) << big.result.text.toStdString();
    }
    auto runs = store->ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.result.text.toStdString();
    ASSERT_EQ(runs.value.size(), 1u);
    EXPECT_EQ(runs.value[0].id, small.value);
    EXPECT_TRUE(store->MarkCommitting(small.value, 0, 401).ok()) << "the store goes on once there is room";
}

} // namespace
