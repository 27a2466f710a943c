// Quota management below the windows: the table reader, its look-ups (ports told
// apart by number, COM1 beside COM11), the gate, the devices of quota mode and the
// verdict of their check.

#include "param_names.h"

#include "sending/quota_rules.h"
#include "sending/quota_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// COM11 comes first so that a containment match would hand its line to COM1.
const QString kTable = QStringLiteral(";COM11;Modem B;Manual;5;Y;\n"
                                      ";COM1;Modem A;Auto;Auto;N;\n"
                                      ";COM2; Modem C ;Manual; 7 ;N;\n"
                                      ";COM3;Modem D;Manual;0;Y;\n"
                                      ";COM4;Modem E;Manual;-2;Y;\n"
                                      "\n");

TEST(QuotaTable, ReadsFiveTrimmedFieldsPerLine)
{
    const CQuota_Table table(kTable);
    ASSERT_EQ(table.Lines().size(), 5u) << "the window's closing line feed is no line";
    const CQuota_Line &c = table.Lines()[2];
    EXPECT_EQ(c.portName, QStringLiteral("COM2"));
    EXPECT_EQ(c.portDetails, QStringLiteral("Modem C"));
    EXPECT_EQ(c.quotaAmount, QStringLiteral("7"));
    EXPECT_EQ(c.Text(), QStringLiteral(";COM2;Modem C;Manual;7;N;\n"));
}

TEST(QuotaTable, MissingFieldsAreEmptyAndAnUnendedTailIsNoLine)
{
    const CQuota_Table table(QStringLiteral(";COM5;Modem;Manual\n;COM6;x;Auto;Auto;Y;"));
    ASSERT_EQ(table.Lines().size(), 1u);
    EXPECT_EQ(table.Lines()[0].portDetails, QStringLiteral("Modem"));
    EXPECT_TRUE(table.Lines()[0].quotaType.isEmpty()) << "a field ends at its ';'";
    EXPECT_TRUE(table.Lines()[0].chosenFlag.isEmpty());
    EXPECT_EQ(table.QuotaTypeOf(QStringLiteral("COM5")), QStringLiteral("M")) << "not \"Auto\" reads as manual";
    EXPECT_FALSE(table.IsPortChosen(QStringLiteral("COM5")));
}

struct CLookup_Case
{
    const char *name;
    const char *port;
    bool inQuota;
    bool chosen;
    const char *type;
    qint64 amount; // with a list of 100 rows
};

class QuotaLookups : public ::testing::TestWithParam<CLookup_Case>
{
};

TEST_P(QuotaLookups, MatchPortNumbersExactly)
{
    const CLookup_Case &c = GetParam();
    const CQuota_Table table(kTable);
    const QString port = QString::fromLatin1(c.port);
    EXPECT_EQ(table.IsPortInQuota(port), c.inQuota);
    EXPECT_EQ(table.IsPortChosen(port), c.chosen);
    EXPECT_EQ(table.QuotaTypeOf(port).toStdString(), c.type);
    EXPECT_EQ(table.QuotaAmountOf(port, 100), c.amount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotaLookups,
    ::testing::Values(CLookup_Case{"Com11Manual", "COM11", true, true, "M", 5},
                      CLookup_Case{"Com1IsNotCom11", "COM1", true, false, "A", 100},
                      CLookup_Case{"LowerCaseName", "com11", true, true, "M", 5},
                      CLookup_Case{"Com111Absent", "COM111", false, false, "A", 100},
                      CLookup_Case{"TrimmedAmount", "COM2", true, false, "M", 7},
                      CLookup_Case{"NegativeAmount", "COM4", true, true, "M", -2},
                      CLookup_Case{"NoLine", "COM9", false, false, "A", 100}),
    RowName<CLookup_Case>);

TEST(QuotaTable, TotalsCountChosenLinesOnly)
{
    const CQuota_Table table(kTable);
    EXPECT_FALSE(table.HasChosenAutoDevice()) << "COM1 is Auto but not chosen";
    EXPECT_EQ(table.AssignedManualQuota(), 5 + 0 - 2);
    EXPECT_TRUE(CQuota_Table(QStringLiteral(";COM1;A;Auto;Auto;Y;\n")).HasChosenAutoDevice());
}

TEST(QuotaTable, IntegerValuesReadLikeTheTableReaders)
{
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral(" 12abc")), 12);
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral("-3")), -3);
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral("Auto")), 0);
    EXPECT_EQ(QuotaIntegerValue(QString()), 0);
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral("99999999999")), std::numeric_limits<int>::max());
}

