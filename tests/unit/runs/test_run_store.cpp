// The embedded run store against a real SQLite database in a temporary folder; the
// "another process" cases fork a child that writes and then dies as a crash would.
#include "core/runs/sqlite_run_store.h"

#include "file_size_limit.h"
#include "core/sending/run_resume.h"
#include "core/sending/run_definition.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A status report as a modem passes it on, with the status and text of its state.
CStatus_Report_Input Report(const char *device, int mr, const QString &to, EDelivery_State state, bool final)
{
    CStatus_Report_Input r;
    r.device = QString::fromLatin1(device);
    r.reference = mr;
    r.recipient = to;
    r.state = state;
    r.final = final;
    // The status code follows the state: 0x00 for delivered, 0x41 for failed, 0x30 otherwise; the
    // text follows too, with a final report that did not fail reading Delivered.
    r.status = state == EDelivery_State::Delivered ? 0x00 : state == EDelivery_State::Failed ? 0x41 : 0x30;
    r.text = state == EDelivery_State::Failed ? QStringLiteral("Failed: incompatible destination")
             : final                          ? QStringLiteral("Delivered")
                                              : QStringLiteral("Pending: still trying");
    return r;
}

class RunStore : public ::testing::Test
{
protected:
    // Each test gets its own temporary folder, so every test opens a new database.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString DbPath() const { return dir_.filePath(QStringLiteral("Runs.sqlite")); }

    std::unique_ptr<CSqlite_Run_Store> OpenStore()
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        auto opened = CSqlite_Run_Store::Open(DbPath());
        EXPECT_TRUE(opened.ok()) << opened.result.text.toStdString();
        return std::move(opened.value);
    }

    static CRun_Definition Definition(const QString &message = QStringLiteral("Hello"))
    {
        CRun_Definition d;
        d.origin = QStringLiteral("command line");
        d.message = message;
        // Options and devices are stored as given; these tests do not read them back.
        d.options = R"({"retries":1})";
        d.devices = R"(["COM401:pdu"])";
        return d;
    }

    static std::vector<CRun_Row_Input> Rows(int n)
    {
        std::vector<CRun_Row_Input> rows;
        // Numbers are +4477009000 followed by the index in two digits, so Rows(3) ends 00, 01, 02;
        // the same n always gives the same numbers, which the list keys and report matching in
        // these tests depend on.
        for (int i = 0; i < n; ++i)
            rows.push_back({QStringLiteral("+4477009000%1").arg(i, 2, 10, QLatin1Char('0')), {}, ERun_Row_State::Waiting});
        return rows;
    }

    // Runs `work` in a child process that then dies by SIGKILL, as a crash would.
    template <typename F>
    void InChildThenKill(F work)
    {
        // The child runs the work and then kills itself with SIGKILL, so no destructor or exit
        // handler runs and the database is left as a crash leaves it; _exit is reached only if the
        // signal does not end the process.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            work();
            ::kill(::getpid(), SIGKILL);
            ::_exit(99);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child reaches the kill even when the work returns early, so a normal exit here means
        // something else ended it.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not die by its signal";
    }

    // A run killed after row 0 was sent and while row 1 was committing; rows 2.. never tried.
    qint64 KilledRun(int rows, const CRun_Definition &definition = Definition())
    {
        // The child's memory is gone once it dies, so the run id comes back through a pipe.
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        InChildThenKill([&] {
            auto opened = CSqlite_Run_Store::Open(DbPath());
            if (!opened.ok())
                return;
            auto run = opened.value->BeginRun(definition, Rows(rows));
            // Row 0 is marked committing and then recorded sent; row 1 is left committing, and the
            // remaining rows are still waiting.
            opened.value->MarkCommitting(run.value, 0, 401);
            opened.value->RecordOutcome(run.value, 0, ERun_Row_State::Sent, 401, "Message sent successfully.");
            opened.value->MarkCommitting(run.value, 1, 401);
            const qint64 id = run.value;
            [[maybe_unused]] auto n = ::write(pipeFds[1], &id, sizeof id);
        });
        qint64 runId = 0;
        EXPECT_EQ(::read(pipeFds[0], &runId, sizeof runId), ssize_t(sizeof runId));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return runId;
    }

    QTemporaryDir dir_;
};

