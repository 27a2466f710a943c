// Shared campaigns on a PostgreSQL server of the benchmark's own (a cluster in a
// temporary folder on this machine's disk, Unix socket only, default settings: every
// committing record is fsynced).
//
// bench_campaigns --benchmark_filter=Claims   96 workers, each with its own connection,
//     claim small batches and write each row's committing record and outcome
//     (counter "rows_per_s"; goal: 2,000), and the CPU that took per row (server and
//     this program: "cpu_us_per_row"; 2,000 rows/s on 2 cores leave 1,000 us).
// bench_campaigns --benchmark_filter=Load     a 1,000,000-row campaign loaded with COPY
//     (goal: 5 s).
// bench_campaigns --benchmark_filter=PcRun    one PC's run over 32 simulated modems at
//     300 ms: the shared store (claims of 4 rows per modem, one engine run per batch, as
//     `campaign work` does) against the same rows on the embedded store (counter
//     "shared_percent"; goal: 90).
#include "pg_server.h"

#include "core/app/pacing.h"
#include "core/campaigns/campaign_run_store.h"
#include "core/campaigns/campaign_store.h"
#include "core/runs/sqlite_run_store.h"
#include "core/sending/run_definition.h"
#include "core/sending/send_run.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <latch>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using CClock = std::chrono::steady_clock;

double SecondsSince(CClock::time_point start)
{
    return std::chrono::duration<double>(CClock::now() - start).count();
}

// One server for the whole program; started on first use.
CPg_Server *Server(benchmark::State &state)
{
    static CPg_Server *server = [] {
        auto *s = new CPg_Server();
        QString error;
        if (!CPg_Server::Available() || !s->Start(&error)) {
            delete s;
            return static_cast<CPg_Server *>(nullptr);
        }
        // Stopped and its folder removed when the program ends.
        static std::unique_ptr<CPg_Server> owned(s);
        return s;
    }();
    if (!server)
        state.SkipWithError("no PostgreSQL server could be started");
    return server;
}

// utime + stime (+ cutime + cstime with `reaped`) of a process, in seconds.
double ProcessCpuSeconds(const QByteArray &pid, bool reaped)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces): state is field 3.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return 0;
    double ticks = 0;
    for (int field = 14; field <= (reaped ? 17 : 15); ++field)
        ticks += fields[field - 3].toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// CPU seconds the server's processes have used: the postmaster's own, that of its
// backends that have ended (the kernel adds a reaped child's time to its parent) and
// that of the ones still running, so that a difference counts only what was used in
// between (not the start of sessions opened before). The machine is shared with
// other work, so this, not the wall time, says what the server needs per row.
double ServerCpuSeconds(CPg_Server &server)
{
    QFile pidFile(server.Folder() + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pid = pidFile.readLine().trimmed();
    double seconds = ProcessCpuSeconds(pid, true);
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(QString::fromLatin1(pid)));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                seconds += ProcessCpuSeconds(child.trimmed(), false);
        }
    }
    return seconds;
}

// CPU seconds of this program (every thread).
double OwnCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

std::unique_ptr<CCampaign_Store> Connect(CPg_Server &server)
{
    auto opened = CCampaign_Store::Open(server.Url());
    return opened.ok() ? std::move(opened.value) : nullptr;
}

std::vector<CCampaign_Row_Input> Numbers(int rows, int prefix)
{
    std::vector<CCampaign_Row_Input> input;
    input.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        input.push_back({QStringLiteral("+44%1%2").arg(prefix, 2, 10, QLatin1Char('0')).arg(i, 8, 10, QLatin1Char('0')),
                         QString()});
    return input;
}

QString UniqueName(const char *what)
{
    static int serial = 0;
    return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(++serial);
}

// One worker's turn: claim `batch` rows, write each one's committing record and its
// outcome, as a PC's device threads do; the rows it went through, -1 on a failure.
int WorkBatch(CCampaign_Store &store, qint64 campaign, const QString &owner, int batch, int device)
{
    const auto claim = store.Claim(campaign, owner, batch, 60);
    if (!claim.ok())
        return -1;
    int done = 0;
    for (const CClaimed_Row &row : claim.value.rows) {
        if (!store.MarkCommitting(row.id, owner, device).ok()
            || !store.RecordOutcome(row.id, owner, ECampaign_Row_State::Sent, device, QStringLiteral("Sent")).ok())
            return -1;
        ++done;
    }
    return done;
}

