#include "stores/sent_items_store.h"

#include "app/text_file.h"

#include <QHash>

namespace {

// Shares the text of repeated fields: a million records of one campaign hold one
// message, a few dates and a few statuses. The table stops growing at a bound, so
// a store of all-different messages costs no more than it would without it.
class CText_Pool
{
public:
    void Share(QString &text)
    {
        const auto it = pool.constFind(text);
        if (it != pool.constEnd()) {
            text = *it;
            return;
        }
        if (pool.size() < kBound)
            pool.insert(text, text);
    }

private:
    static constexpr qsizetype kBound = 1 << 16;
    QHash<QString, QString> pool;
};

} // namespace

CStore_Result CSent_Items_Store::Append(const CSent_Item &item) const
{
    return StoreFile::Append(path, FormatSentItemLine(item));
}

CStore_Result CSent_Items_Store::Load(std::vector<CSent_Item> &items, CStore_Mark &mark) const
{
    items.clear();
    CText_Pool pool;
    // Only lines ended by a line feed are records.
    return StoreFile::ReadLines(
        path,
        [&](QStringView line, bool complete) {
            if (!complete)
                return;
            auto item = ParseSentItemLine(line);
            if (!item)
                return;
            pool.Share(item->message);
            pool.Share(item->date);
            pool.Share(item->status);
            items.push_back(std::move(*item));
        },
        &mark);
}

QByteArray EncodeSentItems(const std::vector<CSent_Item> &items)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const auto &item : items)
        size += 2 * (item.number.size() + item.message.size() + item.date.size() + item.status.size() + 6);
    bytes.reserve(size);
    for (const auto &item : items)
        bytes += CStdioFileEx::EncodeText(FormatSentItemLine(item));
    return bytes;
}

CStore_Result CSent_Items_Store::Rewrite(const std::vector<CSent_Item> &items, CStore_Mark &mark) const
{
    return StoreFile::RewriteKeepingAppended(path, EncodeSentItems(items), mark, &mark);
}
