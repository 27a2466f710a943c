#pragma once

#include "core/sending/row_result.h"

#include <QString>
#include <QStringList>

// Where one recipient row of a run stands. Each state has its own texts in the
// row's cells (RowCells); the engine only ever changes the state and the fields.
enum class ERow_State : quint8 {
    Waiting,             // never claimed
    Sending,             // claimed; a submission is under way
    Done,                // attempted; the result is final
    RetryDue,            // failed with retries left: the next pass queues it again
    QueuedRetry,         // queued again by a retry pass, not yet claimed
    Excluded,            // screened out: the number is excluded
    Skipped,             // screened out: an earlier row has the same number
    Stopped,             // never sent before the run ended
    StoppedAfterFailure, // failed, retry due, when the run was stopped
    SavedAtStop,         // queued for retry, unclaimed, when the run was stopped
};

// The eight columns of a progress row, in their order.
enum ERow_Column { kColNumber, kColMessage, kColUsePort, kColUseStatus, kColCurrentStatus, kColStatus,
                   kColRetry, kColSentItem, kColumnCount };

QStringList ProgressColumnHeaders();

struct CProgress_Row
{
    QString number;
    QString message;
    CRow_Result result;    // how the last submission ended
    int port = 0;          // port number of the device that claimed the row; 0: unclaimed
    int retry = 0;         // retry passes the row went through
    ERow_State state = ERow_State::Waiting;
    bool sentItem = false; // its sent-item line is written
    bool attempted = false; // at least one submission was started for it
    QString delivery;       // with reports requested: "Pending", "Delivered", "Failed: ..."

    bool Attempted() const { return attempted; }
    // The message may have gone out without a confirmation: never sent again
    // automatically.
    bool Unconfirmed() const { return result.kind == ERow_Result::Unconfirmed; }
    // The Status cell: the result's text, or "Excluded.", "Skipped.", "Stopped".
    QString StatusText() const;
};

// The eight cell texts of a row; `device` is the run-device entry of the row's port.
QStringList RowCells(const CProgress_Row &row, const QString &device);