TEST_F(RunStore, RecordsARunAndItsRowsWithEveryState)
{
    auto store = OpenStore();
    // Rows 6 and 7 are screened before the run, so they are stored excluded and skipped from the
    // start.
    std::vector<CRun_Row_Input> rows = Rows(8);
    rows[1].message = QStringLiteral("Personal: Γειά σου 👋");
    rows[6].state = ERun_Row_State::Excluded;
    rows[7].state = ERun_Row_State::Skipped;
    auto run = store->BeginRun(Definition(), rows);
    ASSERT_TRUE(run.ok()) << run.result.text.toStdString();

    // Each attempt is marked committing before its outcome is recorded, with the port that carries
    // it.
    ASSERT_TRUE(store->MarkCommitting(run.value, 0, 401).ok());
    ASSERT_TRUE(store->RecordOutcome(run.value, 0, ERun_Row_State::Sent, 401, "Message sent successfully.").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 1, 402).ok());
    ASSERT_TRUE(store->RecordOutcome(run.value, 1, ERun_Row_State::Failed, 402, "Error : +CMS ERROR: 38").ok());
    // Row 1 is committed twice, failing on 402 and then sent on 401: attempts counts both and the
    // port kept is the last one.
    ASSERT_TRUE(store->MarkCommitting(run.value, 1, 401).ok()); // its retry
    ASSERT_TRUE(store->RecordOutcome(run.value, 1, ERun_Row_State::Sent, 401, "Message sent successfully.").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 2, 401).ok());
    ASSERT_TRUE(store->RecordOutcome(run.value, 2, ERun_Row_State::Unconfirmed, 401, "Unconfirmed").ok());
    ASSERT_TRUE(store->MarkCommitting(run.value, 3, 402).ok()); // never answered before the end
    // Ending the run settles every open row: the committing row 3 becomes unconfirmed and the
    // never-tried rows 4 and 5 not sent, so 2 sent, 2 unconfirmed, 2 not sent, 1 excluded and 1
    // skipped make the 8 rows.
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
    // No row was left failed, so NotSentTotal is the two rows never tried.
    EXPECT_EQ(c.NotSentTotal(), 2);

    auto stored = store->Rows(run.value);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored.value.size(), 8u);
    // A row with no message of its own reads back the run's message.
    EXPECT_EQ(stored.value[0].message, QStringLiteral("Hello"));
    EXPECT_EQ(stored.value[1].message, QStringLiteral("Personal: Γειά σου 👋"));
    EXPECT_EQ(stored.value[1].attempts, 2);
    EXPECT_EQ(stored.value[1].port, 401);
    EXPECT_EQ(stored.value[1].state, ERun_Row_State::Sent);
    EXPECT_EQ(stored.value[3].state, ERun_Row_State::Unconfirmed);
    // Row 3 keeps the port from its committing mark although it never got an outcome.
    EXPECT_EQ(stored.value[3].port, 402);
    EXPECT_EQ(stored.value[4].state, ERun_Row_State::NotSent);
    EXPECT_EQ(stored.value[4].attempts, 0);
}

TEST_F(RunStore, RowsScreenedDuringTheRunAreWrittenWithItsEnd)
{
    auto store = OpenStore();
    auto run = store->BeginRun(Definition(), Rows(4));
    ASSERT_TRUE(run.ok());
    // EndRun can carry states for rows screened while the run went on; rows given none and never
    // tried end not sent.
    ASSERT_TRUE(store->EndRun(run.value, ERun_State::Finished,
                              {{1, ERun_Row_State::Excluded}, {3, ERun_Row_State::Skipped}}).ok());
    auto rows = store->Rows(run.value);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value[1].state, ERun_Row_State::Excluded);
    EXPECT_EQ(rows.value[3].state, ERun_Row_State::Skipped);
    EXPECT_EQ(rows.value[0].state, ERun_Row_State::NotSent);
    const CRun_Counts_By_State c = store->Run(run.value).value.counts;
    // Each row lands in exactly one of these counts: 1 excluded, 1 skipped and 2 not tried make 4.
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

    // The run was left Running by a process that no longer exists, and this connection reads it as
    // interrupted.
    auto store = OpenStore();
    auto summary = store->Run(runId);
    ASSERT_TRUE(summary.ok()) << summary.result.text.toStdString();
    EXPECT_EQ(summary.value.state, ERun_State::Interrupted);
    EXPECT_EQ(summary.value.counts.sent, 1) << "the outcome rode on the next committing record";
    EXPECT_EQ(summary.value.counts.UnconfirmedTotal(), 1);
    // Row 1, committing at the kill, counts as unconfirmed; rows 2 to 4 count as not sent.
    EXPECT_EQ(summary.value.counts.NotSentTotal(), 3);
}

TEST_F(RunStore, ARunOfALiveProcessIsRunningForEveryOtherReader)
{
    auto writer = OpenStore();
    auto run = writer->BeginRun(Definition(), Rows(2));
    ASSERT_TRUE(run.ok());
    // A second connection (as another process would open) sees it held.
    auto reader = OpenStore();
    // The writer's own connection sees Running as well, and the reader sees Finished as soon as
    // EndRun returns, without reopening.
    EXPECT_EQ(reader->Run(run.value).value.state, ERun_State::Running);
    EXPECT_EQ(writer->Run(run.value).value.state, ERun_State::Running);
    ASSERT_TRUE(writer->EndRun(run.value, ERun_State::Finished).ok());
    EXPECT_EQ(reader->Run(run.value).value.state, ERun_State::Finished);
}

TEST_F(RunStore, FindsTheUnfinishedRunOfTheSameListOnly)
{
    auto store = OpenStore();
    const auto rows = Rows(4);
    // The key covers the rows in order together with the message: another message or two rows
    // swapped give another key.
    const QByteArray key = RecipientListKey(rows, QStringLiteral("Hello"));

    auto finished = store->BeginRun(Definition(), rows);
    ASSERT_TRUE(store->EndRun(finished.value, ERun_State::Finished).ok());
    // The second argument is a time in milliseconds before which runs are ignored; 0 takes every
    // run.
    auto none = store->UnfinishedRunOfList(key, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value.has_value()) << "a finished run left nothing to send";

    // One row sent and the run stopped leaves three not sent, so this run is offered.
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
    // A minute after the stopped run started is later than its start, so it is left out.
    EXPECT_FALSE(store->UnfinishedRunOfList(key, found.value->startedMs + 60000).value.has_value())
        << "runs before the given moment are not asked about";
}

