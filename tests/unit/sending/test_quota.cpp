// Quota management below the windows: the table, its look-ups (ports told
// apart by number, COM1 beside COM11), the gate, the devices of quota mode and the
// verdict of their check.

#include "param_names.h"

#include "core/sending/quota_rules.h"
#include "core/devices/quota_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds a quota line from Latin-1 literals in the order port, details, manual flag, amount,
// chosen flag, so each table below fits on a few lines.
CQuota_Line Line(const char *port, const char *details, bool manual, int amount, bool chosen)
{
    return {QString::fromLatin1(port), QString::fromLatin1(details), manual, amount, chosen};
}

// COM11 comes first so that a containment match would hand its line to COM1.
const CQuota_Table kTable({Line("COM11", "Modem B", true, 5, true), Line("COM1", "Modem A", false, 0, false),
                           Line("COM2", "Modem C", true, 7, false), Line("COM3", "Modem D", true, 0, true),
                           Line("COM4", "Modem E", true, -2, true)});

// Each line renders as ";port;details;type;amount;chosen;" plus a newline, in table order. The
// Auto line shows "Auto" in both type and amount cells and N for unchosen, while a manual amount
// of -2 is printed as it is.
TEST(QuotaTable, RendersTheTextConnectPrints)
{
    EXPECT_EQ(kTable.Text(), QStringLiteral(";COM11;Modem B;Manual;5;Y;\n"
                                            ";COM1;Modem A;Auto;Auto;N;\n"
                                            ";COM2;Modem C;Manual;7;N;\n"
                                            ";COM3;Modem D;Manual;0;Y;\n"
                                            ";COM4;Modem E;Manual;-2;Y;\n"));
    // A table with no lines gives an empty text, not a lone newline.
    EXPECT_TRUE(CQuota_Table().Text().isEmpty());
}

// The Auto line here stores 9 and is chosen, yet both cells read kQuotaAuto. A manual amount of 0
// still prints "0" rather than a blank cell.
TEST(QuotaTable, CellsOfAnAutoLineSayAutoWhateverItsAmount)
{
    const CQuota_Line autoLine = Line("COM5", "Modem", false, 9, true);
    EXPECT_EQ(autoLine.TypeText(), kQuotaAuto);
    EXPECT_EQ(autoLine.AmountText(), kQuotaAuto);
    const CQuota_Line manual = Line("COM5", "Modem", true, 0, false);
    EXPECT_EQ(manual.TypeText(), kQuotaManual);
    EXPECT_EQ(manual.AmountText(), QStringLiteral("0"));
}

// One look-up per case: the port name asked about, then what IsPortInQuota, IsPortChosen, IsManual
// ("M" or "A") and QuotaAmountOf should answer for it against kTable.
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

// COM1 comes after COM11 in kTable, so a prefix or containment match would return COM11's line.
// The cases check that COM1 gets its own Auto line and COM111 gets none.
TEST_P(QuotaLookups, MatchPortNumbersExactly)
{
    const CLookup_Case &c = GetParam();
    const CQuota_Table &table = kTable;
    const QString port = QString::fromLatin1(c.port);
    EXPECT_EQ(table.IsPortInQuota(port), c.inQuota);
    EXPECT_EQ(table.IsPortChosen(port), c.chosen);
    // A port with no line at all also reads as "A", so "A" covers both Auto lines and absent
    // ports.
    EXPECT_EQ(std::string(table.IsManual(port) ? "M" : "A"), c.type);
    EXPECT_EQ(table.QuotaAmountOf(port, 100), c.amount);
}

// With a list of 100 rows, every port without a manual amount (Auto COM1, absent COM111 and COM9)
// gets the whole 100. "com11" still finds COM11, so letter case is ignored. COM4's -2 comes back
// unclamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotaLookups,
    ::testing::Values(CLookup_Case{"Com11Manual", "COM11", true, true, "M", 5},
                      CLookup_Case{"Com1IsNotCom11", "COM1", true, false, "A", 100},
                      CLookup_Case{"LowerCaseName", "com11", true, true, "M", 5},
                      CLookup_Case{"Com111Absent", "COM111", false, false, "A", 100},
                      CLookup_Case{"UnchosenManual", "COM2", true, false, "M", 7},
                      CLookup_Case{"NegativeAmount", "COM4", true, true, "M", -2},
                      CLookup_Case{"NoLine", "COM9", false, false, "A", 100}),
    RowName<CLookup_Case>);