TEST(QuotaUsage, StartingQuotaSubtractsOnlyTheSamePortsUse)
{
    const std::map<int, int> usage{{11, 4}, {1, 1}};
    EXPECT_EQ(UsedQuotaOf(usage, QStringLiteral("COM1")), 1);
    EXPECT_EQ(UsedQuotaOf(usage, QStringLiteral("COM11")), 4);
    EXPECT_EQ(UsedQuotaOf(usage, QStringLiteral("COM2")), 0);
    EXPECT_EQ(StartingQuota(5, true, UsedQuotaOf(usage, QStringLiteral("COM11"))), 1);
    EXPECT_EQ(StartingQuota(100, false, 40), 100) << "an Auto device keeps its whole share";
    const CQuota_Table table(kTable);
    const CDevice_Quota off = QuotaForDevice(false, table, QStringLiteral("COM11"), 30);
    EXPECT_EQ(off.quota, 30);
    EXPECT_FALSE(off.manual);
    const CDevice_Quota on = QuotaForDevice(true, table, QStringLiteral("COM11"), 30);
    EXPECT_EQ(on.quota, 5);
    EXPECT_TRUE(on.manual);
}

struct CGate_Case
{
    const char *name;
    const char *table;
    int count;
    qint64 rows;
    qint64 totalAtAssignment;
    EQuota_Gate step;
};

class QuotaGate : public ::testing::TestWithParam<CGate_Case>
{
};

TEST_P(QuotaGate, StopsAsksOrGoes)
{
    const CGate_Case &c = GetParam();
    const CQuota_Gate_Verdict v = QuotaGateVerdict(QString::fromLatin1(c.table), c.count, c.rows, c.totalAtAssignment);
    EXPECT_EQ(v.step, c.step);
    if (c.step == EQuota_Gate::Stop) {
        EXPECT_EQ(v.text, kMsgNoQuotaAssigned);
    }
}

const char *const kTwoManual = ";COM1;A;Manual;10;Y;\n;COM2;B;Manual;10;Y;\n\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotaGate,
    ::testing::Values(CGate_Case{"EmptyTable", "  \n", 1, 30, 30, EQuota_Gate::Stop},
                      CGate_Case{"NoLines", kTwoManual, 0, 30, 30, EQuota_Gate::Stop},
                      CGate_Case{"LesserThanList", kTwoManual, 2, 30, 30, EQuota_Gate::Ask},
                      CGate_Case{"EqualToList", kTwoManual, 2, 20, 20, EQuota_Gate::Go},
                      CGate_Case{"RowsAddedSinceAssignment", kTwoManual, 2, 20, 19, EQuota_Gate::Ask},
                      CGate_Case{"AChosenAutoDevice", ";COM1;A;Manual;1;Y;\n;COM2;B;Auto;Auto;Y;\n", 2, 30, 0,
                                 EQuota_Gate::Go}),
    RowName<CGate_Case>);

TEST(QuotaGateText, TheQuestionNamesTotalAssignedAndUnassigned)
{
    const CQuota_Gate_Verdict v = QuotaGateVerdict(QString::fromLatin1(kTwoManual), 2, 30, 30);
    EXPECT_EQ(v.text.toStdString(),
              "Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in your SMS list."
              "\n\nThe Total number of SMS in list is 30\nBut only 20 messages have been assigned to connected "
              "devices yet.\n10 unassigned Messages in the SMS list will remain unsent.\n\nDo you want to continue?");
}

CRun_Device Published(int port)
{
    CRun_Device device;
    device.portNumber = port;
    device.portName = QStringLiteral("COM%1").arg(port);
    device.displayText = device.portName + QStringLiteral(" - Modem");
    return device;
}

std::vector<int> Ports(const std::vector<CRun_Device> &devices)
{
    std::vector<int> ports;
    for (const CRun_Device &d : devices)
        ports.push_back(d.portNumber);
    return ports;
}

