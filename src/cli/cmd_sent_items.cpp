// bulksms sent-items: the sent-items store, as the Sent Items window shows and clears it.

#include "cli_command.h"
#include "cli_store_text.h"

#include "export_sources.h"

#include "core/app/data_folder.h"
#include "core/stores/store_texts.h"
#include "core/stores/sent_items_store.h"

namespace {


// Returns the filter built from the options, or nullopt after storing the usage-error code in
// exit. Options that are absent leave their filter fields at the defaults.
std::optional<CSent_Items_Filter> ReadFilter(const CCli_Command &self, const CCli_Options &options, int &exit)
{
    CSent_Items_Filter filter;
    if (options.has(QStringLiteral("status"))) {
        // A status that does not parse gives an empty optional, which becomes a usage error naming
        // the four accepted values.
        const auto statusClass = ParseStatusClass(options.value(QStringLiteral("status")));
        if (!statusClass) {
            exit = CliUsageError(self, QStringLiteral("--status must be ALL, SUC, FAL or UNC"));
            return std::nullopt;
        }
        filter.statusClass = *statusClass;
    }
    // --from and --to go through the same parse; whichever is absent is skipped and keeps the
    // filter's default bound.
    for (const char *bound : {"from", "to"}) {
        const QString name = QLatin1String(bound);
        if (!options.has(name))
            continue;
        const auto date = ParseSentItemDate(options.value(name));
        if (!date) {
            exit = CliUsageError(self, QStringLiteral("--%1 must be a date DD/MM/YYYY").arg(name));
            return std::nullopt;
        }
        (name == u"from" ? filter.from : filter.to) = *date;
    }
    return filter;
}

// Prints one tab-separated line per record that the filter accepts, with each field escaped by
// CliEscape.
int List(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("status"), QStringLiteral("from"), QStringLiteral("to")}, {});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (!options.positional().isEmpty())
        return CliUsageError(self, QStringLiteral("unexpected argument '%1'").arg(options.positional().first()));
    int exit = 0;
    const auto filter = ReadFilter(self, options, exit);
    if (!filter)
        return exit;
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    if (const auto r = CSent_Items_Store(AppPaths().sentItems).Load(items, mark); !r.ok())
        return CliStoreFailure(self, r);
    // Deliveries are joined over the whole loaded list, not only the accepted records, so
    // TextOf(i) must get the record's index in the full list.
    const CSent_Item_Deliveries deliveries = SentItemDeliveries(items);
    // The loop uses an index rather than a range so that i stays aligned with the deliveries.
    for (size_t i = 0; i < items.size(); ++i) {
        const CSent_Item &item = items[i];
        if (!filter->Accepts(item))
            continue;
        QString line = CliEscape(item.number) + u'\t' + CliEscape(item.date) + u'\t' + CliEscape(item.status) +
                       u'\t' + CliEscape(item.message);
        // The decision depends on the whole list, so either every printed line gets the fifth
        // column or none does.
        if (deliveries.Any())
            line += u'\t' + CliEscape(deliveries.TextOf(i));
        CliOut(line);
    }
    return 0;
}

// Delete (positions given) or clear (none): the records appended meanwhile stay.
int Remove(const CCli_Command &self, const QStringList &positions, bool all)
{
    const CSent_Items_Store store(AppPaths().sentItems);
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    if (const auto r = store.Load(items, mark); !r.ok())
        return CliStoreFailure(self, r);
    // Deleting from or clearing an empty store is refused rather than reported as success.
    if (items.empty())
        return CliRefuse(self, kMsgStoreListEmpty);
    std::vector<CSent_Item> kept;
    // For clear, kept stays empty and Rewrite writes no records.
    if (!all) {
        const auto rows = CliPositions(self, positions, qsizetype(items.size()));
        if (!rows)
            return 1;
        // This walk advances next only on a match, so it drops the listed rows only when rows come
        // in ascending order. For example, rows {1,3} over five items keeps items 0, 2 and 4.
        auto next = rows->begin();
        for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
            if (next != rows->end() && *next == i)
                ++next;
            else
                kept.push_back(std::move(items[size_t(i)]));
        }
    }
    // The mark from Load goes back to Rewrite, and that is how records added after the load
    // survive.
    if (const auto r = store.Rewrite(kept, mark); !r.ok())
        return CliStoreFailure(self, r);
    return 0;
}

int RunSentItems(const CCli_Command &self, const QStringList &args)
{
    // The first argument is the verb; value(0) gives an empty string when there are no arguments,
    // which reaches the final prompt.
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    if (verb == u"list")
        return List(self, rest);
    if (verb == u"delete") {
        // Without this check, a bare "delete" would be indistinguishable from clear, since Remove
        // would be given no positions.
        if (rest.isEmpty())
            return CliUsageError(self, QStringLiteral("delete needs the positions of the records"));
        return Remove(self, rest, false);
    }
    if (verb == u"clear") {
        if (!rest.isEmpty())
            return CliUsageError(self, QStringLiteral("clear takes no arguments"));
        return Remove(self, {}, true);
    }
    return CliUsageError(self, verb.isEmpty() ? QStringLiteral("list, delete or clear?")
                                              : QStringLiteral("unknown action '%1'").arg(verb));
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("sent-items"),
    QStringLiteral("sent-items list [--status ALL|SUC|FAL|UNC] [--from DD/MM/YYYY] [--to DD/MM/YYYY] | delete N... | clear"),
    QStringLiteral("Lists the sent items (number, date, status, message; tab separated; then the delivery the run "
                   "database knows for each, \"\" when none, once any record has one), deletes records by their "
                   "position as listed, or clears them all."),
    RunSentItems}};

} // namespace
