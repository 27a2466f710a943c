/*
 * Binds the sent-items store's operations to one file path and delegates the file work to
 * TextFile. Load parses each complete line into records and fills the mark. Rewrite passes that
 * mark to RewriteKeepingAppended, so records appended after the load survive.
 */
#include "core/stores/sent_items_store.h"


CResult CSent_Items_Store::CheckWritable() const
{
    CText_File_Lock lock;
    return lock.Acquire(path, true);
}

CResult CSent_Items_Store::Append(const CSent_Item &item) const
{
    return TextFile::Append(path, FormatSentItemLine(item));
}

CResult CSent_Items_Store::Load(std::vector<CSent_Item> &items, CText_File_Mark &mark) const
{
    items.clear();
    CText_Pool pool;
    // Only lines ended by a line feed are records.
    return TextFile::ReadLines(
        path,
        [&](QStringView line, bool complete) {
            // A final line without its line feed, such as one still being appended, is not taken
            // as a record.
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

CResult CSent_Items_Store::Rewrite(const std::vector<CSent_Item> &items, CText_File_Mark &mark) const
{
    return TextFile::RewriteKeepingAppended(path, EncodeSentItems(items), mark, &mark);
}