TEST_F(RunStore, AFullDiskFailsTheWriteAndLeavesNoHalfRun)
{
    auto store = OpenStore();
    auto small = store->BeginRun(Definition(), Rows(3));
    ASSERT_TRUE(small.ok());
    {
        // Within this block the write of the big run must fail: 3000 rows with 40-character
        // messages need over 120,000 bytes, far above the 32 KiB given to the limit.
        CFileSizeLimit limit(32 * 1024);
        std::vector<CRun_Row_Input> many;
        for (int i = 0; i < 3000; ++i)
            many.push_back({QStringLiteral("+44770090%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("x").repeated(40), {}});
        auto big = store->BeginRun(Definition(), many);
        ASSERT_FALSE(big.ok());
        // The failure is WriteFailed and its text names the database file.
        EXPECT_EQ(big.result.code, EResult_Code::WriteFailed);
        EXPECT_TRUE(big.result.text.contains(QStringLiteral("Runs.sqlite"))) << big.result.text.toStdString();
    }
    // After the block, only the small run exists, so the failed BeginRun left no partial run
    // behind.
    auto runs = store->ListRuns();
    ASSERT_TRUE(runs.ok()) << runs.result.text.toStdString();
    ASSERT_EQ(runs.value.size(), 1u);
    EXPECT_EQ(runs.value[0].id, small.value);
    EXPECT_TRUE(store->MarkCommitting(small.value, 0, 401).ok()) << "the store goes on once there is room";
}

TEST_F(RunStore, AnInterruptedRunIsOfferedUntilItIsResumedOrDiscarded)
{
    // Two killed runs, five rows then four, so the second is the newer.
    const qint64 first = KilledRun(5);
    const qint64 second = KilledRun(4);
    auto store = OpenStore();

    auto offered = store->InterruptedRunToOffer();
    ASSERT_TRUE(offered.ok()) << offered.result.text.toStdString();
    ASSERT_TRUE(offered.value.has_value());
    EXPECT_EQ(offered.value->id, second) << "the newest interrupted run comes first";
    EXPECT_GE(offered.value->endedMs, offered.value->startedMs) << "settled with the time of its last record";

    // Settled once: the committing row is stored as unconfirmed, the waiting ones as not sent.
    auto rows = store->Rows(second);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value[1].state, ERun_Row_State::Unconfirmed);
    EXPECT_EQ(rows.value[3].state, ERun_Row_State::NotSent);
    // A fresh connection reads the same state, so the settlement was written and not only computed
    // for this reader.
    EXPECT_EQ(OpenStore()->Run(second).value.state, ERun_State::Interrupted);

    // A discarded run is no longer offered, so the earlier one comes next.
    ASSERT_TRUE(store->DiscardRun(second).ok());
    offered = store->InterruptedRunToOffer();
    ASSERT_TRUE(offered.ok() && offered.value.has_value());
    EXPECT_EQ(offered.value->id, first);

    CRun_Definition resume = Definition();
    resume.resumedFrom = first;
    // Beginning a run with resumedFrom records the new run on the old one as resumedBy, which ends
    // its offer.
    auto resumed = store->BeginRun(resume, Rows(3));
    ASSERT_TRUE(resumed.ok()) << resumed.result.text.toStdString();
    EXPECT_EQ(store->Run(first).value.resumedBy, resumed.value);
    EXPECT_FALSE(store->InterruptedRunToOffer().value.has_value());
}

TEST_F(RunStore, ARunIsTakenOverOnceAndNeverWhileItSends)
{
    auto store = OpenStore();
    auto other = OpenStore(); // as a second process would open it
    auto live = store->BeginRun(Definition(), Rows(3));
    ASSERT_TRUE(live.ok());

    CRun_Definition resume = Definition();
    resume.resumedFrom = live.value;
    // Resuming a run that is still Running is refused, even from another connection.
    auto refused = other->BeginRun(resume, Rows(3));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.text, QStringLiteral("Run %1 is still sending.").arg(live.value));

    ASSERT_TRUE(store->EndRun(live.value, ERun_State::Stopped).ok());
    auto taken = other->BeginRun(resume, Rows(3));
    ASSERT_TRUE(taken.ok()) << taken.result.text.toStdString();
    // Once the run is taken over, a second resume of it is refused and the text names the run that
    // took it.
    auto again = store->BeginRun(resume, Rows(3));
    ASSERT_FALSE(again.ok()) << "two runs never send the same rows";
    EXPECT_EQ(again.result.text, QStringLiteral("Run %1 was already resumed by run %2.").arg(live.value).arg(taken.value));
    // Neither refused BeginRun left a run: only the live run and its resumption exist.
    EXPECT_EQ(store->ListRuns().value.size(), 2u) << "the refused run left nothing behind";
    const QByteArray key = RecipientListKey(Rows(3), QStringLiteral("Hello"));
    EXPECT_FALSE(store->UnfinishedRunOfList(key, 0).value.has_value()) << "a run taken over is not asked about again";
    // The rest, stopped in its turn, stands for the whole list.
    ASSERT_TRUE(other->EndRun(taken.value, ERun_State::Stopped).ok());
    // The resumption has the same rows and message, hence the same key, and once stopped it is the
    // run found for the list.
    auto rest = store->UnfinishedRunOfList(key, 0);
    ASSERT_TRUE(rest.ok() && rest.value.has_value());
    EXPECT_EQ(rest.value->id, taken.value);
}

TEST_F(RunStore, ADatabaseOfTheFirstLayoutIsUpgradedInPlace)
{
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
        // A layout-1 database built by hand: runs lacks resumed_by and discarded_ms, there are no
        // parts, reports or replies tables, and user_version is 1.
        const char *v1 = "CREATE TABLE runs(id INTEGER PRIMARY KEY, state TEXT NOT NULL, started_ms INTEGER NOT NULL,"
                         " ended_ms INTEGER, origin TEXT NOT NULL, message TEXT NOT NULL, options TEXT NOT NULL,"
                         " devices TEXT NOT NULL, list_key BLOB NOT NULL, row_count INTEGER NOT NULL,"
                         " resumed_from INTEGER, counts TEXT);"
                         "CREATE TABLE run_rows(run_id INTEGER NOT NULL, row_index INTEGER NOT NULL,"
                         " number TEXT NOT NULL, message TEXT, state TEXT NOT NULL, port INTEGER NOT NULL DEFAULT 0,"
                         " attempts INTEGER NOT NULL DEFAULT 0, result TEXT, committing_ms INTEGER,"
                         " finished_ms INTEGER, PRIMARY KEY(run_id, row_index)) WITHOUT ROWID;"
                         "INSERT INTO runs VALUES(7,'stopped',1,2,'window','Hi','{}','[]',x'00',1,NULL,"
                         " '{\"not sent\":1}');"
                         "INSERT INTO run_rows(run_id,row_index,number,state) VALUES(7,0,'+447700900001','not sent');"
                         "PRAGMA user_version=1;";
        ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto store = OpenStore();
    auto old = store->Run(7);
    ASSERT_TRUE(old.ok()) << old.result.text.toStdString();
    // A stopped run with one row not sent reads back as open.
    EXPECT_TRUE(old.value.Open());
    EXPECT_EQ(old.value.counts.NotSentTotal(), 1);
    // Discarding sets discarded_ms, a column layout 1 lacks, and a fresh connection reads it back.
    ASSERT_TRUE(store->DiscardRun(7).ok());
    EXPECT_GT(OpenStore()->Run(7).value.discardedMs, 0);
}

TEST_F(RunStore, AResumePlanTakesTheRowsNotSentAndListsTheUnconfirmedApart)
{
    CSend_Options options;
    options.retries = 2;
    CRun_Device device;
    device.portNumber = 401;
    device.portName = QStringLiteral("COM401");
    options.devices = {device};
    // Made with MakeRunDefinition so the plan can read the options back: retries 2 and one device.
    const CRun_Definition definition = MakeRunDefinition(QStringLiteral("command line"), QStringLiteral("Hello"), options);
    const qint64 killed = KilledRun(5, definition);
    auto store = OpenStore();

    struct Case
    {
        bool includeUnconfirmed;
        std::vector<int> rows; // indexes of Rows(5) sent again
    };
    // Without unconfirmed rows the plan takes rows 2 to 4; with them it takes row 1 too. Either
    // way row 1 is also listed apart as unconfirmed.
    for (const Case &c : {Case{false, {2, 3, 4}}, Case{true, {1, 2, 3, 4}}}) {
        SCOPED_TRACE(c.includeUnconfirmed);
        auto plan = PlanResume(*store, killed, c.includeUnconfirmed);
        ASSERT_TRUE(plan.ok()) << plan.result.text.toStdString();
        ASSERT_EQ(plan.value.rows.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(plan.value.rows[i].number, Rows(5)[size_t(c.rows[i])].number);
            // Rows with no message of their own take the run's message.
            EXPECT_EQ(plan.value.rows[i].message, QStringLiteral("Hello"));
        }
        ASSERT_EQ(plan.value.unconfirmed.size(), 1u);
        EXPECT_EQ(plan.value.unconfirmed[0].index, 1);
        EXPECT_EQ(plan.value.options.retries, 2);
        ASSERT_EQ(plan.value.options.devices.size(), 1u);
        // The plan's definition points back at the killed run whatever origin it is given.
        EXPECT_EQ(plan.value.Definition(QStringLiteral("window")).resumedFrom, killed);
    }
    // section with -1 keeps the text after the last colon, the counts of the killed run.
    EXPECT_EQ(InterruptedRunQuestion(store->Run(killed).value).section(u':', -1),
              QStringLiteral(" 1 sent, 1 unconfirmed, 3 not sent. Resume it?"));

    auto plan = PlanResume(*store, killed, false);
    // Beginning the planned run takes the killed run over, so planning it again fails.
    ASSERT_TRUE(store->BeginRun(plan.value.Definition(QStringLiteral("command line")), {}).ok());
    auto twice = PlanResume(*store, killed, false);
    EXPECT_FALSE(twice.ok());

    auto finished = store->BeginRun(definition, Rows(1));
    store->MarkCommitting(finished.value, 0, 401);
    store->RecordOutcome(finished.value, 0, ERun_Row_State::Sent, 401, {});
    store->EndRun(finished.value, ERun_State::Finished);
    // A finished run with every row sent has nothing to plan, even with unconfirmed rows included.
    auto nothing = PlanResume(*store, finished.value, true);
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.result.text.toStdString(),
              QStringLiteral("Run %1 has no rows left to send.").arg(finished.value).toStdString());
}

