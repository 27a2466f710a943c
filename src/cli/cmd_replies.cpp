// bulksms replies, bulksms inbox: the messages that came back.

#include "cli_command.h"
#include "cli_store_text.h"
#include "send_cli_setup.h"

#include "runs/run_store_location.h"
#include "sending/incoming_listener.h"

#include <mutex>

namespace {

int Failure(const CResult &result)
{
    CliErr(result.text);
    return 1;
}

QString ReplyLine(const CReply_Record &r)
{
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
        .arg(RunTimeText(r.reply.receivedMs), r.reply.device, CliEscape(r.reply.sender), CliEscape(r.reply.text))
        .arg(r.run > 0 ? QStringLiteral("run %1 row %2").arg(r.run).arg(r.row + 1) : QStringLiteral("-"))
        .arg(QStringList{r.reply.optOut ? QStringLiteral("opt-out") : QString(),
                         r.reply.complete ? QString() : QStringLiteral("incomplete")}
                 .join(u' ')
                 .trimmed());
}

int RunReplies(const CCli_Command &self, const QStringList &args)
{
    if (args.value(0) != u"list")
        return CliUsageError(self, args.isEmpty() ? QStringLiteral("list?")
                                                  : QStringLiteral("unknown action '%1'").arg(args.first()));
    if (args.size() > 1)
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(args.at(1)));
    auto store = OpenRunStore();
    if (!store.ok())
        return Failure(store.result);
    auto replies = store.value->Replies();
    if (!replies.ok())
        return Failure(replies.result);
    for (const CReply_Record &reply : replies.value)
        CliOut(ReplyLine(reply));
    return 0;
}

int RunInbox(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("port"), QStringLiteral("listen")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    std::vector<CRun_Device> devices;
    for (const QString &argument : RepeatedOption(args, QStringLiteral("port"))) {
        QString error;
        const auto device = ParsePortArgument(argument, &error);
        if (!device)
            return CliUsageError(self, error);
        devices.push_back(*device);
    }
    if (devices.empty())
        return CliUsageError(self, QStringLiteral("give at least one --port"));
    int listenMs = 0;
    if (options.has(QStringLiteral("listen"))) {
        listenMs = ParseDurationMs(options.value(QStringLiteral("listen")));
        if (listenMs <= 0)
            return CliUsageError(self, QStringLiteral("--listen must be a duration such as 30s, 2m or 1h"));
    }
    auto store = OpenRunStore();
    if (!store.ok())
        return Failure(store.result);
    std::shared_ptr<CRun_Store> shared(std::move(store.value));
    std::mutex printing;
    CIncoming_Reader::CCallbacks callbacks;
    callbacks.reply = [&](const CReply_Record &reply) {
        std::lock_guard guard(printing);
        CliOutNow(QStringLiteral("reply\t") + ReplyLine(reply));
    };
    callbacks.report = [&](const CReport_Record &r) {
        std::lock_guard guard(printing);
        CliOutNow(QStringLiteral("report\t%1\t%2\t%3\t%4\t%5\t%6")
                      .arg(r.report.device)
                      .arg(r.report.reference)
                      .arg(CliEscape(r.report.recipient), DeliveryStateKey(r.report.state), CliEscape(r.report.text))
                      .arg(r.run > 0 ? QStringLiteral("run %1 row %2").arg(r.run).arg(r.row + 1)
                                     : QStringLiteral("unmatched")));
    };
    const CListen_Result result = ListenForIncoming(devices, shared, listenMs, {}, callbacks);
    for (const QString &error : result.errors)
        CliErr(QStringLiteral("bulksms inbox: ") + error);
    CliErr(QStringLiteral("%1 replies, %2 status reports stored").arg(result.replies).arg(result.reports));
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
