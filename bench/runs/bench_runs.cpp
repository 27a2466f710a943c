// The embedded run store on this machine's disk (the data folder's file system):
// what a run pays for its write-ahead record.
#include "core/runs/sqlite_run_store.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

std::vector<CRun_Row_Input> MakeRows(int n)
{
    std::vector<CRun_Row_Input> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("+4477%1").arg(i, 8, 10, QLatin1Char('0')), {}, ERun_Row_State::Waiting});
    return rows;
}

CRun_Definition Definition()
{
    CRun_Definition d;
    d.origin = QStringLiteral("command line");
    d.message = QStringLiteral("Dear parent, the school closes early on Friday at 12:30.");
    d.options = R"({"retries":1,"saveSentItems":true})";
    d.devices = R"(["COM401:pdu","COM402:pdu"])";
    return d;
}

std::unique_ptr<CSqlite_Run_Store> OpenIn(const QTemporaryDir &dir)
{
    auto opened = CSqlite_Run_Store::Open(dir.filePath(QStringLiteral("Runs.sqlite")));
    return opened.ok() ? std::move(opened.value) : nullptr;
}

// Recording the rows of a run before its first message (goal: 3 s for a million).
void BM_BeginMillionRowRun(benchmark::State &state)
{
    const auto rows = MakeRows(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = OpenIn(dir);
        state.ResumeTiming();
        if (!store || !store->BeginRun(Definition(), rows).ok())
            state.SkipWithError("recording failed");
    }
}
BENCHMARK(BM_BeginMillionRowRun)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One message's records: committing (fsynced) then its outcome (goal: 2 ms).
void BM_RecordsOfOneMessage(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = OpenIn(dir);
    const int rowCount = 100'000;
    auto run = store->BeginRun(Definition(), MakeRows(rowCount));
    qint64 row = 0;
    for (auto _ : state) {
        if (!store->MarkCommitting(run.value, row, 401).ok()
            || !store->RecordOutcome(run.value, row, ERun_Row_State::Sent, 401, QStringLiteral("Message sent successfully.")).ok())
            state.SkipWithError("record failed");
        row = (row + 1) % rowCount;
    }
}
BENCHMARK(BM_RecordsOfOneMessage)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

// Listing and opening with 100 stored runs of 20,000 rows each (goal: instant): most
// finished, a third interrupted (their process gone), one running. An interrupted run is
// settled by the first listing after its process ended, untimed here.
void BM_ListAndOpenAmongHundredRuns(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = OpenIn(dir);
    const auto rows = MakeRows(20'000);
    qint64 last = 0;
    for (int i = 0; i < 99; ++i) {
        if (i % 3 == 0) {
            auto gone = OpenIn(dir); // its lock goes with it, as with a killed process
            gone->BeginRun(Definition(), rows);
        } else {
            last = store->BeginRun(Definition(), rows).value;
            store->EndRun(last, ERun_State::Finished);
        }
    }
    store->BeginRun(Definition(), rows);
    if (!store->ListRuns().ok())
        state.SkipWithError("listing failed");
    for (auto _ : state) {
        auto runs = store->ListRuns();
        auto one = store->Run(last);
        if (!runs.ok() || runs.value.size() != 100 || !one.ok())
            state.SkipWithError("listing failed");
    }
}
BENCHMARK(BM_ListAndOpenAmongHundredRuns)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Matching status reports: 1,000,000 parts awaiting a report on 32 devices (every
// reference in use about 122 times per device, as after many wraps), then 1,000,000
// reports matched and stored in batches of 10,000 (goal: under 5 s of CPU). The reports
// come in the order their parts were sent (as on a quiet network), or shuffled over all
// the parts (as reports come back in no order: the hardest case for the store, whose
// parts and reports are then all read and written out of order).
void BM_MatchMillionReports(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool shuffled = state.range(1) != 0;
    const auto rows = MakeRows(count);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = OpenIn(dir);
        auto run = store->BeginRun(Definition(), rows);
        {
            // The parts in one statement: the recording path writes them one message at a
            // time. The devices are numbered as the store numbers them; a part's recipient
            // key is "1" and the number's last nine digits.
            sqlite3 *db = nullptr;
            sqlite3_open(dir.filePath(QStringLiteral("Runs.sqlite")).toUtf8().constData(), &db);
            const QByteArray sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32)"
                                   " INSERT INTO devices(id, name) SELECT i, 'COM' || i FROM n;"
                                   " INSERT INTO run_parts(run_id, row_index, part, device, mr, recipient_key, sent_ms)"
                                   " SELECT run_id, row_index, 1, row_index % 32 + 1, (row_index / 32) % 256,"
                                   " CAST('1' || substr(number, -9) AS INTEGER), "
                                   + QByteArray::number(QDateTime::currentMSecsSinceEpoch())
                                   + " FROM run_rows WHERE run_id=" + QByteArray::number(run.value);
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError("parts not written");
            sqlite3_close(db);
        }
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        if (shuffled)
            std::shuffle(order.begin(), order.end(), std::mt19937(23));
        std::vector<std::vector<CStatus_Report_Input>> batches;
        for (int i = 0; i < count; i += 10'000) {
            batches.emplace_back();
            for (int k = i; k < std::min(count, i + 10'000); ++k) {
                const int j = order[size_t(k)];
                CStatus_Report_Input r;
                r.device = QStringLiteral("COM%1").arg(j % 32 + 1);
                r.reference = (j / 32) % 256;
                r.recipient = rows[size_t(j)].number;
                r.state = EDelivery_State::Delivered;
                r.final = true;
                r.text = QStringLiteral("Delivered");
                batches.back().push_back(std::move(r));
            }
        }
        state.ResumeTiming();
        qint64 matched = 0;
        for (const auto &batch : batches) {
            auto stored = store->RecordReports(batch);
            if (!stored.ok()) {
                state.SkipWithError("reports not stored");
                break;
            }
            for (const CReport_Record &r : stored.value)
                matched += r.run > 0 ? 1 : 0;
        }
        state.counters["matched"] = double(matched);
    }
}
BENCHMARK(BM_MatchMillionReports)
    ->ArgNames({"reports", "shuffled"})
    ->ArgsProduct({{1'000'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
