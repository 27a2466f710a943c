// Status reports and replies on simulated modems of every routing kind: reports straight
// to the channel (+CDS), stored in SIM storage (+CDSI "SM", Quectel), and a modem that
// refuses direct reports (+CDSI "SR" after the fallback, in text mode). The simulator's
// network log is the truth: every report that reached a modem is matched to the row of
// its recipient, none to another row, and a "STOP" reply puts its sender in the Opt-out
// list.
#include "bulksms_test_paths.h"
#include "sim_fixture.h"

#include "core/app/data_folder.h"
#include "core/app/product.h"
#include "core/modem/serial_port.h"
#include "core/runs/sqlite_run_store.h"
#include "core/sending/incoming_listener.h"
#include "core/sending/run_definition.h"
#include "core/sending/send_run.h"
#include "core/stores/opt_out.h"
#include "test_data_root.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <set>

namespace {

// The data folder of this test program (the Opt-out list lives there), set before
// anything asks for it.
const QString kDataRoot = MakeTestDataRoot("reports");

CRun_Device Device(int port, ESms_Mode mode)
{
    CRun_Device device;
    device.portNumber = port;
    device.portName = QStringLiteral("COM%1").arg(port);
    device.displayText = device.portName + QStringLiteral(" - SIM");
    device.mode = mode;
    return device;
}

// A run on `modems` simulated modems of the three kinds (`baud`: their wire speed, 0
// unpaced; `phase2Plus`: modems back in AT+CSMS service 1 after the run, which want an
// AT+CNMA for each +CDS and +CMT within 3 s, and reports that come after the run), then a listener until everything that reached a modem is
// kept (at most `listenMs`): the network log holds the program to account.
void ExpectEveryReportFindsItsRow(int modems, int rowCount, int baud, int listenMs, bool phase2Plus = false)
{
    CSimFixture fixture;
    const QList<CModem_Profile> kinds{CSimFixture::Profile("reports"), CSimFixture::Profile("quectel"),
                                      CSimFixture::Profile("stored-reports")};
    QList<CModem_Profile> profiles;
    for (int i = 0; i < modems; ++i) {
        profiles << kinds[i % kinds.size()];
        profiles.back().firstMessageReference = 240; // the references wrap during the run
        profiles.back().baud = baud;
        profiles.back().imei = profiles.back().imei.left(12) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        if (phase2Plus) {
            profiles.back().smsService = 1;
            profiles.back().ackTimeoutMs = 3000;
            profiles.back().statusReports.minDelayMs = 3000;
            profiles.back().statusReports.maxDelayMs = 6000;
        }
    }
    ASSERT_TRUE(fixture.Start(profiles));
    auto opened = CSqlite_Run_Store::Open(fixture.dir.filePath(QStringLiteral("Runs.sqlite")));
    ASSERT_TRUE(opened.ok()) << opened.result.text.toStdString();
    std::shared_ptr<CRun_Store> store(std::move(opened.value));

    CRun_Setup setup;
    for (int i = 0; i < rowCount; ++i)
        setup.rows.push_back({QStringLiteral("+447%1").arg(700000000 + i),
                              i % 9 == 4 ? QString(170, u'y') : QStringLiteral("Hello %1").arg(i)});
    for (int i = 0; i < modems; ++i) // the third kind in text mode
        setup.options.devices.push_back(Device(401 + i, i % 3 == 2 ? ESms_Mode::Text : ESms_Mode::Pdu));
    setup.options.requestReports = true;
    setup.runStore = store;
    setup.runDefinition = MakeRunDefinition(QStringLiteral("window"), QString(), setup.options);
    setup.pacing = CPacing::Zero();
    const std::vector<CRun_Device> devices = setup.options.devices;
    const std::vector<CRun_Input_Row> rows = setup.rows;
    CSend_Run run(std::move(setup));
    ASSERT_TRUE(run.OpenRecord().ok());
    run.Start();
    ASSERT_TRUE(run.WaitFinished(3600 * 1000));
    run.Join();
    ASSERT_EQ(run.Counts().sent, rowCount);

    // Every submission sets AT+CSMS=0: a modem restarted after the run is back in its own
    // service 1, and the reports still to come reach the listener directly, one at a time.
    for (size_t i = 0; phase2Plus && i < devices.size(); ++i) {
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(devices[i].portNumber, 2000, 9600));
        port.SendCommand("AT+CSMS=1\r");
        EXPECT_TRUE(port.WaitFor("OK"));
        port.Close();
    }