TEST(QuotaDevices, TakeChosenLinesWithAShareInTableOrder)
{
    const CQuota_Table table(QStringLiteral(";COM11;B;Manual;5;Y;\n;COM1;A;Auto;Auto;Y;\n;COM2;C;Manual;7;N;\n"
                                            ";COM3;D;Manual;0;Y;\n;COM4;E;Manual;-2;Y;\n;COM5;F;Auto;Auto;Y;\n"));
    const std::vector<CRun_Device> published{Published(1), Published(2), Published(3), Published(4), Published(11)};
    const auto all = QuotaRunDevices(table, QStringLiteral("All Device"), published, 40);
    EXPECT_EQ(Ports(all), (std::vector<int>{11, 1})) << "COM5 has no published device";
    EXPECT_EQ(all[0].quota, 5);
    EXPECT_FALSE(all[0].quotaAuto);
    EXPECT_TRUE(all[1].quotaAuto);
    EXPECT_EQ(all[0].displayText, QStringLiteral("COM11 - Modem"));

    EXPECT_EQ(Ports(QuotaRunDevices(table, QStringLiteral("COM11 - Modem"), published, 40)), std::vector<int>{11})
        << "the selection \"COM11 - ...\" does not take COM1";
    EXPECT_EQ(Ports(QuotaRunDevices(table, QStringLiteral("COM1 - Modem"), published, 40)), std::vector<int>{1});
    EXPECT_TRUE(QuotaRunDevices(table, QStringLiteral("COM2 - Modem"), published, 40).empty()) << "not chosen";
    EXPECT_TRUE(QuotaRunDevices(table, QStringLiteral("COM3 - Modem"), published, 40).empty()) << "share of 0";
}

TEST(QuotaDevices, AllFailedMeansEveryTestedDeviceNotEveryLine)
{
    const std::vector<CRun_Device> tested{Published(1), Published(2)}; // of a table of three lines
    const std::vector<CDevice_Check_Failure> both{{Published(1), QStringLiteral("e")}, {Published(2), QStringLiteral("e")}};
    const CQuota_Check_Verdict all = QuotaCheckVerdict(tested, both);
    EXPECT_EQ(all.step, EQuota_Gate::Stop);
    EXPECT_EQ(all.text, AllDevicesFailedText(QStringLiteral("COM1\nCOM2\n")));

    const std::vector<CDevice_Check_Failure> one{{Published(2), QStringLiteral("e")}};
    const CQuota_Check_Verdict some = QuotaCheckVerdict(tested, one);
    EXPECT_EQ(some.step, EQuota_Gate::Ask);
    EXPECT_EQ(some.text, SomeDevicesFailedQuestion(QStringLiteral("COM2\n")));
    EXPECT_EQ(Ports(WithoutFailed(tested, one)), std::vector<int>{1});

    EXPECT_EQ(QuotaCheckVerdict({}, {}).text, kMsgQuotaSettings);
    EXPECT_EQ(QuotaCheckVerdict(tested, {}).step, EQuota_Gate::Go);
}

TEST(QuotaDevices, TheReportGivesOneDevicePerBlock)
{
    const QString block1 = QStringLiteral(
        "\r\nConnected Device Details:\r\n--------------------------------\r\n\r\nPort: COM1\r\n\r\n"
        "Port Details: Modem A (COM1)\r\n\r\nDevice Details: Maker X\r\n\r\nDefault SMSC No.: +4470\r\n\r\n"
        "Custom SMSC No.: +4471\r\n\r\nSMS Mode: PDU Mode\r\n\r\nOperator: Op\r\n\r\nSignal: 20\r\n\r\n\r\n");
    const QString block2 = QStringLiteral(
        "\r\nConnected Device Details:\r\n--------------------------------\r\n\r\nPort: COM11\r\n\r\n"
        "Port Details: Modem B: USB\r\n\r\nDevice Details: Y\r\n\r\nDefault SMSC No.: \r\n\r\n"
        "SMS Mode: Text Mode\r\n\r\nOperator: \r\n\r\nSignal: \r\n\r\n\r\n");
    const auto devices = DevicesOfReport(block1 + block2);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].portName, QStringLiteral("COM1"));
    EXPECT_EQ(devices[0].portDetails, QStringLiteral("Modem A (COM1)"));
    EXPECT_EQ(devices[1].portName, QStringLiteral("COM11"));
    EXPECT_EQ(devices[1].portDetails, QStringLiteral("Modem B: USB")) << "the label ends at the first ':'";
    EXPECT_TRUE(DevicesOfReport(QString()).empty());
}

} // namespace
