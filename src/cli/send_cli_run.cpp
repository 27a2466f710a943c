/*
 * Runs `bulksms send` once its options are parsed. ExecuteSend may start simulated modems, then
 * plans the quota, notes an earlier unfinished run of the same list, prints the plan for a dry run
 * and checks the devices before RunAndReport drives a CSend_Run. RunAndReport refuses to start
 * unless sent items can be saved and the run is recorded in the run store. WatchRun then polls the
 * run every 200 ms, turning stop signals into Stop and Abort, appending finished rows to
 * --rows-out and printing progress, while run events reach PrintEvent. After the run come the
 * summary, the final rows file, an optional wait for delivery reports and the exit code.
 */
#include "send_cli_run.h"

#include "core/runs/run_store_location.h"
#include "core/sending/incoming_listener.h"
#include "core/sending/run_definition.h"

#include "cli_command.h"
#include "cli_incoming_text.h"
#include "send_cli_quota.h"
#include "send_cli_setup.h"

#include "core/app/data_folder.h"
#include "core/sending/device_check.h"
#include "core/sending/run_plan.h"
#include "core/sending/run_texts.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <optional>
#include <iterator>

#ifdef BULKSMS_WITH_SIMULATOR
#include "modem_simulator.h"
#endif

namespace {

// The signal handler only ever increments this counter, and WatchRun compares it with the count it
// has already acted on.
volatile std::sig_atomic_t interrupts = 0;

extern "C" void OnSendInterrupt(int)
{
    interrupts = interrupts + 1;
}

// The run stopped because a sent-item record could not be written.
QString StoreStopText(const QString &reason)
{
    return QStringLiteral("bulksms send: a sent item could not be saved (%1); the run stops").arg(reason);
}

// Converts milliseconds to HH:MM:SS without wrapping the hours. For example 3,725,000 ms gives
// "01:02:05", and 90,000 s gives "25:00:00".
QString Duration(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

// Quiet mode hides only the per-row and delivery lines; pauses, lost devices, retry passes and
// store failures are still shown. Row numbers are printed counting from 1.
void PrintEvent(const CRun_Event &event, bool quiet)
{
    switch (event.kind) {
    case ERun_Event_Kind::RowFinished:
        if (!quiet)
            CliOutNow(QStringLiteral("%1\t%2\tCOM%3\t%4").arg(event.row + 1).arg(event.number).arg(event.port).arg(event.text));
        break;
    case ERun_Event_Kind::PauseStarted:
        CliOut(event.text);
        break;
    case ERun_Event_Kind::DeviceLost:
        CliOutNow(QStringLiteral("device lost\tCOM%1\t%2").arg(event.port).arg(event.text));
        break;
    case ERun_Event_Kind::StoreFailed:
        CliErr(StoreStopText(event.text));
        break;
    case ERun_Event_Kind::RecordFailed:
        CliErr(QStringLiteral("bulksms send: %1; the run stops").arg(event.text));
        break;
    case ERun_Event_Kind::PassStarted:
        // Pass 0 is the first pass, so only retry passes are announced.
        if (event.pass > 0)
            CliOut(QStringLiteral("retry pass %1").arg(event.pass));
        break;
    case ERun_Event_Kind::Delivery:
        if (!quiet)
            CliOutNow(QStringLiteral("delivery\t%1\t%2\t%3").arg(event.row + 1).arg(event.number, event.text));
        break;
    case ERun_Event_Kind::PauseEnded:
    case ERun_Event_Kind::Finished:
        break;
    }
}

} // namespace

#ifdef BULKSMS_WITH_SIMULATOR
namespace {

// The pauses are there for real modems and networks, which need breathing time; a run
// on simulated modems may go without them. The time-outs stay the product's: a loaded
// machine answers through a pseudo-terminal as slowly as a modem. None when unset or
// not a number of milliseconds.
std::optional<int> SimulatedPausesAtMost()
{
    // An empty or non-numeric value makes toInt fail. A negative value is refused, and "0" removes
    // the pauses entirely.
    bool ok = false;
    const int ms = qEnvironmentVariable("BULKSMS_SIMULATE_PAUSES").toInt(&ok);
    if (!ok || ms < 0)
        return std::nullopt;
    return ms;
}

} // namespace

// Starts the simulated modems and puts them first among the extra ports, so they
// are COM401, COM402 ...; with no --port, the run uses all of them.
bool StartSimulation(CSend_Cli &cli, CModem_Simulator &sim, const QString &folder)
{
    QList<CModem_Profile> profiles;
    QString error;
    // With no profile the default one is used. Otherwise a built-in name is tried first, then a
    // profile file, which may hold several profiles.
    if (cli.simulateProfile.isEmpty()) {
        profiles << CModem_Profile();
    } else if (auto builtIn = BuiltInProfile(cli.simulateProfile)) {
        profiles << *builtIn;
    } else if (auto loaded = LoadProfileFile(cli.simulateProfile, &error)) {
        profiles = *loaded;
    } else {
        CliErr(QStringLiteral("bulksms send: profile %1: %2").arg(cli.simulateProfile, error));
        return false;
    }
    CModem_Simulator::COptions options;
    options.directory = folder;
    options.logPath = cli.simulateLog.isEmpty() ? folder + QStringLiteral("/delivered.jsonl") : cli.simulateLog;
    options.profiles.clear();
    // Profiles are dealt in turn; for example 5 modems with 2 profiles get p0, p1, p0, p1, p0.
    for (int i = 0; i < cli.simulate; ++i)
        options.profiles.append(profiles[i % profiles.size()]);
    if (!sim.Start(options, &error)) {
        CliErr(QStringLiteral("bulksms send: cannot start the simulated modems: ") + error);
        return false;
    }
    const QByteArray others = qgetenv("BULKSMS_PORTS");
    // The simulated ports are placed ahead of any existing BULKSMS_PORTS value, which is what
    // makes them COM401 onwards.
    qputenv("BULKSMS_PORTS", (sim.PortsSetting() + (others.isEmpty() ? QString() : u':' + QString::fromLocal8Bit(others))).toLocal8Bit());
    // All simulated ports are added only when no devices were named; named devices are kept as
    // they are.
    const bool usesAll = cli.options.devices.empty();
    for (int i = 0; i < cli.simulate && usesAll; ++i) {
        cli.options.devices.push_back(ParsePortArgument(QStringLiteral("COM%1").arg(401 + i)).value);
    }
    CliErr(QStringLiteral("simulated modems: COM401 to COM%1 (delivery log %2)").arg(400 + cli.simulate).arg(options.logPath));
    if (const std::optional<int> pauses = SimulatedPausesAtMost()) {
        cli.pacing = cli.pacing.WithPausesAtMost(*pauses);
        CliErr(QStringLiteral("simulated modems: pauses of at most %1 ms (BULKSMS_SIMULATE_PAUSES)").arg(*pauses));
    }
    return true;
}
#endif

// The device check of the command line: a failed device ends the command unless
// --continue-without-failed lets the others go on.
bool CheckDevices(CSend_Cli &cli)
{
    // Each failed device is printed first, then the verdict decides between stopping, asking and
    // going on.
    const auto failures = CheckRunDevices(cli.options.devices);
    for (const auto &failure : failures)
        CliErr(QStringLiteral("%1: %2").arg(failure.device.portName, failure.error));
    // The command line runs its devices as the window's "All Device" does.
    const CDevice_Check_Verdict verdict = DeviceCheckVerdict(kAllDevice, cli.options.devices, failures);
    if (verdict.step == ECheck_Step::Stop) {
        CliErr(verdict.text);
        return false;
    }
    // The command line cannot ask, so an Ask verdict becomes a refusal unless
    // --continue-without-failed was given.
    if (verdict.step == ECheck_Step::Ask && !cli.continueWithoutFailed) {
        CliErr(verdict.text);
        CliErr(QStringLiteral("(--continue-without-failed answers Yes)"));
        return false;
    }
    // Failed devices are dropped so that the run uses only the devices that passed the check.
    cli.options.devices = WithoutFailed(cli.options.devices, failures);
    return true;
}

namespace {

QString QuotaText(const CRun_Device &device)
{
    return device.quotaAuto ? QStringLiteral("auto") : QString::number(device.quota);
}

// Used for --dry-run. It plans with the same exclusion test the run would use, touches no modem,
// and always returns 0.
int PrintPlan(const CSend_Cli &cli)
{
    const CExclusion_Numbers &exclusion = cli.exclusion;
    const CRun_Plan plan = PlanRun(cli.rows, cli.options, [&](const QString &n) { return exclusion.ContainsNumber(n); });
    CliOut(QStringLiteral("Rows: %1 (excluded %2, duplicates %3, to send %4)")
               .arg(plan.rows).arg(plan.excluded).arg(plan.skipped).arg(plan.toSend));
    // A single figure is shown when every message needs the same number of SMS parts, otherwise
    // the range.
    CliOut(plan.minParts == plan.maxParts ? QStringLiteral("SMS per message: %1").arg(plan.maxParts)
                                          : QStringLiteral("SMS per message: %1 to %2").arg(plan.minParts).arg(plan.maxParts));
    CliOut(QStringLiteral("Total SMS: %1").arg(plan.totalSms));
    for (const CRun_Device &device : cli.options.devices)
        CliOut(QStringLiteral("Device: %1 (%2)%3")
                   .arg(device.displayText, device.mode == ESms_Mode::Text ? u"text" : u"pdu",
                        cli.options.quotaMode ? QStringLiteral(", quota ") + QuotaText(device) : QString()));
    CliOut(QStringLiteral("Time at product pacing: %1 plus the modems' own answer time").arg(Duration(plan.estimatedMs)));
    return 0;
}

QByteArray RowsOutLine(const CSend_Run &run, int row)
{
    // Each cell is escaped before joining, so the tabs and newlines of the line are its own
    // separators.
    QStringList cells = run.RowCells(row);
    for (QString &cell : cells)
        cell = EscapeCell(cell);
    return (cells.join(u'\t') + u'\n').toUtf8();
}

// RetryDue counts as finished, so a row waiting for a retry pass is written now and written again
// when it is retried.
bool RowFinished(ERow_State state)
{
    return state == ERow_State::Done || state == ERow_State::RetryDue || state == ERow_State::Excluded ||
           state == ERow_State::Skipped;
}

// --rows-out: while the run goes, each row's line is appended as the row finishes
// (a retried row again), so a killed run leaves what it did; at the end the file is
// replaced by one line per row in row order.
class CRows_Out
{
public:
    // path_ is declared before file_, so it is already set when file_ is built from it.
    explicit CRows_Out(QString path) : path_(std::move(path)), file_(path_) {}

