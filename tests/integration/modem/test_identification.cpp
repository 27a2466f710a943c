// Identification of simulated modem models, discovery of their ports, and the
// channel's behaviour with silent and vanishing modems.
#include "sim_fixture.h"

#include "core/modem/modem_identification.h"
#include "core/modem/port_discovery.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Describes one identification case: the built-in profile to start from, the expected report
// values, the expected IMEI and an optional change to the profile. A case that passes {} for imei
// replaces the default with an empty string, which the test maps back to the default number.
struct CIdentifyCase
{
    const char *name;
    const char *profile;
    CIdentification expected;
    QString imei = QStringLiteral("356938035643809");
    std::function<void(CModem_Profile &)> tweak = {};
};

// Packs the six expected report fields in the order manufacturer, model, SMS modes, service
// centre, operator and signal.
CIdentification Values(const char *manufacturer, const char *model, const char *modes, const char *centre,
                       const char *op, const char *signal)
{
    return {QString::fromUtf8(manufacturer), QString::fromUtf8(model), QString::fromUtf8(modes),
            QString::fromUtf8(centre), QString::fromUtf8(op), QString::fromUtf8(signal)};
}

// This is the modes text expected when a modem offers both formats; the pdu-only and text-only
// cases expect one half of it.
const char *kBoth = "PDU Mode & Text Mode";
// The simulated modems report this centre unless the case expects none.
const char *kCentre = "+447785016005";

// The signal cases show the banding the report must apply: 20 reads "High (20)", 17 "Good (17)", 9
// "Medium (9)", 8 "Low (8)", 1 "No Signal", and 99 leaves the field empty. Case names double as
// test names, so they use underscores where the profile names use hyphens.
std::vector<CIdentifyCase> Cases()
{
    return {
        {"generic", "generic", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)")},
        {"huawei", "huawei", Values("huawei", "E173", kBoth, kCentre, "SIMNET", "High (20)"),
         QStringLiteral("861234567890123"), [](CModem_Profile &p) { p.signal = 20; }},
        {"wavecom", "wavecom", Values("WAVECOM MODEM", "FASTRACK M1306B", kBoth, kCentre, "SIMNET", "High (20)")},
        {"undefined_ids", "undefined-ids", Values("Siemens", "MC35i", kBoth, kCentre, "SIMNET", "High (20)")},
        {"ucs2_centre", "ucs2-smsc", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)")},
        {"gsm_centre", "gsm-smsc", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)")},
        {"no_centre", "no-smsc", Values("SIMULATED", "MODEMSIM-1", kBoth, "", "SIMNET", "High (20)")},
        {"pdu_only", "pdu-only", Values("SIMULATED", "MODEMSIM-1", "PDU Mode", kCentre, "SIMNET", "High (20)")},
        {"text_only", "text-only", Values("SIMULATED", "MODEMSIM-1", "Text Mode", kCentre, "SIMNET", "High (20)")},
        {"echo_off", "echo-off", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)")},
        {"error_queries", "error-queries", Values("SIMULATED", "MODEMSIM-1", kBoth, "", "", "")},
        {"noisy", "noisy", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)")},
        {"slow", "slow", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)")},
        {"prefixed_ids", "generic", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "High (20)"), {},
         [](CModem_Profile &p) { p.identityPrefix = true; }},
        {"nokia_tokyo", "generic", Values("NOKIA", "6230i", kBoth, kCentre, "TOKYO", "High (20)"), {},
         [](CModem_Profile &p) {
             p.manufacturer = QStringLiteral("NOKIA");
             p.model = QStringLiteral("6230i");
             p.operatorName = QStringLiteral("TOKYO");
         }},
        {"signal_unknown", "generic", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", ""), {},
         [](CModem_Profile &p) { p.signal = 99; }},
        {"signal_none", "generic", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "No Signal"), {},
         [](CModem_Profile &p) { p.signal = 1; }},
        {"signal_good", "huawei", Values("huawei", "E173", kBoth, kCentre, "SIMNET", "Good (17)"),
         QStringLiteral("861234567890123"), [](CModem_Profile &p) { p.signal = 17; }},
        {"signal_medium", "generic", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "Medium (9)"), {},
         [](CModem_Profile &p) { p.signal = 9; }},
        {"signal_low", "generic", Values("SIMULATED", "MODEMSIM-1", kBoth, kCentre, "SIMNET", "Low (8)"), {},
         [](CModem_Profile &p) { p.signal = 8; }},
    };
}

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const CIdentifyCase &c, std::ostream *os) { *os << c.name; }

class Identification : public ::testing::TestWithParam<CIdentifyCase>
{
};

TEST_P(Identification, ReportOfTheProfile)
{
    const CIdentifyCase &tc = GetParam();
    CModem_Profile profile = CSimFixture::Profile(tc.profile);
    // The tweak runs before the simulator starts, so the modem answers with the changed values
    // from its first reply.
    if (tc.tweak)
        tc.tweak(profile);
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({profile}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 3000, 9600));
    EXPECT_TRUE(CheckConnection(port));
    EXPECT_TRUE(SupportsSms(port));
    // An empty expected IMEI stands for the number that the simulated modems report by default.
    EXPECT_EQ(ReadImei(port), tc.imei.isEmpty() ? QStringLiteral("356938035643809") : tc.imei);
    EXPECT_EQ(ReadModel(port), tc.expected.model);
    // The whole report must equal the text formatted from the expected values, so field order and
    // wording are checked along with the values.
    EXPECT_EQ(IdentificationReport(port), FormatIdentificationReport(tc.expected));
    // Building the report leaves the port closed.
    EXPECT_FALSE(port.IsOpen());
}

