// bulksms campaign: campaigns shared by several PCs on a PostgreSQL server. One PC
// loads the list (create); every PC that has modems works on it (work), each claiming a
// few rows at a time under a lease and sending them through the run engine with the
// server as its run record; any PC watches, stops or resumes it.

#include "cli_command.h"
#include "cli_input.h"
#include "send_cli_run.h"
#include "send_cli_setup.h"

#include "core/app/message_file.h"
#include "core/campaigns/campaign_run_store.h"
#include "core/campaigns/campaign_store.h"
#include "core/campaigns/campaign_work.h"
#include "core/import/import_summary.h"
#include "core/runs/run_store_location.h"
#include "core/sending/incoming_listener.h"
#include "core/sending/run_definition.h"
#include "core/stores/exclusion_store.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#ifdef BULKSMS_WITH_SIMULATOR
#include "modem_simulator.h"
#endif

namespace {

// The lease used when --lease is not given; an explicit --lease must be 5 to 3600 seconds.
constexpr int kDefaultLeaseSeconds = 60;

// Counts the stop signals received while work runs; sig_atomic_t is the type a signal handler may
// write. The worker reads the count through externalStops, and the report wait ends once it is
// above zero.
volatile std::sig_atomic_t stopSignals = 0;

extern "C" void OnCampaignSignal(int)
{
    // The count is raised on each signal rather than set, so the worker can tell one stop from
    // several.
    stopSignals = stopSignals + 1;
}

QString Err(const QString &text)
{
    return QStringLiteral("bulksms campaign: ") + text;
}

// Whole seconds as hours:minutes:seconds, the milliseconds truncated: 3725400 ms is 3725 s, giving
// 01:02:05. Hours do not wrap, so 100 hours prints as 100:00:00.
QString Duration(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

// --database, else BULKSMS_DATABASE; the URL is never printed (it may hold a password).
std::unique_ptr<CCampaign_Store> OpenStore(const CCli_Options &options, int *exitCode)
{
    // The option wins over the environment even when it is given empty, and an empty value then
    // ends in the refusal below.
    const QString url = options.has(QStringLiteral("database")) ? options.value(QStringLiteral("database"))
                                                                 : qEnvironmentVariable("BULKSMS_DATABASE");
    if (url.isEmpty()) {
        CliErr(Err(QStringLiteral("no campaign database: set BULKSMS_DATABASE=postgresql://... or give --database URL")));
        *exitCode = 2;
        return nullptr;
    }
    auto store = CCampaign_Store::Open(url);
    if (!store.ok()) {
        CliErr(Err(store.result.text));
        *exitCode = kExitStoreFailed;
        return nullptr;
    }
    return std::move(store.value);
}

// The campaign named by the one positional argument; null (said) when there is none.
std::optional<CCampaign_Info> FindCampaign(CCampaign_Store &store, const QString &name, int *exitCode)
{
    // Find answers in two layers, a failed query and a query that matched nothing (an empty
    // optional), and each sets its own exit status.
    auto found = store.Find(name);
    if (!found.ok()) {
        CliErr(Err(found.result.text));
        *exitCode = kExitStoreFailed;
        return std::nullopt;
    }
    if (!found.value) {
        CliErr(Err(QStringLiteral("there is no campaign named %1 (bulksms campaign list shows them)").arg(name)));
        *exitCode = 1;
    }
    // With no match the empty optional comes back with exit status 1 already set, so callers test
    // only the optional and return *exitCode.
    return found.value;
}

QString NameArgument(const CCli_Command &self, const CCli_Options &options, int *exitCode)
{
    // An empty return tells the caller to stop and return *exitCode, so each failure path here
    // sets it first.
    if (!options.ok()) {
        *exitCode = CliUsageError(self, options.error());
        return {};
    }
    // Exactly one positional argument is accepted; none, or two or more, is a usage error.
    if (options.positional().size() != 1) {
        *exitCode = CliUsageError(self, QStringLiteral("give the campaign's name"));
        return {};
    }
    return options.positional().first();
}

// --- create ---------------------------------------------------------------------

int Create(const CCli_Command &self, const QStringList &args)
{
    // The first list holds the options that take a value, the second the flags that take none.
    const CCli_Options options(
        args,
        {QStringLiteral("name"), QStringLiteral("numbers"), QStringLiteral("text"), QStringLiteral("text-file"),
         QStringLiteral("exclude"), QStringLiteral("retry"), QStringLiteral("pause-every"), QStringLiteral("pause-for"),
         QStringLiteral("database")},
        {QStringLiteral("unicode"), QStringLiteral("flash"), QStringLiteral("skip-duplicates"),
         QStringLiteral("allow-question-marks"), QStringLiteral("reports")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    // The name is trimmed, so a name of spaces only counts as missing.
    const QString name = options.value(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return CliUsageError(self, QStringLiteral("--name is missing"));
    if (!options.has(QStringLiteral("numbers")))
        return CliUsageError(self, QStringLiteral("--numbers is missing"));
    // Equal presence means both or neither was given; exactly one source of the text is required.
    if (options.has(QStringLiteral("text")) == options.has(QStringLiteral("text-file")))
        return CliUsageError(self, QStringLiteral("give either --text or --text-file"));
    CSend_Options send;
    send.format.unicode = options.has(QStringLiteral("unicode"));
    send.format.flash = options.has(QStringLiteral("flash"));
    send.skipDuplicates = options.has(QStringLiteral("skip-duplicates"));
    // Every PC that works on it asks for status reports and reads them; they are
    // matched on the server.
    send.requestReports = options.has(QStringLiteral("reports"));
    if (options.has(QStringLiteral("retry"))) {
        bool ok = false;
        send.retries = options.value(QStringLiteral("retry")).toInt(&ok);
        if (!ok || send.retries < 0 || send.retries > 10)
            return CliUsageError(self, QStringLiteral("--retry must be 0 to 10"));
    }
    const bool every = options.has(QStringLiteral("pause-every"));
    if (every != options.has(QStringLiteral("pause-for")))
        return CliUsageError(self, QStringLiteral("--pause-every and --pause-for go together"));
    if (every) {
        bool ok = false;
        send.pauseEvery = options.value(QStringLiteral("pause-every")).toInt(&ok);
        // The duration is parsed before the count is checked; a result of zero or below is taken
        // as unreadable, so a zero-length pause is refused as well.
        send.pauseLengthMs = ParseDurationMs(options.value(QStringLiteral("pause-for")));
        if (!ok || send.pauseEvery <= 0)
            return CliUsageError(self, QStringLiteral("--pause-every must be a number of messages above 0"));
        if (send.pauseLengthMs <= 0)
            return CliUsageError(self, QStringLiteral("--pause-for must be a duration such as 30s, 2m or 1h"));
    }
    // --text is the default, and --text-file, when given, replaces it with the file's contents.
    QString message = options.value(QStringLiteral("text"));
    if (options.has(QStringLiteral("text-file"))) {
        const CResult_Of<QString> text = ReadMessageFile(options.value(QStringLiteral("text-file")));
        if (!text.ok()) {
            CliErr(Err(QStringLiteral("cannot read %1: %2").arg(options.value(QStringLiteral("text-file")), text.result.text)));
            return 1;
        }
        message = text.value;
    }
    // Without --exclude this set stays empty and useExclusion is not set here.
    CExclusion_Numbers exclusion;
    if (options.has(QStringLiteral("exclude"))) {
        send.useExclusion = true;
        if (const CResult read = ReadExclusionFile(options.value(QStringLiteral("exclude")), exclusion); !read.ok()) {
            CliErr(Err(QStringLiteral("cannot read %1: %2").arg(options.value(QStringLiteral("exclude")), read.text)));
            return 1;
        }
    }
    // The recipient rules, duplicates and the exclusion file apply once, here.
    ImportCounters counters;
    // The counters gather what the reading dropped; the summary is printed before the empty check,
    // so a list whose every number was screened out still shows why nothing is left.
    CResult_Of<std::vector<CRun_Input_Row>> read =
        ReadNumbersFile(options.value(QStringLiteral("numbers")), message, send, exclusion, counters);
    if (!read.ok()) {
        CliErr(Err(QStringLiteral("cannot read %1: %2").arg(options.value(QStringLiteral("numbers")), read.result.text)));
        return 1;
    }
    const std::vector<CRun_Input_Row> rows = std::move(read.value);
    CliErr(BuildImportSummary(counters).trimmed());
    if (rows.empty()) {
        CliErr(Err(QStringLiteral("no numbers to send to")));
        return 1;
    }
    std::vector<CCampaign_Row_Input> loaded;
    loaded.reserve(rows.size());
    // Every row's text is checked against the chosen encoding before the server is opened; the
    // first refusal ends the command with 2 and no campaign is created.
    for (const CRun_Input_Row &row : rows) {
        if (!CliAcceptsMessageCharacters(QStringLiteral("campaign"), row.message, row.number, send.format.unicode,
                                         options.has(QStringLiteral("allow-question-marks"))))
            return 2;
        // Each row keeps its own message, so lines of the form number TAB message keep their own
        // text while the others carry the --text or --text-file message.
        loaded.push_back({row.number, row.message});
    }
    int exitCode = 0;
    // The server is opened only after the list has passed every check, so a refused list never
    // reaches it.
    auto store = OpenStore(options, &exitCode);
    if (!store)
        return exitCode;
    // Each PC brings its own modems; the screening was done at load.
    send.useExclusion = false;
    send.skipDuplicates = false;
    // Only the options of the definition built here go to the store, together with the campaign's
    // name, message and rows.
    const CRun_Definition definition = MakeRunDefinition(QStringLiteral("command line"), message, send);
    const auto created = store->CreateCampaign(name, message, definition.options, loaded);
    if (!created.ok()) {
        CliErr(Err(created.result.text));
        // CannotOpen means the server itself could not be reached and gives kExitStoreFailed; any
        // other failure gives 1.
        return created.result.code == EResult_Code::CannotOpen ? kExitStoreFailed : 1;
    }
    CliOut(QStringLiteral("campaign %1: %2 rows").arg(name).arg(loaded.size()));
    return 0;
}

// --- work -----------------------------------------------------------------------

// What `work` read from its arguments; the work itself is the core's campaign worker.
struct CWork
{
    // The send command's shared settings, which work fills in: devices, simulation, pacing, quiet
    // and continue-without-failed.
    CSend_Cli cli;
    // Stays 0 without --batch and is handed to the worker as it is.
    int batchSize = 0;
    int leaseSeconds = kDefaultLeaseSeconds;
    // 0 means no wait for delivery reports after the last row; only a positive value allows
    // WaitForReports.
    qint64 waitReportsMs = 0;
};

QString DeliveriesLine(const CCampaign_Deliveries &deliveries)
{
    return QStringLiteral("Delivered %1, Failed %2, Pending %3")
        .arg(deliveries.delivered).arg(deliveries.failed).arg(deliveries.pending);
}

// After the last row: this PC's modems are listened to for the reports and replies
// still to come (matched on the server, opt-outs shared) until no row of the campaign
// waits for its delivery or the time is up.
void WaitForReports(CCampaign_Store &store, const CCampaign_Info &campaign, const QString &owner,
                    const std::vector<CRun_Device> &devices, qint64 waitMs)
{
    // A failed Deliveries query counts as still pending, so a server outage keeps the wait going
    // instead of ending it early.
    const auto pending = [&] {
        const auto deliveries = store.Deliveries(campaign.id);
        return !deliveries.ok() || deliveries.value.pending > 0;
    };
    if (pending()) {
        CliErr(QStringLiteral("waiting up to %1 for the delivery reports still pending").arg(Duration(waitMs)));
        // The listener is a campaign run store bound to this campaign and this PC's name with an
        // empty list of claimed rows; the reports and replies that arrive are handed to it.
        auto listener = std::make_shared<CCampaign_Run_Store>(store, campaign.id, owner, std::vector<CClaimed_Row>());
        listener->SetDeviceKeys(CampaignServerDeviceKeys(devices));
        // Listening ends at the first stop signal or once nothing is pending, and otherwise after
        // waitMs.
        const CListen_Result listened =
            ListenForIncoming(devices, listener, waitMs, [&] { return stopSignals > 0 || !pending(); }, {});
        for (const QString &error : listened.errors)
            CliErr(Err(error));
    }
    // The delivery counts are printed whether or not the wait took place, and left out when the
    // query fails.
    if (const auto deliveries = store.Deliveries(campaign.id); deliveries.ok())
        CliOut(DeliveriesLine(deliveries.value));
}

// The worker's events as lines: rows on stdout (unless --quiet), the rest on stderr.
void PrintWorkEvent(const CCampaign_Work_Event &event, const QString &name, bool quiet)
{
    switch (event.kind) {
    // Row lines are 1-based: event index 0 prints as 1. Fields are the row number, the phone
    // number, the port and the text, tab-separated.
    case ECampaign_Work_Event_Kind::Row:
        if (!quiet)
            CliOutNow(QStringLiteral("%1\t%2\tCOM%3\t%4")
                          .arg(event.index + 1).arg(event.run.number).arg(event.run.port).arg(event.run.text));
        break;
    case ECampaign_Work_Event_Kind::DeviceLost:
        CliOutNow(QStringLiteral("device lost\tCOM%1\t%2").arg(event.run.port).arg(event.run.text));
        break;
    case ECampaign_Work_Event_Kind::DeviceBack:
        CliOutNow(QStringLiteral("device back\tCOM%1\t%2").arg(event.run.port).arg(event.run.text));
        break;
    case ECampaign_Work_Event_Kind::RecordFailed:
        // The event's text says what failed; the worker ends the batch after it.
        CliErr(Err(QStringLiteral("%1; the batch stops").arg(event.run.text)));
        break;
    case ECampaign_Work_Event_Kind::PauseStarted:
        CliOut(event.run.text);
        break;
    case ECampaign_Work_Event_Kind::Waiting:
        CliErr(Err(QStringLiteral("%1 (%2)").arg(kCampaignWaitingText, event.text)));
        break;
    case ECampaign_Work_Event_Kind::DatabaseBack:
        CliErr(Err(QStringLiteral("the database is back")));
        break;
    case ECampaign_Work_Event_Kind::LeasesReturned:
        // Returned rows went back to waiting for any PC; unconfirmed rows were in the middle of
        // being committed when their lease ran out.
        CliErr(QStringLiteral("leases ran out: %1 rows back to waiting, %2 committing rows unconfirmed")
                   .arg(event.returned).arg(event.unconfirmed));
        break;
    case ECampaign_Work_Event_Kind::Stopping:
        CliErr(QStringLiteral("Stopping: submissions under way finish first"));
        break;
    case ECampaign_Work_Event_Kind::CampaignStopped:
        CliErr(Err(QStringLiteral("campaign %1 was stopped; submissions under way finish").arg(name)));
        break;
    case ECampaign_Work_Event_Kind::OptOutsShared:
        CliErr(QStringLiteral("%1 numbers of this PC's Opt-out list added to the campaigns' opt-outs").arg(event.rows));
        break;
    // Batch starts print nothing; the case is listed so every event kind has a branch.
    case ECampaign_Work_Event_Kind::BatchStarted:
        break;
    }
}

// How the work ended, said as the command always said it; the exit status.
int ReportWorkEnd(const CCampaign_Work_Result &result, const QString &name)
{
    // NoRowsLeft is the only ending that can give 0, and then only when the result also counts as
    // success.
    int exitCode = 0;
    switch (result.end) {
    case ECampaign_Work_End::NoRowsLeft:
        CliErr(QStringLiteral("campaign %1: no rows left to send").arg(name));
        break;
    case ECampaign_Work_End::CampaignStopped:
        CliErr(QStringLiteral("campaign %1 is stopped").arg(name));
        exitCode = 1;
        break;
    // A stop asked for prints no line of its own here; the exit status alone marks it.
    case ECampaign_Work_End::StopAsked:
        exitCode = 1;
        break;
    case ECampaign_Work_End::NoDeviceLeft:
        CliErr(Err(QStringLiteral("no device left to work with")));
        exitCode = 1;
        break;
    case ECampaign_Work_End::RecordRefused:
        CliErr(Err(result.text));
        exitCode = 1;
        break;
    // Only a store failure gives kExitStoreFailed; the other failures give 1.
    case ECampaign_Work_End::StoreFailed:
        CliErr(Err(result.text));
        exitCode = kExitStoreFailed;
        break;
    }
    // As with send: a row of this PC that failed or went unconfirmed is not success.
    if (exitCode == 0 && !result.Success())
        exitCode = 1;
    // The totals line follows the reason on every ending, failures included, and counts only this
    // PC's rows.
    const CRun_Counts &totals = result.totals;
    CliOut(QStringLiteral("Sent %1, Failed %2, Unconfirmed %3, Excluded %4")
               .arg(totals.sent).arg(totals.failed).arg(totals.unconfirmed).arg(totals.excluded));
    return exitCode;
}

int Work(const CCli_Command &self, const QStringList &args)
{
    // The first list holds the options that take a value, the second the flags; the name comes as
    // the one positional argument.
    const CCli_Options options(args,
                               {QStringLiteral("port"), QStringLiteral("simulate"), QStringLiteral("database"),
                                QStringLiteral("batch"), QStringLiteral("lease"), QStringLiteral("delivery-log"),
                                QStringLiteral("wait-reports")},
                               {QStringLiteral("continue-without-failed"), QStringLiteral("quiet")});
    int exitCode = 0;
    const QString name = NameArgument(self, options, &exitCode);
    if (name.isEmpty())
        return exitCode;
    CWork work;
    CSend_Cli &cli = work.cli;
    // Each --port given is parsed in turn, and the first one that does not parse ends with a usage
    // error.
    for (const QString &argument : RepeatedOption(args, QStringLiteral("port"))) {
        const CResult_Of<CRun_Device> device = ParsePortArgument(argument);
        if (!device.ok())
            return CliUsageError(self, device.result.text);
        cli.options.devices.push_back(device.value);
    }
    if (options.has(QStringLiteral("simulate"))) {
        bool ok = false;
        const QString argument = options.value(QStringLiteral("simulate"));
        // --simulate is split at its first colon: "8:slow" gives 8 modems and profile "slow",
        // "8:a:b" keeps "a:b" as the profile, and with no colon the profile is empty.
        cli.simulate = argument.section(u':', 0, 0).toInt(&ok);
        cli.simulateProfile = argument.section(u':', 1);
        if (!ok || cli.simulate < 1 || cli.simulate > 32)
            return CliUsageError(self, QStringLiteral("--simulate must be 1 to 32 modems, optionally :PROFILE"));
        // The delivery log is accepted only with --simulate; on its own it is a usage error.
        cli.simulateLog = options.value(QStringLiteral("delivery-log"));
    } else if (options.has(QStringLiteral("delivery-log"))) {
        return CliUsageError(self, QStringLiteral("--delivery-log goes with --simulate"));
    }
    // Real ports and simulated modems may be given together; at least one of them is required.
    if (cli.options.devices.empty() && cli.simulate == 0)
        return CliUsageError(self, QStringLiteral("give at least one --port (or --simulate N)"));
    // The limit of 32 applies to the --port list; --simulate carries its own 1 to 32 range.
    if (cli.options.devices.size() > 32)
        return CliUsageError(self, QStringLiteral("a PC works with at most 32 devices"));
    if (options.has(QStringLiteral("lease"))) {
        bool ok = false;
        work.leaseSeconds = options.value(QStringLiteral("lease")).toInt(&ok);
        if (!ok || work.leaseSeconds < 5 || work.leaseSeconds > 3600)
            return CliUsageError(self, QStringLiteral("--lease must be 5 to 3600 seconds"));
    }
    if (options.has(QStringLiteral("batch"))) {
        bool ok = false;
        work.batchSize = options.value(QStringLiteral("batch")).toInt(&ok);
        if (!ok || work.batchSize < 1 || work.batchSize > 1000)
            return CliUsageError(self, QStringLiteral("--batch must be 1 to 1000 rows"));
    }
    cli.continueWithoutFailed = options.has(QStringLiteral("continue-without-failed"));
    cli.quiet = options.has(QStringLiteral("quiet"));
    if (options.has(QStringLiteral("wait-reports"))) {
        work.waitReportsMs = ParseDurationMs(options.value(QStringLiteral("wait-reports")));
        if (work.waitReportsMs <= 0)
            return CliUsageError(self, QStringLiteral("--wait-reports must be a duration such as 30s, 2m or 1h"));
    }

    auto store = OpenStore(options, &exitCode);
    if (!store)
        return exitCode;
    const auto campaign = FindCampaign(*store, name, &exitCode);
    if (!campaign)
        return exitCode;
    // The run options come from the campaign record, joined with this PC's devices; an empty
    // result means the record could not be read as this program's.
    const auto stored = CampaignRunOptions(*campaign, cli.options.devices);
    if (!stored) {
        CliErr(Err(QStringLiteral("campaign %1 was not written by this program").arg(name)));
        return 1;
    }
    // This replaces every run option gathered so far with the stored ones; the --port devices
    // survive only through what CampaignRunOptions returned.
    cli.options = *stored;
#ifdef BULKSMS_WITH_SIMULATOR
    // The simulator and its temporary folder live in this scope until Work returns, so the
    // simulated modems stay up through the work and the report wait.
    QTemporaryDir simFolder;
    CModem_Simulator sim;
    if (cli.simulate > 0 && !StartSimulation(cli, sim, simFolder.path()))
        return 1;
#else
    if (cli.simulate > 0) {
        CliErr(Err(QStringLiteral("this build has no modem simulator")));
        return 2;
    }
#endif
    // Devices are checked after any simulation has started.
    if (!CheckDevices(cli))
        return 1;
    CCampaign_Work_Setup setup;
    setup.store = store.get();
    setup.campaign = *campaign;
    // CampaignWorkerName is called again for the report wait, which is given the owner under this
    // name.
    setup.owner = CampaignWorkerName();
    setup.origin = QStringLiteral("command line");
    setup.options = cli.options;
    setup.pacing = cli.pacing;
    setup.batchSize = work.batchSize;
    setup.leaseSeconds = work.leaseSeconds;
    // The callback holds its own copies of the name and the quiet flag.
    setup.onEvent = [name, quiet = cli.quiet](const CCampaign_Work_Event &event) { PrintWorkEvent(event, name, quiet); };
    // The worker reads the signal count through this function instead of the global itself.
    setup.externalStops = [] { return int(stopSignals); };
    CliErr(QStringLiteral("working on campaign %1 as %2 with %3 devices (database %4)")
               .arg(name, setup.owner).arg(cli.options.devices.size()).arg(store->Where()));

    // Handlers for SIGINT, SIGTERM and SIGHUP are installed only around the work and the report
    // wait; the previous handlers are saved so they can be put back afterwards.
    struct sigaction action = {};
    action.sa_handler = OnCampaignSignal;
    struct sigaction previous[3] = {};
    const int stopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(stopSignalNumbers[i], &action, &previous[i]);
    // Cleared after the handlers are in place, so the worker starts with no stop counted.
    stopSignals = 0;
    CCampaign_Work worker(std::move(setup));
    const CCampaign_Work_Result result = worker.Work();
    // Reports are waited for only when every row has been sent, --wait-reports was given and the
    // campaign asks for reports; a stop or a failure skips the wait.
    if (result.end == ECampaign_Work_End::NoRowsLeft && work.waitReportsMs > 0 && cli.options.requestReports)
        WaitForReports(*store, *campaign, CampaignWorkerName(), cli.options.devices, work.waitReportsMs);
    // The saved handlers go back in the same order before the ending is printed.
    for (int i = 0; i < 3; ++i)
        sigaction(stopSignalNumbers[i], &previous[i], nullptr);
    return ReportWorkEnd(result, name);
}

// --- status, list, stop, resume, exclude ------------------------------------------

QString CountsText(const CCampaign_Counts &counts)
{
    QStringList parts;
    // States follow the order of kAllCampaignRowStates; states with no rows are left out, and a
    // campaign with no rows at all prints "no rows".
    for (ECampaign_Row_State state : kAllCampaignRowStates) {
        if (counts.Of(state) > 0)
            parts << QStringLiteral("%1 %2").arg(CampaignRowStateKey(state)).arg(counts.Of(state));
    }
    return parts.isEmpty() ? QStringLiteral("no rows") : parts.join(QStringLiteral(", "));
}

// A status asked while the server is away waits for it a while, saying so.
std::unique_ptr<CCampaign_Store> OpenStoreWaiting(const CCli_Options &options, int *exitCode)
{
    // The same choice of URL as OpenStore: the option first, then the environment.
    const QString url = options.has(QStringLiteral("database")) ? options.value(QStringLiteral("database"))
                                                                 : qEnvironmentVariable("BULKSMS_DATABASE");
    // Without a URL there is nothing to wait for, so OpenStore prints the refusal and sets the
    // exit status.
    if (url.isEmpty())
        return OpenStore(options, exitCode);
    QElapsedTimer waited;
    waited.start();
    bool said = false;
    for (;;) {
        auto store = CCampaign_Store::Open(url);
        if (store.ok())
            return std::move(store.value);
        // Only CannotOpen is waited out, retrying once a second for about 30 seconds; any other
        // failure, or the time running out, prints the last error and gives kExitStoreFailed.
        if (store.result.code != EResult_Code::CannotOpen || waited.elapsed() > 30000) {
            CliErr(Err(store.result.text));
            *exitCode = kExitStoreFailed;
            return nullptr;
        }
        // The waiting notice is printed once, not on each retry.
        if (!said)
            CliErr(Err(kCampaignWaitingText));
        said = true;
        QThread::msleep(1000);
    }
}

int Status(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("database")}, {});
    int exitCode = 0;
    const QString name = NameArgument(self, options, &exitCode);
    if (name.isEmpty())
        return exitCode;
    auto store = OpenStoreWaiting(options, &exitCode);
    if (!store)
        return exitCode;
    const auto campaign = FindCampaign(*store, name, &exitCode);
    if (!campaign)
        return exitCode;
    const auto status = store->Status(campaign->id);
    if (!status.ok()) {
        CliErr(Err(status.result.text));
        return kExitStoreFailed;
    }
    const CCampaign_Status &s = status.value;
    CliOut(QStringLiteral("Campaign %1: %2, created %3").arg(name, CampaignStateKey(s.info.state), RunTimeText(s.info.createdMs)));
    CliOut(QStringLiteral("Rows %1: %2").arg(s.counts.Total()).arg(CountsText(s.counts)));
    for (const CCampaign_Share &owner : s.owners)
        CliOut(QStringLiteral("PC %1: %2").arg(owner.owner, CountsText(owner.counts)));
    for (const CCampaign_Share &device : s.devices)
        CliOut(QStringLiteral("PC %1 COM%2: %3").arg(device.owner).arg(device.device).arg(CountsText(device.counts)));
    for (const CCampaign_Worker &worker : s.workers) {
        // Whole seconds, truncated: 2999 ms since last seen prints as 2.
        const qint64 seconds = worker.sinceSeenMs / 1000;
        // A working PC says so at least every third of its lease.
        if (worker.note == u"working" && seconds > worker.leaseSeconds / 3 + 10)
            CliOut(QStringLiteral("PC %1: not heard from for %2 s (%3, or gone: its rows go back when its lease runs out)")
                       .arg(worker.owner).arg(seconds).arg(kCampaignWaitingText));
        else
            CliOut(QStringLiteral("PC %1: %2, heard from %3 s ago").arg(worker.owner, worker.note).arg(seconds));
    }
    // Delivery counts are shown only for a campaign whose stored options ask for reports; options
    // read with no devices are enough for that test, and a record that cannot be read skips the
    // line.
    if (const auto sendOptions = CampaignRunOptions(s.info, {}); sendOptions && sendOptions->requestReports) {
        const auto deliveries = store->Deliveries(campaign->id);
        if (!deliveries.ok()) {
            CliErr(Err(deliveries.result.text));
            return kExitStoreFailed;
        }
        CliOut(DeliveriesLine(deliveries.value));
    }
    // The rate has one decimal; a negative estimate means none yet and prints as --:--:--.
    CliOut(QStringLiteral("Rate %1 per minute, %2 left")
               .arg(s.ratePerMinute, 0, 'f', 1)
               .arg(s.etaMs < 0 ? QStringLiteral("--:--:--") : Duration(s.etaMs)));
    return 0;
}

int List(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("database")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    int exitCode = 0;
    auto store = OpenStore(options, &exitCode);
    if (!store)
        return exitCode;
    const auto listed = store->List();
    if (!listed.ok()) {
        CliErr(Err(listed.result.text));
        return kExitStoreFailed;
    }
    // One tab-separated line per campaign: name, state, creation time, row total and the counts by
    // state.
    for (const CCampaign_Summary &c : listed.value)
        CliOut(QStringLiteral("%1\t%2\t%3\t%4 rows\t%5")
                   .arg(c.info.name, CampaignStateKey(c.info.state), RunTimeText(c.info.createdMs))
                   .arg(c.counts.Total())
                   .arg(CountsText(c.counts)));
    return 0;
}

// stop and resume both come here with the state to set; the printed line names the state that was
// asked for.
int SetState(const CCli_Command &self, const QStringList &args, ECampaign_State state)
{
    const CCli_Options options(args, {QStringLiteral("database")}, {});
    int exitCode = 0;
    const QString name = NameArgument(self, options, &exitCode);
    if (name.isEmpty())
        return exitCode;
    auto store = OpenStore(options, &exitCode);
    if (!store)
        return exitCode;
    const auto campaign = FindCampaign(*store, name, &exitCode);
    if (!campaign)
        return exitCode;
    if (const CResult set = store->SetState(campaign->id, state); !set.ok()) {
        CliErr(Err(set.text));
        return kExitStoreFailed;
    }
    CliOut(QStringLiteral("campaign %1 %2").arg(name, CampaignStateKey(state)));
    return 0;
}

int Exclude(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("database"), QStringLiteral("file")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.has(QStringLiteral("file")))
        return CliUsageError(self, QStringLiteral("--file is missing"));
    QStringList numbers;
    // The file is read before the server is opened, so an unreadable file never leads to a
    // connection.
    const CResult loaded = LoadExclusionFile(options.value(QStringLiteral("file")), numbers);
    if (!loaded.ok()) {
        CliErr(Err(QStringLiteral("cannot read %1: %2").arg(options.value(QStringLiteral("file")), loaded.text)));
        return 1;
    }
    int exitCode = 0;
    auto store = OpenStore(options, &exitCode);
    if (!store)
        return exitCode;
    const auto added = store->AddExclusions(numbers);
    if (!added.ok()) {
        CliErr(Err(added.result.text));
        return kExitStoreFailed;
    }
    // The first count is the numbers read from the file, the second the count AddExclusions
    // returned as new.
    CliOut(QStringLiteral("%1 numbers opted out (%2 new)").arg(numbers.size()).arg(added.value));
    return 0;
}

int RunCampaign(const CCli_Command &self, const QStringList &args)
{
    if (args.isEmpty())
        return CliUsageError(self, QStringLiteral("give a campaign command: create, work, status, stop, resume, list, exclude"));
    // The verb is the first argument, and the chosen subcommand gets the rest without it.
    const QString verb = args.first();
    const QStringList rest = args.mid(1);
    if (verb == u"create")
        return Create(self, rest);
    if (verb == u"work")
        return Work(self, rest);
    if (verb == u"status")
        return Status(self, rest);
    if (verb == u"stop")
        return SetState(self, rest, ECampaign_State::Stopped);
    if (verb == u"resume")
        return SetState(self, rest, ECampaign_State::Running);
    if (verb == u"list")
        return List(self, rest);
    if (verb == u"exclude")
        return Exclude(self, rest);
    return CliUsageError(self, QStringLiteral("unknown campaign command '%1'").arg(verb));
}

// A namespace-scope object whose construction hands the command's name, usage, description and
// entry point to CCli_Registration.
const CCli_Registration registration{CCli_Command{
    QStringLiteral("campaign"),
    QStringLiteral("campaign create --name NAME --numbers FILE (--text TEXT | --text-file FILE) [--unicode | "
                   "--allow-question-marks] [--flash] [--skip-duplicates] [--exclude FILE] [--retry N] [--reports] "
                   "[--pause-every N --pause-for DURATION]\n"
                   "       campaign work NAME (--port COMn[:pdu|:text][:smsc=NUMBER]... | --simulate N[:PROFILE] "
                   "[--delivery-log FILE]) [--batch N] [--lease SECONDS] [--wait-reports DURATION] [--continue-without-failed] "
                   "[--quiet]\n"
                   "       campaign status NAME | stop NAME | resume NAME | list | exclude --file FILE\n"
                   "       (each takes --database URL; default BULKSMS_DATABASE)"),
    QStringLiteral("Campaigns shared by several PCs on a PostgreSQL server: create loads a list once, work sends "
                   "it through this PC's modems alongside the other PCs until no row is left or it is stopped, "
                   "status shows the rows by state, per PC and per modem."),
    RunCampaign}};

} // namespace
