// What an attempt leaves behind: the row's result, the counters, the sent-item
// line, the template, and the delivery pause it may start.
#include "app/trace.h"
#include "modem/sms_exception.h"
#include "sending/quota_rules.h"
#include "sending/row_submission.h"
#include "sending/run_texts.h"
#include "sending/send_run.h"
#include "sending/run_definition.h"
#include "sending/send_run_slot.h"

// Returns whether the row's sent-item line is due now. Failures with a retry pass
// to come are written only in the last pass (or at wrap-up if that never comes).
bool CSend_Run::RecordOutcome(CDevice_Slot &slot, int row, const CAttempt_Outcome &outcome)
{
    std::lock_guard guard(lock_);
    CProgress_Row &r = rows_[size_t(row)];
    const CSend_Options &options = setup_.options;
    r.result = outcome.Result();
    const bool refused = r.result.kind == ERow_Result::Refused;
    const bool retryDue = refused && r.retry < options.retries && pass_ < options.retries;
    r.state = retryDue ? ERow_State::RetryDue : ERow_State::Done;
    ++rowsFinished_;
    ++attempts_;
    --inFlight_;
    switch (r.result.kind) {
    case ERow_Result::Sent: ++slot.sent; break;
    case ERow_Result::Refused: ++slot.failed; break;
    case ERow_Result::Unconfirmed: ++slot.unconfirmed; break;
    case ERow_Result::None: break;
    }
    sentSincePause_ = std::min(sentSincePause_ + 1, std::max(options.pauseEvery, 1));
    MarkChangedLocked(row);
    CRun_Event event;
    event.row = row;
    event.port = slot.device.portNumber;
    event.number = r.number;
    event.result = r.result;
    event.text = r.StatusText();
    EmitLocked(event);
    MaybeStartPauseLocked();
    wake_.notify_all();
    return NeedsSentItemLocked(r) && !retryDue;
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
    if (!setup_.options.saveTemplates || !setup_.templates || message.isEmpty())
        return;
    {
        std::lock_guard guard(lock_);
        if (!templatesNoted_.contains(message.toCaseFolded()))
            templatesNoted_.insert(message.toCaseFolded());
        else
            return;
    }
    std::lock_guard sink(sinkLock_);
    if (const CResult added = setup_.templates->AddIfAbsent(message); !added.ok())
        Trace(QStringLiteral("template not saved: %1").arg(added.text));
}

