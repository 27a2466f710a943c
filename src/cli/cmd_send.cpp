// bulksms send: a whole sending run from the command line, on the run engine the
// window uses.

#include "cli_command.h"
#include "cli_input.h"
#include "send_cli_quota.h"
#include "send_cli_run.h"
#include "send_cli_setup.h"

#include "core/app/data_folder.h"
#include "core/app/message_file.h"
#include "core/import/import_summary.h"
#include "core/runs/run_store_location.h"
#include "core/sending/run_resume.h"

#include <QFile>

namespace {

// The options that take a value. --port and --quota may repeat and are gathered from the raw args
// with RepeatedOption.
const QStringList kValueOptions{
    QStringLiteral("numbers"),    QStringLiteral("text"),      QStringLiteral("text-file"),
    QStringLiteral("port"),       QStringLiteral("exclude"),   QStringLiteral("retry"),
    QStringLiteral("pause-every"), QStringLiteral("pause-for"), QStringLiteral("rows-out"),
    QStringLiteral("simulate"),   QStringLiteral("quota"),     QStringLiteral("resume"),
    QStringLiteral("wait-reports")};
// The options that take no value; each is only tested for presence.
const QStringList kFlagOptions{QStringLiteral("unicode"),         QStringLiteral("flash"),
                               QStringLiteral("skip-duplicates"), QStringLiteral("save-sent-items"),
                               QStringLiteral("continue-without-failed"), QStringLiteral("dry-run"),
                               QStringLiteral("quiet"),           QStringLiteral("allow-question-marks"),
                               QStringLiteral("include-unconfirmed"), QStringLiteral("reports")};

// What a resumed run takes from the run it continues: none of these may be given with
// --resume, so that the rest of a campaign never goes out differently from its start.
const QStringList kStoredWithTheRun{
    QStringLiteral("numbers"),        QStringLiteral("text"),            QStringLiteral("text-file"),
    QStringLiteral("unicode"),        QStringLiteral("flash"),           QStringLiteral("skip-duplicates"),
    QStringLiteral("save-sent-items"), QStringLiteral("retry"),          QStringLiteral("pause-every"),
    QStringLiteral("pause-for"),      QStringLiteral("quota"),           QStringLiteral("allow-question-marks"),
    QStringLiteral("reports")};

// The numeric and switch options; an error text on a bad value.
QString ReadSwitches(const CCli_Options &options, CSend_Cli &cli)
{
    // The flags are assigned whatever their presence says, so a missing flag leaves its field
    // false. ResumeSend later overwrites cli.options with the stored run's options, and only the
    // cli-level fields read here carry over.
    CSend_Options &send = cli.options;
    send.format.unicode = options.has(QStringLiteral("unicode"));
    send.format.flash = options.has(QStringLiteral("flash"));
    send.skipDuplicates = options.has(QStringLiteral("skip-duplicates"));
    send.saveSentItems = options.has(QStringLiteral("save-sent-items"));
    send.requestReports = options.has(QStringLiteral("reports"));
    cli.continueWithoutFailed = options.has(QStringLiteral("continue-without-failed"));
    cli.dryRun = options.has(QStringLiteral("dry-run"));
    cli.quiet = options.has(QStringLiteral("quiet"));
    cli.rowsOut = options.value(QStringLiteral("rows-out"));
    // --wait-reports is accepted without --reports only with --resume, since --reports cannot be
    // given there and the resumed run brings its own setting.
    if (options.has(QStringLiteral("wait-reports"))) {
        cli.waitReportsMs = ParseDurationMs(options.value(QStringLiteral("wait-reports")));
        if (cli.waitReportsMs <= 0)
            return QStringLiteral("--wait-reports must be a duration such as 30s, 2m or 1h");
        if (!send.requestReports && !options.has(QStringLiteral("resume")))
            return QStringLiteral("--wait-reports goes with --reports");
    }
    if (options.has(QStringLiteral("retry"))) {
        bool ok = false;
        // --retry must parse and lie in 0 to 10, so "11", "-1" and "x" are refused.
        send.retries = options.value(QStringLiteral("retry")).toInt(&ok);
        if (!ok || send.retries < 0 || send.retries > 10)
            return QStringLiteral("--retry must be 0 to 10");
    }
    const bool every = options.has(QStringLiteral("pause-every"));
    // --pause-every and --pause-for must both be given or both be left out.
    if (every != options.has(QStringLiteral("pause-for")))
        return QStringLiteral("--pause-every and --pause-for go together");
    if (every) {
        bool ok = false;
        // Both pause values are parsed before either is checked, and the message-count error is
        // reported first.
        send.pauseEvery = options.value(QStringLiteral("pause-every")).toInt(&ok);
        send.pauseLengthMs = ParseDurationMs(options.value(QStringLiteral("pause-for")));
        if (!ok || send.pauseEvery <= 0)
            return QStringLiteral("--pause-every must be a number of messages above 0");
        if (send.pauseLengthMs <= 0)
            return QStringLiteral("--pause-for must be a duration such as 30s, 2m or 1h");
    }
    return QString();
}

// Ports, simulation, message; an error text on a bad value.
QString ReadDevicesAndMessage(const CCli_Options &options, const QStringList &args, CSend_Cli &cli,
                              bool needsDevicesAndMessage = true)
{
    // Ports are compared by number only, so COM3:pdu and COM3:text count as the same port given
    // twice.
    for (const QString &argument : RepeatedOption(args, QStringLiteral("port"))) {
        const CResult_Of<CRun_Device> device = ParsePortArgument(argument);
        if (!device.ok())
            return device.result.text;
        for (const CRun_Device &known : cli.options.devices) {
            if (known.portNumber == device.value.portNumber)
                return QStringLiteral("--port %1 is given twice").arg(device.value.portName);
        }
        cli.options.devices.push_back(device.value);
    }
    if (options.has(QStringLiteral("simulate"))) {
        const QString argument = options.value(QStringLiteral("simulate"));
        bool ok = false;
        // The count is the text before the first colon and the profile is the rest. "2" gives 2
        // with an empty profile, and "2:P" gives 2 with profile P.
        cli.simulate = argument.section(u':', 0, 0).toInt(&ok);
        cli.simulateProfile = argument.section(u':', 1);
        if (!ok || cli.simulate < 1 || cli.simulate > kMaxChosenDevices)
            return QStringLiteral("--simulate must be 1 to %1 modems, optionally :PROFILE").arg(kMaxChosenDevices);
    }
    // The limit counts only the --port devices; --simulate has its own range check above.
    if (cli.options.devices.size() > size_t(kMaxChosenDevices))
        return QStringLiteral("a run takes at most %1 devices").arg(kMaxChosenDevices);
    // ResumeSend passes false, because the stored run supplies the message and, unless --port is
    // given, the devices.
    if (!needsDevicesAndMessage)
        return QString();
    // A new run needs a real port or a simulation.
    if (cli.options.devices.empty() && cli.simulate == 0)
        return QStringLiteral("give at least one --port (or --simulate N)");
    const bool hasText = options.has(QStringLiteral("text"));
    // Exactly one of --text and --text-file is needed, which rules out both and neither.
    if (hasText == options.has(QStringLiteral("text-file")))
        return QStringLiteral("give either --text or --text-file");
    if (!options.has(QStringLiteral("numbers")))
        return QStringLiteral("--numbers is missing");
    return QString();
}

// --quota, each given once per port; it turns the run into quota mode.
QString ReadQuota(const QStringList &args, CSend_Cli &cli)
{
    // One --quota may carry several entries, and a port given in any earlier entry is refused. Any
    // --quota switches the run to quota mode.
    for (const QString &argument : RepeatedOption(args, QStringLiteral("quota"))) {
        const auto entries = ParseQuotaArgument(argument);
        if (!entries.ok())
            return entries.result.text;
        for (const CCli_Quota_Entry &entry : entries.value) {
            for (const CCli_Quota_Entry &known : cli.quota) {
                if (known.portNumber == entry.portNumber)
                    return QStringLiteral("--quota gives COM%1 twice").arg(entry.portNumber);
            }
            cli.quota.push_back(entry);
        }
        cli.options.quotaMode = true;
    }
    return QString();
}

// The numbers, message and exclusion files; false (with the message printed) when
// one cannot be read.
bool ReadInputFiles(const CCli_Options &options, CSend_Cli &cli)
{
    // The message starts as the --text value, and a readable --text-file replaces it.
    QString message = options.value(QStringLiteral("text"));
    if (options.has(QStringLiteral("text-file"))) {
        const CResult_Of<QString> text = ReadMessageFile(options.value(QStringLiteral("text-file")));
        if (!text.ok()) {
            CliErr(QStringLiteral("bulksms send: cannot read %1: %2").arg(options.value(QStringLiteral("text-file")), text.result.text));
            return false;
        }
        message = text.value;
    }
    // The exclusion list is read before the numbers, so ReadNumbersFile can screen the rows
    // against it.
    if (options.has(QStringLiteral("exclude"))) {
        cli.options.useExclusion = true;
        if (const CResult read = ReadExclusionFile(options.value(QStringLiteral("exclude")), cli.exclusion); !read.ok()) {
            CliErr(QStringLiteral("bulksms send: cannot read %1: %2").arg(options.value(QStringLiteral("exclude")), read.text));
            return false;
        }
    }
    // ReadNumbersFile fills the counters while reading, and their summary goes to stderr trimmed.
    ImportCounters counters;
    CResult_Of<std::vector<CRun_Input_Row>> rows =
        ReadNumbersFile(options.value(QStringLiteral("numbers")), message, cli.options, cli.exclusion, counters);
    if (!rows.ok()) {
        CliErr(QStringLiteral("bulksms send: cannot read %1: %2").arg(options.value(QStringLiteral("numbers")), rows.result.text));
        return false;
    }
    cli.rows = std::move(rows.value);
    CliErr(BuildImportSummary(counters).trimmed());
    return true;
}

// --resume ID: the rows the run left not sent (and its unconfirmed rows with
// --include-unconfirmed), with its message, options and devices; --port replaces the
// devices, --simulate and the output switches work as for a new run.
int ResumeSend(const CCli_Command &self, const CCli_Options &options, const QStringList &args)
{
    // Any option stored with the run is refused by name before anything else is read.
    for (const QString &name : kStoredWithTheRun) {
        if (options.has(name))
            return CliUsageError(self, QStringLiteral("--%1 cannot be given with --resume: the run's own is used").arg(name));
    }
    bool isNumber = false;
    const qint64 id = options.value(QStringLiteral("resume")).toLongLong(&isNumber);
    if (!isNumber || id <= 0)
        return CliUsageError(self, QStringLiteral("--resume needs a run id (bulksms runs list shows them)"));
    CSend_Cli cli;
    // The switches are read before the store is opened, so a bad value fails as a usage error
    // without touching the store.
    QString error = ReadSwitches(options, cli);
    if (!error.isEmpty())
        return CliUsageError(self, error);
    auto store = OpenRunStore();
    if (!store.ok()) {
        CliErr(QStringLiteral("bulksms send: ") + store.result.text);
        // A store that cannot be opened has its own exit code, apart from the 1 of a failed plan.
        return kExitStoreFailed;
    }
    CResult_Of<CResume_Plan> plan =
        PlanResume(*store.value, id, options.has(QStringLiteral("include-unconfirmed")));
    if (!plan.ok()) {
        CliErr(QStringLiteral("bulksms send: ") + plan.result.text);
        return 1;
    }
    // The stored devices are kept aside and cleared, so that a --port list replaces them and an
    // empty one restores them.
    const std::vector<CRun_Device> storedDevices = plan.value.options.devices;
    cli.options = plan.value.options;
    cli.options.devices.clear();
    error = ReadDevicesAndMessage(options, args, cli, false);
    if (!error.isEmpty())
        return CliUsageError(self, error);
    if (cli.options.devices.empty()) {
        cli.options.devices = storedDevices;
    } else if (cli.options.quotaMode) {
        return CliUsageError(self, QStringLiteral("--port cannot change the devices of a run with quotas"));
    }
    if (cli.options.quotaMode) {
        // Each device gives one quota entry: nullopt when its quota was automatic, otherwise its
        // stored number.
        for (const CRun_Device &device : cli.options.devices)
            cli.quota.push_back({device.portNumber, device.quotaAuto ? std::nullopt : std::optional<int>(device.quota)});
    }
    if (cli.options.useExclusion && !options.has(QStringLiteral("exclude")))
        cli.options.useExclusion = false; // screened when the run was loaded; no list given now
    if (options.has(QStringLiteral("exclude"))) {
        cli.options.useExclusion = true;
        if (const CResult read = ReadExclusionFile(options.value(QStringLiteral("exclude")), cli.exclusion); !read.ok()) {
            CliErr(QStringLiteral("bulksms send: cannot read %1: %2").arg(options.value(QStringLiteral("exclude")), read.text));
            return 1;
        }
    }
    // The rows to send come from the plan, so no numbers file is read on resume.
    cli.rows = std::move(plan.value.rows);
    // The definition is made with the origin "command line", which runs show prints as From.
    cli.resumeDefinition = plan.value.Definition(QStringLiteral("command line"));
    // The unconfirmed count is reported whether those rows are sent again or left out.
    CliErr(QStringLiteral("resuming run %1: %2 rows to send, %3 unconfirmed %4")
               .arg(id)
               .arg(cli.rows.size())
               .arg(plan.value.unconfirmed.size())
               .arg(options.has(QStringLiteral("include-unconfirmed")) ? QStringLiteral("sent again")
                                                                        : QStringLiteral("left out")));
    return ExecuteSend(cli);
}

int RunSend(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, kValueOptions, kFlagOptions);
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    // --resume branches off before the --include-unconfirmed check, which only a new run fails.
    if (options.has(QStringLiteral("resume")))
        return ResumeSend(self, options, args);
    if (options.has(QStringLiteral("include-unconfirmed")))
        return CliUsageError(self, QStringLiteral("--include-unconfirmed goes with --resume"));
    CSend_Cli cli;
    // Each reader runs only while no error has been found, so the first error is the one reported.
    QString error = ReadSwitches(options, cli);
    if (error.isEmpty())
        error = ReadDevicesAndMessage(options, args, cli);
    if (error.isEmpty())
        error = ReadQuota(args, cli);
    if (!error.isEmpty())
        return CliUsageError(self, error);
    if (!ReadInputFiles(options, cli))
        return 1;
    // The rows can still be empty after a successful read, and then nothing is sent and the exit
    // code is 1.
    if (cli.rows.empty()) {
        CliErr(QStringLiteral("bulksms send: no numbers to send to"));
        return 1;
    }
    // Every row's message is checked before sending starts, and the first refused row gives exit
    // code 2.
    for (const CRun_Input_Row &row : cli.rows) {
        if (!CliAcceptsMessageCharacters(self.name, row.message, row.number, cli.options.format.unicode,
                                         options.has(QStringLiteral("allow-question-marks"))))
            return 2;
    }
    return ExecuteSend(cli);
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("send"),
    QStringLiteral("send --numbers FILE (--text TEXT | --text-file FILE) --port COMn[:pdu|:text][:smsc=NUMBER]... "
                   "[--unicode | --allow-question-marks] [--flash] [--skip-duplicates] [--exclude FILE] [--retry N] "
                   "[--pause-every N --pause-for DURATION] [--save-sent-items] [--reports [--wait-reports DURATION]] "
                   "[--continue-without-failed] "
                   "[--quota COMn=N|auto[,...]] [--rows-out FILE] [--dry-run] [--simulate N[:PROFILE]] [--quiet]\n"
                   "       send --resume ID [--include-unconfirmed] [--port COMn...] [--exclude FILE] [--rows-out FILE] "
                   "[--continue-without-failed] [--dry-run] [--simulate N[:PROFILE]] [--quiet]"),
    QStringLiteral("Sends a message to every number of a file through one or more modems, as the window's run does. "
                   "With --resume, sends the rows a stopped or interrupted run left not sent, with that run's "
                   "message, options and devices; its unconfirmed rows (they may have been delivered) only with "
                   "--include-unconfirmed. Prints the run's id last on stderr."),
    RunSend}};

} // namespace