    // Listen until the network has been quiet for three seconds and everything that
    // reached a modem is stored.
    const auto arrivals = [&] {
        size_t reports = 0, replies = 0;
        for (const CNetwork_Event &event : fixture.sim.NetworkEvents()) {
            if (event.kind == CNetwork_Event::EKind::StatusReport)
                reports += event.lost ? 0 : event.duplicated ? 2 : 1;
            else
                ++replies;
        }
        return std::make_pair(reports, replies);
    };
    qint64 quietSince = QDateTime::currentMSecsSinceEpoch();
    size_t lastEvents = 0;
    const CListen_Result listened = ListenForIncoming(
        devices, store, listenMs,
        [&] {
            const size_t events = fixture.sim.NetworkEvents().size();
            if (events != lastEvents) {
                lastEvents = events;
                quietSince = QDateTime::currentMSecsSinceEpoch();
            }
            const auto [reports, replies] = arrivals();
            return QDateTime::currentMSecsSinceEpoch() - quietSince > 3000 && store->Reports(0).value.size() >= reports
                   && store->Replies().value.size() >= replies;
        },
        {}, CPacing::Zero());
    EXPECT_TRUE(listened.errors.isEmpty()) << listened.errors.join(u'\n').toStdString();

    const auto [reportArrivals, replyCount] = arrivals();
    auto stored = store->Reports(0);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value.size(), reportArrivals) << "every report that reached a modem is stored once";

    const QStringList ports = fixture.sim.PortPaths();
    std::set<std::tuple<QString, int, QString>> matchedKeys;
    int wrong = 0, matched = 0;
    for (const CReport_Record &record : stored.value) {
        if (record.run == 0)
            continue;
        ++matched;
        const QString number = rows[size_t(record.row)].number;
        if (RecipientMatchKey(number) != RecipientMatchKey(record.report.recipient))
            ++wrong;
        matchedKeys.insert({record.report.device, record.report.reference, RecipientMatchKey(record.report.recipient)});
    }
    int produced = 0, unmatched = 0;
    std::string firstUnmatched; // device, reference and when it reached the modem
    for (const CNetwork_Event &event : fixture.sim.NetworkEvents()) {
        if (event.kind != CNetwork_Event::EKind::StatusReport || event.lost)
            continue;
        ++produced;
        const QString device = QStringLiteral("COM%1").arg(401 + ports.indexOf(event.port));
        if (!matchedKeys.count({device, event.messageReference, RecipientMatchKey(event.recipient)})
            && ++unmatched <= 10)
            firstUnmatched += QStringLiteral("\n  %1 mr %2 at %3").arg(device).arg(event.messageReference).arg(event.time).toStdString();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(fixture.sim.MissedAcknowledgements(), 0) << "a +CDS or +CMT went unacknowledged";
    EXPECT_EQ(unmatched, 0) << "of " << produced << " reports that reached a modem; the first:" << firstUnmatched;
    std::cout << "reports: " << produced << " produced and not lost, " << reportArrivals << " arrivals, " << matched
              << " matched, " << wrong << " wrong, " << unmatched << " never matched; replies " << replyCount << std::endl;

    // A row is delivered when every part had a final "delivered" report, failed when a
    // part failed for good, pending otherwise (a lost report leaves it pending).
    std::map<QString, std::map<int, int>> finalStatus; // recipient -> reference -> TP-ST
    for (const CNetwork_Event &event : fixture.sim.NetworkEvents()) {
        if (event.kind == CNetwork_Event::EKind::StatusReport && event.final && !event.lost)
            finalStatus[RecipientMatchKey(event.recipient)][event.messageReference] = event.status;
    }
    auto deliveries = store->RowDeliveries(run.RecordId());
    ASSERT_TRUE(deliveries.ok());
    ASSERT_EQ(deliveries.value.size(), rows.size());
    for (const CRow_Delivery &delivery : deliveries.value) {
        const auto &statuses = finalStatus[RecipientMatchKey(rows[size_t(delivery.row)].number)];
        bool failed = false;
        int delivered = 0;
        for (const auto &[reference, status] : statuses) {
            failed = failed || status >= 0x40;
            delivered += status < 0x20 ? 1 : 0;
        }
        const EDelivery_State expected = failed ? EDelivery_State::Failed
                                         : delivered == delivery.parts ? EDelivery_State::Delivered
                                                                       : EDelivery_State::Pending;
        EXPECT_EQ(delivery.state, expected) << rows[size_t(delivery.row)].number.toStdString();
    }

    // Replies: each one kept with the row it answers; "STOP" opts out.
    auto replies = store->Replies();
    ASSERT_TRUE(replies.ok());
    EXPECT_EQ(replies.value.size(), replyCount);
    QStringList optedOut;
    ASSERT_TRUE(CExclusion_Store::ForPaths(AppPaths()).ReadList(kOptOutListName, optedOut).ok() || replyCount == 0);
    for (const CReply_Record &reply : replies.value) {
        ASSERT_GT(reply.run, 0) << reply.reply.sender.toStdString();
        EXPECT_EQ(RecipientMatchKey(rows[size_t(reply.row)].number), RecipientMatchKey(reply.reply.sender));
        EXPECT_TRUE(reply.reply.optOut);
        EXPECT_TRUE(optedOut.contains(reply.reply.sender)) << reply.reply.sender.toStdString();
    }
}

