// The shape of a number that goes into an AT command or a PDU address, one rule
// for both front ends: each case runs through `bulksms encode-pdu` (--to and
// --smsc) and through the custom service centre of the device window.

#include "bulksms_test_paths.h"
#include "core/app/pacing.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "core/devices/device_wizard.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// name becomes the test's suffix; valid says whether both front ends must accept the number.
struct CNumber_Case
{
    const char *name;
    const char *number;
    bool valid;
};

class NumberRule : public ::testing::TestWithParam<CNumber_Case>
{
protected:
    // Runs encode-pdu with fixed text and reference plus the given arguments, and returns only the
    // exit code; no BULKSMS_PORTS is set here.
    static int EncodeExitCode(const QStringList &args)
    {
        QProcess process;
        process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"),
                      QStringList{QStringLiteral("encode-pdu"), QStringLiteral("--text"), QStringLiteral("x"),
                                  QStringLiteral("--reference"), QStringLiteral("1")} + args);
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    }
};

TEST_P(NumberRule, TheCommandAndTheWindowAgree)
{
    const CNumber_Case &c = GetParam();
    const QString number = QString::fromLatin1(c.number);

    CDevice_Tables tables;
    CDevice_Wizard wizard(tables, CPacing::Zero());
    // One row with a port, so index 0 exists for SaveCustomSmsc.
    wizard.rows.push_back(CDevice_Row{});
    wizard.rows.back().device.portName = QStringLiteral("COM3");
    // The window returns an empty string when it accepts the number and kMsgInvalidSmsc when it
    // rejects it.
    EXPECT_EQ(wizard.SaveCustomSmsc(0, true, number), c.valid ? QString() : kMsgInvalidSmsc);

    // The command exits with 0 on acceptance and with 2, a usage error, on rejection.
    const int expected = c.valid ? 0 : 2;
    EXPECT_EQ(EncodeExitCode({QStringLiteral("--to"), number}), expected) << "--to";
    // "--to 1" is itself valid, so a failure here can only come from --smsc.
    EXPECT_EQ(EncodeExitCode({QStringLiteral("--to"), QStringLiteral("1"), QStringLiteral("--smsc"), number}), expected)
        << "--smsc";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRule,
    ::testing::Values(CNumber_Case{"International", "+447785016005", true}, CNumber_Case{"OneDigit", "1", true},
                      CNumber_Case{"TwentyDigitsAfterAPlus", "+12345678901234567890", true},
                      CNumber_Case{"TwentyOneDigits", "123456789012345678901", false},
                      CNumber_Case{"PlusAlone", "+", false}, CNumber_Case{"TwoPlusSigns", "++44", false},
                      CNumber_Case{"PlusInside", "44+1", false}, CNumber_Case{"Space", "+44 77", false},
                      CNumber_Case{"Letter", "12a", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