// Status reports find their part by device, TP-MR and recipient: the most recent part
// still waiting for its final report, never an older one, never a guess.
TEST_F(RunStore, AReportMatchesTheMostRecentPartAwaitingIt)
{
    auto store = OpenStore();
    auto run = store->BeginRun(Definition(), Rows(4));
    ASSERT_TRUE(run.ok());
    // a, b and c are the numbers of rows 0 to 2; row 3 is sent to a as well.
    const QString a = Rows(4)[0].number, b = Rows(4)[1].number, c = Rows(4)[2].number;
    // Row 0 went out twice on COM1 with MR 7 (a retry after a lost answer is not this,
    // but MR wrap is: 256 messages later the same MR comes back for the same number).
    ASSERT_TRUE(store->RecordSentParts(run.value, 0, "COM1", a, {7}).ok());
    // Parts are numbered from 1 in the order of their references, so MR 8 is part 1 and MR 9 part
    // 2 of row 1.
    ASSERT_TRUE(store->RecordSentParts(run.value, 1, "COM1", b, {8, 9}).ok());
    ASSERT_TRUE(store->RecordSentParts(run.value, 2, "COM2", c, {7}).ok());
    ASSERT_TRUE(store->RecordSentParts(run.value, 3, "COM1", a, {7}).ok()); // same MR, same number: newer

    struct Step
    {
        CStatus_Report_Input report;
        qint64 row; // -1: kept unmatched
        int part;
    };
    // The national form, 0 and the last ten digits, must match the same part as the international
    // number.
    const QString national = QStringLiteral("0") + a.right(10); // +44 7700 ... as 07700 ...
    // Step 1 is not final, so row 3's part stays open for step 2; step 2 closes it, leaving row
    // 0's older part for step 3; step 4 finds both closed. MR 9 matches only on COM1, and MR 8 on
    // COM1 belongs to b, not c.
    const std::vector<Step> steps{
        {Report("COM1", 7, a, EDelivery_State::Pending, false), 3, 1},      // still trying: newest part
        {Report("COM1", 7, national, EDelivery_State::Delivered, true), 3, 1}, // then final, national form
        {Report("COM1", 7, a, EDelivery_State::Delivered, true), 0, 1},      // the older part's
        {Report("COM1", 7, a, EDelivery_State::Delivered, true), -1, 0},     // a duplicate: nothing left
        {Report("COM1", 9, b, EDelivery_State::Delivered, true), 1, 2},
        {Report("COM2", 9, b, EDelivery_State::Delivered, true), -1, 0},     // another device's MR
        {Report("COM2", 7, c, EDelivery_State::Failed, true), 2, 1},
        {Report("COM1", 8, c, EDelivery_State::Delivered, true), -1, 0},     // another recipient
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        auto stored = store->RecordReport(steps[i].report);
        ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();
        // An unmatched report comes back with run 0, row 0 and part 0.
        EXPECT_EQ(stored.value.run, steps[i].row < 0 ? 0 : run.value);
        EXPECT_EQ(stored.value.row, steps[i].row < 0 ? 0 : steps[i].row);
        EXPECT_EQ(stored.value.part, steps[i].part);
    }
    EXPECT_EQ(store->Reports(0).value.size(), steps.size()) << "every report is kept, matched or not";
    // Reports(0) lists every report, Reports(run) only those matched to that run: 5 of the 8.
    EXPECT_EQ(store->Reports(run.value).value.size(), 5u);

    auto deliveries = store->RowDeliveries(run.value);
    ASSERT_TRUE(deliveries.ok());
    ASSERT_EQ(deliveries.value.size(), 4u);
    EXPECT_EQ(deliveries.value[0].state, EDelivery_State::Delivered);
    // Row 1's part 1, MR 8, got no report, so the row is pending with 1 of its 2 parts delivered.
    EXPECT_EQ(deliveries.value[1].state, EDelivery_State::Pending) << "one of its two parts is still unreported";
    EXPECT_EQ(deliveries.value[1].delivered, 1);
    EXPECT_EQ(deliveries.value[2].state, EDelivery_State::Failed);
    EXPECT_EQ(deliveries.value[2].text, QStringLiteral("Failed: incompatible destination"));
    EXPECT_EQ(deliveries.value[3].state, EDelivery_State::Delivered);

    // A part older than the matching window is never matched.
    CStatus_Report_Input late = Report("COM1", 8, b, EDelivery_State::Delivered, true);
    // The part was sent now and the report is dated more than kReportMatchDays later, so it falls
    // outside the window.
    late.receivedMs = QDateTime::currentMSecsSinceEpoch() + qint64(kReportMatchDays + 1) * 24 * 3600 * 1000;
    EXPECT_EQ(store->RecordReport(late).value.run, 0);
}

