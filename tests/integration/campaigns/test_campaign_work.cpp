// One PC's work on a shared campaign when its devices come and go: a device the engine
// gave up on is tried again and sends again once it answers, a device that went away
// while committing leaves that row unconfirmed and the rest to the other device, a
// PC whose every device stays away gives up, holding no row, and the ports stay open
// from one batch to the next.

#include "pg_server.h"
#include "sim_fixture.h"

#include "core/campaigns/campaign_work.h"
#include "core/modem/serial_port.h"
#include "core/sending/run_definition.h"

#include <gtest/gtest.h>

#include <QThread>

#include <map>
#include <memory>
#include <mutex>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString Number(int i)
{
    return QStringLiteral("+4477015%1").arg(i, 5, 10, QLatin1Char('0'));
}

CRun_Device Device(int port)
{
    CRun_Device device;
    device.portNumber = port;
    device.portName = QStringLiteral("COM%1").arg(port);
    device.displayText = device.portName + QStringLiteral(" - SIM");
    return device;
}

CModem_Profile Silent()
{
    CModem_Profile profile;
    profile.silent = true;
    return profile;
}

class CampaignWork : public ::testing::Test
{
protected:
    // One server for the suite: each test works on a campaign of its own.
    static void SetUpTestSuite()
    {
        if (!CPg_Server::Available())
            return;
        server = new CPg_Server;
        QString error;
        if (!server->Start(&error))
            serverError = new QString(error);
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        delete serverError;
        serverError = nullptr;
    }

    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << "no PostgreSQL 15 server programs";
        ASSERT_FALSE(serverError) << serverError->toStdString();
        ASSERT_TRUE(data.isValid());
        ::setenv("BULKSMS_DATA_DIR", data.path().toLocal8Bit().constData(), 1);
        auto opened = CCampaign_Store::Open(server->Url());
        ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
        store = std::move(opened.value);
    }

    void Create(int rows)
    {
        std::vector<CCampaign_Row_Input> input;
        for (int i = 0; i < rows; ++i)
            input.push_back({Number(i), QString()});
        const CRun_Definition definition = MakeRunDefinition(QStringLiteral("test"), QStringLiteral("Hi"), CSend_Options{});
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const auto created = store->CreateCampaign(name, QStringLiteral("Hi"), definition.options, input);
        ASSERT_TRUE(created.ok()) << created.result.text.toStdString();
        const auto found = store->Find(name);
        ASSERT_TRUE(found.ok() && found.value);
        campaign = *found.value;
    }

    // A worker with COM401... for the simulated modems; waits short enough for a test.
    CCampaign_Work_Setup Setup(int devices)
    {
        std::vector<CRun_Device> list;
        for (int d = 0; d < devices; ++d)
            list.push_back(Device(CSimFixture::kFirstPort + d));
        CCampaign_Work_Setup setup;
        setup.store = store.get();
        setup.campaign = campaign;
        setup.owner = QStringLiteral("test:1");
        setup.origin = QStringLiteral("test");
        setup.options = CampaignRunOptions(campaign, list).value();
        setup.leaseSeconds = 30;
        setup.pacing = CPacing::Zero();
        setup.pacing.afterSubmitPauseMs = 20; // the batches take a while, as with real modems
        setup.waitStepMs = 20;
        setup.idlePollMs = 200;
        setup.deviceRetryMs = 200;
        setup.deviceRetryLongestMs = 400;
        setup.deviceGiveUpMs = 60000;
        setup.onEvent = [this](const CCampaign_Work_Event &event) {
            std::lock_guard guard(eventsLock);
            events.push_back(event);
        };
        return setup;
    }

    std::vector<CCampaign_Work_Event> Events(ECampaign_Work_Event_Kind kind)
    {
        std::lock_guard guard(eventsLock);
        std::vector<CCampaign_Work_Event> found;
        for (const CCampaign_Work_Event &event : events) {
            if (event.kind == kind)
                found.push_back(event);
        }
        return found;
    }

    // Destination -> times the network took it, and how many of them came through modem.
    std::map<QString, int> Delivered(int modem = -1)
    {
        std::map<QString, int> times;
        const QString link = QStringLiteral("ttySIM%1").arg(modem);
        for (const CDelivery_Record &record : fixture.sim.Deliveries()) {
            if (modem < 0 || record.port.endsWith(link))
                ++times[record.destination];
        }
        return times;
    }

    std::map<QString, ECampaign_Row_State> States()
    {
        std::map<QString, ECampaign_Row_State> states;
        const auto rows = store->Rows(campaign.id);
        EXPECT_TRUE(rows.ok()) << rows.result.text.toStdString();
        for (const CCampaign_Row_Record &row : rows.value)
            states[row.number] = row.state;
        return states;
    }

    static inline CPg_Server *server = nullptr;
    static inline QString *serverError = nullptr;
    QTemporaryDir data;
    std::unique_ptr<CCampaign_Store> store;
    CCampaign_Info campaign;
    CSimFixture fixture;
    std::mutex eventsLock;
    std::vector<CCampaign_Work_Event> events;
};

