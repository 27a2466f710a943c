#include "core/campaigns/campaign_work.h"

#include "core/app/data_folder.h"
#include "core/campaigns/campaign_run_store.h"
#include "core/modem/port_registry.h"
#include "core/modem/modem_identification.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"
#include "core/sending/run_definition.h"
#include "core/stores/exclusion_store.h"
#include "core/stores/opt_out.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <future>

#include <unistd.h>

namespace {

constexpr int kFirstBackoffMs = 500;
constexpr int kLongestBackoffMs = 10000;
constexpr int kRunPollMs = 200;

void Add(CRun_Counts &to, const CRun_Counts &from)
{
    to.sent += from.sent;
    to.failed += from.failed;
    to.unconfirmed += from.unconfirmed;
    to.excluded += from.excluded;
    to.skipped += from.skipped;
}

CCampaign_Work_Event Event(ECampaign_Work_Event_Kind kind, qint64 index = -1, const CRun_Event &run = {},
                           const QString &text = {})
{
    CCampaign_Work_Event event;
    event.kind = kind;
    event.index = index;
    event.run = run;
    event.text = text;
    return event;
}

// A lost device is back when its port opens and it answers "AT": a port that opens is
// not enough, since a modem that hangs keeps its port.
bool DeviceAnswers(const CRun_Device &device, const CPacing &pacing)
{
    CSMSSerialPort port;
    bool answered = false;
    try {
        answered = port.OpenModem(device.portNumber, std::uint32_t(pacing.channelTimeoutMs)) && CheckConnection(port);
    } catch (const CSMSException &) {
        answered = false;
    }
    port.Close();
    return answered;
}

CCampaign_Work_Result End(ECampaign_Work_End end, const QString &text = {})
{
    CCampaign_Work_Result result;
    result.end = end;
    result.text = text;
    return result;
}

} // namespace

std::optional<CSend_Options> CampaignRunOptions(const CCampaign_Info &campaign, const std::vector<CRun_Device> &devices)
{
    auto options = RunOptions(CRun_Definition{QString(), campaign.message, campaign.options, QByteArrayLiteral("[]"), 0});
    if (!options)
        return std::nullopt;
    options->devices = devices;
    options->useExclusion = false; // screened at load; opt-outs at claim time
    options->skipDuplicates = false;
    options->quotaMode = false;
    return options;
}

QString CampaignWorkerName()
{
    return QStringLiteral("%1:%2").arg(QSysInfo::machineHostName()).arg(::getpid());
}

std::map<QString, QString> CampaignServerDeviceKeys(const std::vector<CRun_Device> &devices)
{
    std::map<QString, QString> keys;
    const QString host = QSysInfo::machineHostName();
    for (const CRun_Device &device : devices) {
        const QString path = DevicePathOfPort(device.portNumber);
        keys[DeviceKey(device)] = CampaignDeviceKey(host, path.isEmpty() ? DeviceKey(device) : path);
    }
    return keys;
}

CResult_Of<int> ShareLocalOptOuts(CCampaign_Store &store)
{
    QStringList numbers;
    if (!CExclusion_Store::ForPaths(AppPaths()).ReadList(kOptOutListName, numbers).ok() || numbers.isEmpty())
        return 0; // no list of its own yet
    return store.AddExclusions(numbers);
}

CCampaign_Work::CCampaign_Work(CCampaign_Work_Setup setup)
    : setup_(std::move(setup)), devices_(setup_.options.devices), batchPerDevice_(setup_.batchSize <= 0)
{
    clock_.start();
}

std::vector<CRun_Device> CCampaign_Work::UsableDevices() const
{
    std::vector<CRun_Device> usable;
    for (const CRun_Device &device : devices_) {
        if (!absent_.count(device.portNumber))
            usable.push_back(device);
    }
    return usable;
}

bool CCampaign_Work::EveryDeviceGoneForGood() const
{
    if (absent_.size() < devices_.size())
        return false;
    const qint64 now = clock_.elapsed();
    return std::all_of(absent_.begin(), absent_.end(),
                       [&](const auto &entry) { return now - entry.second.sinceMs >= setup_.deviceGiveUpMs; });
}

int CCampaign_Work::LongestDevicePause() const
{
    return std::max(setup_.deviceRetryLongestMs, setup_.deviceRetryMs);
}

