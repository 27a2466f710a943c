#pragma once

#include "core/app/result.h"
#include "core/sending/progress_row.h"
#include "core/sending/send_options.h"
#include "core/sending/sent_item_sink.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

// Where a run writes its rows besides the run database: with "Save Sent Items" the
// sent-item line of every attempted row, with "Save sent message to Templates" each
// message once. What is due is decided under the run's lock (Due, TemplateIsNew); the
// writes go outside it, one at a time, since the run's workers share the stores.
class CRun_Sink
{
public:
    CRun_Sink(const CSend_Options &options, std::shared_ptr<CSent_Item_Sink> sentItems,
              std::shared_ptr<CTemplate_Sink> templates);

    // The row's sent-item line is still to be written: attempted, with a result, not
    // screened out or stopped, and not written yet.
    bool Due(const CProgress_Row &row) const;
    // Rows whose line is still to be written.
    int CountDue(const std::vector<CProgress_Row> &rows) const;
    bool KeepsTemplates() const { return saveTemplates_ && templates_; }
    // True the first time the run meets the message (case-insensitive), when it is to
    // be added to the templates.
    bool TemplateIsNew(const QString &message);

    CResult AppendSentItem(const QString &number, const QString &message, const QString &status);
    // A template that cannot be saved is traced, never stops the run.
    void AddTemplate(const QString &message);

private:
    bool saveSentItems_ = false;
    bool saveTemplates_ = false;
    std::shared_ptr<CSent_Item_Sink> sentItems_;
    std::shared_ptr<CTemplate_Sink> templates_;
    QSet<QString> templatesNoted_; // case-folded
    std::mutex writeLock_;         // one store write at a time
};