// A batch of reports is matched as its reports would be one by one in the order they
// came, however the store orders its work: reports of one key in the same batch close
// parts for the ones after them, a report of a part closed before the batch stays
// unmatched, and the ids keep the order of arrival.
TEST_F(RunStore, ABatchOfReportsMatchesAsItsReportsOneByOne)
{
    const QString a = Rows(4)[0].number, b = Rows(4)[1].number, c = Rows(4)[2].number;
    // Row 0 and row 3 to the same number with the same reference (a wrap), row 3 newer.
    const auto sent = [&](CSqlite_Run_Store &store, qint64 run) {
        ASSERT_TRUE(store.RecordSentParts(run, 0, "COM1", a, {7}).ok());
        ASSERT_TRUE(store.RecordSentParts(run, 1, "COM1", b, {8, 9}).ok());
        ASSERT_TRUE(store.RecordSentParts(run, 2, "COM2", c, {7}).ok());
        ASSERT_TRUE(store.RecordSentParts(run, 3, "COM1", a, {7}).ok());
        // Row 2's part is closed before the batch.
        ASSERT_EQ(store.RecordReport(Report("COM2", 7, c, EDelivery_State::Delivered, true)).value.row, 2);
    };
    struct Step
    {
        CStatus_Report_Input report;
        qint64 row; // -1: kept unmatched
        int part;
    };
    const QString national = QStringLiteral("0") + a.right(10);
    // Step 4 matches row 3 because step 2 was not final; step 6 then falls to row 0 because step 4
    // closed row 3 within the same batch; step 7 finds both parts of that key closed.
    const std::vector<Step> steps{
        {Report("COM1", 9, b, EDelivery_State::Delivered, true), 1, 2},
        {Report("COM1", 7, a, EDelivery_State::Pending, false), 3, 1},
        {Report("COM2", 7, c, EDelivery_State::Delivered, true), -1, 0},  // closed before the batch
        {Report("COM1", 7, a, EDelivery_State::Delivered, true), 3, 1},   // the pending one closed nothing
        {Report("COM9", 1, a, EDelivery_State::Delivered, true), -1, 0},  // a device never sent on
        {Report("COM1", 7, national, EDelivery_State::Delivered, true), 0, 1}, // row 3 closed in this batch
        {Report("COM1", 7, a, EDelivery_State::Pending, false), -1, 0},    // nothing of that key left
        {Report("COM1", 8, b, EDelivery_State::Pending, false), 1, 1},
        {Report("COM1", 8, b, EDelivery_State::Delivered, true), 1, 1},
    };
    std::vector<CStatus_Report_Input> batch;
    for (const Step &step : steps)
        batch.push_back(step.report);

    auto store = OpenStore();
    auto run = store->BeginRun(Definition(), Rows(4));
    ASSERT_TRUE(run.ok());
    sent(*store, run.value);
    // The whole batch goes in one call; its records come back in batch order.
    auto stored = store->RecordReports(batch);
    ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();

    // A second database gets the same run, parts and pre-batch report and then takes the same
    // reports one at a time, as the reference.
    auto opened = CSqlite_Run_Store::Open(dir_.filePath(QStringLiteral("OneByOne.sqlite")));
    ASSERT_TRUE(opened.ok());
    CSqlite_Run_Store &single = *opened.value;
    auto singleRun = single.BeginRun(Definition(), Rows(4));
    ASSERT_TRUE(singleRun.ok());
    sent(single, singleRun.value);

    ASSERT_EQ(stored.value.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const CReport_Record &got = stored.value[i];
        EXPECT_EQ(got.run, steps[i].row < 0 ? 0 : run.value);
        EXPECT_EQ(got.row, steps[i].row < 0 ? 0 : steps[i].row);
        EXPECT_EQ(got.part, steps[i].part);
        EXPECT_EQ(got.report.recipient, steps[i].report.recipient);
        if (i > 0)
            EXPECT_EQ(got.id, stored.value[i - 1].id + 1) << "ids in the order the reports came";
        auto one = single.RecordReport(steps[i].report);
        ASSERT_TRUE(one.ok());
        // Both databases hold the same reports before the batch, so each report must get the same
        // id in both.
        EXPECT_EQ(got.id, one.value.id);
        EXPECT_EQ(got.row, one.value.row);
        EXPECT_EQ(got.part, one.value.part);
        EXPECT_EQ(got.run > 0, one.value.run > 0);
    }
    // Read back, the same reports in the same order, and the same deliveries.
    const auto all = store->Reports(0), allSingle = single.Reports(0);
    ASSERT_TRUE(all.ok() && allSingle.ok());
    ASSERT_EQ(all.value.size(), allSingle.value.size());
    for (size_t i = 0; i < all.value.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all.value[i].id, allSingle.value[i].id);
        EXPECT_EQ(all.value[i].report.device, allSingle.value[i].report.device);
        EXPECT_EQ(all.value[i].report.state, allSingle.value[i].report.state);
        EXPECT_EQ(all.value[i].row, allSingle.value[i].row);
        EXPECT_EQ(all.value[i].part, allSingle.value[i].part);
    }
    const auto deliveries = store->RowDeliveries(run.value), singleDeliveries = single.RowDeliveries(singleRun.value);
    ASSERT_TRUE(deliveries.ok() && singleDeliveries.ok());
    ASSERT_EQ(deliveries.value.size(), 4u);
    ASSERT_EQ(singleDeliveries.value.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Every row ends delivered: row 1's two parts and rows 0 and 3 within the batch, row 2
        // before it.
        EXPECT_EQ(deliveries.value[i].state, EDelivery_State::Delivered);
        EXPECT_EQ(deliveries.value[i].state, singleDeliveries.value[i].state);
        EXPECT_EQ(deliveries.value[i].text, singleDeliveries.value[i].text);
    }
}

