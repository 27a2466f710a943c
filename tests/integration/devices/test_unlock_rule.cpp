// Unlocking the SIM of a port, one rule for both front ends: each case runs
// through `bulksms unlock` on one simulated modem and through UnlockOnPort, as the
// device window calls it, on a twin of that modem.

#include "bulksms_test_paths.h"
#include "modem_simulator.h"

#include "core/app/pacing.h"
#include "core/devices/sim_pin.h"
#include "core/modem/sms_exception.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct CUnlock_Case
{
    const char *name;
    // Empty: no PIN.
    const char *simPin;  // empty: a SIM without a PIN
    bool silent;         // the modem never answers
    const char *typed;   // the PIN given
    EPin_Outcome outcome;
    // The exit status the command must return.
    int exitCode;
};

class UnlockRule : public ::testing::TestWithParam<CUnlock_Case>
{
};

TEST_P(UnlockRule, TheCommandAndTheWindowReachTheSameOutcome)
{
    const CUnlock_Case &c = GetParam();
    CModem_Profile profile;
    profile.pin = QLatin1String(c.simPin);
    profile.silent = c.silent;
    QTemporaryDir dir;
    CModem_Simulator sim;
    CModem_Simulator::COptions options;
    options.directory = dir.path();
    // Two identical modems: COM401 for the command and COM402 for the window, so unlocking through
    // one side cannot change the other's SIM.
    options.profiles = {profile, profile};
    QString error;
    ASSERT_TRUE(sim.Start(options, &error)) << error.toStdString();
    ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
    const QString pin = QLatin1String(c.typed);

    // The window, on COM402.
    const CPin_Unlock unlock =
        UnlockOnPort(402, std::uint32_t(CPacing::Product().channelTimeoutMs),
                     [&pin](std::optional<int>) { return std::optional<QString>(pin); }, EAfter_Unlock::ReadIdentification);
    // The window's text is the error message when the unlock failed and the outcome text
    // otherwise; the command's stderr must match it.
    const QString windowText = unlock.failure ? ErrorMessageOf(*unlock.failure) : PinOutcomeText(unlock.result);
    // A silent modem produces a failure rather than a result, so the outcome is compared only when
    // the modem answers.
    if (!c.silent) {
        EXPECT_EQ(unlock.result.outcome, c.outcome);
    }
    EXPECT_EQ(unlock.failure.has_value(), c.silent);
    EXPECT_EQ(unlock.identification.has_value(), c.outcome == EPin_Outcome::Accepted && !c.silent)
        << "the window reads the identification again once the PIN is taken";
    if (unlock.identification) {
        EXPECT_EQ(unlock.identification->defaultSmsc, profile.serviceCentre);
    }

    // The command line, on COM401.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BULKSMS_PORTS"), sim.PortsSetting());
    env.insert(QStringLiteral("BULKSMS_DATA_DIR"), dir.path());
    env.remove(QStringLiteral("BULKSMS_TRACE"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), {QStringLiteral("unlock"), QStringLiteral("COM401")});
    ASSERT_TRUE(process.waitForStarted());
    // The PIN goes in through standard input; closing the channel gives the command its end of
    // input.
    process.write(QByteArray(c.typed) + '\n');
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), c.exitCode);
    // stderr must be exactly the window's text plus a newline.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), windowText + u'\n');
    sim.Stop();
    ::unsetenv("BULKSMS_PORTS");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnlockRule,
    ::testing::Values(CUnlock_Case{"RightPin", "8642", false, "8642", EPin_Outcome::Accepted, 0},
                      CUnlock_Case{"WrongPin", "8642", false, "0000", EPin_Outcome::Wrong, 1},
                      CUnlock_Case{"SimWithoutPin", "", false, "8642", EPin_Outcome::NotNeeded, 0},
                      CUnlock_Case{"SilentModem", "", true, "8642", EPin_Outcome::Cancelled, 1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