TEST_F(CampaignWork, ALostDeviceIsTriedAgainAndSendsOnceItAnswers)
{
    constexpr int kRows = 60;
    Create(kRows);
    // COM401 says nothing at first: the engine gives up on it in the first batch.
    ASSERT_TRUE(fixture.Start({Silent(), CModem_Profile()}));
    CCampaign_Work_Setup setup = Setup(2);
    setup.onEvent = [this](const CCampaign_Work_Event &event) {
        if (event.kind == ECampaign_Work_Event_Kind::DeviceLost && event.run.port == 401)
            fixture.sim.SetProfile(0, CModem_Profile()); // plugged in again
        std::lock_guard guard(eventsLock);
        events.push_back(event);
    };
    CCampaign_Work work(std::move(setup));
    const CCampaign_Work_Result result = work.Work();

    EXPECT_EQ(result.end, ECampaign_Work_End::NoRowsLeft) << result.text.toStdString();
    EXPECT_EQ(result.totals.sent, kRows);
    const auto lost = Events(ECampaign_Work_Event_Kind::DeviceLost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost.front().run.port, 401);
    const auto back = Events(ECampaign_Work_Event_Kind::DeviceBack);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().run.port, 401);
    EXPECT_TRUE(back.front().run.text.startsWith(QLatin1String("answers again after "))) << back.front().run.text.toStdString();
    EXPECT_FALSE(Delivered(0).empty()) << "COM401 sent nothing once it was back";
    const auto delivered = Delivered();
    EXPECT_EQ(delivered.size(), size_t(kRows));
    for (const auto &[number, times] : delivered)
        EXPECT_EQ(times, 1) << number.toStdString();
    for (const auto &[number, state] : States())
        EXPECT_EQ(state, ECampaign_Row_State::Sent) << number.toStdString();
}

TEST_F(CampaignWork, ADeviceGoneWhileCommittingLeavesThatRowUnconfirmedAndTheRestToTheOthers)
{
    constexpr int kRows = 40;
    Create(kRows);
    // COM401 is pulled out as it takes its third row's body; it never comes back.
    CModem_Profile pulled;
    pulled.failures.append({QString(), QString(), 3, 1.0, false, true});
    ASSERT_TRUE(fixture.Start({pulled, CModem_Profile()}));
    CCampaign_Work work(Setup(2));
    const CCampaign_Work_Result result = work.Work();

    EXPECT_EQ(result.end, ECampaign_Work_End::NoRowsLeft) << result.text.toStdString();
    EXPECT_EQ(result.totals.unconfirmed, 1);
    EXPECT_EQ(result.totals.sent, kRows - 1);
    ASSERT_EQ(Events(ECampaign_Work_Event_Kind::DeviceLost).size(), 1u);
    EXPECT_TRUE(Events(ECampaign_Work_Event_Kind::DeviceBack).empty());
    int unconfirmed = 0;
    const auto delivered = Delivered();
    for (const auto &[number, state] : States()) {
        const auto times = delivered.find(number);
        if (state == ECampaign_Row_State::Unconfirmed) {
            ++unconfirmed;
            EXPECT_TRUE(times == delivered.end()) << number.toStdString() << " was sent again";
        } else {
            EXPECT_EQ(state, ECampaign_Row_State::Sent) << number.toStdString();
            ASSERT_TRUE(times != delivered.end()) << number.toStdString();
            EXPECT_EQ(times->second, 1) << number.toStdString();
        }
    }
    EXPECT_EQ(unconfirmed, 1);
}

