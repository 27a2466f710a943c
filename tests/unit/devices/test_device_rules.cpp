// The wizard's rules that need no modem: names of ports, numbers, test cases, report names.

#include "core/devices/connection_tests.h"
#include "core/devices/device_row.h"
#include "core/devices/device_scan.h"
#include "core/devices/device_texts.h"
#include "core/devices/sim_pin.h"
#include "core/modem/modem_number.h"
#include "core/modem/sms_exception.h"

#include <gtest/gtest.h>

namespace {

struct CDetails_Case
{
    const char *manufacturer;
    const char *model;
    bool friendly;
    const char *expected;
};

class DeviceDetails : public ::testing::TestWithParam<CDetails_Case>
{
};

// For a port without a friendly name, a model that already begins with the manufacturer stands
// alone. Otherwise, and in the friendly row, manufacturer and model are joined by one space, so an
// empty manufacturer leaves a leading space.
TEST_P(DeviceDetails, ManufacturerLeavesTheModelOfUnnamedPortsOnly)
{
    const auto &c = GetParam();
    CIdentification values;
    values.manufacturer = QString::fromUtf8(c.manufacturer);
    values.model = QString::fromUtf8(c.model);
    EXPECT_EQ(DeviceDetailsText(values, c.friendly), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceDetails, ::testing::Values(
    CDetails_Case{"huawei", "huawei E173", false, "huawei E173"},
    CDetails_Case{"huawei", "huawei E173", true, "huawei huawei E173"},
    CDetails_Case{"", "E173", false, " E173"},
    CDetails_Case{"SIEMENS", "MC35i", false, "SIEMENS MC35i"}));

// UnnamedPortDetails builds the port text from model and port, and falls back to an unknown-device
// wording when the model is empty. HasFriendlyName rejects a name that is only the bracketed port,
// whether the number has one digit or three.
TEST(DeviceRules, UnnamedPortDetails)
{
    EXPECT_EQ(UnnamedPortDetails(QStringLiteral("E173"), QStringLiteral("COM4")), QStringLiteral("E173 Modem at COM4"));
    EXPECT_EQ(UnnamedPortDetails(QString(), QStringLiteral("COM4")), QStringLiteral("Unknown Device on COM4"));
    EXPECT_FALSE(HasFriendlyName(QStringLiteral("(COM7)")));
    EXPECT_FALSE(HasFriendlyName(QStringLiteral("(COM401)")));
    EXPECT_TRUE(HasFriendlyName(QStringLiteral("HUAWEI Mobile (COM7)")));
}

// Per the cases, a number is an optional single leading plus followed by one to twenty digits:
// twenty digits pass and twenty-one fail. A second plus, an inner plus or a space also fails.
TEST(DeviceRules, NumbersNeedADigitAfterAnOptionalPlus)
{
    // Streaming the input names the failing string in the gtest message, since a loop otherwise
    // reports only its line.
    for (const char *good : {"+447785016005", "0044778", "1", "+12345678901234567890"})
        EXPECT_TRUE(IsModemNumber(QString::fromLatin1(good))) << good;
    for (const char *bad : {"", "+", "++44", "44+1", "+44 77", "123456789012345678901"})
        EXPECT_FALSE(IsModemNumber(QString::fromLatin1(bad))) << bad;
}

// An empty string and a placeholder word such as "Undefined" both fail, so neither can name a
// device.
TEST(DeviceRules, OnlyRealImeisNameADevice)
{
    EXPECT_TRUE(IsRealImei(QStringLiteral("356938035643809")));
    EXPECT_FALSE(IsRealImei(QString()));
    EXPECT_FALSE(IsRealImei(QStringLiteral("Undefined")));
}

// Rows are tested against the start of the entry, so COM1 and COM11 must each find their own row.
// A port name that is not at the start yields -1.
TEST(DeviceRules, RowsAreFoundByPortPrefixOfTheEntry)
{
    std::vector<CDevice_Row> rows(2);
    rows[0].device.portName = QStringLiteral("COM11");
    rows[1].device.portName = QStringLiteral("COM1");
    EXPECT_EQ(FindRowOfEntry(rows, QStringLiteral("COM1 - modem")), 1);
    EXPECT_EQ(FindRowOfEntry(rows, QStringLiteral("COM11 - modem")), 0);
    EXPECT_EQ(FindRowOfEntry(rows, QStringLiteral("x COM1 - modem")), -1);
}

// Builds a row on a fixed port and model whose supported-mode list and default centre vary per
// call. Mode names sit between semicolons, as BuildTestCases reads them.
CDevice_Row RowWith(const char *supported, const char *defaultSmsc)
{
    CDevice_Row row;
    row.device.portName = QStringLiteral("COM4");
    row.device.identification.model = QStringLiteral("E173");
    row.device.supportedModes = QString::fromLatin1(supported);
    row.device.defaultSmsc = QString::fromLatin1(defaultSmsc);
    return row;
}

// Flattens each case to label plus name so that the order and numbering of the offered cases
// compare as one list.
QStringList Names(const std::vector<CTest_Case> &cases)
{
    QStringList names;
    for (const CTest_Case &c : cases)
        names << c.label + c.name;
    return names;
}

// The expected lists show that custom-centre cases come before default-centre ones, and PDU before
// text within each. A custom text of spaces around a number still counts. A row with neither a
// default nor a custom centre gets no case, and labels count from 1.
TEST(TestCases, OfferedInOrderForWhatTheDeviceSupports)
{
    EXPECT_EQ(Names(BuildTestCases(RowWith(";Text Mode;", "+44"), QString())), QStringList{QStringLiteral("Case 1:TXT_DEF_SMSC")});
    EXPECT_EQ(Names(BuildTestCases(RowWith(";PDU Mode;Text Mode;", "+44"), QStringLiteral(" +45 "))),
              (QStringList{QStringLiteral("Case 1:PDU_CUS_SMSC"), QStringLiteral("Case 2:TXT_CUS_SMSC"),
                           QStringLiteral("Case 3:PDU_DEF_SMSC"), QStringLiteral("Case 4:TXT_DEF_SMSC")}));
    EXPECT_TRUE(BuildTestCases(RowWith(";PDU Mode;", ""), QString()).empty());
    // Description and SMS text are built from the mode and centre words plus the row's model and
    // port, with the SMS wrapped in single quotes.
    const auto cases = BuildTestCases(RowWith(";Text Mode;", "+44"), QString());
    EXPECT_EQ(cases[0].description, QStringLiteral("Text Mode with Default SMSC"));
    EXPECT_EQ(cases[0].sms, QStringLiteral("'Text Mode with Default SMSC is working for Device Model: E173 at (COM4)'"));
}

// Round trip of statuses. FinishCaseStatuses with true turns the still-sending case and the
// untouched last case into stopped. HistoryOf stores the statuses on the row, and a rebuild must
// give back each status at the same index.
TEST(TestCases, HistoryRestoresStatusesAndStopMarksTheRest)
{
    CDevice_Row row = RowWith(";PDU Mode;Text Mode;", "+44");
    auto cases = BuildTestCases(row, QStringLiteral("+45"));
    cases[0].status = kStatusSent;
    cases[1].status = QStringLiteral("+CMS ERROR: 500");
    cases[2].status = kCaseSending;
    FinishCaseStatuses(cases, true);
    EXPECT_EQ(cases[2].status, kCaseStopped);
    EXPECT_EQ(cases[3].status, kCaseStopped);
    row.history = HistoryOf(cases);
    // The same custom centre is passed so that the rebuild yields the same four cases in the same
    // order as the saved history.
    const auto restored = BuildTestCases(row, QStringLiteral("+45"));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(restored[i].status, cases[i].status) << i;
    EXPECT_EQ(StatusIcon(kStatusSent), 0);
    EXPECT_EQ(StatusIcon(kCaseConnectionError), 2);
    EXPECT_EQ(StatusIcon(QString()), 4);
}

// A reply that already is a CMS error is kept as it is, and a bare ERROR becomes CMS error 500. A
// system text saying the operation completed successfully counts as sent.
TEST(TestCases, StatusOfAFailedSubmission)
{
    EXPECT_EQ(CaseStatusOfError(CSMSException::ModemError(QStringLiteral("+CMS ERROR: 38"))), QStringLiteral("+CMS ERROR: 38"));
    EXPECT_EQ(CaseStatusOfError(CSMSException::ModemError(QStringLiteral("ERROR"))), QStringLiteral("+CMS ERROR: 500"));
    EXPECT_EQ(CaseStatusOfError(CSMSException::ModemError(QStringLiteral("The operation completed successfully."))), kStatusSent);
}

// ReportFileName appends .txt unless the path already ends in it, in any letter case: r.TXT is
// kept, while r.log becomes r.log.txt.
TEST(TestCases, ReportNameAndBytes)
{
    EXPECT_EQ(ReportFileName(QStringLiteral("/tmp/r.log")), QStringLiteral("/tmp/r.log.txt"));
    EXPECT_EQ(ReportFileName(QStringLiteral("/tmp/r.TXT")), QStringLiteral("/tmp/r.TXT"));
    EXPECT_EQ(ReportFileName(QStringLiteral("/tmp/r")), QStringLiteral("/tmp/r.txt"));
    // The "||" in the entry becomes a line break. Each case then adds label, SMS and status lines
    // and a blank line. TestReportBytes turns each line feed into CRLF and writes eight-bit bytes:
    // the euro sign becomes one byte and the character that does not fit becomes '#'.
    std::vector<CTest_Case> cases(1);
    cases[0].label = QStringLiteral("Case 1:");
    cases[0].sms = QStringLiteral("'x \u20ac \u4e2d'");
    cases[0].status = QStringLiteral("+CMS ERROR: 38");
    EXPECT_EQ(TestReportBytes(TestReportText(QStringLiteral("COM4||COM Port : COM4\n"), cases)),
              QByteArray("COM4\r\nCOM Port : COM4\r\n\r\n\r\nCase 1:\r\n'x \x80 #'\r\n+CMS ERROR: 38\r\n\r\n"));
}

TEST(SimPin, StatesOfTheCpinReply)
{
    // ParseSimState finds the +CPIN state even after an echoed command and before OK, and a reply
    // with no recognised state is Unknown. IsPinShaped wants digits only, and three digits are too
    // few.
    EXPECT_EQ(ParseSimState(QStringLiteral("AT+CPIN?\r\n+CPIN: READY\r\nOK")), ESim_State::Ready);
    EXPECT_EQ(ParseSimState(QStringLiteral("+CPIN: SIM PIN")), ESim_State::PinRequired);
    EXPECT_EQ(ParseSimState(QStringLiteral("+CPIN: SIM PUK")), ESim_State::PukRequired);
    EXPECT_EQ(ParseSimState(QStringLiteral("ERROR")), ESim_State::Unknown);
    EXPECT_TRUE(IsPinShaped(QStringLiteral("1234")));
    EXPECT_FALSE(IsPinShaped(QStringLiteral("12a4")));
    EXPECT_FALSE(IsPinShaped(QStringLiteral("123")));
}

} // namespace