// A row sent again replaces its parts under the same keys, even its reference: the new
// part awaits its own report although the old one had its final report, and the row
// stands where its new part stands; the old part's reports stay the run's.
TEST_F(RunStore, ARowSentAgainAwaitsTheReportsOfItsNewParts)
{
    auto store = OpenStore();
    auto run = store->BeginRun(Definition(), Rows(1));
    ASSERT_TRUE(run.ok());
    const QString to = Rows(1)[0].number;
    const auto report = [&](EDelivery_State state, bool final, const char *text) {
        CStatus_Report_Input r;
        r.device = QStringLiteral("COM1");
        r.reference = 7;
        r.recipient = to;
        r.state = state;
        r.final = final;
        r.text = QString::fromLatin1(text);
        return r;
    };
    ASSERT_TRUE(store->RecordSentParts(run.value, 0, "COM1", to, {7}).ok());
    // A final failed report closes the only part, and the row reads Failed.
    ASSERT_EQ(store->RecordReport(report(EDelivery_State::Failed, true, "Failed: absent subscriber")).value.row, 0);
    EXPECT_EQ(store->RowDeliveries(run.value).value.at(0).state, EDelivery_State::Failed);

    // Sent again at once (within the same millisecond, as a zero-latency modem may).
    ASSERT_TRUE(store->RecordSentParts(run.value, 0, "COM1", to, {7}).ok());
    auto deliveries = store->RowDeliveries(run.value);
    ASSERT_TRUE(deliveries.ok());
    ASSERT_EQ(deliveries.value.size(), 1u);
    EXPECT_EQ(deliveries.value[0].state, EDelivery_State::Pending) << "the old part's report is not the new part's";
    // A part with no report yet reads Pending.
    EXPECT_EQ(deliveries.value[0].text, QStringLiteral("Pending"));

    struct Step
    {
        CStatus_Report_Input report;
        bool matched;
        EDelivery_State row;
        const char *text;
    };
    // A pending report's text follows "Pending: "; the final report closes the new part, so the
    // duplicate after it is not matched while the row keeps Delivered.
    const std::vector<Step> steps{
        {report(EDelivery_State::Pending, false, "Still trying: absent"), true, EDelivery_State::Pending,
         "Pending: Still trying: absent"},
        {report(EDelivery_State::Delivered, true, "Delivered"), true, EDelivery_State::Delivered, "Delivered"},
        {report(EDelivery_State::Delivered, true, "Delivered"), false, EDelivery_State::Delivered, "Delivered"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        auto stored = store->RecordReport(steps[i].report);
        ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();
        EXPECT_EQ(stored.value.run, steps[i].matched ? run.value : 0);
        const auto now = store->RowDeliveries(run.value);
        ASSERT_TRUE(now.ok());
        ASSERT_EQ(now.value.size(), 1u);
        EXPECT_EQ(now.value[0].state, steps[i].row);
        EXPECT_EQ(now.value[0].text, QString::fromLatin1(steps[i].text));
    }
    EXPECT_EQ(store->Reports(run.value).value.size(), 3u) << "the old part's report, then the new part's two";
    // Reports(0) holds all four, the unmatched duplicate included.
    EXPECT_EQ(store->Reports(0).value.size(), 4u);
}

// A database of an earlier layout keeps its parts, its reports and their matches when
// upgraded, and goes on matching: the part awaiting a report still gets it, the part
// already reported stays closed to a duplicate, and a report of a part since replaced
// (its row sent again) does not close the new part. Layout 3 found parts through an index
// of those awaiting a report, layout 4 through an index of every part; both kept each
// part's last report in the part's own row.
TEST_F(RunStore, ADatabaseOfAnEarlierLayoutKeepsItsReportsAndGoesOnMatching)
{
    struct Layout
    {
        int version;
        const char *partsIndex;
    };
    const std::vector<Layout> layouts{
        {3, "CREATE INDEX parts_awaiting_report ON run_parts(device, mr, recipient_key, sent_ms) WHERE final=0;"},
        {4, "CREATE INDEX parts_by_reference ON run_parts(device, mr, recipient_key, sent_ms);"},
    };
    // Parts are dated a minute ago and the failed report 30 seconds before that, so the report
    // predates the part now stored for row 1.
    const qint64 sent = QDateTime::currentMSecsSinceEpoch() - 60'000;
    const QByteArray sentMs = QByteArray::number(sent);
    const QByteArray before = QByteArray::number(sent - 30'000); // the replaced part's report came then
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.version);
        // Removes the database with its WAL and shared-memory files, so each layout starts from an
        // empty database.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(DbPath() + QLatin1String(suffix));
        {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(DbPath().toUtf8().constData(), &db), SQLITE_OK);
            // Row 0's part is already delivered and final; row 1's part is pending although report
            // 1 failed it, because that report was of the part it replaced; report 3 belongs to no
            // run.
            const QByteArray old =
                "CREATE TABLE runs(id INTEGER PRIMARY KEY, state TEXT NOT NULL, started_ms INTEGER NOT NULL,"
                " ended_ms INTEGER, origin TEXT NOT NULL, message TEXT NOT NULL, options TEXT NOT NULL,"
                " devices TEXT NOT NULL, list_key BLOB NOT NULL, row_count INTEGER NOT NULL,"
                " resumed_from INTEGER, counts TEXT, resumed_by INTEGER, discarded_ms INTEGER);"
                "CREATE INDEX runs_by_list ON runs(list_key);"
                "CREATE TABLE run_rows(run_id INTEGER NOT NULL, row_index INTEGER NOT NULL,"
                " number TEXT NOT NULL, message TEXT, state TEXT NOT NULL, port INTEGER NOT NULL DEFAULT 0,"
                " attempts INTEGER NOT NULL DEFAULT 0, result TEXT, committing_ms INTEGER,"
                " finished_ms INTEGER, PRIMARY KEY(run_id, row_index)) WITHOUT ROWID;"
                "CREATE TABLE run_parts(run_id INTEGER NOT NULL, row_index INTEGER NOT NULL, part INTEGER NOT NULL,"
                " device TEXT NOT NULL, mr INTEGER NOT NULL, recipient_key TEXT NOT NULL, sent_ms INTEGER NOT NULL,"
                " state TEXT NOT NULL DEFAULT 'pending', final INTEGER NOT NULL DEFAULT 0, status INTEGER,"
                " report_text TEXT, PRIMARY KEY(run_id, row_index, part)) WITHOUT ROWID;"
                + QByteArray(layout.partsIndex)
                + "CREATE TABLE reports(id INTEGER PRIMARY KEY, device TEXT NOT NULL, mr INTEGER NOT NULL,"
                  " recipient TEXT NOT NULL, status INTEGER NOT NULL, state TEXT NOT NULL, final INTEGER NOT NULL,"
                  " text TEXT NOT NULL, sc_ms INTEGER, discharge_ms INTEGER, received_ms INTEGER NOT NULL,"
                  " run_id INTEGER, row_index INTEGER, part INTEGER);"
                  "CREATE INDEX reports_by_run ON reports(run_id, row_index) WHERE run_id IS NOT NULL;"
                  "CREATE TABLE replies(id INTEGER PRIMARY KEY, device TEXT NOT NULL, sender TEXT NOT NULL,"
                  " sent_ms INTEGER, received_ms INTEGER NOT NULL, text TEXT NOT NULL, parts INTEGER NOT NULL,"
                  " complete INTEGER NOT NULL, opt_out INTEGER NOT NULL, run_id INTEGER, row_index INTEGER);"
                  "INSERT INTO runs VALUES(7,'finished',1,2,'window','Hi','{}','[]',x'00',2,NULL,'{}',NULL,NULL);"
                  "INSERT INTO run_rows(run_id,row_index,number,state) VALUES(7,0,'+447700900001','sent'),"
                  " (7,1,'+447700900002','sent');"
                  "INSERT INTO run_parts VALUES(7,0,1,'COM1',4,'700900001'," + sentMs + ",'delivered',1,0,'Delivered'),"
                  " (7,1,1,'COM1',5,'700900002'," + sentMs + ",'pending',0,NULL,NULL);"
                  "INSERT INTO reports VALUES(1,'COM1',5,'+447700900002',65,'failed',1,'Failed',NULL,NULL,"
                + before + ",7,1,1), (2,'COM1',4,'+447700900001',0,'delivered',1,'Delivered',NULL,NULL,"
                + sentMs + ",7,0,1), (3,'COM2',9,'+447700900009',0,'delivered',1,'Delivered',NULL,NULL," + sentMs
                + ",NULL,NULL,NULL);"
                  "PRAGMA user_version=" + QByteArray::number(layout.version) + ";";
            ASSERT_EQ(sqlite3_exec(db, old.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        auto store = OpenStore();
        ASSERT_TRUE(store);
        auto all = store->Reports(0);
        ASSERT_TRUE(all.ok()) << all.result.text.toStdString();
        // All three reports survive in id order, with report 3 still unmatched.
        ASSERT_EQ(all.value.size(), 3u);
        EXPECT_EQ(all.value[2].report.device, QStringLiteral("COM2")) << "an unmatched report keeps its device";
        EXPECT_EQ(all.value[2].run, 0);
        auto kept = store->Reports(7);
        ASSERT_TRUE(kept.ok());
        ASSERT_EQ(kept.value.size(), 2u);
        // Reports of run 7 come in id order: report 1 for row 1, then report 2 for row 0 part 1.
        EXPECT_EQ(kept.value[0].row, 1);
        EXPECT_EQ(kept.value[1].row, 0);
        EXPECT_EQ(kept.value[1].part, 1);
        EXPECT_EQ(kept.value[1].report.device, QStringLiteral("COM1"));
        auto upgraded = store->RowDeliveries(7);
        ASSERT_TRUE(upgraded.ok());
        ASSERT_EQ(upgraded.value.size(), 2u);
        EXPECT_EQ(upgraded.value[0].state, EDelivery_State::Delivered);
        EXPECT_EQ(upgraded.value[1].state, EDelivery_State::Pending) << "its failed report was of the part replaced";

        const auto report = [](int mr, const char *to) {
            CStatus_Report_Input r;
            r.device = QStringLiteral("COM1");
            r.reference = mr;
            r.recipient = QString::fromLatin1(to);
            r.state = EDelivery_State::Delivered;
            r.final = true;
            r.text = QStringLiteral("Delivered");
            return r;
        };
        // MR 4 finds row 0's part already final, so it stays unmatched; MR 5 in national form
        // matches row 1's pending part.
        auto stored = store->RecordReports({report(4, "+447700900001"), report(5, "07700900002")});
        ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();
        EXPECT_EQ(stored.value[0].run, 0) << "the part reported before the upgrade takes no second report";
        EXPECT_EQ(stored.value[1].run, 7);
        EXPECT_EQ(stored.value[1].row, 1);

        // The store is closed and reopened, so the deliveries are read from what was written.
        store.reset();
        auto deliveries = OpenStore()->RowDeliveries(7);
        ASSERT_TRUE(deliveries.ok());
        ASSERT_EQ(deliveries.value.size(), 2u);
        EXPECT_EQ(deliveries.value[0].state, EDelivery_State::Delivered);
        EXPECT_EQ(deliveries.value[1].state, EDelivery_State::Delivered);
    }
}

// A reply is kept with the row it answers: the newest row sent to its sender, whatever
// form of the number the network gives; a sender never messaged answers nothing.
TEST_F(RunStore, AReplyIsKeptWithTheNewestRowSentToItsSender)
{
    auto store = OpenStore();
    const auto rows = Rows(3);
    auto first = store->BeginRun(Definition(), rows);
    // Two runs of the same rows, each sending only row 1, so the second run's row is the newest
    // sent to that number.
    auto second = store->BeginRun(Definition(), rows);
    for (qint64 run : {first.value, second.value}) {
        store->MarkCommitting(run, 1, 401);
        store->RecordOutcome(run, 1, ERun_Row_State::Sent, 401, {});
        store->EndRun(run, ERun_State::Finished);
    }
    struct Case
    {
        QString sender;
        qint64 run;
        qint64 row;
    };
    const std::vector<Case> cases{
        {rows[1].number, second.value, 1},
        {QStringLiteral("0") + rows[1].number.right(10), second.value, 1},
        {rows[0].number, 0, 0}, // its row was never sent
        {QStringLiteral("Shop"), 0, 0},
        {QStringLiteral("12345"), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sender.toStdString());
        CReply_Input reply;
        reply.device = QStringLiteral("COM401");
        reply.sender = c.sender;
        reply.text = QStringLiteral("STOP");
        // Each reply is an opt-out STOP, and the flag is kept as given.
        reply.optOut = true;
        auto stored = store->RecordReply(reply);
        ASSERT_TRUE(stored.ok()) << stored.result.text.toStdString();
        // An unmatched reply comes back with run 0 and row 0.
        EXPECT_EQ(stored.value.run, c.run);
        EXPECT_EQ(stored.value.row, c.row);
    }
    auto replies = store->Replies();
    ASSERT_TRUE(replies.ok());
    ASSERT_EQ(replies.value.size(), cases.size());
    EXPECT_EQ(replies.value.front().reply.sender, QStringLiteral("12345")) << "newest first";
    EXPECT_TRUE(replies.value.front().reply.optOut);
}

} // namespace
