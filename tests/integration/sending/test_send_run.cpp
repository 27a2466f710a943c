// Whole runs on simulated modems: what the network received, what the rows say and
// what the sent-items store holds.

#include "sim_fixture.h"

#include "core/app/text_file.h"
#include "core/modem/pdu_decoder.h"
#include "core/runs/sqlite_run_store.h"
#include "core/sending/run_definition.h"
#include "core/sending/run_texts.h"
#include "core/sending/send_run.h"
#include "core/stores/sent_item.h"

#include <QMap>

#include <map>
#include <QSet>

namespace {

QString Number(int i)
{
    return QStringLiteral("+4477009%1").arg(i, 5, 10, QLatin1Char('0'));
}

std::vector<CRun_Input_Row> Rows(int count, const QString &message = QStringLiteral("Hello"))
{
    std::vector<CRun_Input_Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({Number(i), message});
    return rows;
}

CRun_Device Device(int port, ESms_Mode mode = ESms_Mode::Pdu)
{
    CRun_Device device;
    device.portNumber = port;
    device.portName = QStringLiteral("COM%1").arg(port);
    device.displayText = device.portName + QStringLiteral(" - SIM");
    device.mode = mode;
    return device;
}

CModem_Profile FailingFor(const QString &destinationPattern)
{
    CModem_Profile profile;
    profile.failures.append({QStringLiteral("+CMS ERROR: 500"), destinationPattern, 0, 1.0});
    return profile;
}

class SendRun : public ::testing::Test
{
protected:
    // Runs to its end and returns the events in order.
    std::vector<CRun_Event> RunToEnd(CRun_Setup setup, std::unique_ptr<CSend_Run> *keep = nullptr)
    {
        auto events = std::make_shared<std::vector<CRun_Event>>();
        setup.pacing = CPacing::Zero();
        setup.onEvent = [events](const CRun_Event &e) { events->push_back(e); };
        if (setup.options.saveSentItems && !setup.sentItems)
            setup.sentItems = SentItemsStoreSink(SentItemsPath());
        auto run = std::make_unique<CSend_Run>(std::move(setup));
        run->Start();
        EXPECT_TRUE(run->WaitFinished(60000));
        run->Join();
        if (keep)
            *keep = std::move(run);
        return *events;
    }
    QString SentItemsPath() const { return fixture.dir.filePath(QStringLiteral("SentItem.zenq")); }
    QStringList SentItemLines() const { return TextFile::ReadAllLines(SentItemsPath()).value; }
    // Destination -> how many times the network accepted it.
    QMap<QString, int> Delivered() const
    {
        QMap<QString, int> count;
        for (const CDelivery_Record &record : fixture.sim.Deliveries())
            ++count[record.destination];
        return count;
    }

