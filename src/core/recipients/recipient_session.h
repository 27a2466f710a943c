#pragma once

#include "core/recipients/import_counters.h"
#include "core/recipients/recipient_list.h"

#include <QDateTime>
#include <QString>

// The recipients one window works on: the rows, the last applied message, the
// counters of the last import and the exclusion numbers in force. The window owns
// one and hands references to the commands (list commands, import, the stores),
// so none of them reaches into the window for its state.
struct CRecipient_Session
{
    // When the window opened (milliseconds since the epoch): a Send asks about the runs
    // of this session that stopped over the same list.
    qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    CRecipient_List list;
    QString appliedMessage;         // the last message applied to the rows
    ImportCounters counters;        // of the last import, or of "Add" since then
    CExclusion_Numbers exclusionNumbers;
};
