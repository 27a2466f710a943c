/*
 * Adapts the sent-items store and the templates store to the sink interfaces a run writes through,
 * each sink owning one store opened on the path it was made with. It also offers a writability
 * check to run before sending and the refusal text the window shows when sent items cannot be
 * saved.
 */
#include "core/sending/sent_item_sink.h"

#include "core/stores/sent_item.h"
#include "core/stores/sent_items_store.h"
#include "core/stores/template_store.h"

namespace {

class CSent_Items_Store_Sink : public CSent_Item_Sink
{
public:
    explicit CSent_Items_Store_Sink(const QString &path) : store(path) {}
    // The record is built from the three texts by MakeSentItem, and the store's result, failure
    // included, goes back to the run unchanged.
    CResult Append(const QString &number, const QString &message, const QString &status) override
    {
        return store.Append(MakeSentItem(number, message, status));
    }

private:
    CSent_Items_Store store;
};

class CTemplate_Store_Sink : public CTemplate_Sink
{
public:
    explicit CTemplate_Store_Sink(const QString &path) : store(path) {}
    CResult AddIfAbsent(const QString &message) override { return store.AddIfAbsent(message); }

private:
    CTemplate_Store store;
};

} // namespace

std::shared_ptr<CSent_Item_Sink> SentItemsStoreSink(const QString &path)
{
    return std::make_shared<CSent_Items_Store_Sink>(path);
}

std::shared_ptr<CTemplate_Sink> TemplateStoreSink(const QString &path)
{
    return std::make_shared<CTemplate_Store_Sink>(path);
}

CResult SentItemsStoreWritable(const QString &path)
{
    // A store opened on the path only for its check, then dropped.
    return CSent_Items_Store(path).CheckWritable();
}

QString SentItemsUnwritableText(const QString &path, const QString &error)
{
    return QStringLiteral("The sent items cannot be saved in %1: %2\n\nNo message is sent without its record; "
                          "free the disk or uncheck \"Save Sent Items\".").arg(path, error);
}
