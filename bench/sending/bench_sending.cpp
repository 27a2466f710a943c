// Whole sending runs against simulated modems. The modems run in a separate modemsim
// process, so the CPU this program uses is the run engine's (workers, channels,
// claims, coordinator) alone.
//
// bench_sending --benchmark_filter=Throughput   32 modems at 300 ms submission latency
//     against one modem on the same rows (counter "speedup").
// bench_sending --benchmark_filter=ClaimCost    CPU of 10,000 and 100,000 rows on 32
//     zero-latency modems (counter "cpu_us_per_row"; compare the two).
// bench_sending --benchmark_filter=PauseIdle    CPU share while 32 workers sit in a
//     delivery pause (BENCH_PAUSE_MS, default 60000).
// bench_sending --benchmark_filter=ProductPacing time per message at product pacing
//     against its pauses plus the modem's latency.
// bench_sending --benchmark_filter=RunDatabase  the same rows on zero-latency modems
//     with and without the run database (counter "added_ms_per_msg"; goal: 2 ms).
// bench_sending --benchmark_filter=ReportReader a recorded run with and without status
//     reports requested and read (counter "added_ms_per_msg").
#include "core/app/pacing.h"
#include "core/runs/sqlite_run_store.h"
#include "core/sending/run_definition.h"
#include "core/sending/send_run.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// modemsim in its own process with `count` modems of one latency; the ports are
// COM401 onwards.
class CExternal_Modems
{
public:
    // `extra`: more profile fields, as JSON members (",\"statusReports\":{...}").
    CExternal_Modems(int count, int submitLatencyMs, const QString &extra = QString())
    {
        QFile profile(dir.filePath(QStringLiteral("profile.json")));
        profile.open(QIODevice::WriteOnly);
        profile.write(QStringLiteral(R"({"name":"bench","base":"generic","submitLatencyMs":%1%2})")
                          .arg(submitLatencyMs).arg(extra).toUtf8());
        profile.close();
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/modemsim"),
                      {QStringLiteral("--dir"), dir.path(), QStringLiteral("--count"), QString::number(count),
                       QStringLiteral("--profile-file"), profile.fileName(), QStringLiteral("--log"),
                       dir.filePath(QStringLiteral("delivered.jsonl"))});
        QStringList ports;
        for (int i = 0; i < count; ++i)
            ports << dir.filePath(QStringLiteral("ttySIM%1").arg(i));
        for (int wait = 0; wait < 200 && !QFile::exists(ports.back()); ++wait)
            QThread::msleep(50);
        ok = QFile::exists(ports.back());
        ::setenv("BULKSMS_PORTS", ports.join(u':').toLocal8Bit().constData(), 1);
    }
    ~CExternal_Modems()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    QTemporaryDir dir;
    QProcess process;
    bool ok = false;
};

