#include "stores/sent_items_store.h"


CStore_Result CSent_Items_Store::CheckWritable() const
{
    CStore_Lock lock;
    return lock.Acquire(path, true);
}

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
            if (auto item = ParseSentItemLine(line, &pool))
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
        AppendSentItemBytes(bytes, item);
    return bytes;
}

CStore_Result CSent_Items_Store::Rewrite(const std::vector<CSent_Item> &items, CStore_Mark &mark) const
{
    return StoreFile::RewriteKeepingAppended(path, EncodeSentItems(items), mark, &mark);
}
