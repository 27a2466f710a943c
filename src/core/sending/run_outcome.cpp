// What an attempt leaves behind: the row's result, the booking, the sent-item line,
// the template, the run database record, and the delivery pause it may start.
#include "core/app/trace.h"
#include "core/modem/sms_exception.h"
#include "core/sending/row_submission.h"
#include "core/sending/run_definition.h"
#include "core/sending/run_texts.h"
#include "core/sending/send_run.h"
#include "core/sending/send_run_slot.h"

// Returns whether the row's sent-item line is due now. Failures with a retry pass
// to come are written only in the last pass (or at wrap-up if that never comes).
bool CSend_Run::RecordOutcome(CDevice_Slot &slot, int row, const CAttempt_Outcome &outcome)
{
    std::lock_guard guard(lock_);
    const int port = slot.device.portNumber;
    const bool retryDue = rows_.Finish(row, outcome.Result(), pass_);
    queue_.Settle();
    const CProgress_Row &r = rows_[row];
    booking_.Book(port, r.result.kind);
    CRun_Event event;
    event.row = row;
    event.port = port;
    event.number = r.number;
    event.result = r.result;
    event.text = r.StatusText();
    EmitLocked(event);
    // The pause starts once, on the attempt that reaches the count, never after the
    // row that finishes the pass.
    if (pause_.Count(stopRequest_.load(), rows_.PassComplete(), CClock::now())) {
        CRun_Event pause;
        pause.kind = ERun_Event_Kind::PauseStarted;
        pause.text = PauseText(pause_.LengthMs());
        EmitLocked(pause);
    }
    wake_.notify_all();
    return sink_.Due(r) && !retryDue;
}

void CSend_Run::RetireDevice(CDevice_Slot &slot, const QString &reason)
{
    Trace(QStringLiteral("\nCOM%1 lost: %2\n").arg(slot.device.portNumber).arg(reason));
    if (slot.channel)
        slot.channel->Close();
    std::lock_guard guard(lock_);
    slot.lost = true;
    CRun_Event event;
    event.kind = ERun_Event_Kind::DeviceLost;
    event.port = slot.device.portNumber;
    event.text = reason;
    EmitLocked(event);
    wake_.notify_all();
}

void CSend_Run::NoteTemplate(const QString &message)
{
    if (!sink_.KeepsTemplates() || message.isEmpty())
        return;
    {
        std::lock_guard guard(lock_);
        if (!sink_.TemplateIsNew(message))
            return;
    }
    sink_.AddTemplate(message);
}

bool CSend_Run::WriteSentItem(int row)
{
    QString number, message, status;
    {
        std::lock_guard guard(lock_);
        const CProgress_Row &r = rows_[row];
        if (!sink_.Due(r))
            return true;
        number = r.number;
        message = r.message;
        status = r.StatusText();
    }
    const CResult written = sink_.AppendSentItem(number, message, status);
    if (!written.ok()) {
        Trace(QStringLiteral("---\nsent item file not open-=2=--\n") + written.text);
        StopForStore(written.text);
        return false;
    }
    std::lock_guard guard(lock_);
    rows_.MarkSentItem(row);
    return true;
}

// A record that cannot be written (a full disk, a store gone read-only) stops the
// run at once, as Stop does: every further message would go out unrecorded.
void CSend_Run::StopForStore(const QString &reason, ERun_Event_Kind kind)
{
    std::lock_guard guard(lock_);
    if (!storeFailure_.isEmpty() || finished_)
        return;
    storeFailure_ = reason.isEmpty() ? QStringLiteral("the sent-items store could not be written") : reason;
    stopRequest_.store(true);
    CRun_Event event;
    event.kind = kind;
    event.text = storeFailure_;
    EmitLocked(event);
    wake_.notify_all();
}

void CSend_Run::EndPauseLocked()
{
    pause_.End();
    CRun_Event event;
    event.kind = ERun_Event_Kind::PauseEnded;
    EmitLocked(event);
    wake_.notify_all();
}

// The committing record goes to disk before the body goes to the modem; a record
// that cannot be written keeps the body back and stops the run, as a failing
// sent-items store does.
void CSend_Run::RecordCommitting(int row, int port)
{
    const CResult written = record_.Committing(row, port);
    if (written.ok())
        return;
    StopForStore(written.text, ERun_Event_Kind::RecordFailed);
    throw CSMSException::Cancelled(written.text);
}

void CSend_Run::RecordAttempt(int row, int port, const CAttempt_Outcome &outcome)
{
    const CResult written = record_.Attempt(row, port, outcome);
    if (!written.ok())
        StopForStore(written.text, ERun_Event_Kind::RecordFailed);
}

// What a status report will be matched by: the device, the TP-MR of each part and the
// recipient. A part the modem confirmed without a reference cannot be matched.
void CSend_Run::RecordReferences(int row, const CRun_Device &device, const QString &number,
                                 const std::vector<int> &references)
{
    if (!record_.Kept())
        return;
    {
        std::lock_guard guard(lock_);
        rows_.SetSentParts(row, references);
    }
    const CResult written = record_.SentParts(row, DeviceKey(device), number, references);
    if (!written.ok())
        Trace(QStringLiteral("run %1 row %2: its message references were not recorded: %3")
                  .arg(record_.Id()).arg(row).arg(written.text));
}

// A report of one of this run's parts: the part takes the report's state, and the row
// shows what its parts now say together.
void CSend_Run::NoteReport(const CReport_Record &report)
{
    if (report.run != record_.Id() || report.row < 0 || report.row >= qint64(rows_.Size()))
        return;
    std::lock_guard guard(lock_);
    const CStatus_Report_Input &r = report.report;
    const int row = int(report.row);
    if (!rows_.NoteReport(row, report.part, {r.state, r.final, r.text}))
        return;
    CRun_Event event;
    event.kind = ERun_Event_Kind::Delivery;
    event.row = row;
    event.number = rows_[row].number;
    event.port = rows_[row].port;
    event.text = rows_[row].delivery;
    EmitLocked(event);
}