TEST(Reports, EveryReportFindsItsRowAndAStopReplyOptsOut)
{
    // BULKSMS_REPORTS_MODEMS and BULKSMS_REPORTS_ROWS make the long version
    // (tests/soak/reports.sh).
    const int modems = qEnvironmentVariableIntValue("BULKSMS_REPORTS_MODEMS") > 0
                           ? qEnvironmentVariableIntValue("BULKSMS_REPORTS_MODEMS") : 3;
    const int rows = qEnvironmentVariableIntValue("BULKSMS_REPORTS_ROWS") > 0
                         ? qEnvironmentVariableIntValue("BULKSMS_REPORTS_ROWS") : 45;
    ExpectEveryReportFindsItsRow(modems, rows, 0, 600000);
}

// A modem in phase 2+ sends the next +CDS only after the last one's AT+CNMA; one that
// gets none in time is sent again (a duplicate) and then routes nothing any more.
TEST(Reports, EveryDirectReportIsAcknowledgedInPhase2Plus)
{
    ExpectEveryReportFindsItsRow(3, 45, 0, 60000, true);
}

// At 9600 baud an announcement arrives a byte at a time, so a read of the channel often
// ends inside one: after a reply, within a +CDS before its PDU line, between two waits
// of a listener. The rest of it must complete it in the next read, never be dropped.
TEST(Reports, AnnouncementsCutByTheEndOfARead)
{
    ExpectEveryReportFindsItsRow(3, 60, 9600, 60000);
}

