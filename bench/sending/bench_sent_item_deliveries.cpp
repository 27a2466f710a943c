// The Sent Items window's delivery column at a million records: the join of the
// sent-items records to the run database, once with a million rows sent with reports,
// once with a run database that holds none (what a user without reports pays).
#include "core/runs/sqlite_run_store.h"
#include "core/sending/run_definition.h"
#include "core/sending/sent_item_deliveries.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

QString Number(int i)
{
    return QStringLiteral("+4477%1").arg(i, 8, 10, QLatin1Char('0'));
}

// `rows` rows of one run, all sent today, 90 % delivered, 5 % failed, 5 % pending;
// every tenth row with its own message (personalised).
std::unique_ptr<CSqlite_Run_Store> SentRun(const QTemporaryDir &dir, int rows, const QString &message)
{
    auto opened = CSqlite_Run_Store::Open(dir.filePath(QStringLiteral("Runs.sqlite")));
    if (!opened.ok())
        return nullptr;
    std::vector<CRun_Row_Input> input;
    input.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        input.push_back({Number(i), i % 10 ? QString() : message + QString::number(i), ERun_Row_State::Waiting});
    CSend_Options options;
    options.saveSentItems = true;
    options.requestReports = true;
    const auto run = opened.value->BeginRun(MakeRunDefinition(QStringLiteral("window"), message, options), input);
    if (!run.ok())
        return nullptr;
    // The outcomes and parts in a few statements: the recording path writes them one
    // message at a time.
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("Runs.sqlite")).toUtf8().constData(), &db);
    const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray id = QByteArray::number(run.value);
    const QByteArray sql =
        "BEGIN; UPDATE run_rows SET state='sent', finished_ms=" + now + " + row_index WHERE run_id=" + id + ";"
        " INSERT INTO devices(id, name) VALUES(1, 'COM1');"
        " INSERT INTO run_parts(run_id, row_index, part, device, mr, recipient_key, sent_ms)"
        " SELECT run_id, row_index, 1, 1, row_index % 256, CAST('1' || substr(number, -9) AS INTEGER), " + now +
        " FROM run_rows WHERE run_id=" + id + ";"
        " INSERT INTO reports(device, mr, recipient, status, state, final, text, received_ms, run_id, row_index, part,"
        " part_sent_ms)"
        " SELECT 1, row_index % 256, number, CASE WHEN row_index % 20 = 1 THEN 65 ELSE 0 END,"
        " CASE WHEN row_index % 20 = 1 THEN 'failed' ELSE 'delivered' END, 1,"
        " CASE WHEN row_index % 20 = 1 THEN 'Failed: absent subscriber' ELSE 'Delivered' END, " + now + ","
        " run_id, row_index, 1, " + now + " FROM run_rows WHERE run_id=" + id + " AND row_index % 20 <> 2; COMMIT;";
    const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok ? std::move(opened.value) : nullptr;
}

std::vector<CSent_Item> Records(int count, const QString &message)
{
    std::vector<CSent_Item> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        items.push_back(MakeSentItem(Number(i), i % 10 ? message : message + QString::number(i), kStatusSent));
    return items;
}

const QString kMessage = QStringLiteral("Dear parent, the school closes early on Friday at 12:30.");

// Goal: the window's load grows by well under the time it takes to read the store.
void BM_JoinMillionRecordsToTheirRows(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    auto store = SentRun(dir, count, kMessage);
    if (!store) {
        state.SkipWithError("run not recorded");
        return;
    }
    const auto items = Records(count, kMessage);
    qint64 shown = 0;
    for (auto _ : state) {
        auto joined = CSent_Item_Deliveries::Join(items, *store);
        if (!joined.ok()) {
            state.SkipWithError("join failed");
            break;
        }
        shown = 0;
        for (size_t i = 0; i < items.size(); ++i)
            shown += joined.value.StateOf(i).has_value();
        benchmark::DoNotOptimize(joined);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_JoinMillionRecordsToTheirRows)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JoinMillionRecordsWithoutRuns(benchmark::State &state)
{
    QTemporaryDir dir;
    auto opened = CSqlite_Run_Store::Open(dir.filePath(QStringLiteral("Runs.sqlite")));
    const auto items = Records(int(state.range(0)), kMessage);
    for (auto _ : state) {
        auto joined = CSent_Item_Deliveries::Join(items, *opened.value);
        if (!joined.ok() || joined.value.Any())
            state.SkipWithError("a delivery without a run");
        benchmark::DoNotOptimize(joined);
    }
}
BENCHMARK(BM_JoinMillionRecordsWithoutRuns)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
