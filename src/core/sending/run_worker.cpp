// One device's worker: claim a row, screen it, submit it on the device's own
// channel, record the outcome; the delivery pause as a shared deadline.
#include "core/app/trace.h"
#include "core/modem/sms_exception.h"
#include "core/sending/incoming_reader.h"
#include "core/sending/row_submission.h"
#include "core/sending/run_definition.h"
#include "core/sending/run_texts.h"
#include "core/sending/send_run.h"
#include "core/sending/send_run_slot.h"

#include <set>

namespace {

// The modem's message storage is full (TS 27.005 3.2.5).
constexpr const char *kStorageFull = "+CMS ERROR: 322";

} // namespace

void CSend_Run::WorkerLoop(CDevice_Slot &slot)
{
    QString openError; // why the channel last failed to open
    const auto open = [&] {
        const CResult opened = OpenChannel(slot);
        if (!opened.ok())
            openError = opened.text;
        return opened.ok();
    };
    // A channel the caller kept open from its previous run is used as it is: a modem
    // gone meanwhile is found by the first submission, which reopens it once.
    const bool keptOpen = slot.lent && slot.channel->IsOpen();
    if (!keptOpen && !open() && !open()) {
        RetireDevice(slot, openError);
        return;
    }
    CSubmit_Options submit;
    submit.format = setup_.options.format;
    submit.pacing = setup_.pacing;
    submit.requestStatusReport = setup_.options.requestReports;
    std::vector<int> references; // the TP-MR of each part the modem confirmed
    if (submit.requestStatusReport)
        submit.onMessageReference = [&references](int reference) { references.push_back(reference); };
    // Reports of this run (and what earlier runs left on the modem) are read on the
    // device's own channel between its submissions.
    std::unique_ptr<CIncoming_Reader> reader;
    if (setup_.options.requestReports && record_.Kept()) {
        reader = std::make_unique<CIncoming_Reader>(
            record_.Store(), DeviceKey(slot.device),
            CIncoming_Reader::CCallbacks{[this](const CReport_Record &report) { NoteReport(report); }, {}});
        ReadIncoming(slot, [&] {
            reader->SetRouting(*slot.channel);
            reader->ReadStored(*slot.channel);
        });
    }
    bool reopened = false;
    std::set<int> afterFullStorage; // rows already given back once for a full storage
    for (;;) {
        QString number, message;
        const int row = ClaimRow(slot, &number, &message);
        if (row < 0) {
            // The channel stays open until the whole run ends: from here on the
            // device's reports wait in its storage for the next reader.
            if (reader)
                ReadIncoming(slot, [&] { reader->Release(*slot.channel); });
            return;
        }
        NoteTemplate(message);
        const int port = slot.device.portNumber;
        submit.beforeFirstBody = [this, row, port] { RecordCommitting(row, port); };
        references.clear();
        const CAttempt_Outcome outcome = SubmitRow(*slot.channel, slot.device, number, message, submit);
        if (reader && outcome.kind == EAttempt_Kind::Failed && outcome.refusal == QLatin1String(kStorageFull)
            && afterFullStorage.insert(row).second) {
            // The modem's storage is full of reports and messages: they are read and
            // deleted (kept first), and the row, which did not go, gets its turn again.
            CAttempt_Outcome notSent;
            notSent.kind = EAttempt_Kind::NotSent;
            RecordAttempt(row, port, notSent);
            ReadIncoming(slot, [&] { reader->ReadStored(*slot.channel); });
            PutBack(row);
            continue;
        }
        RecordAttempt(row, port, outcome);
        if (!references.empty())
            RecordReferences(row, slot.device, number, references);
        if (reader)
            ReadIncoming(slot, [&] { reader->HandleAnnounced(*slot.channel); });
        if (outcome.kind == EAttempt_Kind::NotSent) {
            // Nothing reached the modem: the row goes back for any device, and this
            // device gets one reopen before it gives up.
            PutBack(row);
            if (stopRequest_.load())
                return; // an abort interrupted it: the device is not lost
            if (reopened || !open()) {
                RetireDevice(slot, outcome.detail.isEmpty() ? openError : outcome.detail);
                return;
            }
            reopened = true;
            // A new channel keeps no announcements, and the modem may have been reset:
            // the routing (and whether it wants acknowledgements) is set again.
            if (reader)
                ReadIncoming(slot, [&] { reader->SetRouting(*slot.channel); });
            continue;
        }
        reopened = false;
        if (RecordOutcome(slot, row, outcome))
            WriteSentItem(row);
        if (outcome.kind == EAttempt_Kind::Confirmed)
            SleepUnlessStopped(setup_.pacing.afterSubmitPauseMs);
    }
}

// Reading what came back never costs a row: a channel that fails here is found by the
// next submission, a stop by the next claim.
void CSend_Run::ReadIncoming(CDevice_Slot &slot, const std::function<void()> &read)
{
    try {
        read();
    } catch (const CSMSException &e) {
        Trace(QStringLiteral("COM%1: reading reports stopped: %2").arg(slot.device.portNumber).arg(e.Message()));
    }
}

CResult CSend_Run::OpenChannel(CDevice_Slot &slot)
{
    try {
        if (slot.channel->OpenModem(slot.device.portNumber, std::uint32_t(setup_.pacing.channelTimeoutMs)))
            return {};
        return CResult::Fail(EResult_Code::CannotOpen, QStringLiteral("COM%1 could not be opened").arg(slot.device.portNumber));
    } catch (const CSMSException &e) {
        Trace(QStringLiteral("Error : %1").arg(e.Message()));
        return CResult::Fail(EResult_Code::CannotOpen, e.Message());
    }
}

// The next row for this device, claimed under the run's lock; -1 when the device
// has nothing more to do in this pass. Idle devices wait: rows can come back while
// others are under way, and a pause is a deadline, not a poll. A row screened out
// is finished here, and the next one is taken.
int CSend_Run::ClaimRow(CDevice_Slot &slot, QString *number, QString *message)
{
    const int port = slot.device.portNumber;
    std::unique_lock guard(lock_);
    for (;;) {
        if (stopRequest_.load() || booking_.Reached(port))
            return -1;
        if (pause_.Pausing()) {
            if (CClock::now() < pause_.Deadline())
                wake_.wait_until(guard, pause_.Deadline());
            else
                EndPauseLocked();
            continue;
        }
        if (queue_.Empty()) {
            if (queue_.Drained())
                return -1;
            wake_.wait(guard);
            continue;
        }
        const int row = queue_.Take();
        if (const std::optional<ERow_State> screened = screening_.Screen(row, rows_[row].number)) {
            queue_.Settle();
            rows_.Screen(row, *screened, port);
            const CProgress_Row &r = rows_[row];
            CRun_Event event;
            event.row = row;
            event.port = r.port;
            event.number = r.number;
            event.text = r.StatusText();
            EmitLocked(event);
            continue;
        }
        rows_.Claim(row, port);
        *number = rows_[row].number;
        *message = rows_[row].message;
        return row;
    }
}

void CSend_Run::PutBack(int row)
{
    std::lock_guard guard(lock_);
    rows_.GiveBack(row);
    queue_.PutBack(row);
    wake_.notify_all();
}