// A device that has sent its last row keeps its channel until the whole run ends, and
// nobody reads it meanwhile: the reports that come then must wait in the modem's
// storage for the next reader instead of going to the unread port (and being lost when
// it closes). The second device starts late, so the first is done long before the end.
TEST(Reports, ReportsAfterADevicesLastRowWaitInTheModemForTheNextReader)
{
    CSimFixture fixture;
    CModem_Profile early = CSimFixture::Profile("reports"); // takes direct reports (+CDS)
    early.statusReports.statusMix = {{0x00, 1}};
    early.statusReports.minDelayMs = 300;
    early.statusReports.maxDelayMs = 800;
    early.recipientReplies.rate = 0;
    ASSERT_TRUE(fixture.Start({early, CSimFixture::Profile("generic")}));
    auto opened = CSqlite_Run_Store::Open(fixture.dir.filePath(QStringLiteral("Runs.sqlite")));
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<CRun_Store> store(std::move(opened.value));
    CRun_Setup setup;
    for (int i = 0; i < 3; ++i)
        setup.rows.push_back({QStringLiteral("+4477009%1").arg(50000 + i), QStringLiteral("Hello")});
    setup.options.devices = {Device(401, ESms_Mode::Pdu), Device(402, ESms_Mode::Pdu)};
    setup.options.requestReports = true;
    setup.runStore = store;
    setup.runDefinition = MakeRunDefinition(QStringLiteral("window"), QString(), setup.options);
    setup.pacing = CPacing::Zero();
    setup.pacing.senderStartGapMs = 2500; // the first device is done before the second starts
    const std::vector<CRun_Device> devices = setup.options.devices;
    CSend_Run run(std::move(setup));
    ASSERT_TRUE(run.OpenRecord().ok());
    run.Start();
    ASSERT_TRUE(run.WaitFinished(120000));
    run.Join();
    ASSERT_EQ(run.Counts().sent, 3);
    ASSERT_TRUE(fixture.sim.WaitForNetworkEvents(CNetwork_Event::EKind::StatusReport, 3, 10000));
    const auto arrivedAt = [&] {
        QStringList times;
        for (const CNetwork_Event &event : fixture.sim.NetworkEvents())
            times << event.time;
        return times.join(u' ').toStdString();
    };

    // The next start of the program reads what the modems kept.
    const qint64 runId = run.RecordId();
    ListenForIncoming(devices, store, 8000, [&] { return store->Reports(runId).value.size() >= 3; }, {},
                      CPacing::Zero());
    EXPECT_EQ(store->Reports(runId).value.size(), 3u) << "reports reached the modem at " << arrivedAt();
    const auto deliveries = store->RowDeliveries(runId);
    ASSERT_TRUE(deliveries.ok());
    for (const CRow_Delivery &delivery : deliveries.value)
        EXPECT_EQ(delivery.state, EDelivery_State::Delivered) << "row " << delivery.row;
}