int CCampaign_Work::UntilNextDeviceTry() const
{
    qint64 next = setup_.idlePollMs;
    const qint64 now = clock_.elapsed();
    for (const auto &[port, absence] : absent_)
        next = std::min(next, absence.nextTryMs - now);
    return int(std::max<qint64>(next, 1));
}

void CCampaign_Work::TryLostDevices()
{
    const qint64 now = clock_.elapsed();
    std::vector<CRun_Device> due;
    for (const CRun_Device &device : devices_) {
        const auto absent = absent_.find(device.portNumber);
        if (absent != absent_.end() && absent->second.nextTryMs <= now)
            due.push_back(device);
    }
    if (due.empty() || StopLevel() > 0)
        return;
    // A silent device costs its channel time-out: they are tried side by side.
    std::vector<std::future<bool>> answers;
    for (const CRun_Device &device : due) {
        answers.push_back(std::async(std::launch::async, [device, pacing = setup_.pacing] {
            return DeviceAnswers(device, pacing);
        }));
    }
    const qint64 tried = clock_.elapsed();
    for (size_t i = 0; i < due.size(); ++i) {
        const int port = due[i].portNumber;
        CAbsence &absence = absent_[port];
        if (answers[i].get()) {
            CRun_Event run;
            run.port = port;
            run.text = QStringLiteral("answers again after %1 s away").arg((tried - absence.sinceMs + 500) / 1000);
            returned_[port] = absence;
            absent_.erase(port);
            Emit(Event(ECampaign_Work_Event_Kind::DeviceBack, -1, run));
            continue;
        }
        absence.pauseMs = std::min(absence.pauseMs * 2, LongestDevicePause());
        absence.nextTryMs = clock_.elapsed() + absence.pauseMs;
    }
}

int CCampaign_Work::StopLevel() const
{
    return std::max(stops_.load(), setup_.externalStops ? setup_.externalStops() : 0);
}

void CCampaign_Work::Emit(CCampaign_Work_Event event) const
{
    if (setup_.onEvent)
        setup_.onEvent(event);
}

CRun_Counts CCampaign_Work::Totals() const
{
    std::lock_guard guard(totalsLock_);
    return totals_;
}

void CCampaign_Work::Sleep(int ms) const
{
    const int step = std::max(1, setup_.waitStepMs);
    for (int slept = 0; slept < ms && StopLevel() == 0; slept += step)
        QThread::msleep(ulong(step));
}

void CCampaign_Work::SayWaiting(const QString &why)
{
    if (!waiting_)
        Emit(Event(ECampaign_Work_Event_Kind::Waiting, -1, {}, why));
    waiting_ = true;
}

// The server cannot be reached: said once per outage, then a little longer each time
// before the next try (up to ten seconds).
void CCampaign_Work::WaitForDatabase(const QString &why)
{
    SayWaiting(why);
    Sleep(backoffMs_);
    backoffMs_ = std::min(backoffMs_ * 2, kLongestBackoffMs);
}

void CCampaign_Work::DatabaseBack()
{
    if (waiting_)
        Emit(Event(ECampaign_Work_Event_Kind::DatabaseBack));
    waiting_ = false;
    backoffMs_ = kFirstBackoffMs;
}

// The rows a batch left to write (outcomes, releases) reach the server before anything
// else is done: until then no row is claimed.
bool CCampaign_Work::FlushBatch(CCampaign_Run_Store &record)
{
    while (record.HasPending()) {
        const CResult flushed = record.FlushPending();
        if (flushed.ok())
            break;
        if (StopLevel() > 1)
            return false;
        WaitForDatabase(flushed.text);
    }
    DatabaseBack();
    return true;
}

