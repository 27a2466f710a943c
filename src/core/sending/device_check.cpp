/*
 * Opens each run device's port once to see whether it answers, then turns the failures into a
 * verdict (go, ask or stop) with the text to show. It can also narrow the device list to those
 * that passed. One port object is reused for every device and closed after each one.
 */
#include "core/sending/device_check.h"

#include "core/app/product.h"
#include "core/app/trace.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include <algorithm>

namespace {

QString WizardHint()
{
    return QStringLiteral("Please use ") + kDeviceWord +
           QStringLiteral(" Connection Wizard for finding device or establishing connection.");
}

} // namespace

std::vector<CDevice_Check_Failure> CheckRunDevices(const std::vector<CRun_Device> &devices, const CPacing &pacing)
{
    std::vector<CDevice_Check_Failure> failures;
    CSMSSerialPort port;
    for (const CRun_Device &device : devices) {
        try {
            // A false return and a thrown error both count as failures. The first is recorded with
            // the port name, the second with the error's own message.
            if (!port.OpenModem(device.portNumber, std::uint32_t(pacing.channelTimeoutMs)))
                failures.push_back({device, QStringLiteral("COM%1 could not be opened").arg(device.portNumber)});
        } catch (const CSMSException &error) {
            Trace(QStringLiteral("\nError : %1\n").arg(error.Message()));
            failures.push_back({device, error.Message()});
        }
        // Closed after every device, failed or not, so the next open starts on a closed port.
        port.Close();
    }
    return failures;
}

CDevice_Check_Verdict DeviceCheckVerdict(const QString &selectedText, const std::vector<CRun_Device> &tested,
                                         const std::vector<CDevice_Check_Failure> &failures)
{
    if (failures.empty())
        return {ECheck_Step::Go, QString()};
    // A single chosen device stops the run at any failure; only the all-devices entry can ask.
    if (selectedText != kAllDevice)
        return {ECheck_Step::Stop, DeviceFailedText(selectedText)};
    QString list;
    for (const CDevice_Check_Failure &failure : failures)
        list += failure.device.displayText + u'\n';
    // Compares counts, which works because CheckRunDevices gives at most one failure per device.
    // With 3 tested: 3 failed gives Stop, 2 failed gives Ask.
    if (failures.size() == tested.size())
        return {ECheck_Step::Stop, AllDevicesFailedText(list)};
    return {ECheck_Step::Ask, SomeDevicesFailedQuestion(list)};
}

std::vector<CRun_Device> WithoutFailed(const std::vector<CRun_Device> &tested,
                                       const std::vector<CDevice_Check_Failure> &failures)
{
    std::vector<CRun_Device> left;
    for (const CRun_Device &device : tested) {
        // Matched only by port number, so every tested entry on a failed port is dropped.
        if (std::none_of(failures.begin(), failures.end(),
                         [&](const auto &f) { return f.device.portNumber == device.portNumber; }))
            left.push_back(device);
    }
    return left;
}

QString DeviceFailedText(const QString &entry)
{
    return entry + QStringLiteral("\nDevice is not connected properly or Device is not functioning.\n\n") + WizardHint();
}

QString AllDevicesFailedText(const QString &failedList)
{
    return failedList + kAllDevice + QStringLiteral(" not connected properly or not functioning.\n\n") + WizardHint();
}

QString SomeDevicesFailedQuestion(const QString &failedList)
{
    return failedList + QStringLiteral("Device not connected properly or Device not functioning.\n\n") + WizardHint() +
           QStringLiteral("\n\nOR\n\nDo you want to continue sending process with other connected device?");
}

QString NoDeviceText()
{
    return QStringLiteral("Either ") + kDeviceWord + QStringLiteral(" is not connected properly or No ") + kDeviceWord +
           QStringLiteral(" is selected.\n\n") + WizardHint();
}
