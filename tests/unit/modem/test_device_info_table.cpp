/*
 * Exercises the process-wide deviceInfoTable. It holds one entry per port, each made by MakeEntry
 * from a port, a description and a formatted identification report. ReadDeviceValue finds an entry
 * by its port and returns the value after a label. Store replaces the entry of the same port,
 * while Append only adds one. Each test clears the table before and after, because all tests share
 * it.
 */
#include "devices/device_info_table.h"
#include "modem/modem_identification.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Every field is fixed except the SMSC, so entries can be told apart by that one value. An empty
// smsc gives an empty SMSC value.
QString Report(const QString &smsc)
{
    CIdentification v;
    v.manufacturer = QStringLiteral("huawei");
    v.model = QStringLiteral("E173");
    v.smsModes = QStringLiteral("PDU Mode & Text Mode");
    v.defaultSmsc = smsc;
    v.operatorCode = QStringLiteral("airtel");
    v.signalQuality = QStringLiteral("Good (17)");
    return FormatIdentificationReport(v);
}

TEST(DeviceInfoTable, ReadsValuesByPortAndLabel)
{
    deviceInfoTable.Clear();
    deviceInfoTable.Append(CDevice_Info_Table::MakeEntry(QStringLiteral("COM3"), QStringLiteral("HUAWEI Mobile (COM3)"),
                                                       Report(QStringLiteral("+919845087001"))));
    deviceInfoTable.Append(CDevice_Info_Table::MakeEntry(QStringLiteral("COM31"), QStringLiteral("(COM31)"), Report({})));
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM3"), QStringLiteral("Default SMSC No. :")), QStringLiteral("+919845087001"));
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM3"), QStringLiteral("Model :")), QStringLiteral("E173"));
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM3"), QStringLiteral("Signal Quality :")), QStringLiteral("Good (17)"));
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM3"), QStringLiteral("Com Port Details :")),
              QStringLiteral("HUAWEI Mobile (COM3)"));
    EXPECT_TRUE(HasDefaultSmsc(QStringLiteral("COM3")));
    // COM31 is not COM3, and its empty value stays empty.
    EXPECT_FALSE(HasDefaultSmsc(QStringLiteral("COM31")));
    // An unknown port and a label that the report lacks both give a null QString rather than an
    // error.
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM4"), QStringLiteral("Model :")), QString());
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM3"), QStringLiteral("IMEI :")), QString());
    EXPECT_EQ(ReadDefaultSmsc(Report(QStringLiteral("+447785016005"))), QStringLiteral("+447785016005"));
    // A label without its line end gives nothing.
    EXPECT_EQ(ReadDefaultSmsc(QStringLiteral("Default SMSC No. : +1")), QString());

    // Store on a port already held replaces that entry: the count stays 2 and the SMSC read back
    // is the new "+1".
    deviceInfoTable.Store(CDevice_Info_Table::MakeEntry(QStringLiteral("COM3"), QStringLiteral("x"), Report(QStringLiteral("+1"))));
    EXPECT_EQ(deviceInfoTable.Entries().size(), 2);
    EXPECT_EQ(ReadDeviceValue(QStringLiteral("COM3"), QStringLiteral("Default SMSC No. :")), QStringLiteral("+1"));
    deviceInfoTable.Clear();
}

TEST(DeviceInfoTable, ConcurrentWritersAndReaders)
{
    deviceInfoTable.Clear();
    // Four threads each store and read back 200 ports of their own, named t*1000+i. These never
    // collide because i stays below 1000, so 800 distinct entries must remain.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                const QString port = QStringLiteral("COM%1").arg(t * 1000 + i);
                deviceInfoTable.Store(CDevice_Info_Table::MakeEntry(port, port, Report(port)));
                EXPECT_EQ(ReadDeviceValue(port, QStringLiteral("Default SMSC No. :")), port);
            }
        });
    }
    // Clearing the vector destroys each jthread, which joins it, so the count below runs only
    // after every writer has finished.
    threads.clear();
    EXPECT_EQ(deviceInfoTable.Entries().size(), 800);
    deviceInfoTable.Clear();
}

} // namespace