// One claimed batch through the run engine; the lease is renewed while it runs and a
// stop of the campaign stops the batch. False (with the end in *result) when this PC
// cannot go on.
bool CCampaign_Work::RunBatch(const std::vector<CClaimed_Row> &batch, CCampaign_Work_Result *result)
{
    CCampaign_Store &store = *setup_.store;
    const CCampaign_Info &campaign = setup_.campaign;
    setup_.options.devices = UsableDevices();
    auto record = std::make_shared<CCampaign_Run_Store>(store, campaign.id, setup_.owner, batch);
    record->SetDeviceKeys(CampaignServerDeviceKeys(setup_.options.devices));
    CRun_Setup runSetup;
    for (const CRun_Device &device : setup_.options.devices) {
        std::shared_ptr<CSMSSerialPort> &channel = channels_[device.portNumber];
        if (!channel || channel->CancelRequested()) // an aborted batch's channel is not used again
            channel = std::make_shared<CSMSSerialPort>();
        runSetup.channels[device.portNumber] = channel;
    }
    for (const CClaimed_Row &row : batch)
        runSetup.rows.push_back({row.number, row.message});
    runSetup.options = setup_.options;
    runSetup.pacing = setup_.pacing;
    runSetup.runStore = record;
    runSetup.runDefinition = MakeRunDefinition(setup_.origin, campaign.message, runSetup.options);
    std::vector<qint64> indexes;
    for (const CClaimed_Row &row : batch)
        indexes.push_back(row.index);
    runSetup.onEvent = [this, indexes](const CRun_Event &event) {
        switch (event.kind) {
        case ERun_Event_Kind::RowFinished:
            if (event.row >= 0 && size_t(event.row) < indexes.size())
                Emit(Event(ECampaign_Work_Event_Kind::Row, indexes[size_t(event.row)], event));
            break;
        case ERun_Event_Kind::DeviceLost:
            Emit(Event(ECampaign_Work_Event_Kind::DeviceLost, -1, event));
            break;
        case ERun_Event_Kind::RecordFailed:
            Emit(Event(ECampaign_Work_Event_Kind::RecordFailed, -1, event));
            break;
        case ERun_Event_Kind::PauseStarted:
            Emit(Event(ECampaign_Work_Event_Kind::PauseStarted, -1, event));
            break;
        default:
            break;
        }
    };
    CSend_Run run(std::move(runSetup));
    if (const CResult opened = run.OpenRecord(); !opened.ok()) {
        *result = End(ECampaign_Work_End::RecordRefused, opened.text);
        return false;
    }
    CCampaign_Work_Event started = Event(ECampaign_Work_Event_Kind::BatchStarted);
    started.rows = int(batch.size());
    Emit(started);
    run.Start();
    QElapsedTimer renewed;
    renewed.start();
    bool stopAsked = false;
    while (!run.WaitFinished(kRunPollMs)) {
        const int stops = StopLevel();
        if (stops > 0 && !stopAsked) {
            Emit(Event(ECampaign_Work_Event_Kind::Stopping));
            run.Stop();
            stopAsked = true;
        }
        if (stops > 1)
            run.Abort();
        if (renewed.elapsed() >= setup_.leaseSeconds * 1000 / 3) {
            renewed.restart();
            const auto state = store.RenewLease(campaign.id, setup_.owner, setup_.leaseSeconds);
            if (!state.ok()) {
                SayWaiting(state.result.text);
            } else {
                DatabaseBack();
                store.Heartbeat(campaign.id, setup_.owner, setup_.leaseSeconds, QStringLiteral("working"));
                if (state.value == ECampaign_State::Stopped && !stopAsked) {
                    Emit(Event(ECampaign_Work_Event_Kind::CampaignStopped));
                    run.Stop();
                    stopAsked = true;
                }
            }
        }
    }
    run.Join();
    {
        std::lock_guard guard(totalsLock_);
        Add(totals_, run.Counts());
    }
    FlushBatch(*record);
    // A device the engine gave up on sits out the next batches until it answers again.
    // What it was committing is unconfirmed and what it had not begun went back to the
    // queue; both are the run record's business, not this.
    // A device that answered its check but was lost again before it sent anything has
    // not been back: its time away and its pause go on, so that one that only ever
    // identifies still runs out.
    const qint64 now = clock_.elapsed();
    for (const CDevice_Counts &device : run.DeviceCounts()) {
        const auto returned = returned_.find(device.port);
        if (device.lost) {
            CAbsence absence{now, now + setup_.deviceRetryMs, setup_.deviceRetryMs};
            if (returned != returned_.end() && device.sent == 0) {
                absence.sinceMs = returned->second.sinceMs;
                absence.pauseMs = std::min(returned->second.pauseMs * 2, LongestDevicePause());
                absence.nextTryMs = now + absence.pauseMs;
            }
            absent_[device.port] = absence;
            channels_.erase(device.port); // closed by the engine already
        }
        if (returned != returned_.end() && (device.lost || device.sent > 0))
            returned_.erase(returned);
    }
    return true;
}

