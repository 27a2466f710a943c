// The wizard's core against simulated modems: the scan, the confirmation and the
// connection tests.

#include "core/devices/connection_tests.h"
#include "core/devices/device_confirmation.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_wizard.h"
#include "core/devices/work_control.h"
#include "core/modem/port_registry.h"
#include "modem_simulator.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Starts from the named built-in profile, or a default-constructed one when the name is unknown. A
// non-null imei replaces the built-in one and marks it fixed, so passing "" sets an empty IMEI
// instead of keeping the built-in one. The latency always overwrites whatever the built-in profile
// had.
CModem_Profile Profile(const char *name, const char *imei = nullptr, int latencyMs = 0)
{
    CModem_Profile profile = BuiltInProfile(QLatin1String(name)).value_or(CModem_Profile());
    if (imei != nullptr) {
        profile.imei = QLatin1String(imei);
        profile.imeiFixed = true;
    }
    profile.commandLatencyMs = latencyMs;
    return profile;
}

class WizardDevices : public ::testing::Test
{
protected:
    // Starts one simulated modem per profile, in order, inside the temporary directory, and
    // reports the simulator's error text if the start fails. The port setting goes into
    // BULKSMS_PORTS only after a successful start, and TearDown removes it so it does not carry
    // into the next test.
    void Start(const QList<CModem_Profile> &profiles)
    {
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = profiles;
        QString error;
        ASSERT_TRUE(sim.Start(options, &error)) << error.toStdString();
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        sim.Stop();
        ::unsetenv("BULKSMS_PORTS");
    }
    // Numbers the simulator's port paths from 401 in their order and names each one "(COMn)". For
    // example, the third path becomes port 403 named "(COM403)". Every scan in a test gets an
    // identical list.
    std::vector<CDiscovered_Port> Ports() const
    {
        std::vector<CDiscovered_Port> ports;
        const QStringList paths = sim.PortPaths();
        for (qsizetype i = 0; i < paths.size(); ++i)
            ports.push_back({int(401 + i), QStringLiteral("(COM%1)").arg(401 + i), paths[i]});
        return ports;
    }
    // Reduces rows to their Line() texts so the results of two scans can be compared as plain
    // string lists.
    static QStringList Lines(const std::vector<CDevice_Row> &rows)
    {
        QStringList lines;
        for (const CDevice_Row &row : rows)
            lines << row.Line();
        return lines;
    }

    // Holds the simulator's files and is removed together with the fixture.
    QTemporaryDir dir;
    CModem_Simulator sim;
    // Every wizard a test creates shares these tables, so a second scan writes into the tables the
    // first one filled.
    CDevice_Tables tables;
    // Pacing is zero by default; a test raises a single field where it needs time, such as the
    // scan time-out.
    CPacing pacing = CPacing::Zero();
};

TEST_F(WizardDevices, ParallelScanListsWhatASequentialScanLists)
{
    // Two modems share an IMEI (one device on two ports), two give none, one is
    // silent and one offers text mode only; latencies are random.
    QRandomGenerator random(7);
    QList<CModem_Profile> profiles{Profile("generic", "490154203237519"), Profile("silent"),
                                   Profile("undefined-ids", ""), Profile("generic", "490154203237519"),
                                   Profile("text-only", "490154203237518"), Profile("generic", "")};
    // The fixed seed gives the same latencies, each from 0 to 29 ms, on every run, so a failing
    // order can be repeated.
    for (CModem_Profile &profile : profiles)
        profile.commandLatencyMs = int(random.bounded(30));
    // The third modem's AT+CGSN reply becomes a bare OK, on top of its empty IMEI.
    profiles[2].replies.insert(QStringLiteral("+CGSN"), {QStringLiteral("OK")});
    Start(profiles);
    // Both scans use the same 500 ms scan time-out, so only the last argument of ScanDiscovered
    // differs between them: 1 here and 8 below.
    pacing.scanTimeoutMs = 500;
    CDevice_Wizard sequential(tables, pacing);
    CWork_Control control;
    sequential.ScanDiscovered(Ports(), control, {}, 1);
    CDevice_Wizard parallel(tables, pacing);
    CWork_Control control2;
    const CScan_Result result = parallel.ScanDiscovered(Ports(), control2, {}, 8);
    // The rows must match in content and in order, whatever order the random latencies make the
    // ports answer in.
    EXPECT_EQ(Lines(parallel.rows), Lines(sequential.rows));
    QStringList ports;
    for (const CDevice_Row &row : parallel.rows)
        ports << row.device.portName;
    // COM404 repeats COM401's IMEI; COM403 and COM406 have none and are both listed.
    EXPECT_EQ(ports, (QStringList{QStringLiteral("COM401"), QStringLiteral("COM403"), QStringLiteral("COM405"),
                                  QStringLiteral("COM406")}));
    // Once the silent COM402 and the duplicate COM404 are left out, row 2 is COM405, the text-only
    // modem.
    EXPECT_EQ(parallel.rows[2].device.mode, EDevice_Mode::Text);
    // portCount counts all six ports that were probed, not only the four rows that were listed.
    EXPECT_EQ(result.portCount, 6);
    // Both wizards wrote into the same tables, yet four scanned entries are expected, so the
    // second scan does not add a second copy of each device.
    EXPECT_EQ(tables.Snapshot().scanned.size(), 4u);
}

