#include "export_sources.h"

#include "cli_command.h"
#include "cli_input.h"

#include "app/text_file.h"
#include "recipients/recipient_rules.h"
#include "stores/sent_items_store.h"
#include "stores/template_store.h"

#include <QFile>

#include <vector>

namespace {

// The windows' loaders read the stores, so an export from here lists what the
// viewers list.
template <class Fill> std::optional<CExport_Table> FromStore(const CResult &r, QString *error, Fill fill)
{
    if (!r.ok()) {
        *error = r.text;
        return std::nullopt;
    }
    return fill();
}

} // namespace

std::optional<CExport_Table> ReadNumbersFile(const QString &path, QString *error, int *skipped)
{
    std::optional<QString> read = ReadListFile(path, error);
    if (!read)
        return std::nullopt;
    QString text = std::move(*read);
    text.remove(QChar(0xFEFF));
    CRecipient_List list;
    CExclusion_Numbers none;
    ImportCounters counters;
    CExport_Table table(2);
    *skipped = 0;
    ForEachNumberLine(text, [&](const QString &entry, const QString &own) {
        QString reason;
        const QString number = ValidateRecipientNumber(list, entry, reason, {}, none, counters);
        if (number.isEmpty())
            ++*skipped;
        else
            table.AddRow({number, own});
    });
    return table;
}

std::optional<CExport_Table> ReadSentItemsStore(const QString &path, QString *error)
{
    std::vector<CSent_Item> items;
    CText_File_Mark mark;
    return FromStore(CSent_Items_Store(path).Load(items, mark), error, [&] {
        const CSent_Item_Deliveries deliveries = SentItemDeliveries(items);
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
    if (!joined.ok()) {
        CliErr(QStringLiteral("Deliveries are not shown: ") + joined.result.text);
        return {};
    }
    return std::move(joined.value);
}

std::optional<CExport_Table> ReadTemplatesStore(const QString &path, QString *error)
{
    QStringList templates; // newest first
    CText_File_Mark mark;
    return FromStore(CTemplate_Store(path).Load(templates, mark), error, [&] {
        CExport_Table table(1);
        table.Reserve(templates.size());
        for (const QString &t : templates)
            table.AddRow({t});
        return table;
    });
}

std::optional<CExport_Table> ReadExclusionList(const QString &path, QString *error)
{
    CExport_Table table(1);
    const CResult r = TextFile::ReadLines(path, [&](QStringView line, bool) {
        const QString number = line.trimmed().toString();
        if (!number.isEmpty())
            table.AddRow({number});
    });
    if (!r.ok()) {
        *error = r.text;
        return std::nullopt;
    }
    return table;
}
