// The texts the device records render, which other parts read back byte for byte.

#include "bulksms_test_paths.h"
#include "core/devices/device_identification.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <thread>

namespace {

// A failed open is reported with the file name and still returns an empty array, so the comparison
// that follows fails instead of the test crashing.
QByteArray Fixture(const char *name)
{
    QFile file(QStringLiteral(BULKSMS_SOURCE_DIR "/tests/unit/devices/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A scanned record with every identification field filled and the default centre copied into the
// chosen centre, in PDU mode. The aggregate's order (manufacturer, model, modes, centre, operator
// code, signal) matches the order the entry test reads back.
CDevice_Record Huawei()
{
    CDevice_Record d;
    d.portNumber = 3;
    d.portName = QStringLiteral("COM3");
    d.portDetails = QStringLiteral("HUAWEI Mobile Connect - 3G Modem (COM3)");
    d.deviceDetails = QStringLiteral("huawei E173");
    d.identification = {QStringLiteral("huawei"), QStringLiteral("E173"), QStringLiteral("PDU Mode & Text Mode"),
                        QStringLiteral("+919845087001"), QStringLiteral("40445"), QStringLiteral("Good (17)")};
    d.defaultSmsc = d.smsc = QStringLiteral("+919845087001");
    d.mode = EDevice_Mode::Pdu;
    return d;
}

// A record with a custom centre, text mode and no default centre, so it contrasts with Huawei in
// the quota lines and in the default-centre cases.
CDevice_Record CustomCentre()
{
    CDevice_Record d;
    d.portNumber = 11;
    d.portName = QStringLiteral("COM11");
    d.portDetails = QStringLiteral("E1550 Modem at COM11");
    d.deviceDetails = QStringLiteral("HUAWEI E1550");
    d.identification.operatorCode = QStringLiteral("23415");
    d.smsc = QStringLiteral("+447785016005");
    d.useCustomSmsc = true;
    d.mode = EDevice_Mode::Text;
    return d;
}

// Both texts are compared as UTF-8 bytes against files in the fixtures directory, so any change to
// spacing, order or line ends must be made in those files too.
TEST(DeviceTexts, ConnectedReportAndQuotaLinesMatchTheirFixtures)
{
    const std::vector<CDevice_Record> devices{Huawei(), CustomCentre()};
    EXPECT_EQ(ConnectedDeviceReport(devices).toUtf8(), Fixture("connected_report.txt"));
    EXPECT_EQ(CQuota_Table({QuotaLine(devices[0]), QuotaLine(devices[1])}).Text().toUtf8(), Fixture("quota_text.txt"));
}

// The entry is the port, then "||", then one labelled line per field, each ending in a line feed.
// The loop below rebuilds it from IdentificationEntryFields to show that both views share labels
// and values. COM31 was never scanned, although it starts with COM3, and it gets an empty entry.
TEST(DeviceTexts, IdentificationEntryShowsTheRecordsFields)
{
    CDevice_Tables tables;
    tables.AddScanned(Huawei());
    const QString entry = tables.InfoEntryOf(QStringLiteral("COM3"));
    EXPECT_EQ(entry, QStringLiteral("COM3||COM Port : COM3\nCom Port Details : HUAWEI Mobile Connect - 3G Modem (COM3)\n"
                                    "Manufacturer : huawei\nModel : E173\nSupported SMS Mode : PDU Mode & Text Mode\n"
                                    "Default SMSC No. : +919845087001\nOperator Code : 40445\nSignal Quality : Good (17)\n"));
    // The device window's details list: the same labels and values, one row each.
    QStringList rows;
    for (const CLabelled_Value &field : IdentificationEntryFields(Huawei()))
        rows << field.label + u' ' + field.value;
    EXPECT_EQ(QStringLiteral("COM3||") + rows.join(u'\n') + u'\n', entry);
    EXPECT_TRUE(tables.HasDefaultSmsc(QStringLiteral("COM3")));
    EXPECT_EQ(tables.InfoEntryOf(QStringLiteral("COM31")), QString());
}

// A device record keeps each identification value as one line of its entry.
TEST(DeviceTexts, RecordedIdentificationKeepsTheFirstLineOfEachValue)
{
    // Each raw value keeps only its first line, trimmed. Text after CR/LF or after "||" is
    // dropped, and a value that starts with a line break ends up empty.
    const CIdentification raw{QStringLiteral("  huawei \r\n+CGMI: x"), QStringLiteral("E173||E1550"),
                              QStringLiteral("PDU Mode"), QStringLiteral(" +44 "), QString(), QStringLiteral("\nGood (17)")};
    const CIdentification kept = RecordedIdentification(raw);
    EXPECT_EQ(kept.manufacturer, QStringLiteral("huawei"));
    EXPECT_EQ(kept.model, QStringLiteral("E173"));
    EXPECT_EQ(kept.smsModes, QStringLiteral("PDU Mode"));
    EXPECT_EQ(kept.defaultSmsc, QStringLiteral("+44"));
    EXPECT_EQ(kept.operatorCode, QString());
    EXPECT_EQ(kept.signalQuality, QString());
}

// Whether a port's identification found a default service centre, and what the
// identification entry shows of it: the two must agree.
struct CDefault_Centre_Case
{
    // Used as the parameter suffix by the name generator below, so each name must be unique and a
    // valid identifier.
    const char *name;
    QString scannedCentre;
    QString askedPort;
    bool expected;
};

class DefaultCentre : public ::testing::TestWithParam<CDefault_Centre_Case>
{
};

// Only COM3's scanned centre varies per case, and CustomCentre adds COM11 with none.
// HasDefaultSmsc must equal the expected value and agree with whether the entry shows a non-space
// character after the default centre label, so a centre of spaces counts as none.
TEST_P(DefaultCentre, FollowsTheIdentificationEntry)
{
    CDevice_Tables tables;
    CDevice_Record record = Huawei();
    record.identification.defaultSmsc = GetParam().scannedCentre;
    tables.AddScanned(record);
    tables.AddScanned(CustomCentre());
    EXPECT_EQ(tables.HasDefaultSmsc(GetParam().askedPort), GetParam().expected);
    // Static, so the pattern is built once and shared by every parameter run.
    static const QRegularExpression shownCentre(QStringLiteral("\nDefault SMSC No\\. : *\\S"));
    EXPECT_EQ(tables.HasDefaultSmsc(GetParam().askedPort),
              tables.InfoEntryOf(GetParam().askedPort).contains(shownCentre));
}

// "OtherPortHasNone" asks COM11, which has no default centre although COM3 has one.
// "PortNeverScanned" asks for a port that is absent from the tables.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultCentre,
    ::testing::Values(CDefault_Centre_Case{"Found", QStringLiteral("+919845087001"), QStringLiteral("COM3"), true},
                      CDefault_Centre_Case{"NoneFound", QString(), QStringLiteral("COM3"), false},
                      CDefault_Centre_Case{"OnlySpaces", QStringLiteral("  "), QStringLiteral("COM3"), false},
                      CDefault_Centre_Case{"OtherPortHasNone", QStringLiteral("+919845087001"),
                                           QStringLiteral("COM11"), false},
                      CDefault_Centre_Case{"PortNeverScanned", QStringLiteral("+919845087001"),
                                           QStringLiteral("COM31"), false}),
    [](const auto &info) { return std::string(info.param.name); });

// StartScan gives each listed port a reset entry in the form port||||N, and a lookup on that finds
// nothing. Saving with the flag false disables the centre but keeps the number. The snapshot holds
// two entries, with COM3's saved one after COM4's reset one.
TEST(DeviceTables, CustomCentreTableFirstEntryOfAPortDecides)
{
    CDevice_Tables tables;
    tables.StartScan({QStringLiteral("COM3"), QStringLiteral("COM4")});
    EXPECT_FALSE(tables.FindCustomSmsc(QStringLiteral("COM3"))); // the reset form "COM3||||N"
    tables.SaveCustomSmsc({QStringLiteral("COM3"), QStringLiteral("+4477"), true});
    EXPECT_EQ(tables.FindCustomSmsc(QStringLiteral("COM3")).value_or(QString()), QStringLiteral("+4477"));
    tables.SaveCustomSmsc({QStringLiteral("COM3"), QStringLiteral("+4477"), false});
    EXPECT_FALSE(tables.FindCustomSmsc(QStringLiteral("COM3")));
    const auto state = tables.Snapshot();
    ASSERT_EQ(state.customSmsc.size(), 2u);
    EXPECT_EQ(state.customSmsc[0].Text(), QStringLiteral("COM4||||N"));
    EXPECT_EQ(state.customSmsc[1].Text(), QStringLiteral("COM3||+4477||N"));
}

// With one device the run list holds only "port - details", and the label names that device. With
// three devices the list gains a closing "All Device" entry and the label counts modems. ModeTable
// has four values for the four run entries: 1 for PDU records, 2 for text and 0 for the last
// entry. ClearChoice leaves no selection.
TEST(DeviceTables, PublishedStateForOneAndForThreeDevices)
{
    CDevice_Tables tables;
    tables.Publish({Huawei()}, CQuota_Table());
    auto state = tables.Snapshot();
    EXPECT_EQ(state.RunDeviceTexts(), QStringList{QStringLiteral("COM3 - HUAWEI Mobile Connect - 3G Modem (COM3)")});
    EXPECT_EQ(SelectedDeviceLabel(state), QStringLiteral("HUAWEI Mobile Connect - 3G Modem (COM3)"));

    CDevice_Record third = Huawei();
    third.portName = QStringLiteral("COM5");
    tables.Publish({Huawei(), CustomCentre(), third}, CQuota_Table());
    state = tables.Snapshot();
    EXPECT_EQ(state.RunDeviceTexts().size(), 4);
    EXPECT_EQ(state.RunDeviceTexts().last(), QStringLiteral("All Device"));
    EXPECT_EQ(state.ModeTable(), (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(SelectedDeviceLabel(state), QStringLiteral("(3) USB Modem selected."));
    tables.ClearChoice();
    EXPECT_EQ(SelectedDeviceLabel(tables.Snapshot()), QStringLiteral("No USB Modem is selected."));
}

TEST(DeviceTables, ConcurrentWritersAndReaders)
{
    CDevice_Tables tables;
    // Four threads each store 200 records whose ports never collide (t*1000+i with i below 1000)
    // and read each one back at once. The centre equals the port name, so a mixed-up record is
    // caught.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &tables] {
            for (int i = 0; i < 200; ++i) {
                CDevice_Record record;
                record.portName = QStringLiteral("COM%1").arg(t * 1000 + i);
                record.identification.defaultSmsc = record.portName;
                tables.StoreIdentified(record);
                const auto stored = tables.ScannedOf(record.portName);
                // ASSERT inside the lambda returns only from the lambda, ending that thread's loop
                // rather than the whole test.
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->identification.defaultSmsc, record.portName);
            }
        });
    }
    // Clearing destroys the jthreads, which join, so every write has finished before the count of
    // 800 is checked.
    threads.clear();
    EXPECT_EQ(tables.Snapshot().scanned.size(), 800u);
}

} // namespace