// The command line: a run with --reports --wait-reports prints each report of the run and
// the delivery totals; reports list and replies list read back what was kept.
TEST(Reports, TheCommandLineWaitsForTheReportsAndListsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile numbers(dir.filePath(QStringLiteral("numbers.txt")));
    ASSERT_TRUE(numbers.open(QIODevice::WriteOnly));
    for (int i = 0; i < 6; ++i)
        numbers.write(QByteArray("+4477009") + QByteArray::number(30000 + i) + '\n');
    numbers.close();
    const auto bulksms = [&](const QStringList &args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dir.path());
        env.remove(QStringLiteral("BULKSMS_TRACE"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
        EXPECT_TRUE(process.waitForFinished(180000));
        return std::make_tuple(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                               QString::fromUtf8(process.readAllStandardError()));
    };
    const auto [code, out, err] =
        bulksms({QStringLiteral("send"), QStringLiteral("--numbers"), numbers.fileName(), QStringLiteral("--text"),
                 QStringLiteral("Hi"), QStringLiteral("--simulate"), QStringLiteral("2:reports"),
                 QStringLiteral("--reports"), QStringLiteral("--wait-reports"), QStringLiteral("30s"),
                 QStringLiteral("--save-sent-items")});
    EXPECT_EQ(code, 0) << err.toStdString();
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // A delivery line while the run goes, a report line for what came during the wait.
    const qsizetype reports = std::count_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(u"report\t") || line.startsWith(u"delivery\t");
    });
    EXPECT_GE(reports, 5) << out.toStdString(); // a report may be lost on the way
    const QRegularExpression totals(QStringLiteral("^Delivered (\\d+), Failed (\\d+), Pending (\\d+)$"),
                                    QRegularExpression::MultilineOption);
    const auto match = totals.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    EXPECT_EQ(match.captured(1).toInt() + match.captured(2).toInt() + match.captured(3).toInt(), 6);

    const auto [listCode, listOut, listErr] = bulksms({QStringLiteral("reports"), QStringLiteral("list"),
                                                       QStringLiteral("--run"), QStringLiteral("1")});
    EXPECT_EQ(listCode, 0) << listErr.toStdString();
    EXPECT_GE(listOut.count(QStringLiteral("\trun 1 row ")), 5) << listOut.toStdString();
    // A report printed while the command waited reads as reports list prints it.
    const QStringList listed = listOut.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(u"report\t")) {
            EXPECT_TRUE(listed.contains(line.mid(7))) << line.toStdString() << "\n" << listOut.toStdString();
        }
    }
    EXPECT_EQ(listOut.count(QRegularExpression(QStringLiteral("^row \\d+\\t"), QRegularExpression::MultilineOption)), 6);
    const auto [repliesCode, repliesOut, repliesErr] = bulksms({QStringLiteral("replies"), QStringLiteral("list")});
    EXPECT_EQ(repliesCode, 0) << repliesErr.toStdString();

    // The run's sent items carry each row's delivery as the run database gives it.
    std::map<QString, QString> deliveryOfNumber;
    for (const QString &line : listOut.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 4 && fields[0].startsWith(u"row "))
            deliveryOfNumber[QStringLiteral("+4477009%1").arg(30000 + fields[0].mid(4).toInt() - 1)] = fields[3];
    }
    const auto [itemsCode, itemsOut, itemsErr] = bulksms({QStringLiteral("sent-items"), QStringLiteral("list")});
    EXPECT_EQ(itemsCode, 0) << itemsErr.toStdString();
    const QStringList items = itemsOut.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(items.size(), 6) << itemsOut.toStdString();
    for (const QString &line : items) {
        const QStringList fields = line.split(u'\t'); // number, date, status, message, delivery
        ASSERT_EQ(fields.size(), 5) << line.toStdString();
        EXPECT_EQ(fields[4], fields[2] == kStatusSent ? deliveryOfNumber[fields[0]] : QString()) << line.toStdString();
    }
}

// A modem that keeps its reports without saying so (it takes no report routing) fills
// its report store; it then refuses a message asking for one (+CMS ERROR: 322). The run
// reads and deletes what the store holds, keeping it first, and the row goes again.
TEST(Reports, AFullStorageIsEmptiedAndTheRunGoesOn)
{
    CSimFixture fixture;
    CModem_Profile full = CSimFixture::Profile("stored-reports");
    full.cnmiDs = {0};
    full.storageCapacity = {{QStringLiteral("SR"), 3}, {QStringLiteral("SM"), 10}};
    full.refuseSubmitWhenFull = true;
    full.submitLatencyMs = 300;
    ASSERT_TRUE(fixture.Start({full}));
    auto opened = CSqlite_Run_Store::Open(fixture.dir.filePath(QStringLiteral("Runs.sqlite")));
    ASSERT_TRUE(opened.ok());
    std::shared_ptr<CRun_Store> store(std::move(opened.value));
    CRun_Setup setup;
    for (int i = 0; i < 14; ++i)
        setup.rows.push_back({QStringLiteral("+4477009%1").arg(40000 + i), QStringLiteral("Hello")});
    setup.options.devices = {Device(401, ESms_Mode::Pdu)};
    setup.options.requestReports = true;
    setup.runStore = store;
    setup.runDefinition = MakeRunDefinition(QStringLiteral("window"), QString(), setup.options);
    setup.pacing = CPacing::Zero();
    CSend_Run run(std::move(setup));
    ASSERT_TRUE(run.OpenRecord().ok());
    run.Start();
    ASSERT_TRUE(run.WaitFinished(120000));
    run.Join();
    EXPECT_EQ(run.Counts().sent, 14);
    EXPECT_EQ(run.Counts().failed, 0);
    EXPECT_EQ(fixture.sim.Deliveries().size(), 14u);
    EXPECT_GE(store->Reports(run.RecordId()).value.size(), 3u) << "the full store was read before the run went on";
}

} // namespace