// Every device is lost: nothing is claimed, and the rows stay for the other PCs. The
// work still ends as it would with devices when the campaign is done or stopped
// meanwhile, and for want of devices once every one has stayed away long enough.
bool CCampaign_Work::WaitForDevices(CCampaign_Work_Result *result)
{
    CCampaign_Store &store = *setup_.store;
    const qint64 id = setup_.campaign.id;
    const auto state = store.RenewLease(id, setup_.owner, setup_.leaseSeconds);
    const auto inPlay = state.ok() ? store.RowsInPlay(id) : CResult_Of<qint64>(state.result);
    if (inPlay.ok()) {
        DatabaseBack();
        store.Heartbeat(id, setup_.owner, setup_.leaseSeconds, QStringLiteral("waiting for a device"));
        if (state.value == ECampaign_State::Stopped) {
            *result = End(ECampaign_Work_End::CampaignStopped);
            return false;
        }
        if (inPlay.value == 0) {
            *result = End(ECampaign_Work_End::NoRowsLeft);
            return false;
        }
    } else {
        SayWaiting(inPlay.result.text);
    }
    if (EveryDeviceGoneForGood()) {
        *result = End(ECampaign_Work_End::NoDeviceLeft);
        return false;
    }
    Sleep(UntilNextDeviceTry());
    return true;
}

CCampaign_Work_Result CCampaign_Work::Work()
{
    CCampaign_Store &store = *setup_.store;
    const qint64 id = setup_.campaign.id;
    CCampaign_Work_Result result;
    if (const auto shared = ShareLocalOptOuts(store); !shared.ok()) {
        return End(ECampaign_Work_End::StoreFailed, shared.result.text);
    } else if (shared.value > 0) {
        CCampaign_Work_Event event = Event(ECampaign_Work_Event_Kind::OptOutsShared);
        event.rows = shared.value;
        Emit(event);
    }
    for (;;) {
        if (StopLevel() > 0) {
            result = End(ECampaign_Work_End::StopAsked);
            break;
        }
        TryLostDevices();
        const std::vector<CRun_Device> usable = UsableDevices();
        if (usable.empty()) {
            // Nothing is claimed without a device; the rows stay for the other PCs.
            if (!WaitForDevices(&result))
                break;
            continue;
        }
        const int batchSize = batchPerDevice_ ? 4 * int(usable.size()) : setup_.batchSize;
        const auto swept = store.SweepLeases(id);
        auto claim = swept.ok() ? store.Claim(id, setup_.owner, batchSize, setup_.leaseSeconds)
                                : CResult_Of<CCampaign_Claim>(swept.result);
        if (!claim.ok()) {
            if (claim.result.code != EResult_Code::CannotOpen) {
                result = End(ECampaign_Work_End::StoreFailed, claim.result.text);
                break;
            }
            WaitForDatabase(claim.result.text);
            continue;
        }
        DatabaseBack();
        store.Heartbeat(id, setup_.owner, setup_.leaseSeconds, QStringLiteral("working"));
        if (swept.value.returned + swept.value.unconfirmed > 0) {
            CCampaign_Work_Event event = Event(ECampaign_Work_Event_Kind::LeasesReturned);
            event.returned = swept.value.returned;
            event.unconfirmed = swept.value.unconfirmed;
            Emit(event);
        }
        {
            std::lock_guard guard(totalsLock_);
            totals_.excluded += claim.value.excluded;
        }
        if (!claim.value.rows.empty()) {
            if (!RunBatch(claim.value.rows, &result))
                break;
            continue;
        }
        // Nothing to claim: stopped, finished, or rows in other hands that may come back.
        const auto state = store.RenewLease(id, setup_.owner, setup_.leaseSeconds);
        const auto inPlay = state.ok() ? store.RowsInPlay(id) : CResult_Of<qint64>(state.result);
        if (!inPlay.ok()) {
            WaitForDatabase(inPlay.result.text);
            continue;
        }
        if (state.value == ECampaign_State::Stopped) {
            result = End(ECampaign_Work_End::CampaignStopped);
            break;
        }
        if (inPlay.value == 0) {
            result = End(ECampaign_Work_End::NoRowsLeft);
            break;
        }
        Sleep(setup_.idlePollMs);
    }
    channels_.clear(); // closes the ports
    result.totals = Totals();
    store.Heartbeat(id, setup_.owner, setup_.leaseSeconds,
                    result.Success() ? QStringLiteral("done") : QStringLiteral("stopped"));
    return result;
}
