/*
 * Builds export tables from a numbers file, the sent-items store, the templates store and an
 * exclusion list. Each reader returns the failing result instead of a table when reading fails.
 * The store readers go through FromStore, which calls the filling lambda only after a successful
 * Load, so the table is built from fully loaded records. SentItemDeliveries is shared with the
 * sent-items command and falls back to an empty set, with a warning on stderr, when deliveries
 * cannot be joined.
 */
#include "export_sources.h"

#include "cli_command.h"
#include "cli_input.h"

#include "core/app/text_file.h"
#include "core/recipients/recipient_rules.h"
#include "core/stores/sent_items_store.h"
#include "core/stores/template_store.h"

#include <QFile>

#include <vector>

namespace {

// The windows' loaders read the stores, so an export from here lists what the
// viewers list.
template <class Fill> CResult_Of<CExport_Table> FromStore(const CResult &r, Fill fill)
{
    // A failing CResult converts directly into the returned CResult_Of, so no table is built.
    if (!r.ok())
        return r;
    return fill();
}

} // namespace

CResult_Of<CExport_Table> ReadNumbersFile(const QString &path, int &skipped)
{
    CResult_Of<QString> read = ReadListFile(path);
    if (!read.ok())
        return read.result;
    QString text = std::move(read.value);
    // Every U+FEFF character is removed, not just one at the start of the text.
    text.remove(QChar(0xFEFF));
    CRecipient_List list;
    CExclusion_Numbers none;
    ImportCounters counters;
    CExport_Table table(2);
    // skipped is reset here, so a caller's earlier count never carries over.
    skipped = 0;
    ForEachNumberLine(text, [&](const QString &entry, const QString &own) {
        QString reason;
        // Each line is checked against an empty list and an empty exclusion set, so only the
        // number's own validity decides; an empty result counts the line as skipped.
        const QString number = ValidateRecipientNumber(list, entry, reason, {}, none, counters);
        if (number.isEmpty())
            ++skipped;
        else
            table.AddRow({number, own});
    });
    return table;
}

CResult_Of<CExport_Table> ReadSentItemsStore(const QString &path)
{
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    return FromStore(CSent_Items_Store(path).Load(items, mark), [&] {
        const CSent_Item_Deliveries deliveries = SentItemDeliveries(items);
        // The fifth column exists only when at least one record has a delivery.
        CExport_Table table(deliveries.Any() ? 5 : 4);
        table.Reserve(qsizetype(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            const CSent_Item &item = items[i];
            table.AddRow({item.number, item.message, item.date, item.status, deliveries.TextOf(i)});
        }
        return table;
    });
}

CSent_Item_Deliveries SentItemDeliveries(const std::vector<CSent_Item> &items)
{
    auto joined = CSent_Item_Deliveries::JoinRecorded(items);
    // When the join fails, only a warning is printed and an empty set is returned, so callers
    // still list the records without deliveries.
    if (!joined.ok()) {
        CliErr(QStringLiteral("Deliveries are not shown: ") + joined.result.text);
        return {};
    }
    return std::move(joined.value);
}

CResult_Of<CExport_Table> ReadTemplatesStore(const QString &path)
{
    QStringList templates; // newest first
    CText_File_Mark mark;
    return FromStore(CTemplate_Store(path).Load(templates, mark), [&] {
        CExport_Table table(1);
        table.Reserve(templates.size());
        for (const QString &t : templates)
            table.AddRow({t});
        return table;
    });
}

CResult_Of<CExport_Table> ReadExclusionList(const QString &path)
{
    CExport_Table table(1);
    // Lines are trimmed and blank ones dropped; the numbers are not validated here.
    const CResult r = TextFile::ReadLines(path, [&](QStringView line, bool) {
        const QString number = line.trimmed().toString();
        if (!number.isEmpty())
            table.AddRow({number});
    });
    if (!r.ok())
        return r;
    return table;
}