// Each worker: claim `batch` rows, write each one's committing record and its
// outcome, until nothing is left. The workers' sessions have first done a few such
// turns on a campaign of their own, as the sessions of PCs at work have: what is
// measured is the work, not the sessions' first statements (their plans, the
// server's catalogue caches of a new session). The counters say what the server
// and this program used per row: 2,000 rows/s on 2 cores leave 1,000 us for both.
void Claims(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int workers = int(state.range(1));
    const int batch = int(state.range(2));
    constexpr int kWarmUpTurns = 8;
    CPg_Server *server = Server(state);
    if (!server)
        return;
    for (auto _ : state) {
        auto loader = Connect(*server);
        const auto warmUp = loader->CreateCampaign(UniqueName("claims-warm-up"), QStringLiteral("Bench"), "{}",
                                                   Numbers(workers * batch * kWarmUpTurns, 11));
        const auto campaign = loader->CreateCampaign(UniqueName("claims"), QStringLiteral("Bench"), "{}",
                                                     Numbers(rows, 10));
        if (!campaign.ok() || !warmUp.ok()) {
            state.SkipWithError((campaign.ok() ? warmUp : campaign).result.text.toUtf8().constData());
            return;
        }
        std::vector<std::unique_ptr<CCampaign_Store>> connections;
        for (int w = 0; w < workers; ++w) {
            connections.push_back(Connect(*server));
            if (!connections.back()) {
                state.SkipWithError("a worker could not connect");
                return;
            }
        }
        std::atomic<qint64> done{0}, failures{0};
        std::latch warmed(workers + 1);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                CCampaign_Store &store = *connections[size_t(w)];
                const QString owner = QStringLiteral("bench:%1").arg(w);
                const int device = 401 + w % 32;
                for (int turn = 0; turn < kWarmUpTurns; ++turn) {
                    if (WorkBatch(store, warmUp.value, owner, batch, device) < 0)
                        ++failures;
                }
                warmed.count_down();
                go.wait(false);
                for (;;) {
                    const int got = WorkBatch(store, campaign.value, owner, batch, device);
                    if (got < 0) {
                        ++failures;
                        return;
                    }
                    if (got == 0)
                        return;
                    done += got;
                }
            });
        }
        warmed.arrive_and_wait();
        const double serverCpu = ServerCpuSeconds(*server);
        const double ownCpu = OwnCpuSeconds();
        const auto start = CClock::now();
        go = true;
        go.notify_all();
        for (std::thread &t : threads)
            t.join();
        const double wall = SecondsSince(start);
        const double ownCpuUsed = OwnCpuSeconds() - ownCpu;
        connections.clear(); // their backends end and are reaped
        QThread::msleep(3000);
        const double serverCpuUsed = ServerCpuSeconds(*server) - serverCpu;
        state.SetIterationTime(wall);
        state.counters["rows_per_s"] = double(done) / wall;
        state.counters["failures"] = double(failures);
        state.counters["server_cpu_us_per_row"] = serverCpuUsed * 1e6 / double(done);
        state.counters["bench_cpu_us_per_row"] = ownCpuUsed * 1e6 / double(done);
        state.counters["cpu_us_per_row"] = (serverCpuUsed + ownCpuUsed) * 1e6 / double(done);
        state.counters["server_cpu_share"] = serverCpuUsed / wall; // of the machine's 2 cores: up to 2
        const auto status = loader->Status(campaign.value);
        state.counters["sent"] = status.ok() ? double(status.value.counts.Of(ECampaign_Row_State::Sent)) : -1;
    }
}
BENCHMARK(Claims)->Args({20000, 96, 4})->Args({10000, 8, 4})->Args({10000, 96, 16})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void Load(benchmark::State &state)
{
    const int rows = int(state.range(0));
    CPg_Server *server = Server(state);
    if (!server)
        return;
    const std::vector<CCampaign_Row_Input> input = Numbers(rows, 20);
    for (auto _ : state) {
        auto store = Connect(*server);
        const double serverCpu = ServerCpuSeconds(*server);
        const auto start = CClock::now();
        const auto campaign = store->CreateCampaign(UniqueName("load"), QStringLiteral("Bench message"), "{}", input);
        const double wall = SecondsSince(start);
        store.reset();
        QThread::msleep(500);
        state.counters["server_cpu_s"] = ServerCpuSeconds(*server) - serverCpu;
        if (!campaign.ok()) {
            state.SkipWithError(campaign.result.text.toUtf8().constData());
            return;
        }
        state.SetIterationTime(wall);
        state.counters["rows_per_s"] = rows / wall;
    }
}
BENCHMARK(Load)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// modemsim in its own process with `count` modems of one latency; the ports are
// COM401 onwards.
class CExternal_Modems
{
public:
    CExternal_Modems(int count, int submitLatencyMs)
    {
        QFile profile(dir.filePath(QStringLiteral("profile.json")));
        profile.open(QIODevice::WriteOnly);
        profile.write(QStringLiteral(R"({"name":"bench","base":"generic","submitLatencyMs":%1})")
                          .arg(submitLatencyMs).toUtf8());
        profile.close();
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/modemsim"),
                      {QStringLiteral("--dir"), dir.path(), QStringLiteral("--count"), QString::number(count),
                       QStringLiteral("--profile-file"), profile.fileName()});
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

CSend_Options Devices(int devices)
{
    CSend_Options options;
    for (int d = 0; d < devices; ++d) {
        CRun_Device device;
        device.portNumber = 401 + d;
        device.portName = QStringLiteral("COM%1").arg(device.portNumber);
        device.displayText = device.portName + QStringLiteral(" - bench");
        options.devices.push_back(device);
    }
    return options;
}

// The whole list as one run on the embedded store; wall seconds.
double EmbeddedRun(const std::vector<CCampaign_Row_Input> &rows, int devices)
{
    QTemporaryDir data;
    auto store = CSqlite_Run_Store::Open(data.filePath(QStringLiteral("Runs.sqlite")));
    if (!store.ok())
        return -1;
    CRun_Setup setup;
    for (const CCampaign_Row_Input &row : rows)
        setup.rows.push_back({row.number, QStringLiteral("Bench message")});
    setup.options = Devices(devices);
    setup.pacing = CPacing::Zero();
    setup.runStore = std::shared_ptr<CRun_Store>(std::move(store.value));
    setup.runDefinition = MakeRunDefinition(QStringLiteral("bench"), QStringLiteral("Bench message"), setup.options);
    const auto start = CClock::now();
    CSend_Run run(std::move(setup));
    if (!run.OpenRecord().ok())
        return -1;
    run.Start();
    run.WaitFinished(24 * 3600 * 1000);
    run.Join();
    return SecondsSince(start);
}

// The same list as a campaign this PC works on alone: batches of four rows per modem,
// each an engine run with the server as its record; wall seconds, batches in *batches.
double SharedRun(CPg_Server &server, const std::vector<CCampaign_Row_Input> &rows, int devices, int *batches)
{
    auto store = Connect(server);
    if (!store)
        return -1;
    const CSend_Options options = Devices(devices);
    const CRun_Definition definition = MakeRunDefinition(QStringLiteral("bench"), QStringLiteral("Bench message"), options);
    const auto campaign = store->CreateCampaign(UniqueName("pc"), QStringLiteral("Bench message"), definition.options, rows);
    if (!campaign.ok())
        return -1;
    const QString owner = QStringLiteral("bench-pc:1");
    const auto start = CClock::now();
    for (*batches = 0;; ++*batches) {
        if (!store->SweepLeases(campaign.value).ok())
            return -1;
        const auto claim = store->Claim(campaign.value, owner, 4 * devices, 60);
        if (!claim.ok())
            return -1;
        if (claim.value.rows.empty())
            break;
        store->Heartbeat(campaign.value, owner, 60, QStringLiteral("working"));
        auto record = std::make_shared<CCampaign_Run_Store>(*store, campaign.value, owner, claim.value.rows);
        CRun_Setup setup;
        for (const CClaimed_Row &row : claim.value.rows)
            setup.rows.push_back({row.number, row.message});
        setup.options = options;
        setup.pacing = CPacing::Zero();
        setup.runStore = record;
        setup.runDefinition = definition;
        CSend_Run run(std::move(setup));
        if (!run.OpenRecord().ok())
            return -1;
        run.Start();
        run.WaitFinished(24 * 3600 * 1000);
        run.Join();
        if (!record->FlushPending().ok())
            return -1;
    }
    const double wall = SecondsSince(start);
    const auto status = store->Status(campaign.value);
    if (!status.ok() || status.value.counts.Of(ECampaign_Row_State::Sent) != qint64(rows.size()))
        return -1;
    return wall;
}

void PcRun(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int devices = 32;
    CPg_Server *server = Server(state);
    if (!server)
        return;
    const std::vector<CCampaign_Row_Input> input = Numbers(rows, 30);
    for (auto _ : state) {
        CExternal_Modems modems(devices, 300);
        if (!modems.ok) {
            state.SkipWithError("modemsim did not start");
            return;
        }
        const double embedded = EmbeddedRun(input, devices);
        int batches = 0;
        const double shared = SharedRun(*server, input, devices, &batches);
        if (embedded <= 0 || shared <= 0) {
            state.SkipWithError("a run did not finish every row");
            return;
        }
        state.SetIterationTime(shared);
        state.counters["embedded_s"] = embedded;
        state.counters["shared_s"] = shared;
        state.counters["embedded_rows_per_s"] = rows / embedded;
        state.counters["shared_rows_per_s"] = rows / shared;
        state.counters["shared_percent"] = embedded * 100.0 / shared;
        state.counters["batches"] = batches;
    }
}
BENCHMARK(PcRun)->Arg(3200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