// Opening a port costs a modem's worth of time and a USB hub's patience: the ports are
// opened once for the whole work, not once a batch, and all are closed when it ends.
TEST_F(CampaignWork, PortsStayOpenFromOneBatchToTheNextAndCloseWhenTheWorkEnds)
{
    constexpr int kRows = 40;
    Create(kRows);
    ASSERT_TRUE(fixture.Start({CModem_Profile(), CModem_Profile()}));
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    std::map<int, int> portOfWatch;
    for (int d = 0; d < 2; ++d) {
        const int watch = inotify_add_watch(watcher, fixture.sim.TerminalPaths()[d].toLocal8Bit().constData(),
                                            IN_OPEN | IN_CLOSE);
        ASSERT_GE(watch, 0);
        portOfWatch[watch] = CSimFixture::kFirstPort + d;
    }
    CCampaign_Work_Setup setup = Setup(2);
    setup.batchSize = 4; // ten batches
    CCampaign_Work work(std::move(setup));
    const CCampaign_Work_Result result = work.Work();
    std::map<int, int> opens, closes;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            opens[portOfWatch[event->wd]] += (event->mask & IN_OPEN) != 0;
            closes[portOfWatch[event->wd]] += (event->mask & IN_CLOSE) != 0;
        }
    }
    ::close(watcher);

    EXPECT_EQ(result.end, ECampaign_Work_End::NoRowsLeft) << result.text.toStdString();
    EXPECT_EQ(result.totals.sent, kRows);
    EXPECT_GE(Events(ECampaign_Work_Event_Kind::BatchStarted).size(), 10u);
    for (int port : {401, 402}) {
        EXPECT_EQ(opens[port], 1) << "COM" << port;
        EXPECT_EQ(closes[port], 1) << "COM" << port;
        EXPECT_FALSE(Delivered(port - CSimFixture::kFirstPort).empty()) << "COM" << port << " sent nothing";
        CSMSSerialPort again; // exclusive: fails while the work still holds the port
        EXPECT_TRUE(again.OpenModem(port, 2000)) << "COM" << port;
    }
    const auto delivered = Delivered();
    EXPECT_EQ(delivered.size(), size_t(kRows));
    for (const auto &[number, times] : delivered)
        EXPECT_EQ(times, 1) << number.toStdString();
}

TEST_F(CampaignWork, EveryDeviceAwayPastTheGiveUpTimeEndsTheWorkHoldingNoRow)
{
    constexpr int kRows = 12;
    Create(kRows);
    ASSERT_TRUE(fixture.Start({Silent()}));
    CCampaign_Work_Setup setup = Setup(1);
    setup.deviceGiveUpMs = 1500;
    CCampaign_Work work(std::move(setup));
    QElapsedTimer took;
    took.start();
    const CCampaign_Work_Result result = work.Work();

    EXPECT_EQ(result.end, ECampaign_Work_End::NoDeviceLeft);
    EXPECT_GE(took.elapsed(), 1500);
    // Said once, not at every try.
    EXPECT_EQ(Events(ECampaign_Work_Event_Kind::DeviceLost).size(), 1u);
    EXPECT_TRUE(Events(ECampaign_Work_Event_Kind::DeviceBack).empty());
    EXPECT_TRUE(fixture.sim.Deliveries().empty());
    // The batch it had claimed went back for the other PCs.
    for (const auto &[number, state] : States())
        EXPECT_EQ(state, ECampaign_Row_State::Waiting) << number.toStdString();
    const auto inPlay = store->RowsInPlay(campaign.id);
    ASSERT_TRUE(inPlay.ok());
    EXPECT_EQ(inPlay.value, kRows);
}

} // namespace