bool CSend_Run::WriteSentItem(int row)
{
    QString number, message, status;
    {
        std::lock_guard guard(lock_);
        const CProgress_Row &r = rows_[size_t(row)];
        if (!NeedsSentItemLocked(r))
            return true;
        number = r.number;
        message = r.message;
        status = r.StatusText();
    }
    CResult written;
    {
        std::lock_guard sink(sinkLock_);
        written = setup_.sentItems->Append(number, message, status);
    }
    if (!written.ok()) {
        Trace(QStringLiteral("---\nsent item file not open-=2=--\n") + written.text);
        StopForStore(written.text);
        return false;
    }
    std::lock_guard guard(lock_);
    rows_[size_t(row)].sentItem = true;
    MarkChangedLocked(row);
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

// The pause starts once, on the attempt that reaches the count (a test-and-set
// under the lock), never after the row that finishes the pass.
void CSend_Run::MaybeStartPauseLocked()
{
    const CSend_Options &options = setup_.options;
    if (!options.PausesOn() || pausing_ || stopRequest_.load())
        return;
    if (sentSincePause_ != options.pauseEvery || rowsFinished_ == qint64(rows_.size()))
        return;
    pausing_ = true;
    pauseDeadline_ = CClock::now() + std::chrono::milliseconds(options.pauseLengthMs);
    CRun_Event event;
    event.kind = ERun_Event_Kind::PauseStarted;
    event.text = PauseText(options.pauseLengthMs);
    EmitLocked(event);
}

void CSend_Run::EndPauseLocked()
{
    pausing_ = false;
    sentSincePause_ = 0;
    CRun_Event event;
    event.kind = ERun_Event_Kind::PauseEnded;
    EmitLocked(event);
    wake_.notify_all();
}

bool CSend_Run::QuotaReachedLocked(const CDevice_Slot &slot) const
{
    return slot.HasQuota(setup_.options.quotaMode) && StartingQuota(slot.device.quota, true, slot.Used()) <= 0;
}

// The committing record goes to disk before the body goes to the modem; a record
// that cannot be written keeps the body back and stops the run, as a failing
// sent-items store does.
void CSend_Run::RecordCommitting(int row, int port)
{
    if (!setup_.runStore || recordId_ <= 0)
        return;
    const CResult written = setup_.runStore->MarkCommitting(recordId_, row, port);
    if (written.ok())
        return;
    StopForStore(written.text, ERun_Event_Kind::RecordFailed);
    throw CSMSException::Cancelled(written.text);
}

void CSend_Run::RecordAttempt(int row, int port, const CAttempt_Outcome &outcome)
{
    if (!setup_.runStore || recordId_ <= 0)
        return;
    ERun_Row_State state = ERun_Row_State::Waiting; // not sent: back in the queue
    switch (outcome.kind) {
    case EAttempt_Kind::Confirmed: state = ERun_Row_State::Sent; break;
    case EAttempt_Kind::Failed: state = ERun_Row_State::Failed; break;
    case EAttempt_Kind::Unconfirmed: state = ERun_Row_State::Unconfirmed; break;
    case EAttempt_Kind::NotSent: break;
    }
    const CResult written = setup_.runStore->RecordOutcome(recordId_, row, state, port, RowResultText(outcome.Result()));
    if (!written.ok())
        StopForStore(written.text, ERun_Event_Kind::RecordFailed);
}

// What a status report will be matched by: the device, the TP-MR of each part and the
// recipient. A part the modem confirmed without a reference cannot be matched.
void CSend_Run::RecordReferences(int row, const CRun_Device &device, const QString &number,
                                 const std::vector<int> &references)
{
    if (!setup_.runStore || recordId_ <= 0)
        return;
    {
        std::lock_guard guard(lock_);
        std::map<int, CPart_Delivery> &parts = deliveries_[row];
        parts.clear();
        for (size_t i = 0; i < references.size(); ++i) {
            if (references[i] >= 0)
                parts[int(i + 1)] = {};
        }
        rows_[size_t(row)].delivery = RowDeliveryTextLocked(row);
        MarkChangedLocked(row);
    }
    const CResult written =
        setup_.runStore->RecordSentParts(recordId_, row, DeviceKey(device), number, references);
    if (!written.ok())
        Trace(QStringLiteral("run %1 row %2: its message references were not recorded: %3")
                  .arg(recordId_).arg(row).arg(written.text));
}

// A report of one of this run's parts: the part takes the report's state, and the row
// shows what its parts now say together.
void CSend_Run::NoteReport(const CReport_Record &report)
{
    if (report.run != recordId_ || report.row < 0 || report.row >= qint64(rows_.size()))
        return;
    std::lock_guard guard(lock_);
    const CStatus_Report_Input &r = report.report;
    deliveries_[int(report.row)][report.part] = {r.state, r.final, r.text};
    const QString text = RowDeliveryTextLocked(int(report.row));
    CProgress_Row &row = rows_[size_t(report.row)];
    if (row.delivery == text)
        return;
    row.delivery = text;
    MarkChangedLocked(int(report.row));
    CRun_Event event;
    event.kind = ERun_Event_Kind::Delivery;
    event.row = int(report.row);
    event.number = row.number;
    event.port = row.port;
    event.text = text;
    EmitLocked(event);
}

QString CSend_Run::RowDeliveryTextLocked(int row) const
{
    std::vector<CPart_Delivery> parts;
    if (const auto found = deliveries_.find(row); found != deliveries_.end()) {
        parts.reserve(found->second.size());
        for (const auto &[number, part] : found->second)
            parts.push_back(part);
    }
    return DeriveRowDelivery(row, parts).text;
}

// Screened rows are written once, at the end: after a crash they are still waiting,
// and a resumed run screens them again by the same options.
void CSend_Run::CloseRecord()
{
    if (!setup_.runStore || recordId_ <= 0)
        return;
    std::vector<CScreened_Row> screened;
    bool stopped;
    {
        std::lock_guard guard(lock_);
        stopped = stopRequest_.load();
        for (int i = 0; i < int(rows_.size()); ++i) {
            const ERow_State state = rows_[size_t(i)].state;
            if (state == ERow_State::Excluded || state == ERow_State::Skipped)
                screened.push_back({i, state == ERow_State::Excluded ? ERun_Row_State::Excluded
                                                                     : ERun_Row_State::Skipped});
        }
    }
    const CResult ended =
        setup_.runStore->EndRun(recordId_, stopped ? ERun_State::Stopped : ERun_State::Finished, screened);
    if (!ended.ok())
        Trace(QStringLiteral("run %1 not closed in the run database: %2").arg(recordId_).arg(ended.text));
}
