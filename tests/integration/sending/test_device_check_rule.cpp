// The device check before a run, one rule for both front ends: each case runs
// through `bulksms send` and through DeviceCheckVerdict as the window calls it,
// on simulated modems whose ports the test holds open to make them fail.

#include "bulksms_test_paths.h"
#include "sim_fixture.h"

#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/sending/device_check.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

namespace {

struct CCheck_Case
{
    const char *name;
    std::vector<int> heldPorts; // open in this process: the check fails on them
    bool continueWithoutFailed;
    ECheck_Step step;
    std::vector<int> runPorts;  // the devices that go on (none for a run that ends)
};

class DeviceCheckRule : public ::testing::TestWithParam<CCheck_Case>
{
protected:
    void SetUp() override { ASSERT_TRUE(fx.Start({CModem_Profile(), CModem_Profile()})); }

    static CRun_Device Device(int port)
    {
        CRun_Device device;
        device.portNumber = port;
        device.portName = PortName(port);
        const QString path = DevicePathOfPort(port);
        device.displayText = device.portName + QStringLiteral(" - ") + (path.isEmpty() ? device.portName : path);
        return device;
    }

    CSimFixture fx;
};

TEST_P(DeviceCheckRule, TheCommandAndTheWindowReachTheSameVerdict)
{
    const CCheck_Case &c = GetParam();
    std::vector<std::unique_ptr<CSMSSerialPort>> held;
    for (int port : c.heldPorts) {
        held.push_back(std::make_unique<CSMSSerialPort>());
        ASSERT_TRUE(held.back()->OpenModem(port, 2000)) << port;
    }
    const std::vector<CRun_Device> devices{Device(401), Device(402)};

    // The window: the check, then the verdict for "All Device".
    const auto failures = CheckRunDevices(devices);
    const CDevice_Check_Verdict verdict = DeviceCheckVerdict(kAllDevice, devices, failures);
    EXPECT_EQ(verdict.step, c.step);
    std::vector<int> goingOn;
    const bool runs = verdict.step == ECheck_Step::Go || (verdict.step == ECheck_Step::Ask && c.continueWithoutFailed);
    if (runs) {
        for (const CRun_Device &device : WithoutFailed(devices, failures))
            goingOn.push_back(device.portNumber);
    }
    EXPECT_EQ(goingOn, c.runPorts);

    // The command line on the same ports.
    QFile numbers(fx.dir.filePath(QStringLiteral("numbers.txt")));
    ASSERT_TRUE(numbers.open(QIODevice::WriteOnly));
    numbers.write("+447700900001\n+447700900002\n");
    numbers.close();
    QStringList args{QStringLiteral("send"),   QStringLiteral("--numbers"), numbers.fileName(),
                     QStringLiteral("--text"), QStringLiteral("Hi"),        QStringLiteral("--port"),
                     QStringLiteral("COM401"), QStringLiteral("--port"),    QStringLiteral("COM402"),
                     QStringLiteral("--quiet")};
    if (c.continueWithoutFailed)
        args << QStringLiteral("--continue-without-failed");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BULKSMS_PORTS"), fx.sim.PortsSetting());
    env.insert(QStringLiteral("BULKSMS_DATA_DIR"), fx.dir.path());
    env.remove(QStringLiteral("BULKSMS_TRACE"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(BULKSMS_BINARY_DIR "/bin/bulksms"), args);
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), runs ? 0 : 1) << err.toStdString();
    // The question is printed when it stops the command; --continue-without-failed
    // answers it unasked.
    const bool answered = verdict.step == ECheck_Step::Ask && c.continueWithoutFailed;
    if (!verdict.text.isEmpty()) {
        EXPECT_EQ(err.contains(verdict.text), !answered) << err.toStdString();
    }
    const QStringList paths = fx.sim.PortPaths();
    std::vector<int> usedPorts;
    for (const CDelivery_Record &record : fx.sim.Deliveries()) {
        const int port = CSimFixture::kFirstPort + int(paths.indexOf(record.port));
        if (std::find(usedPorts.begin(), usedPorts.end(), port) == usedPorts.end())
            usedPorts.push_back(port);
    }
    std::sort(usedPorts.begin(), usedPorts.end());
    EXPECT_EQ(usedPorts, c.runPorts) << "the command sends through the devices that go on";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceCheckRule,
    ::testing::Values(CCheck_Case{"EveryDevicePasses", {}, false, ECheck_Step::Go, {401, 402}},
                      CCheck_Case{"OneFailedAsksUnansweredEnds", {402}, false, ECheck_Step::Ask, {}},
                      CCheck_Case{"OneFailedYesGoesOnWithTheOther", {402}, true, ECheck_Step::Ask, {401}},
                      CCheck_Case{"EveryDeviceFailedStops", {401, 402}, true, ECheck_Step::Stop, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Only the window has a selector naming one device: its failure ends the run with
// that entry's text, whatever the other devices did.
TEST(DeviceCheckVerdict, OneSelectedDeviceStopsAtItsFailure)
{
    CRun_Device device;
    device.portNumber = 3;
    device.portName = QStringLiteral("COM3");
    device.displayText = QStringLiteral("COM3 - Modem");
    const CDevice_Check_Verdict v = DeviceCheckVerdict(device.displayText, {device}, {{device, QStringLiteral("e")}});
    EXPECT_EQ(v.step, ECheck_Step::Stop);
    EXPECT_EQ(v.text, DeviceFailedText(QStringLiteral("COM3 - Modem")));
    EXPECT_EQ(DeviceCheckVerdict(device.displayText, {device}, {}).step, ECheck_Step::Go);
}

} // namespace
