/*
 * Keeps a run's two save switches and its shared stores. Due and CountDue decide which rows still
 * need a sent-item line. TemplateIsNew remembers case-folded messages, so each is offered to the
 * templates once per sink. The two writers serialize store access with writeLock_.
 */
#include "core/sending/run_sink.h"

#include "core/app/trace.h"

CRun_Sink::CRun_Sink(const CSend_Options &options, std::shared_ptr<CSent_Item_Sink> sentItems,
                     std::shared_ptr<CTemplate_Sink> templates)
    : saveSentItems_(options.saveSentItems), saveTemplates_(options.saveTemplates), sentItems_(std::move(sentItems)),
      templates_(std::move(templates))
{
}

bool CRun_Sink::Due(const CProgress_Row &row) const
{
    // A switch turned off or a missing store makes no row due, so AppendSentItem is only reached
    // for rows that have a store behind them.
    if (!saveSentItems_ || !sentItems_ || row.sentItem || !row.attempted)
        return false;
    return row.result.kind != ERow_Result::None && row.state != ERow_State::Stopped &&
           row.state != ERow_State::Skipped && row.state != ERow_State::Excluded;
}

int CRun_Sink::CountDue(const std::vector<CProgress_Row> &rows) const
{
    int due = 0;
    for (const CProgress_Row &row : rows)
        due += Due(row) ? 1 : 0;
    return due;
}

bool CRun_Sink::TemplateIsNew(const QString &message)
{
    if (!KeepsTemplates() || message.isEmpty())
        return false;
    const QString key = message.toCaseFolded();
    // No lock here: templatesNoted_ is only guarded by whatever lock the caller holds.
    if (templatesNoted_.contains(key))
        return false;
    templatesNoted_.insert(key);
    return true;
}

CResult CRun_Sink::AppendSentItem(const QString &number, const QString &message, const QString &status)
{
    std::lock_guard write(writeLock_);
    // sentItems_ is used without a null check; Due is false whenever it is null.
    return sentItems_->Append(number, message, status);
}

void CRun_Sink::AddTemplate(const QString &message)
{
    std::lock_guard write(writeLock_);
    // templates_ is dereferenced unchecked; TemplateIsNew returns true only when KeepsTemplates
    // found a store.
    if (const CResult added = templates_->AddIfAbsent(message); !added.ok())
        Trace(QStringLiteral("template not saved: %1").arg(added.text));
}
