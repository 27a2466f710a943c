#include "sending/device_check.h"

#include "app/product.h"
#include "app/trace.h"
#include "modem/serial_port.h"
#include "modem/sms_exception.h"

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
            if (!port.OpenModem(device.portNumber, std::uint32_t(pacing.channelTimeoutMs)))
                failures.push_back({device, QStringLiteral("COM%1 could not be opened").arg(device.portNumber)});
        } catch (const CSMSException &error) {
            Trace(QStringLiteral("\nError : %1\n").arg(error.Message()));
            failures.push_back({device, error.Message()});
        }
        port.Close();
    }
    return failures;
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
