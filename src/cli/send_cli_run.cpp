#include "send_cli_run.h"

#include "cli_command.h"
#include "send_cli_quota.h"
#include "send_cli_setup.h"

#include "app/data_folder.h"
#include "sending/device_check.h"
#include "sending/run_plan.h"
#include "sending/run_texts.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <mutex>

#ifdef BULKSMS_WITH_SIMULATOR
#include "modem_simulator.h"
#endif

namespace {

volatile std::sig_atomic_t interrupts = 0;

extern "C" void OnSendInterrupt(int)
{
    interrupts = interrupts + 1;
}

QString Duration(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

void PrintEvent(const CRun_Event &event, bool quiet)
{
    switch (event.kind) {
    case ERun_Event_Kind::RowFinished:
        if (!quiet)
            CliOut(QStringLiteral("%1\t%2\tCOM%3\t%4%5")
                       .arg(event.row + 1)
                       .arg(event.number)
                       .arg(event.port)
                       .arg(event.text, event.unconfirmed ? QStringLiteral("\tunconfirmed") : QString()));
        break;
    case ERun_Event_Kind::PauseStarted:
        CliOut(event.text);
        break;
    case ERun_Event_Kind::DeviceLost:
        CliOut(QStringLiteral("device lost\tCOM%1\t%2").arg(event.port).arg(event.text));
        break;
    case ERun_Event_Kind::PassStarted:
        if (event.pass > 0)
            CliOut(QStringLiteral("retry pass %1").arg(event.pass));
        break;
    case ERun_Event_Kind::PauseEnded:
    case ERun_Event_Kind::Finished:
        break;
    }
}

#ifdef BULKSMS_WITH_SIMULATOR
// Starts the simulated modems and puts them first among the extra ports, so they
// are COM401, COM402 ...; with no --port, the run uses all of them.
bool StartSimulation(CSend_Cli &cli, CModem_Simulator &sim, const QString &folder)
{
    QList<CModem_Profile> profiles;
    QString error;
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
    options.logPath = folder + QStringLiteral("/delivered.jsonl");
    options.profiles.clear();
    for (int i = 0; i < cli.simulate; ++i)
        options.profiles.append(profiles[i % profiles.size()]);
    if (!sim.Start(options, &error)) {
        CliErr(QStringLiteral("bulksms send: cannot start the simulated modems: ") + error);
        return false;
    }
    const QByteArray others = qgetenv("BULKSMS_PORTS");
    qputenv("BULKSMS_PORTS", (sim.PortsSetting() + (others.isEmpty() ? QString() : u':' + QString::fromLocal8Bit(others))).toLocal8Bit());
    const bool usesAll = cli.options.devices.empty();
    for (int i = 0; i < cli.simulate && usesAll; ++i) {
        QString ignored;
        cli.options.devices.push_back(*ParsePortArgument(QStringLiteral("COM%1").arg(401 + i), &ignored));
    }
    CliErr(QStringLiteral("simulated modems: COM401 to COM%1 (delivery log %2)").arg(400 + cli.simulate).arg(options.logPath));
    return true;
}
#endif

// The device check of the command line: a failed device ends the command unless
// --continue-without-failed lets the others go on.
bool CheckDevices(CSend_Cli &cli)
{
    const auto failures = CheckRunDevices(cli.options.devices);
    if (failures.empty())
        return true;
    QString list;
    for (const auto &failure : failures) {
        list += failure.device.displayText + u'\n';
        CliErr(QStringLiteral("%1: %2").arg(failure.device.portName, failure.error));
    }
    if (failures.size() == cli.options.devices.size()) {
        CliErr(AllDevicesFailedText(list));
        return false;
    }
    if (!cli.continueWithoutFailed) {
        CliErr(SomeDevicesFailedQuestion(list));
        CliErr(QStringLiteral("(--continue-without-failed answers Yes)"));
        return false;
    }
    std::erase_if(cli.options.devices, [&](const CRun_Device &device) {
        return std::any_of(failures.begin(), failures.end(),
                           [&](const auto &f) { return f.device.portNumber == device.portNumber; });
    });
    return true;
}

QString QuotaText(const CRun_Device &device)
{
    return device.quotaAuto ? QStringLiteral("auto") : QString::number(device.quota);
}

int PrintPlan(const CSend_Cli &cli)
{
    const CExclusion_Numbers &exclusion = cli.exclusion;
    const CRun_Plan plan = PlanRun(cli.rows, cli.options, [&](const QString &n) { return exclusion.ContainsNumber(n); });
    CliOut(QStringLiteral("Rows: %1 (excluded %2, duplicates %3, to send %4)")
               .arg(plan.rows).arg(plan.excluded).arg(plan.skipped).arg(plan.toSend));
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

bool WriteRowsOut(const CSend_Run &run, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CliErr(QStringLiteral("bulksms send: cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    for (int i = 0; i < run.RowCount(); ++i) {
        QStringList cells = run.RowCells(i);
        for (QString &cell : cells)
            cell = EscapeCell(cell);
        file.write((cells.join(u'\t') + u'\n').toUtf8());
    }
    return file.flush();
}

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
        const std::map<int, int> usage = run.UsageByPort();
        for (const CRun_Device &device : options.devices)
            CliOut(QStringLiteral("%1: quota %2, used %3").arg(device.displayText, QuotaText(device))
                       .arg(usage.count(device.portNumber) ? usage.at(device.portNumber) : 0));
    }
    CliOut(QStringLiteral("Elapsed %1").arg(Duration(status.elapsedMs)));
}

// Waits for the run, showing progress on stderr; Ctrl-C stops it (twice: aborts).
void WatchRun(CSend_Run &run, bool quiet)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = OnSendInterrupt;
    sigaction(SIGINT, &action, &previous);
    interrupts = 0;
    int handled = 0;
    int ticks = 0;
    while (!run.WaitFinished(200)) {
        if (interrupts != handled) {
            handled = interrupts;
            CliErr(handled == 1 ? QStringLiteral("Stopping: submissions under way finish first (Ctrl-C again to abort)")
                                : QStringLiteral("Aborting"));
            if (handled == 1)
                run.Stop();
            else
                run.Abort();
        }
        if (!quiet && ++ticks % 10 == 0) {
            const CRun_Status s = run.Status();
            CliErr(QStringLiteral("%1 | %2 per minute | %3 left%4")
                       .arg(run.Totals())
                       .arg(s.ratePerMinute, 0, 'f', 1)
                       .arg(s.etaMs < 0 ? QStringLiteral("--:--:--") : Duration(s.etaMs))
                       .arg(s.pausing ? QStringLiteral(" | ") + PauseText(s.pauseRemainingMs) : QString()));
        }
    }
    run.Join();
    sigaction(SIGINT, &previous, nullptr);
}

int RunAndReport(CSend_Cli &cli)
{
    std::mutex printLock;
    CRun_Setup setup;
    setup.rows = cli.rows;
    setup.options = cli.options;
    const CExclusion_Numbers &exclusion = cli.exclusion;
    setup.isExcluded = [&exclusion](const QString &number) { return exclusion.ContainsNumber(number); };
    if (cli.options.saveSentItems)
        setup.sentItems = SentItemsStoreSink(AppPaths().sentItems);
    const bool quiet = cli.quiet;
    setup.onEvent = [quiet](const CRun_Event &event) { PrintEvent(event, quiet); };
    CSend_Run run(std::move(setup));
    run.Start();
    WatchRun(run, quiet);
    PrintSummary(run, cli.options);
    bool ok = cli.rowsOut.isEmpty() || WriteRowsOut(run, cli.rowsOut);
    if (const int unwritten = run.UnwrittenSentItems(); unwritten > 0) {
        CliErr(QStringLiteral("bulksms send: %1 sent-item lines could not be written to %2").arg(unwritten).arg(AppPaths().sentItems));
        ok = false;
    }
    const CRun_Counts counts = run.Counts();
    const bool allDone = counts.sent + counts.skipped + counts.excluded == run.RowCount();
    return ok && allDone ? 0 : 1;
}

} // namespace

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
        return 2;
    }
#endif
    if (cli.options.quotaMode && !PlanQuotaRun(cli))
        return 1;
    if (cli.dryRun)
        return PrintPlan(cli);
    if (!(cli.options.quotaMode ? CheckQuotaDevices(cli) : CheckDevices(cli)))
        return 1;
    return RunAndReport(cli);
}
