// The engine on its own, fed hostile bytes: whatever arrives, it never crashes, never
// grows without bound, and answers the next "AT" with "OK".

#include "modem_engine.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class EngineRobustness : public ::testing::TestWithParam<const char *>
{
};

TEST_P(EngineRobustness, RandomInputNeverWedgesIt)
{
    CModem_Profile profile = BuiltInProfile(QLatin1String(GetParam())).value();
    profile.bodyTimeoutMs = 0;
    CDelivery_Log log;
    CSim_Time now{};
    CModem_Engine engine(profile, QStringLiteral("test"), &log, now);
    std::mt19937 random(12345);
    // Pieces that steer the engine into its states, mixed with noise.
    const QList<QByteArray> pieces = {"AT+CMGS=28\r", "AT+CMGS=\"+4471\"\r", "AT+CMGF=1\r", "AT+CMGF=0\r",
                                      "AT+CSCS=\"UCS2\"\r", "AT+CSCS=\"HEX\"\r", "AT+CSMP=17,167,0,8\r",
                                      "ATE1\r", "ATE0;+CMEE=2\r", "\x1A", "\x1B", "\r", "AT+CSCA=\"0041\"\r",
                                      "079144775810065011000C914477000910320000FF10C8329BFD0699E5EF36E81C6EB7EB"};
    qsizetype produced = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray input;
        if (random() % 3 == 0)
            input = pieces[static_cast<qsizetype>(random() % pieces.size())];
        else
            for (unsigned n = random() % 40; n > 0; --n)
                input.append(static_cast<char>(random() % 256));
        now += std::chrono::microseconds(random() % 2000);
        engine.Receive(input, now);
        engine.Tick(now);
        produced += engine.TakeOutput(now).size();
    }
    // Leave any body or half line, then ask.
    now += std::chrono::seconds(1);
    engine.Receive(QByteArray("\x1B\rATE0\r"), now);
    engine.Tick(now);
    engine.TakeOutput(now);
    engine.Receive(QByteArray("AT\r"), now);
    engine.Tick(now);
    // (a Huawei profile may add its ^RSSI line after the reply)
    EXPECT_TRUE(engine.TakeOutput(now).startsWith("\r\nOK\r\n")) << GetParam();
    EXPECT_GT(produced, 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EngineRobustness, ::testing::Values("generic", "huawei", "text-only", "flaky"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