CRun_Setup Setup(int rows, int devices, const CPacing &pacing)
{
    CRun_Setup setup;
    for (int i = 0; i < rows; ++i)
        setup.rows.push_back({QStringLiteral("+4477%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("Bench message")});
    for (int d = 0; d < devices; ++d) {
        CRun_Device device;
        device.portNumber = 401 + d;
        device.portName = QStringLiteral("COM%1").arg(device.portNumber);
        device.displayText = device.portName + QStringLiteral(" - bench");
        setup.options.devices.push_back(device);
    }
    setup.pacing = pacing;
    return setup;
}

// Runs to the end; wall seconds and process CPU seconds.
std::pair<double, double> TimedRun(CRun_Setup setup)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuSeconds();
    CSend_Run run(std::move(setup));
    run.Start();
    run.WaitFinished(24 * 3600 * 1000);
    run.Join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall, ProcessCpuSeconds() - cpu};
}

void Throughput(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        CExternal_Modems modems(32, 300);
        if (!modems.ok) {
            state.SkipWithError("modemsim did not start");
            return;
        }
        const auto [oneWall, oneCpu] = TimedRun(Setup(rows, 1, CPacing::Zero()));
        const auto [allWall, allCpu] = TimedRun(Setup(rows, 32, CPacing::Zero()));
        state.SetIterationTime(allWall);
        state.counters["one_modem_s"] = oneWall;
        state.counters["32_modems_s"] = allWall;
        state.counters["speedup"] = oneWall / allWall;
        state.counters["cpu_ms_per_msg"] = allCpu * 1000.0 / rows;
    }
}
BENCHMARK(Throughput)->Arg(320)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ClaimCost(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        CExternal_Modems modems(32, 0);
        if (!modems.ok) {
            state.SkipWithError("modemsim did not start");
            return;
        }
        const auto [wall, cpu] = TimedRun(Setup(rows, 32, CPacing::Zero()));
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_us_per_row"] = cpu * 1e6 / rows;
        state.counters["rows_per_s"] = rows / wall;
    }
}
BENCHMARK(ClaimCost)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void PauseIdle(benchmark::State &state)
{
    const char *env = std::getenv("BENCH_PAUSE_MS");
    const int pauseMs = env ? std::atoi(env) : 60000;
    for (auto _ : state) {
        CExternal_Modems modems(32, 0);
        CRun_Setup setup = Setup(64, 32, CPacing::Zero());
        setup.options.pauseEvery = 32;
        setup.options.pauseLengthMs = pauseMs;
        std::atomic<double> cpuAtStart{0}, cpuAtEnd{0};
        std::atomic<qint64> startNs{0}, endNs{0};
        setup.onEvent = [&](const CRun_Event &e) {
            const qint64 now = std::chrono::steady_clock::now().time_since_epoch().count();
            if (e.kind == ERun_Event_Kind::PauseStarted) {
                cpuAtStart = ProcessCpuSeconds();
                startNs = now;
            } else if (e.kind == ERun_Event_Kind::PauseEnded && endNs == 0) {
                cpuAtEnd = ProcessCpuSeconds();
                endNs = now;
            }
        };
        const auto [wall, cpu] = TimedRun(std::move(setup));
        const double pauseWall = double(endNs - startNs) / 1e9;
        state.SetIterationTime(wall);
        state.counters["pause_s"] = pauseWall;
        state.counters["cpu_percent_in_pause"] = pauseWall > 0 ? (cpuAtEnd - cpuAtStart) * 100.0 / pauseWall : -1;
    }
}
BENCHMARK(PauseIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ProductPacing(benchmark::State &state)
{
    const int latencyMs = 300;
    const int messages = 4;
    for (auto _ : state) {
        CExternal_Modems modems(1, latencyMs);
        const CPacing pacing = CPacing::Product();
        const auto [wall, cpu] = TimedRun(Setup(messages, 1, pacing));
        // The modem's latency runs during the pause after the body; only what is
        // left of it afterwards adds to the time.
        const double perMessageMs = pacing.afterBodyPauseMs + pacing.afterSubmitPauseMs +
                                    std::max(0, latencyMs - pacing.afterBodyPauseMs);
        const double expected = (pacing.senderStartGapMs + messages * perMessageMs) / 1000.0;
        state.SetIterationTime(wall);
        state.counters["s_per_msg"] = (wall - pacing.senderStartGapMs / 1000.0) / messages;
        state.counters["expected_s_per_msg"] = (expected - pacing.senderStartGapMs / 1000.0) / messages;
        state.counters["deviation_percent"] = (wall - expected) * 100.0 / expected;
    }
}
BENCHMARK(ProductPacing)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

// What the write-ahead record costs a run: every message's committing record is fsynced
// before its body goes out. The database sits in a temporary folder on this machine's
// disk (TMPDIR; keep it off tmpfs, where an fsync costs nothing).
void RunDatabase(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int devices = int(state.range(1));
    for (auto _ : state) {
        CExternal_Modems modems(devices, 0);
        QTemporaryDir data;
        auto store = CSqlite_Run_Store::Open(data.filePath(QStringLiteral("Runs.sqlite")));
        if (!modems.ok || !store.ok()) {
            state.SkipWithError("modemsim or the run database did not start");
            return;
        }
        const auto [without, cpuWithout] = TimedRun(Setup(rows, devices, CPacing::Zero()));
        CRun_Setup recorded = Setup(rows, devices, CPacing::Zero());
        recorded.runStore = std::shared_ptr<CRun_Store>(std::move(store.value));
        recorded.runDefinition = MakeRunDefinition(QStringLiteral("bench"), QStringLiteral("Bench message"), recorded.options);
        const auto start = std::chrono::steady_clock::now();
        CSend_Run run(std::move(recorded));
        if (!run.OpenRecord().ok()) {
            state.SkipWithError("the run could not be recorded");
            return;
        }
        run.Start();
        run.WaitFinished(24 * 3600 * 1000);
        run.Join();
        const double with = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(with);
        state.counters["ms_per_msg_without"] = without * 1000.0 / rows * devices;
        state.counters["ms_per_msg_with"] = with * 1000.0 / rows * devices;
        state.counters["added_ms_per_msg"] = (with - without) * 1000.0 / rows * devices;
    }
}
// One modem: each message waits for its own record. Four: the records of four modems
// share the disk.
BENCHMARK(RunDatabase)->Args({2000, 1})->Args({4000, 4})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// What reading reports costs a run: the same recorded run on zero-latency modems that
// send a status report for every message within 50 ms, with reports requested (TP-SRR,
// the references recorded, every report read and matched between submissions) and
// without (counter "added_ms_per_msg").
double RecordedRunSeconds(int rows, bool reports)
{
    QTemporaryDir data;
    auto store = CSqlite_Run_Store::Open(data.filePath(QStringLiteral("Runs.sqlite")));
    if (!store.ok())
        return -1;
    CRun_Setup setup = Setup(rows, 1, CPacing::Zero());
    setup.options.requestReports = reports;
    setup.runStore = std::shared_ptr<CRun_Store>(std::move(store.value));
    setup.runDefinition = MakeRunDefinition(QStringLiteral("bench"), QStringLiteral("Bench message"), setup.options);
    const auto start = std::chrono::steady_clock::now();
    CSend_Run run(std::move(setup));
    if (!run.OpenRecord().ok())
        return -1;
    run.Start();
    run.WaitFinished(24 * 3600 * 1000);
    run.Join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportReader(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        CExternal_Modems modems(1, 0, QStringLiteral(R"(,"statusReports":{"minDelayMs":0,"maxDelayMs":50},"storageCapacity":{"SM":30,"SR":30})"));
        if (!modems.ok) {
            state.SkipWithError("modemsim did not start");
            return;
        }
        const double without = RecordedRunSeconds(rows, false);
        const double with = RecordedRunSeconds(rows, true);
        if (without < 0 || with < 0) {
            state.SkipWithError("the run could not be recorded");
            return;
        }
        state.SetIterationTime(with);
        state.counters["ms_per_msg_without"] = without * 1000.0 / rows;
        state.counters["ms_per_msg_with"] = with * 1000.0 / rows;
        state.counters["added_ms_per_msg"] = (with - without) * 1000.0 / rows;
    }
}
BENCHMARK(ReportReader)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
