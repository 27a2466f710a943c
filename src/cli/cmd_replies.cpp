// bulksms replies, bulksms inbox: the messages that came back.

#include "cli_command.h"
#include "cli_incoming_text.h"
#include "send_cli_setup.h"

#include "core/runs/run_store_location.h"
#include "core/sending/incoming_listener.h"

#include <mutex>

namespace {

// Prints the store's error text and gives exit code 1. Every store failure in both commands here
// goes through it.
int Failure(const CResult &result)
{
    CliErr(result.text);
    return 1;
}

int RunReplies(const CCli_Command &self, const QStringList &args)
{
    // args.value(0) is empty when no action is given, so a missing action and an unknown one both
    // land here, each with its own text.
    if (args.value(0) != u"list")
        return CliUsageError(self, args.isEmpty() ? QStringLiteral("list?")
                                                  : QStringLiteral("unknown action '%1'").arg(args.first()));
    // "list" takes nothing after it.
    if (args.size() > 1)
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(args.at(1)));
    auto store = OpenRunStore();
    if (!store.ok())
        return Failure(store.result);
    auto replies = store.value->Replies();
    if (!replies.ok())
        return Failure(replies.result);
    for (const CReply_Record &reply : replies.value)
        CliOut(CliReplyLine(reply));
    return 0;
}

int RunInbox(const CCli_Command &self, const QStringList &args)
{
    // --port is collected from the raw args with RepeatedOption because it may be given more than
    // once.
    const CCli_Options options(args, {QStringLiteral("port"), QStringLiteral("listen")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    std::vector<CRun_Device> devices;
    // Each --port is parsed on its own, and the first bad one stops the command before the store
    // is opened.
    for (const QString &argument : RepeatedOption(args, QStringLiteral("port"))) {
        const CResult_Of<CRun_Device> device = ParsePortArgument(argument);
        if (!device.ok())
            return CliUsageError(self, device.result.text);
        devices.push_back(device.value);
    }
    if (devices.empty())
        return CliUsageError(self, QStringLiteral("give at least one --port"));
    // listenMs stays 0 without --listen.
    int listenMs = 0;
    if (options.has(QStringLiteral("listen"))) {
        listenMs = ParseDurationMs(options.value(QStringLiteral("listen")));
        // A result of 0 or less from ParseDurationMs counts as invalid.
        if (listenMs <= 0)
            return CliUsageError(self, QStringLiteral("--listen must be a duration such as 30s, 2m or 1h"));
    }
    auto store = OpenRunStore();
    if (!store.ok())
        return Failure(store.result);
    // ListenForIncoming takes the store as a shared_ptr, so ownership moves out of the open result
    // here.
    std::shared_ptr<CRun_Store> shared(std::move(store.value));
    // The mutex serialises the two callbacks, so a reply line and a report line printed at the
    // same moment cannot interleave.
    std::mutex printing;
    CIncoming_Reader::CCallbacks callbacks;
    // The callbacks capture locals by reference; they stay valid because ListenForIncoming has
    // returned before this function ends.
    callbacks.reply = [&](const CReply_Record &reply) {
        std::lock_guard guard(printing);
        CliOutNow(QStringLiteral("reply\t") + CliReplyLine(reply));
    };
    callbacks.report = [&](const CReport_Record &r) {
        std::lock_guard guard(printing);
        CliOutNow(QStringLiteral("report\t") + CliReportLine(r));
    };
    const CListen_Result result = ListenForIncoming(devices, shared, listenMs, {}, callbacks);
    // Each error goes to stderr with the command prefix, and the stored totals line follows on
    // stderr.
    for (const QString &error : result.errors)
        CliErr(QStringLiteral("bulksms inbox: ") + error);
    CliErr(QStringLiteral("%1 replies, %2 status reports stored").arg(result.replies).arg(result.reports));
    // Any error makes the exit code 1, even when replies and reports were stored.
    return result.errors.isEmpty() ? 0 : 1;
}

const CCli_Registration replies{CCli_Command{
    QStringLiteral("replies"),
    QStringLiteral("replies list"),
    QStringLiteral("Lists the messages that came back, newest first: time read, device, sender, text, the run and "
                   "row they answer (\"-\" when the sender was no recipient), and \"opt-out\" / \"incomplete\"; "
                   "tab separated."),
    RunReplies}};

const CCli_Registration inbox{CCli_Command{
    QStringLiteral("inbox"),
    QStringLiteral("inbox --port COMn... [--listen DURATION]"),
    QStringLiteral("Reads what the modems hold now (replies and status reports), keeps it in the run database and "
                   "deletes it from the modems once kept; with --listen, also what they announce for that long. "
                   "One line per message (\"reply\" or \"report\"); a reply that is an opt-out word puts its "
                   "sender in the Opt-out exclusion list."),
    RunInbox}};

} // namespace