    CSimFixture fixture;
};

TEST_F(SendRun, EveryRowGoesOutOnceAcrossDevicesAndRetriesOnlyFailures)
{
    ASSERT_TRUE(fixture.Start({FailingFor(QStringLiteral("00003$")), CModem_Profile(), CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(30);
    setup.options.devices = {Device(401), Device(402), Device(403)};
    setup.options.retries = 2;
    setup.options.saveSentItems = true;
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);

    const QMap<QString, int> delivered = Delivered();
    for (auto it = delivered.begin(); it != delivered.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    const CRun_Counts counts = run->Counts();
    // Number 3 fails only on the first modem; a retry may land anywhere.
    EXPECT_EQ(counts.sent + counts.failed, 30);
    EXPECT_EQ(counts.sent, delivered.size());
    EXPECT_EQ(SentItemLines().size(), 30) << "one line per attempted row";
    for (int i = 0; i < 30; ++i) {
        const QStringList cells = run->RowCells(i);
        EXPECT_EQ(cells[kColUseStatus], run_text::kDone);
        EXPECT_EQ(cells[kColSentItem], QStringLiteral("1"));
        EXPECT_EQ(cells[kColCurrentStatus], run_text::DoneOn(run->DeviceText(cells[kColUsePort].toInt())));
    }
    EXPECT_EQ(run->Totals(), QStringLiteral("30 / 30 Message or 100.00%"));
}

TEST_F(SendRun, AFailingRowIsTriedEveryPassAndWrittenOnce)
{
    ASSERT_TRUE(fixture.Start({FailingFor(QStringLiteral("00001$"))}));
    CRun_Setup setup;
    setup.rows = Rows(3);
    setup.options.devices = {Device(401)};
    setup.options.retries = 2;
    setup.options.saveSentItems = true;
    std::unique_ptr<CSend_Run> run;
    const auto events = RunToEnd(std::move(setup), &run);

    const QStringList failed = run->RowCells(1);
    EXPECT_EQ(failed[kColStatus], QStringLiteral("Error : +CMS ERROR: 500"));
    EXPECT_EQ(failed[kColRetry], QStringLiteral("2"));
    EXPECT_EQ(failed[kColCurrentStatus], run_text::DoneOn(QStringLiteral("COM401 - SIM")));
    const auto attempts = std::count_if(events.begin(), events.end(), [](const CRun_Event &e) {
        return e.kind == ERun_Event_Kind::RowFinished && e.row == 1;
    });
    EXPECT_EQ(attempts, 3);
    const QStringList lines = SentItemLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("Error : +CMS ERROR: 500")).size(), 1);
    EXPECT_EQ(run->Counts().failed, 1);
}

TEST_F(SendRun, DuplicatesAndExcludedNumbersAreScreenedNotSent)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile(), CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(6);
    setup.rows[5].number = setup.rows[2].number;
    setup.options.devices = {Device(401), Device(402)};
    setup.options.skipDuplicates = true;
    setup.options.useExclusion = true;
    setup.options.saveSentItems = true;
    const QString excluded = Number(4);
    setup.isExcluded = [excluded](const QString &n) { return n == excluded; };
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);

    EXPECT_EQ(run->RowCells(5)[kColStatus], run_text::kSkipped);
    EXPECT_EQ(run->RowCells(4)[kColStatus], run_text::kExcluded);
    EXPECT_EQ(run->RowCells(2)[kColStatus], kStatusSent);
    EXPECT_EQ(Delivered().value(Number(2)), 1);
    EXPECT_FALSE(Delivered().contains(excluded));
    EXPECT_EQ(SentItemLines().size(), 4);
    const CRun_Counts counts = run->Counts();
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(counts.excluded, 1);
    EXPECT_EQ(run->Totals(), QStringLiteral("6 / 6 Message or 100.00%"));
}

TEST_F(SendRun, ThePauseHoldsEveryDeviceAndNeverFollowsTheLastRow)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile(), CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(6);
    setup.options.devices = {Device(401), Device(402)};
    setup.options.pauseEvery = 3;
    setup.options.pauseLengthMs = 400;
    const auto events = RunToEnd(std::move(setup));

    std::vector<size_t> pauses;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == ERun_Event_Kind::PauseStarted)
            pauses.push_back(i);
    }
    ASSERT_EQ(pauses.size(), 1u) << "after the third attempt; none after the sixth, the last row";
    EXPECT_EQ(events[pauses[0]].text, QStringLiteral("Pausing the process for 0 Second."));
    // Between the pause's start and its end no row may finish but the ones under way.
    int finishedDuringPause = 0;
    size_t i = pauses[0] + 1;
    for (; i < events.size() && events[i].kind != ERun_Event_Kind::PauseEnded; ++i)
        finishedDuringPause += events[i].kind == ERun_Event_Kind::RowFinished ? 1 : 0;
    EXPECT_LT(i, events.size()) << "the pause ended";
    EXPECT_LE(finishedDuringPause, 1) << "only the other device's row under way";
}