// Only chosen lines count: COM1 is Auto but unchosen, so there is no chosen Auto device. The
// manual sum is COM11 5 + COM3 0 + COM4 -2 = 3, and unchosen COM2's 7 is left out.
TEST(QuotaTable, TotalsCountChosenLinesOnly)
{
    EXPECT_FALSE(kTable.HasChosenAutoDevice()) << "COM1 is Auto but not chosen";
    EXPECT_EQ(kTable.AssignedManualQuota(), 5 + 0 - 2);
    EXPECT_TRUE(CQuota_Table({Line("COM1", "A", false, 0, true)}).HasChosenAutoDevice());
}

// The value is read from a leading integer: the space before 12 is skipped and "abc" after it is
// ignored. A non-number or an empty string gives 0, and a value too large for int is clamped to
// its maximum.
TEST(QuotaTable, IntegerValuesReadLikeTheTableReaders)
{
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral(" 12abc")), 12);
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral("-3")), -3);
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral("Auto")), 0);
    EXPECT_EQ(QuotaIntegerValue(QString()), 0);
    EXPECT_EQ(QuotaIntegerValue(QStringLiteral("99999999999")), std::numeric_limits<int>::max());
}

// Usage is keyed by port number, so COM1 reads entry 1 (1), not COM11's 4, and a port with no
// entry has used 0. A manual starting quota subtracts the use, 5 - 4 = 1, while an Auto device
// keeps 100 despite 40 used.
TEST(QuotaUsage, StartingQuotaSubtractsOnlyTheSamePortsUse)
{
    const std::map<int, int> usage{{11, 4}, {1, 1}};
    EXPECT_EQ(UsedQuotaOf(usage, QStringLiteral("COM1")), 1);
    EXPECT_EQ(UsedQuotaOf(usage, QStringLiteral("COM11")), 4);
    EXPECT_EQ(UsedQuotaOf(usage, QStringLiteral("COM2")), 0);
    EXPECT_EQ(StartingQuota(5, true, UsedQuotaOf(usage, QStringLiteral("COM11"))), 1);
    EXPECT_EQ(StartingQuota(100, false, 40), 100) << "an Auto device keeps its whole share";
    const CQuota_Table &table = kTable;
    // With quota mode off, COM11's manual line is ignored: the device gets the share passed in
    // (30) and counts as not manual. With it on, the table's 5 and manual flag apply.
    const CDevice_Quota off = QuotaForDevice(false, table, QStringLiteral("COM11"), 30);
    EXPECT_EQ(off.quota, 30);
    EXPECT_FALSE(off.manual);
    const CDevice_Quota on = QuotaForDevice(true, table, QStringLiteral("COM11"), 30);
    EXPECT_EQ(on.quota, 5);
    EXPECT_TRUE(on.manual);
}

// Each case gives a table, the rows now in the list, the row total when quotas were assigned, and
// the expected step.
struct CGate_Case
{
    const char *name;
    CQuota_Table table;
    qint64 rows;
    qint64 totalAtAssignment;
    EQuota_Gate step;
};

class QuotaGate : public ::testing::TestWithParam<CGate_Case>
{
};

// Only a Stop verdict has its text checked here; the Ask text is checked word for word below.
TEST_P(QuotaGate, StopsAsksOrGoes)
{
    const CGate_Case &c = GetParam();
    const CQuota_Gate_Verdict v = QuotaGateVerdict(c.table, c.rows, c.totalAtAssignment);
    EXPECT_EQ(v.step, c.step);
    if (c.step == EQuota_Gate::Stop) {
        EXPECT_EQ(v.text, kMsgNoQuotaAssigned);
    }
}

// Two chosen manual lines of 10 each, so 20 messages are assigned in all.
const CQuota_Table kTwoManual({Line("COM1", "A", true, 10, true), Line("COM2", "B", true, 10, true)});