TEST_F(WizardDevices, ConfirmationAsksInRowOrderAndPublishesTheRest)
{
    Start({Profile("generic", "356938035643801"), Profile("no-smsc", "356938035643802"),
           Profile("huawei", "356938035643803")});
    CDevice_Wizard wizard(tables, pacing);
    CWork_Control control;
    wizard.ScanDiscovered(Ports(), control, {}, 8);
    ASSERT_EQ(wizard.rows.size(), 3u);
    // Row 0, COM401, is switched to text mode before the confirmation.
    wizard.SetMode(0, EDevice_Mode::Text);
    // A lone "+" is refused with a message. The full number that follows is accepted, as the empty
    // return shows, and stays on row 2, COM403.
    ASSERT_TRUE(wizard.SaveCustomSmsc(2, true, QStringLiteral("+")).startsWith(QLatin1String("The SMSC number")));
    ASSERT_TRUE(wizard.SaveCustomSmsc(2, true, QStringLiteral("+4477001")).isEmpty());
    QStringList asked;
    CConfirm_Dialogue dialogue;
    // Returning true from okToSkip lets the confirmation pass the questioned row and go on.
    // Questions and notices go into the same list, so its single entry shows that no notice was
    // given.
    dialogue.okToSkip = [&](const QString &q) { asked << q; return true; };
    dialogue.inform = [&](const QString &n) { asked << n; };
    const auto result = ConfirmDevices(wizard.rows, tables, 2000, dialogue);
    ASSERT_EQ(result.outcome, EConfirm_Outcome::Published);
    ASSERT_EQ(asked.size(), 1);
    // The only question concerns COM402, whose no-smsc profile has no default centre; the question
    // opens with the row's port and name line.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("COM402 - MODEMSIM-1 Modem at COM402\r\n\r\nDefault SMSC Number could not be located")));
    const auto state = tables.Snapshot();
    EXPECT_EQ(state.RunDeviceTexts().size(), 3); // two devices and "All Device"
    EXPECT_EQ(state.ModeTable(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(state.quota.Lines().size(), 2u);
    // The custom number appears once, on COM403's entry, and no other device gets a custom centre
    // line.
    EXPECT_TRUE(state.ConnectedDeviceReportText().contains(QLatin1String("Custom SMSC No.: +4477001\r\n")));
    EXPECT_EQ(state.ConnectedDeviceReportText().count(QLatin1String("Custom SMSC No.")), 1);

    // Cancel on the question stops with the rows accepted so far and no report.
    CDevice_Tables other;
    for (const CDevice_Row &row : wizard.rows)
        other.AddScanned(row.device);
    // Returning false cancels. COM401 was accepted before the COM402 question, so one chosen row
    // remains and no report is built.
    dialogue.okToSkip = [](const QString &) { return false; };
    const auto stopped = ConfirmDevices(wizard.rows, other, 2000, dialogue);
    EXPECT_EQ(stopped.outcome, EConfirm_Outcome::Cancelled);
    EXPECT_EQ(other.Snapshot().chosen.size(), 1u);
    EXPECT_TRUE(other.Snapshot().ConnectedDeviceReportText().isEmpty());
}

TEST_F(WizardDevices, TestCasesRunAndAStopLeavesTheRestStopped)
{
    CModem_Profile slow = Profile("generic", "356938035643801");
    // Each submission takes 300 ms, which keeps the second case in flight long enough for the stop
    // requested at its start to arrive before it ends.
    slow.submitLatencyMs = 300;
    Start({slow});
    CDevice_Wizard wizard(tables, pacing);
    CWork_Control scan;
    wizard.ScanDiscovered(Ports(), scan, {}, 8);
    ASSERT_EQ(wizard.rows.size(), 1u);
    ASSERT_TRUE(wizard.SaveCustomSmsc(0, true, QStringLiteral("+447700900999")).isEmpty());
    auto cases = BuildTestCases(wizard.rows[0], QStringLiteral("+447700900999"));
    ASSERT_EQ(cases.size(), 4u);
    CTest_Request request{401, QStringLiteral("COM401"), QStringLiteral("+447700900999"),
                          wizard.rows[0].device.defaultSmsc, QStringLiteral("+447700900123"), pacing};
    CWork_Control control;
    CTest_Sink sink;
    // The stop is requested from the status callback as soon as case 1, the second one, reports
    // that it is sending.
    sink.caseStatus = [&](int index, const QString &status) {
        if (index == 1 && status == kCaseSending)
            control.RequestStop(); // during the second case
    };
    const CResult reached = RunTestCases(cases, request, control, sink);
    // A stop is not a failure: the run still returns an ok result.
    ASSERT_TRUE(reached.ok()) << reached.text.toStdString();
    // After this call, the cases that never ran read as stopped.
    FinishCaseStatuses(cases, true);
    EXPECT_EQ(cases[0].status, kStatusSent);
    EXPECT_EQ(cases[1].status, kStatusSent); // the case in flight completes
    EXPECT_EQ(cases[2].status, kCaseStopped);
    EXPECT_EQ(cases[3].status, kCaseStopped);
    // Only the two cases that ran reach the network, so exactly two deliveries are expected within
    // 5 s.
    ASSERT_TRUE(sim.WaitForDeliveries(2, 5000));
    const auto deliveries = sim.Deliveries();
    EXPECT_EQ(deliveries.size(), 2u);
}

} // namespace