TEST_F(SendRun, StopLetsSubmissionsFinishAndStopsTheRest)
{
    CModem_Profile slow;
    slow.submitLatencyMs = 150;
    ASSERT_TRUE(fixture.Start({slow}));
    CRun_Setup setup;
    setup.rows = Rows(40);
    setup.options.devices = {Device(401)};
    setup.options.saveSentItems = true;
    setup.pacing = CPacing::Zero();
    auto events = std::make_shared<std::vector<CRun_Event>>();
    setup.onEvent = [events](const CRun_Event &e) { events->push_back(e); };
    setup.sentItems = SentItemsStoreSink(SentItemsPath());
    CSend_Run run(std::move(setup));
    run.Start();
    ASSERT_TRUE(fixture.sim.WaitForDeliveries(3, 20000));
    run.Stop();
    ASSERT_TRUE(run.WaitFinished(20000));
    run.Join();

    const CRun_Counts counts = run.Counts();
    EXPECT_GE(counts.sent, 3);
    EXPECT_GT(counts.stopped, 0);
    EXPECT_EQ(counts.sent + counts.stopped, 40);
    EXPECT_EQ(int(fixture.sim.Deliveries().size()), counts.sent) << "every started submission has its result";
    EXPECT_EQ(SentItemLines().size(), counts.sent);
    for (int i = 0; i < 40; ++i) {
        const QStringList cells = run.RowCells(i);
        EXPECT_NE(cells[kColUseStatus], run_text::kSending) << i;
        if (cells[kColStatus] == run_text::kStopped) {
            EXPECT_EQ(cells[kColCurrentStatus], run_text::kStopped);
        }
    }
    EXPECT_EQ(std::count_if(events->begin(), events->end(),
                            [](const CRun_Event &e) { return e.kind == ERun_Event_Kind::Finished; }),
              1);
}

TEST_F(SendRun, ADeviceThatCannotOpenIsLostAndTheOthersCarryOn)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(5);
    setup.options.devices = {Device(409), Device(401)}; // COM409 has no device node
    std::unique_ptr<CSend_Run> run;
    const auto events = RunToEnd(std::move(setup), &run);
    EXPECT_EQ(run->Counts().sent, 5);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const CRun_Event &e) {
        return e.kind == ERun_Event_Kind::DeviceLost && e.port == 409;
    }));
}

TEST_F(SendRun, WithNoUsableDeviceTheRunEndsAndRowsStop)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(4);
    setup.options.devices = {Device(409)};
    setup.options.retries = 3;
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);
    EXPECT_EQ(run->Counts().stopped, 4);
    EXPECT_EQ(run->RowCells(0)[kColStatus], run_text::kStopped);
}

TEST_F(SendRun, AManualQuotaStopsItsDeviceAndLeavesTheRestToOthers)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile(), CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(12);
    CRun_Device limited = Device(401);
    limited.quota = 3;
    CRun_Device other = Device(402);
    other.quota = 4;
    setup.options.devices = {limited, other};
    setup.options.quotaMode = true;
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);
    const auto usage = run->UsageByPort();
    EXPECT_EQ(usage.at(401), 3);
    EXPECT_EQ(usage.at(402), 4);
    EXPECT_EQ(run->Counts().stopped, 5) << "rows no device may take end Stopped";
}

// Messages the network took per port, by the delivery log's port field (the
// simulator's port path of COM401, COM402 ...).
std::map<int, int> DeliveredPerPort(const CModem_Simulator &sim)
{
    const QStringList paths = sim.PortPaths();
    std::map<int, int> perPort;
    for (const CDelivery_Record &record : sim.Deliveries())
        ++perPort[CSimFixture::kFirstPort + int(paths.indexOf(record.port))];
    return perPort;
}

CRun_Device Manual(int port, int quota)
{
    CRun_Device device = Device(port);
    device.quota = quota;
    return device;
}