    bool Open()
    {
        // An empty path means no --rows-out was given, and Open succeeds without opening anything.
        // The file is unbuffered so each append reaches it at once.
        if (path_.isEmpty() || file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return true;
        CliErr(QStringLiteral("bulksms send: cannot write %1: %2").arg(path_, file_.errorString()));
        return false;
    }

    void AppendFinished(CSend_Run &run)
    {
        const std::vector<int> changed = run.TakeChangedRows();
        if (!file_.isOpen())
            return;
        QByteArray lines;
        for (int row : changed) {
            if (RowFinished(run.Row(row).state))
                lines += RowsOutLine(run, row);
        }
        // A short write goes through Fail, which closes the file, so later appends stop at the
        // isOpen test.
        if (!lines.isEmpty() && file_.write(lines) != lines.size())
            Fail(file_.errorString());
    }

    bool Finish(const CSend_Run &run)
    {
        if (path_.isEmpty())
            return true;
        // The appended file is closed and then replaced in one step through QSaveFile, which
        // replaces the target only on commit. A failed final write therefore leaves the appended
        // lines in place.
        file_.close();
        QSaveFile whole(path_);
        if (!whole.open(QIODevice::WriteOnly))
            return Fail(whole.errorString());
        for (int i = 0; i < run.RowCount(); ++i)
            whole.write(RowsOutLine(run, i));
        // Finish returns false on failure because Fail always does.
        return whole.commit() || Fail(whole.errorString());
    }

private:
    bool Fail(const QString &reason)
    {
        // Only the first failure is printed, whether it happens while appending or at the end.
        if (!failed_)
            CliErr(QStringLiteral("bulksms send: cannot write %1: %2").arg(path_, reason));
        failed_ = true;
        file_.close();
        return false;
    }

    QString path_;
    QFile file_;
    bool failed_ = false;
};

void PrintSummary(const CSend_Run &run, const CSend_Options &options)
{
    const CRun_Counts counts = run.Counts();
    const CRun_Status status = run.Status();
    CliOut(run.Totals());
    CliOut(QStringLiteral("Sent %1, Failed %2, Unconfirmed %3, Skipped %4, Excluded %5, Stopped %6")
               .arg(counts.sent).arg(counts.failed).arg(counts.unconfirmed)
               .arg(counts.skipped).arg(counts.excluded).arg(counts.stopped));
    for (const CDevice_Counts &device : run.DeviceCounts())
        CliOut(QStringLiteral("%1: sent %2, failed %3, unconfirmed %4%5")
                   .arg(device.deviceText).arg(device.sent).arg(device.failed).arg(device.unconfirmed)
                   .arg(device.lost ? QStringLiteral(", device lost") : QString()));
    if (options.quotaMode) {
        // A device with no entry in the usage map is shown as having used 0.
        const std::map<int, int> usage = run.UsageByPort();
        for (const CRun_Device &device : options.devices)
            CliOut(QStringLiteral("%1: quota %2, used %3").arg(device.displayText, QuotaText(device))
                       .arg(usage.count(device.portNumber) ? usage.at(device.portNumber) : 0));
    }
    CliOut(QStringLiteral("Elapsed %1").arg(Duration(status.elapsedMs)));
}

// Ctrl-C, and the signals of a service stop, `timeout` and a closed terminal:
// the first stops the run, the next aborts it.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Waits for the run, showing progress on stderr and appending finished rows to
// --rows-out; a stop signal stops it (twice: aborts).
void WatchRun(CSend_Run &run, bool quiet, CRows_Out &rowsOut)
{
    // The handlers are installed with sigaction and the previous ones are kept, to be put back
    // after the run has been joined.
    struct sigaction action = {};
    action.sa_handler = OnSendInterrupt;
    struct sigaction previous[std::size(kStopSignals)] = {};
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &action, &previous[i]);
    // The counter is reset so that signals from before this run are not acted on.
    interrupts = 0;
    int handled = 0;
    int ticks = 0;
    while (!run.WaitFinished(200)) {
        // handled takes the whole count, so two signals arriving between polls go straight to
        // Abort without a Stop first.
        if (interrupts != handled) {
            handled = interrupts;
            CliErr(handled == 1 ? QStringLiteral("Stopping: submissions under way finish first (Ctrl-C again to abort)")
                                : QStringLiteral("Aborting"));
            if (handled == 1)
                run.Stop();
            else
                run.Abort();
        }
        rowsOut.AppendFinished(run);
        // At a 200 ms poll interval, every tenth tick prints progress about every two seconds; a
        // negative ETA prints as dashes.
        if (!quiet && ++ticks % 10 == 0) {
            const CRun_Status s = run.Status();
            CliErr(QStringLiteral("%1 | %2 per minute | %3 left%4")
                       .arg(run.Totals())
                       .arg(s.ratePerMinute, 0, 'f', 1)
                       .arg(s.etaMs < 0 ? QStringLiteral("--:--:--") : Duration(s.etaMs))
                       .arg(s.pausing ? QStringLiteral(" | ") + PauseText(s.pauseRemainingMs) : QString()));
        }
    }
    // Until the handlers are restored below, a signal during the join is counted but not acted on.
    run.Join();
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
}

// The message every row shares, so the run database keeps it once; empty when the
// rows have messages of their own.
QString CommonMessage(const std::vector<CRun_Input_Row> &rows)
{
    // For example, three rows all saying "Hi" give "Hi"; if one row differs, or there are no rows,
    // the result is empty.
    if (rows.empty())
        return {};
    for (const CRun_Input_Row &row : rows) {
        if (row.message != rows.front().message)
            return {};
    }
    return rows.front().message;
}

// The command line asks no questions, but a list sent again after a stopped or
// interrupted run is said, with the way to send only the rest.
void NoteUnfinishedRunOfList(const std::vector<CRun_Input_Row> &rows)
{
    auto store = OpenRunStore();
    // Every failure here is silent, because this is only a note; the run reports a store error
    // itself when it opens the store.
    if (!store.ok())
        return; // said when the run opens it
    std::vector<CRun_Row_Input> keyed;
    keyed.reserve(rows.size());
    // The rows are keyed in the Waiting state, so the list key depends only on the numbers and
    // messages.
    for (const CRun_Input_Row &row : rows)
        keyed.push_back({row.number, row.message, ERun_Row_State::Waiting});
    const auto unfinished = store.value->UnfinishedRunOfList(RecipientListKey(keyed, QString()), 0);
    if (!unfinished.ok() || !unfinished.value)
        return;
    const CRun_Summary &run = *unfinished.value;
    CliErr(QStringLiteral("note: run %1 over this same list ended %2 with %3 rows not sent; this run sends to all "
                          "%4 again (bulksms send --resume %1 sends only the rest)")
               .arg(run.id)
               .arg(RunStateKey(run.state))
               .arg(run.counts.NotSentTotal())
               .arg(rows.size()));
}

// After the run: the run's devices are listened to until every row's delivery is known
// or the time is up; one line per report of this run, as reports list prints it.
void WaitForReports(const std::shared_ptr<CRun_Store> &store, const CSend_Run &run, const CSend_Cli &cli)
{
    const qint64 runId = run.RecordId();
    std::mutex printing;
    // A failed read counts as still pending, so listening goes on until the time is up.
    const auto pending = [&] {
        const auto rows = store->RowDeliveries(runId);
        if (!rows.ok())
            return true;
        return std::any_of(rows.value.begin(), rows.value.end(),
                           [](const CRow_Delivery &row) { return row.state == EDelivery_State::Pending; });
    };
    CIncoming_Reader::CCallbacks callbacks;
    callbacks.report = [&](const CReport_Record &record) {
        if (record.run != runId)
            return;
        // The lock keeps each report line whole if callbacks arrive from more than one thread.
        std::lock_guard guard(printing);
        CliOutNow(QStringLiteral("report\t") + CliReportLine(record));
    };
    // Listening is skipped when no row's delivery is still pending.
    if (pending()) {
        CliErr(QStringLiteral("waiting up to %1 for the delivery reports still pending").arg(Duration(cli.waitReportsMs)));
        const CListen_Result listened = ListenForIncoming(cli.options.devices, store, cli.waitReportsMs,
                                                          [&] { return !pending(); }, callbacks);
        for (const QString &error : listened.errors)
            CliErr(QStringLiteral("bulksms send: ") + error);
    }
    // The final counts line is printed only when the deliveries can be read.
    if (const auto rows = store->RowDeliveries(runId); rows.ok()) {
        int delivered = 0, failed = 0, waiting = 0;
        for (const CRow_Delivery &row : rows.value) {
            delivered += row.state == EDelivery_State::Delivered ? 1 : 0;
            failed += row.state == EDelivery_State::Failed ? 1 : 0;
            waiting += row.state == EDelivery_State::Pending ? 1 : 0;
        }
        CliOut(QStringLiteral("Delivered %1, Failed %2, Pending %3").arg(delivered).arg(failed).arg(waiting));
    }
}

int RunAndReport(CSend_Cli &cli)
{
    CRun_Setup setup;
    setup.rows = cli.rows;
    setup.options = cli.options;
    setup.pacing = cli.pacing;
    const CExclusion_Numbers &exclusion = cli.exclusion;
    setup.isExcluded = [&exclusion](const QString &number) { return exclusion.ContainsNumber(number); };
    // The sent-items store is checked before the rows file, the run store or any message.
    if (cli.options.saveSentItems) {
        // Refused before the first message: a campaign must not go out unrecorded.
        if (const CResult writable = SentItemsStoreWritable(AppPaths().sentItems); !writable.ok()) {
            CliErr(QStringLiteral("bulksms send: the sent items cannot be saved in %1: %2").arg(AppPaths().sentItems, writable.text));
            return kExitStoreFailed;
        }
        setup.sentItems = SentItemsStoreSink(AppPaths().sentItems);
    }
    CRows_Out rowsOut(cli.rowsOut);
    if (!rowsOut.Open())
        return 1;
    const bool quiet = cli.quiet;
    setup.onEvent = [quiet](const CRun_Event &event) { PrintEvent(event, quiet); };
    auto store = OpenRunStore();
    if (!store.ok()) {
        CliErr(QStringLiteral("bulksms send: ") + store.result.text);
        return kExitStoreFailed;
    }
    setup.runStore = std::shared_ptr<CRun_Store>(std::move(store.value));
    // A second handle to the store is kept because setup is moved into the run, and WaitForReports
    // still needs the store afterwards.
    const std::shared_ptr<CRun_Store> runStore = setup.runStore; // the run takes the setup
    // A resumed run keeps its stored definition; a new run is named "command line" and keeps a
    // message only when all rows share it.
    setup.runDefinition = cli.resumeDefinition ? *cli.resumeDefinition
                                               : MakeRunDefinition(QStringLiteral("command line"),
                                                                   CommonMessage(setup.rows), setup.options);
    CSend_Run run(std::move(setup));
    // Recorded before the first message: a run that cannot be resumed must not start.
    if (const CResult recorded = run.OpenRecord(); !recorded.ok()) {
        CliErr(QStringLiteral("bulksms send: ") + recorded.text);
        return kExitStoreFailed;
    }
    run.Start();
    WatchRun(run, quiet, rowsOut);
    PrintSummary(run, cli.options);
    bool ok = rowsOut.Finish(run);
    // Lines that could not be written to sent items make the exit code 1 even when every row went
    // out.
    if (const int unwritten = run.UnwrittenSentItems(); unwritten > 0) {
        CliErr(QStringLiteral("bulksms send: %1 sent-item lines could not be written to %2").arg(unwritten).arg(AppPaths().sentItems));
        ok = false;
    }
    if (cli.waitReportsMs > 0 && cli.options.requestReports)
        WaitForReports(runStore, run, cli);
    // The run id goes to stderr so that stdout holds only results; it is the id that --resume
    // takes.
    CliErr(QStringLiteral("run %1").arg(run.RecordId()));
    // A store failure takes precedence over the row counts.
    if (!run.StoreFailure().isEmpty())
        return kExitStoreFailed;
    const CRun_Counts counts = run.Counts();
    // For example, 10 rows with 8 sent, 1 skipped and 1 failed give 9 against 10, so the exit code
    // is 1.
    const bool allDone = counts.sent + counts.skipped + counts.excluded == run.RowCount();
    return ok && allDone ? 0 : 1;
}

} // namespace

// simFolder and sim live for the whole function, so the simulated modems last through the run;
// QTemporaryDir removes the folder on return. The quota plan comes before the dry run, so the
// printed plan shows the quota devices. The device check comes after it, so a dry run never probes
// a modem.
int ExecuteSend(CSend_Cli &cli)
{
#ifdef BULKSMS_WITH_SIMULATOR
    QTemporaryDir simFolder;
    CModem_Simulator sim;
    if (cli.simulate > 0 && !StartSimulation(cli, sim, simFolder.path()))
        return 1;
#else
    if (cli.simulate > 0) {
        CliErr(QStringLiteral("bulksms send: this build has no modem simulator"));
        // A build without the simulator treats --simulate as a usage error and exits with 2.
        return 2;
    }
#endif
    if (cli.options.quotaMode && !PlanQuotaRun(cli))
        return 1;
    if (!cli.resumeDefinition)
        NoteUnfinishedRunOfList(cli.rows);
    if (cli.dryRun)
        return PrintPlan(cli);
    if (!(cli.options.quotaMode ? CheckQuotaDevices(cli) : CheckDevices(cli)))
        return 1;
    return RunAndReport(cli);
}
