#pragma once

#include "core/app/result.h"

#include <QString>

#include <memory>

// Where a run books its attempts. Called from the run's worker threads, one call at
// a time per sink. A failure (with its reason) leaves the row unwritten, so the run's
// wrap-up tries it again and reports what is still unwritten.
class CSent_Item_Sink
{
public:
    virtual ~CSent_Item_Sink() = default;
    virtual CResult Append(const QString &number, const QString &message, const QString &status) = 0;
};

// The sent-items store at `path`: its locked append (threads and processes).
std::shared_ptr<CSent_Item_Sink> SentItemsStoreSink(const QString &path);
// Whether that store can be opened for writing; a failure carries the system's reason.
// With "Save Sent Items" on, a run that would record nothing is refused before it
// sends anything.
CResult SentItemsStoreWritable(const QString &path);

// What the window says when the sent items cannot be saved, before a run or during one.
QString SentItemsUnwritableText(const QString &path, const QString &error);

// "Save sent message to Templates": each message is added once, when its row's
// first submission is made. The sink checks and appends under the store's lock
// (case-insensitive), so another writer cannot slip a copy in between.
class CTemplate_Sink
{
public:
    virtual ~CTemplate_Sink() = default;
    virtual CResult AddIfAbsent(const QString &message) = 0;
};

// The templates store at `path`: its check-and-append under the store's lock.
std::shared_ptr<CTemplate_Sink> TemplateStoreSink(const QString &path);