// The share holds for the whole run: what a device sent in the first pass counts
// in the retry pass, and the rows it can no longer take end stopped.
TEST_F(SendRun, AManualShareSpansRetryPasses)
{
    CModem_Profile everySecondFails;
    everySecondFails.failures = {{QStringLiteral("+CMS ERROR: 500"), QString(), 2, 1.0}};
    ASSERT_TRUE(fixture.Start({everySecondFails}));
    CRun_Setup setup;
    setup.rows = Rows(6);
    setup.options.devices = {Manual(401, 4)};
    setup.options.quotaMode = true;
    setup.options.retries = 2;
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);

    // Pass 0 sends rows 0, 2, 4 and fails 1, 3, 5; pass 1 sends row 1 and the share is used up.
    EXPECT_EQ(DeliveredPerPort(fixture.sim), (std::map<int, int>{{401, 4}}));
    EXPECT_EQ(run->UsageByPort().at(401), 4);
    EXPECT_EQ(run->RowCells(1)[kColStatus], kStatusSent);
    for (int row : {3, 5}) {
        const QStringList cells = run->RowCells(row);
        EXPECT_EQ(cells[kColCurrentStatus], run_text::kStopped) << row;
        EXPECT_EQ(cells[kColStatus], QStringLiteral("Error : +CMS ERROR: 500")) << row;
    }
}

// Each device sends exactly its share across passes, a share of 0 takes no row,
// another device's failures never count against a share, and the rows left over
// end "Stopped".
TEST_F(SendRun, EachDeviceSendsExactlyItsShareAndTheRestStop)
{
    CModem_Profile everyThirdFails;
    everyThirdFails.failures = {{QStringLiteral("+CMS ERROR: 500"), QString(), 3, 1.0}};
    ASSERT_TRUE(fixture.Start({everyThirdFails, CModem_Profile(), CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(15);
    setup.options.devices = {Manual(401, 3), Manual(402, 4), Manual(403, 0)};
    setup.options.quotaMode = true;
    setup.options.retries = 1;
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);

    EXPECT_EQ(DeliveredPerPort(fixture.sim), (std::map<int, int>{{401, 3}, {402, 4}}));
    for (auto [number, times] : Delivered().toStdMap())
        EXPECT_EQ(times, 1) << number.toStdString();
    const CRun_Counts counts = run->Counts();
    EXPECT_EQ(counts.sent, 7);
    EXPECT_EQ(counts.sent + counts.failed + counts.stopped, 15);
    EXPECT_GE(counts.stopped, 15 - 7 - 2) << "at most two failures of COM401 before its third success";
    for (int i = 0; i < 15; ++i) {
        const QStringList cells = run->RowCells(i);
        EXPECT_NE(cells[kColUsePort], QStringLiteral("403")) << i;
        if (cells[kColStatus] == run_text::kStopped) {
            EXPECT_EQ(cells[kColCurrentStatus], run_text::kStopped) << i;
        }
    }
}

TEST_F(SendRun, WithoutQuotaModeAShareIsIgnored)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(3);
    setup.options.devices = {Manual(401, 1)};
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);
    EXPECT_EQ(run->Counts().sent, 3);
}

// A modem pulled out mid-run: it costs at most the row it had in hand, and the
// other modem sends the rest.
TEST_F(SendRun, AnUnpluggedModemCostsOnlyItsRowInHand)
{
    CModem_Profile healthy;
    healthy.submitLatencyMs = 100; // the modem goes 200 ms after its third confirmation
    CModem_Profile unplugged = healthy;
    unplugged.hangupAfterSubmissions = 3;
    ASSERT_TRUE(fixture.Start({unplugged, healthy}));
    CRun_Setup setup;
    setup.rows = Rows(20);
    setup.options.devices = {Device(401), Device(402)};
    setup.options.retries = 1;
    std::unique_ptr<CSend_Run> run;
    const auto events = RunToEnd(std::move(setup), &run);

    const QMap<QString, int> delivered = Delivered();
    for (auto it = delivered.begin(); it != delivered.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    const CRun_Counts counts = run->Counts();
    EXPECT_GE(counts.sent, 19);
    EXPECT_EQ(counts.sent + counts.unconfirmed, 20);
    EXPECT_EQ(counts.stopped, 0);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const CRun_Event &e) {
        return e.kind == ERun_Event_Kind::DeviceLost && e.port == 401;
    }));
    EXPECT_TRUE(run->DeviceCounts().front().lost);

}

struct CUnknown_Case
{
    const char *name;
    CSubmission_Failure failure;
    int sentAfter; // confirmed rows besides it (a modem that went away sends no more)
};

