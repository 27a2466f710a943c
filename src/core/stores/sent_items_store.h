#pragma once

#include "core/app/text_file.h"
#include "core/stores/sent_item.h"

#include <vector>

// The sent-items store, "SentItem.zenq": one line per attempt, CR LF ended.
// Every operation is safe from several threads and several processes: appends and
// rewrites hold the file's exclusive lock, loads its shared lock.
class CSent_Items_Store
{
public:
    explicit CSent_Items_Store(QString path) : path(std::move(path)) {}
    const QString &Path() const { return path; }

    // Appends one record at the end (the run's writer).
    CResult Append(const CSent_Item &item) const;
    // Whether Append can open the file for writing now (creates a missing, empty
    // file, as the first Append would): a run asks before its first message.
    CResult CheckWritable() const;

    // Every record in file order, and the mark a later Rewrite needs. Texts that
    // repeat (messages, dates, statuses) share one copy.
    CResult Load(std::vector<CSent_Item> &items, CText_File_Mark &mark) const;

    // Replaces the records loaded at `mark` with `items` (in their order); records
    // appended since the load are kept after them. `mark` becomes the new file's.
    CResult Rewrite(const std::vector<CSent_Item> &items, CText_File_Mark &mark) const;

private:
    QString path;
};

// The UTF-16LE bytes of the records as the store holds them.
QByteArray EncodeSentItems(const std::vector<CSent_Item> &items);