// Each case name becomes a test name, which gtest requires to hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, Identification, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IdentificationFailures, NoAnswerThrowsWithTheEmptyReportAndClosesTheChannel)
{
    for (const char *name : {"silent", "echo-only"}) {
        // Each name gets a fresh simulator and port, so the second modem starts without the first
        // one's state.
        CSimFixture fx;
        ASSERT_TRUE(fx.Start({CSimFixture::Profile(name)}));
        CSMSSerialPort port;
        ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 300, 9600));
        // A modem that only echoes still passes the connection check.
        EXPECT_EQ(CheckConnection(port), std::string(name) == "echo-only") << name;
        try {
            IdentificationReport(port);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const CSMSException &e) {
            EXPECT_EQ(e.Code(), CSMSException::kNoModemResponse);
            EXPECT_EQ(e.Message(), QStringLiteral("Failed to receive a response from the modem."));
            // Even on failure, the exception carries the report formatted from an empty
            // identification.
            EXPECT_EQ(e.Text(), FormatIdentificationReport({}));
        }
        // The port is closed after the failure, just as it is after success.
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(IdentificationFailures, SilentPortCostsItsTimeOutAndTheChannelStaysUsable)
{
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({CSimFixture::Profile("silent")}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 1000, 9600));
    const auto start = std::chrono::steady_clock::now();
    // Against a silent modem, the check is expected to cost at least the 1000 ms passed to Open,
    // but not one wait per query.
    EXPECT_FALSE(CheckConnection(port));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 1000);
    // About one time-out, not one per query; the margin absorbs a loaded machine.
    EXPECT_LT(ms, 4500);
    // A silent modem gives an empty model instead of an exception.
    EXPECT_EQ(ReadModel(port), QString());
    // The modem comes back: the same channel talks to it.
    fx.sim.SetProfile(0, CSimFixture::Profile("generic"));
    EXPECT_TRUE(CheckConnection(port));
    EXPECT_EQ(SupportedSmsFormats(port), 3);
}

TEST(ChannelFailures, ModemThatVanishesRaisesAtOnce)
{
    CModem_Profile slow = CSimFixture::Profile("generic");
    // A 3000 ms delay per command keeps the port waiting when the simulator goes away, within the
    // 5000 ms passed to Open.
    slow.commandLatencyMs = 3000;
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({slow}));
    CSMSSerialPort port;
    ASSERT_TRUE(port.Open(CSimFixture::kFirstPort, 5000, 9600));
    port.SendCommand("AT+CSQ\r");
    // Stops the simulator 200 ms into the wait. The jthread is joined when it leaves scope at the
    // end of the test.
    std::jthread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fx.sim.Stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(port.WaitFor("OK"), CSMSException);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The throw must come well before either the 3000 ms latency or the 5000 ms wait would have
    // ended.
    EXPECT_LT(ms, 2500);
    // Identification turns the failure into its exception and leaves the port closed.
    EXPECT_THROW(IdentificationReport(port), CSMSException);
    EXPECT_FALSE(port.IsOpen());
}

TEST(Discovery, SimulatedPortsAreFoundInOrderWithTheirNodes)
{
    CSimFixture fx;
    ASSERT_TRUE(fx.Start({CSimFixture::Profile("generic"), CSimFixture::Profile("huawei"), CSimFixture::Profile("silent")}));
    // One of them is busy: held by a channel.
    CSMSSerialPort holder;
    // Port 402 is held open during discovery, yet all three simulated ports are expected in the
    // list.
    ASSERT_TRUE(holder.Open(402, 1000, 9600));
    int lastPosition = 0;
    // The progress callback keeps only the last position reported; the test reads nothing else
    // from it.
    const auto ports = DiscoverPorts([&](int position, int) { lastPosition = position; }, 0);
    EXPECT_EQ(lastPosition, 512);
    const QStringList paths = fx.sim.PortPaths();
    std::vector<CDiscovered_Port> simulated;
    for (const auto &port : ports) {
        // Ports numbered below kFirstPort belong to the machine and are left out of the
        // comparison.
        if (port.portNumber >= CSimFixture::kFirstPort)
            simulated.push_back(port);
    }
    ASSERT_EQ(simulated.size(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        // Discovery is expected in port order: 401 to 403, matching the simulator's paths in the
        // same order.
        EXPECT_EQ(simulated[size_t(i)].portNumber, 401 + i);
        EXPECT_EQ(simulated[size_t(i)].devicePath, paths[i]);
        EXPECT_EQ(simulated[size_t(i)].displayName, QStringLiteral("(COM%1)").arg(401 + i));
    }
    // The discovered numbers open the same modems.
    CSMSSerialPort port;
    // Port 401 is the generic modem, so opening it by its discovered number reads the default
    // IMEI.
    ASSERT_TRUE(port.Open(401, 1000, 9600));
    EXPECT_EQ(ReadImei(port), QStringLiteral("356938035643809"));
}

} // namespace
