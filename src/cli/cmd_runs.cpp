// bulksms runs: the record of sending runs kept in the run database.

#include "cli_command.h"
#include "cli_store_text.h"

#include "core/runs/run_store_location.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Prints the store's error text and gives exit code 1.
int StoreFailure(const CResult &result)
{
    CliErr(result.text);
    return 1;
}

// Parses the stored device JSON as an array and shows each device's display name, or its name when
// the display is empty. Text that is not a JSON array gives an empty array and so an empty string.
// Entries named COM3 with no display and COM4 with display "Modem" give "COM3, Modem".
QString DevicesText(const QByteArray &json)
{
    QStringList devices;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
        const QJsonObject device = v.toObject();
        const QString display = device.value(QStringLiteral("display")).toString();
        devices << (display.isEmpty() ? device.value(QStringLiteral("name")).toString() : display);
    }
    return devices.join(QStringLiteral(", "));
}

// Takes no arguments and prints one tab-separated line per run, in the order ListRuns returns
// them.
int List(const CCli_Command &self, const QStringList &args)
{
    if (!args.isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(args.first()));
    auto store = OpenRunStore();
    if (!store.ok())
        return StoreFailure(store.result);
    auto runs = store.value->ListRuns();
    if (!runs.ok())
        return StoreFailure(runs.result);
    for (const CRun_Summary &run : runs.value) {
        const CRun_Counts_By_State &c = run.counts;
        CliOut(QStringLiteral("%1\t%2\t%3\t%4 rows\t%5 sent\t%6 failed\t%7 unconfirmed\t%8 not sent")
                   .arg(run.id)
                   .arg(RunStateKey(run.state), RunTimeText(run.startedMs))
                   .arg(run.rowCount)
                   .arg(c.sent)
                   .arg(c.failed)
                   .arg(c.UnconfirmedTotal())
                   .arg(c.NotTriedTotal()));
    }
    return 0;
}

int Show(const CCli_Command &self, const QStringList &args)
{
    // Show takes one positional run id and the --rows flag.
    const CCli_Options options(args, {}, {QStringLiteral("rows")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    bool isNumber = false;
    // value(0) is empty when no id is given, which leaves isNumber false.
    const qint64 id = options.positional().value(0).toLongLong(&isNumber);
    // More than one positional, a non-number, and an id of 0 or less are all refused with the same
    // text.
    if (options.positional().size() != 1 || !isNumber || id <= 0)
        return CliUsageError(self, QStringLiteral("show needs one run id"));
    auto store = OpenRunStore();
    if (!store.ok())
        return StoreFailure(store.result);
    auto run = store.value->Run(id);
    if (!run.ok())
        return StoreFailure(run.result);
    const CRun_Summary &r = run.value;
    const CRun_Counts_By_State &c = r.counts;
    CliOut(QStringLiteral("Run: %1").arg(r.id));
    CliOut(QStringLiteral("State: %1").arg(RunStateKey(r.state)));
    CliOut(QStringLiteral("Started: %1").arg(RunTimeText(r.startedMs)));
    CliOut(QStringLiteral("Ended: %1").arg(RunTimeText(r.endedMs)));
    CliOut(QStringLiteral("From: %1").arg(r.definition.origin));
    // Resumes, Resumed by and Discarded lines are printed only when their value is above 0.
    if (r.definition.resumedFrom > 0)
        CliOut(QStringLiteral("Resumes: %1").arg(r.definition.resumedFrom));
    if (r.resumedBy > 0)
        CliOut(QStringLiteral("Resumed by: %1").arg(r.resumedBy));
    if (r.discardedMs > 0)
        CliOut(QStringLiteral("Discarded: %1").arg(RunTimeText(r.discardedMs)));
    CliOut(QStringLiteral("Devices: %1").arg(DevicesText(r.definition.devices)));
    CliOut(QStringLiteral("Message: %1").arg(CliEscape(r.definition.message)));
    CliOut(QStringLiteral("Rows: %1").arg(r.rowCount));
    CliOut(QStringLiteral("Sent: %1").arg(c.sent));
    CliOut(QStringLiteral("Failed: %1").arg(c.failed));
    CliOut(QStringLiteral("Unconfirmed: %1").arg(c.UnconfirmedTotal()));
    CliOut(QStringLiteral("Not sent: %1").arg(c.NotTriedTotal()));
    CliOut(QStringLiteral("Excluded: %1").arg(c.excluded));
    CliOut(QStringLiteral("Skipped: %1").arg(c.skipped));
    if (!options.has(QStringLiteral("rows")))
        return 0;
    auto rows = store.value->Rows(id);
    if (!rows.ok())
        return StoreFailure(rows.result);
    // Only a run that is no longer Running can have its Committing rows reported as unconfirmed.
    const bool gone = r.state != ERun_State::Running;
    for (const CRun_Row_Record &row : rows.value) {
        // A row caught committing by the end of its process is unconfirmed.
        const ERun_Row_State state = gone && row.state == ERun_Row_State::Committing ? ERun_Row_State::Unconfirmed
                                                                                     : row.state;
        CliOut(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                   .arg(row.index + 1)
                   .arg(CliEscape(row.number), RowStateKey(state),
                        row.port > 0 ? QStringLiteral("COM%1").arg(row.port) : QString())
                   .arg(row.attempts)
                   .arg(CliEscape(row.result)));
    }
    return 0;
}

int RunRuns(const CCli_Command &self, const QStringList &args)
{
    const QString verb = args.value(0);
    if (verb == u"list")
        return List(self, args.mid(1));
    if (verb == u"show")
        return Show(self, args.mid(1));
    return CliUsageError(self, verb.isEmpty() ? QStringLiteral("list or show?")
                                              : QStringLiteral("unknown action '%1'").arg(verb));
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("runs"),
    QStringLiteral("runs list | show ID [--rows]"),
    QStringLiteral("Lists the recorded sending runs (id, state, start, counts; tab separated), or shows one run "
                   "and, with --rows, each row's number, state, device, attempts and result."),
    RunRuns}};

} // namespace