class UnknownOutcome : public SendRun, public ::testing::WithParamInterface<CUnknown_Case>
{
};

// The modem took the body and then said nothing, or went away: the message may have
// gone out (here it did), so the row is unconfirmed, with its own status text in the
// row, the event and the sent-item line, counted apart, and no retry pass sends it
// again.
TEST_P(UnknownOutcome, IsNeverSentAgain)
{
    CModem_Profile profile;
    CSubmission_Failure failure = GetParam().failure;
    failure.destination = QStringLiteral("00001$");
    profile.failures = {failure};
    ASSERT_TRUE(fixture.Start({profile, CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(3);
    setup.options.devices = {Device(401)};
    setup.options.retries = 2;
    setup.options.saveSentItems = true;
    std::unique_ptr<CSend_Run> run;
    RunToEnd(std::move(setup), &run);

    EXPECT_EQ(Delivered().value(Number(1)), 1);
    const CProgress_Row row = run->Row(1);
    EXPECT_TRUE(row.Unconfirmed());
    EXPECT_EQ(run->RowCells(1)[kColStatus], kStatusUnconfirmed);
    EXPECT_EQ(row.retry, 0);
    EXPECT_EQ(run->Counts().unconfirmed, 1);
    EXPECT_EQ(run->Counts().sent, GetParam().sentAfter);
    const CDevice_Counts device = run->DeviceCounts().front();
    EXPECT_EQ(device.unconfirmed, 1);
    EXPECT_EQ(device.sent, GetParam().sentAfter) << "a device's sent counts confirmed messages only";
    EXPECT_EQ(SentItemLines().filter(Number(1)), QStringList{FormatSentItemLine(MakeSentItem(Number(1), QStringLiteral("Hello"), kStatusUnconfirmed)).trimmed()});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownOutcome,
    ::testing::Values(
        CUnknown_Case{"SilentAfterDelivering", {QString(), QString(), 0, 1.0, true, false}, 2},
        CUnknown_Case{"HangsUpAfterDelivering", {QString(), QString(), 0, 1.0, true, true}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A network error that comes late, within the result silence, is an error.
TEST_F(SendRun, ALateErrorIsAnError)
{
    CModem_Profile late;
    late.submitLatencyMs = 2500;
    late.failures = {{QStringLiteral("+CMS ERROR: 500"), QString(), 0, 1.0}};
    ASSERT_TRUE(fixture.Start({late}));
    CRun_Setup setup;
    setup.rows = Rows(1);
    setup.options.devices = {Device(401)};
    setup.pacing = CPacing::Zero();
    setup.pacing.resultSilenceMs = 6000;
    CSend_Run run(std::move(setup));
    run.Start();
    ASSERT_TRUE(run.WaitFinished(30000));
    run.Join();
    EXPECT_EQ(run.RowCells(0)[kColStatus], QStringLiteral("Error : +CMS ERROR: 500"));
    EXPECT_FALSE(run.Row(0).Unconfirmed());
    EXPECT_EQ(run.Counts().failed, 1);
}

// The modem confirmed and went away 200 ms later, while the run paused after the
// body: what the channel delivered before it failed is judged first, so the row is
// sent, and the other modem takes the rest.
TEST_F(SendRun, AConfirmationThatArrivedBeforeAHangUpStands)
{
    ASSERT_TRUE(fixture.Start({CSimFixture::Profile("unplugged-after-3"), CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(8);
    setup.options.devices = {Device(401), Device(402)};
    setup.pacing = CPacing::Zero();
    setup.pacing.afterBodyPauseMs = 600;
    CSend_Run live(std::move(setup));
    live.Start();
    ASSERT_TRUE(live.WaitFinished(60000));
    live.Join();

    const QMap<QString, int> delivered = Delivered();
    EXPECT_EQ(delivered.size(), 8);
    for (auto it = delivered.begin(); it != delivered.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(live.Counts().sent, 8);
    EXPECT_EQ(live.Counts().unconfirmed, 0);
    const CDevice_Counts unplugged = live.DeviceCounts().front();
    EXPECT_EQ(unplugged.sent, 3);
    EXPECT_TRUE(unplugged.lost);
}

// A modem that answers nothing before the body costs no row: two silent attempts
// in a row retire it as not responding, and the healthy modem sends every row.
TEST_F(SendRun, ASilentModemIsRetiredAndCostsNoRow)
{
    // The healthy modem is slow enough that the silent one meets its second time-out
    // before the list is done, however busy the machine.
    CModem_Profile healthy;
    healthy.submitLatencyMs = 1500;
    ASSERT_TRUE(fixture.Start({CSimFixture::Profile("silent"), healthy}));
    CRun_Setup setup;
    setup.rows = Rows(6);
    setup.options.devices = {Device(401), Device(402)};
    std::unique_ptr<CSend_Run> run;
    const auto events = RunToEnd(std::move(setup), &run);

    EXPECT_EQ(Delivered().size(), 6);
    EXPECT_EQ(run->Counts().sent, 6);
    const auto lost = std::find_if(events.begin(), events.end(),
                                   [](const CRun_Event &e) { return e.kind == ERun_Event_Kind::DeviceLost; });
    ASSERT_NE(lost, events.end());
    EXPECT_EQ(lost->port, 401);
    EXPECT_EQ(lost->text, QStringLiteral("The modem is not responding."));
    const CDevice_Counts silent = run->DeviceCounts().front();
    EXPECT_EQ(silent.sent + silent.failed + silent.unconfirmed, 0);
    EXPECT_TRUE(silent.lost);
}

// A message of three parts on a slow modem: a stop after its first part lets the
// other parts go (a stop never splits a message); an abort ends the wait at once
// and leaves the message unconfirmed; a refused middle part leaves it unconfirmed.
struct CLong_Case
{
    const char *name;
    int action; // 0: Stop after part 1, 1: Abort after part 1, 2: none (part 2 refused)
    ERow_Result result;
    size_t parts; // delivered
};

class LongMessage : public SendRun, public ::testing::WithParamInterface<CLong_Case>
{
};

TEST_P(LongMessage, IsNeverSplitIntoASentRow)
{
    CModem_Profile modem = CSimFixture::Profile("slow");
    if (GetParam().action == 2)
        modem.failures = {{QStringLiteral("+CMS ERROR: 500"), QString(), 2, 1.0}};
    ASSERT_TRUE(fixture.Start({modem}));
    CRun_Setup setup;
    setup.rows = Rows(2, QString(400, QLatin1Char('x'))); // three parts
    setup.options.devices = {Device(401)};
    setup.options.saveSentItems = true;
    setup.sentItems = SentItemsStoreSink(SentItemsPath());
    setup.pacing = CPacing::Zero();
    setup.pacing.resultSilenceMs = 60000;
    CSend_Run run(std::move(setup));
    run.Start();
    if (GetParam().action != 2) {
        ASSERT_TRUE(fixture.sim.WaitForDeliveries(1, 30000));
        const auto asked = std::chrono::steady_clock::now();
        GetParam().action == 0 ? run.Stop() : run.Abort();
        ASSERT_TRUE(run.WaitFinished(30000));
        if (GetParam().action == 1) {
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
        }
    } else {
        ASSERT_TRUE(run.WaitFinished(60000));
    }
    run.Join();

    EXPECT_EQ(fixture.sim.Deliveries().size(), GetParam().parts);
    EXPECT_EQ(run.Row(0).result.kind, GetParam().result);
    EXPECT_EQ(run.RowCells(0)[kColStatus], RowResultText({GetParam().result, {}}));
    EXPECT_EQ(SentItemLines().filter(Number(0)).size(), 1);
    if (GetParam().action != 2) {
        EXPECT_EQ(run.RowCells(1)[kColStatus], run_text::kStopped);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongMessage,
                         ::testing::Values(CLong_Case{"StopAfterPartOne", 0, ERow_Result::Sent, 3},
                                           CLong_Case{"AbortAfterPartOne", 1, ERow_Result::Unconfirmed, 1},
                                           CLong_Case{"PartTwoRefused", 2, ERow_Result::Unconfirmed, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// A sent-items store that fails (a full disk) stops the run at the row whose record
// failed, with the reason: nothing more goes out unrecorded.
TEST_F(SendRun, ASentItemsStoreThatFailsStopsTheRunAtOnce)
{
    class CFilling_Sink : public CSent_Item_Sink
    {
    public:
        CResult Append(const QString &, const QString &, const QString &) override
        {
            if (++appends <= 2)
                return {};
            return CResult::Fail(EResult_Code::WriteFailed, QStringLiteral("No space left on device"));
        }
        int appends = 0;
    };
    ASSERT_TRUE(fixture.Start({CModem_Profile()}));
    CRun_Setup setup;
    setup.rows = Rows(10);
    setup.options.devices = {Device(401)};
    setup.options.saveSentItems = true;
    setup.sentItems = std::make_shared<CFilling_Sink>();
    std::unique_ptr<CSend_Run> run;
    const auto events = RunToEnd(std::move(setup), &run);

    EXPECT_EQ(fixture.sim.Deliveries().size(), size_t(3));
    EXPECT_EQ(run->StoreFailure(), QStringLiteral("No space left on device"));
    EXPECT_EQ(run->Counts().stopped, 7);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const CRun_Event &e) {
        return e.kind == ERun_Event_Kind::StoreFailed && e.text == QStringLiteral("No space left on device");
    }));
}

// With reports requested, every part asks for one (TP-SRR) and its reference is kept per
// device, so that the report the network sends for what the modem logged finds its row.
TEST_F(SendRun, RequestedReportsAreAskedForAndFindTheirRows)
{
    ASSERT_TRUE(fixture.Start({CModem_Profile(), CModem_Profile()}));
    auto opened = CSqlite_Run_Store::Open(fixture.dir.filePath(QStringLiteral("Runs.sqlite")));
    ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
    std::shared_ptr<CRun_Store> store(std::move(opened.value));
    CRun_Setup setup;
    setup.rows = Rows(6);
    setup.rows[2].message = QString(200, u'x'); // two parts in either mode
    setup.options.devices = {Device(401), Device(402, ESms_Mode::Text)};
    setup.options.requestReports = true;
    setup.runStore = store;
    setup.runDefinition = MakeRunDefinition(QStringLiteral("window"), QString(), setup.options);
    setup.pacing = CPacing::Zero();
    CSend_Run run(std::move(setup));
    ASSERT_TRUE(run.OpenRecord().ok());
    run.Start();
    ASSERT_TRUE(run.WaitFinished(60000));
    run.Join();

    const QStringList ports = fixture.sim.PortPaths();
    const auto deliveries = fixture.sim.Deliveries();
    ASSERT_EQ(deliveries.size(), 7u);
    for (const CDelivery_Record &record : deliveries) {
        if (!record.pdu.isEmpty()) {
            const auto decoded = DecodeSmsSubmitPdu(record.pdu.toLatin1());
            ASSERT_TRUE(decoded.ok());
            EXPECT_TRUE(decoded.sms.statusReportRequest) << record.destination.toStdString();
        }
        CStatus_Report_Input report;
        report.device = QStringLiteral("COM%1").arg(401 + ports.indexOf(record.port));
        report.reference = record.messageReference;
        report.recipient = record.destination;
        report.state = EDelivery_State::Delivered;
        report.final = true;
        report.text = QStringLiteral("Delivered");
        auto matched = store->RecordReport(report);
        ASSERT_TRUE(matched.ok()) << matched.result.text.toStdString();
        EXPECT_EQ(matched.value.run, run.RecordId()) << record.destination.toStdString();
        EXPECT_EQ(Number(int(matched.value.row)), record.destination);
    }
    auto rows = store->RowDeliveries(run.RecordId());
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value.size(), 6u);
    for (const CRow_Delivery &row : rows.value)
        EXPECT_EQ(row.state, EDelivery_State::Delivered) << row.row;
    EXPECT_EQ(rows.value[2].parts, 2);
}

} // namespace
