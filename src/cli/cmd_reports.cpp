// bulksms reports: the status reports kept in the run database and what they say about
// each row.

#include "cli_command.h"
#include "cli_incoming_text.h"
#include "cli_store_text.h"

#include "core/runs/run_store_location.h"

namespace {

// Prints the store's error text and gives exit code 1.
int Failure(const CResult &result)
{
    CliErr(result.text);
    return 1;
}

// Takes only --run and no positional argument, prints the report lines, then the row delivery
// lines for one run.
int List(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("run")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    // run stays 0 without --run, and Reports receives that 0.
    qint64 run = 0;
    if (options.has(QStringLiteral("run"))) {
        bool isNumber = false;
        run = options.value(QStringLiteral("run")).toLongLong(&isNumber);
        // toLongLong fails on non-numbers, and 0 or negative ids are refused too, so a given --run
        // is always positive.
        if (!isNumber || run <= 0)
            return CliUsageError(self, QStringLiteral("--run needs a run id"));
    }
    auto store = OpenRunStore();
    if (!store.ok())
        return Failure(store.result);
    auto reports = store.value->Reports(run);
    if (!reports.ok())
        return Failure(reports.result);
    for (const CReport_Record &r : reports.value)
        CliOut(CliReportLine(r));
    // Without --run the command ends after the report lines, with no per-row delivery.
    if (run <= 0)
        return 0;
    auto deliveries = store.value->RowDeliveries(run);
    if (!deliveries.ok())
        return Failure(deliveries.result);
    for (const CRow_Delivery &d : deliveries.value)
        CliOut(QStringLiteral("row %1\t%2\t%3 of %4 parts delivered\t%5")
                   .arg(d.row + 1)
                   .arg(DeliveryStateKey(d.state))
                   .arg(d.delivered)
                   .arg(d.parts)
                   .arg(CliEscape(d.text)));
    return 0;
}

int RunReports(const CCli_Command &self, const QStringList &args)
{
    // args.value(0) is empty when no action is given, which picks the "list?" text below.
    const QString verb = args.value(0);
    if (verb == u"list")
        return List(self, args.mid(1));
    return CliUsageError(self, verb.isEmpty() ? QStringLiteral("list?") : QStringLiteral("unknown action '%1'").arg(verb));
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("reports"),
    QStringLiteral("reports list [--run ID]"),
    QStringLiteral("Lists the status reports kept in the run database, oldest first: time read, device, message "
                   "reference, recipient, state (pending, delivered, failed), final or not, the status text and the "
                   "run, row and part it was matched to (or \"unmatched\"); tab separated. With --run, only that "
                   "run's, then one line per row with its delivery."),
    RunReports}};

} // namespace
