// A resumed run must go out exactly as the run it continues: every option and every
// device field survives the run database.
#include "core/sending/run_definition.h"

#include <gtest/gtest.h>

namespace {

TEST(RunDefinition, EveryOptionAndDeviceFieldComesBack)
{
    CSend_Options options;
    options.format = {true, true};
    options.skipDuplicates = true;
    options.useExclusion = true;
    options.pauseEvery = 15;
    options.pauseLengthMs = 120000;
    options.retries = 2;
    options.saveSentItems = true;
    options.saveTemplates = true;
    options.quotaMode = true;
    // The two devices differ in every field read back, so a swapped or dropped field shows: the
    // first keeps the default PDU mode with a fixed quota, the second is text mode with an
    // automatic quota.
    CRun_Device pdu;
    pdu.portNumber = 401;
    pdu.portName = QStringLiteral("COM401");
    pdu.displayText = QStringLiteral("COM401 - Simulated «modem»");
    pdu.customSmsc = QStringLiteral("+447700900001");
    pdu.defaultSmsc = QStringLiteral("+447700900000");
    pdu.quota = 40;
    CRun_Device text;
    text.portNumber = 7;
    text.portName = QStringLiteral("COM7");
    text.mode = ESms_Mode::Text;
    text.quotaAuto = true;
    options.devices = {pdu, text};

    // MakeRunDefinition gives the record the run store keeps; RunOptions parses its options and
    // devices back into send options.
    const CRun_Definition stored = MakeRunDefinition(QStringLiteral("window"), QStringLiteral("Hi"), options);
    const auto back = RunOptions(stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->format, options.format);
    EXPECT_TRUE(back->skipDuplicates && back->useExclusion && back->saveSentItems && back->saveTemplates
                && back->quotaMode);
    EXPECT_EQ(back->pauseEvery, 15);
    EXPECT_EQ(back->pauseLengthMs, 120000);
    EXPECT_EQ(back->retries, 2);
    ASSERT_EQ(back->devices.size(), 2u);
    const CRun_Device &a = back->devices[0], &b = back->devices[1];
    EXPECT_EQ(a.portNumber, 401);
    EXPECT_EQ(a.portName, pdu.portName);
    EXPECT_EQ(a.displayText, pdu.displayText);
    EXPECT_EQ(a.mode, ESms_Mode::Pdu);
    EXPECT_EQ(a.customSmsc, pdu.customSmsc);
    EXPECT_EQ(a.defaultSmsc, pdu.defaultSmsc);
    EXPECT_EQ(a.quota, 40);
    EXPECT_FALSE(a.quotaAuto);
    EXPECT_EQ(b.mode, ESms_Mode::Text);
    // A device given no quota comes back with kNoQuota rather than 0.
    EXPECT_EQ(b.quota, CRun_Device::kNoQuota);
    EXPECT_TRUE(b.quotaAuto);
}

TEST(RunDefinition, ARecordNotWrittenByThisProgramIsRefused)
{
    // Options that are not JSON, an object where the device array belongs, a device entry holding
    // only port 0, and an array where the options object belongs all make RunOptions return no
    // value instead of defaults.
    for (const auto &[options, devices] : std::vector<std::pair<QByteArray, QByteArray>>{
             {"not json", "[]"}, {"{}", "{}"}, {"{}", R"([{"port":0}])"}, {"[]", "[]"}}) {
        CRun_Definition d;
        d.options = options;
        d.devices = devices;
        EXPECT_FALSE(RunOptions(d).has_value()) << options.constData() << " " << devices.constData();
    }
}

} // namespace