// With no lines the gate stops. 20 assigned against 30 rows asks, and 20 against 20 goes. 20 rows
// against a total of 19 at assignment still asks, because rows were added since. A chosen Auto
// device lets the run go even with 1 assigned against 30 rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotaGate,
    ::testing::Values(CGate_Case{"NoLines", CQuota_Table(), 30, 30, EQuota_Gate::Stop},
                      CGate_Case{"LesserThanList", kTwoManual, 30, 30, EQuota_Gate::Ask},
                      CGate_Case{"EqualToList", kTwoManual, 20, 20, EQuota_Gate::Go},
                      CGate_Case{"RowsAddedSinceAssignment", kTwoManual, 20, 19, EQuota_Gate::Ask},
                      CGate_Case{"AChosenAutoDevice",
                                 CQuota_Table({Line("COM1", "A", true, 1, true), Line("COM2", "B", false, 0, true)}),
                                 30, 0, EQuota_Gate::Go}),
    RowName<CGate_Case>);

// The question uses 30 rows and 20 assigned, and states the gap 30 - 20 = 10 as unassigned.
TEST(QuotaGateText, TheQuestionNamesTotalAssignedAndUnassigned)
{
    const CQuota_Gate_Verdict v = QuotaGateVerdict(kTwoManual, 30, 30);
    EXPECT_EQ(v.text.toStdString(),
              "Currently assigned SMS Quota is lesser than the Total number of Messages to be sent in your SMS list."
              "\n\nThe Total number of SMS in list is 30\nBut only 20 messages have been assigned to connected "
              "devices yet.\n10 unassigned Messages in the SMS list will remain unsent.\n\nDo you want to continue?");
}

// Builds a device as if published for a port, named "COM<n>" with display text "COM<n> - Modem",
// the same form the selections below use.
CRun_Device Published(int port)
{
    CRun_Device device;
    device.portNumber = port;
    device.portName = QStringLiteral("COM%1").arg(port);
    device.displayText = device.portName + QStringLiteral(" - Modem");
    return device;
}

// Keeps the devices' order, so the assertions below check order as well as membership.
std::vector<int> Ports(const std::vector<CRun_Device> &devices)
{
    std::vector<int> ports;
    for (const CRun_Device &d : devices)
        ports.push_back(d.portNumber);
    return ports;
}

// With "All Device" only COM11 (manual, 5) and COM1 (Auto) pass, in table order. COM2 is unchosen,
// COM3's share is 0 and COM4's is -2. COM5 is chosen and Auto but has no published device. The
// display text is taken from the published device.
TEST(QuotaDevices, TakeChosenLinesWithAShareInTableOrder)
{
    const CQuota_Table table({Line("COM11", "B", true, 5, true), Line("COM1", "A", false, 0, true),
                              Line("COM2", "C", true, 7, false), Line("COM3", "D", true, 0, true),
                              Line("COM4", "E", true, -2, true), Line("COM5", "F", false, 0, true)});
    const std::vector<CRun_Device> published{Published(1), Published(2), Published(3), Published(4), Published(11)};
    const auto all = QuotaRunDevices(table, QStringLiteral("All Device"), published, 40);
    EXPECT_EQ(Ports(all), (std::vector<int>{11, 1})) << "COM5 has no published device";
    EXPECT_EQ(all[0].quota, 5);
    EXPECT_FALSE(all[0].quotaAuto);
    EXPECT_TRUE(all[1].quotaAuto);
    EXPECT_EQ(all[0].displayText, QStringLiteral("COM11 - Modem"));

    // A single selection is matched by exact port, so "COM11 - Modem" yields COM11 alone and "COM1
    // - Modem" yields COM1 alone.
    EXPECT_EQ(Ports(QuotaRunDevices(table, QStringLiteral("COM11 - Modem"), published, 40)), std::vector<int>{11})
        << "the selection \"COM11 - ...\" does not take COM1";
    EXPECT_EQ(Ports(QuotaRunDevices(table, QStringLiteral("COM1 - Modem"), published, 40)), std::vector<int>{1});
    EXPECT_TRUE(QuotaRunDevices(table, QStringLiteral("COM2 - Modem"), published, 40).empty()) << "not chosen";
    EXPECT_TRUE(QuotaRunDevices(table, QStringLiteral("COM3 - Modem"), published, 40).empty()) << "share of 0";
}

// The check stops only when every tested device failed, and names each failed port followed by a
// newline. One of two failing asks with that name, and WithoutFailed keeps the rest in order.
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

    // With no devices tested, the verdict points to the quota settings; with none failing, the run
    // goes.
    EXPECT_EQ(QuotaCheckVerdict({}, {}).text, kMsgQuotaSettings);
    EXPECT_EQ(QuotaCheckVerdict(tested, {}).step, EQuota_Gate::Go);
}

} // namespace
