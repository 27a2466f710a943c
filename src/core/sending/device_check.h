#pragma once

#include "core/app/pacing.h"
#include "core/sending/send_options.h"

#include <QString>

#include <vector>

// The device check before a run: each device's port is opened and closed again,
// nothing more. One entry per device that failed, in order.
struct CDevice_Check_Failure
{
    CRun_Device device;
    QString error;
};

std::vector<CDevice_Check_Failure> CheckRunDevices(const std::vector<CRun_Device> &devices,
                                                   const CPacing &pacing = CPacing::Product());

// What follows the device check of a run without quotas, for the window and the
// command line alike. Stop: show the text and end; Ask: the Yes/No question, Yes
// goes on with the devices that passed; Go: every device passed.
enum class ECheck_Step { Go, Ask, Stop };
struct CDevice_Check_Verdict
{
    ECheck_Step step = ECheck_Step::Go;
    QString text;
};
// `selectedText` is the device selector's entry: a device of its own stops at its
// failure; "All Device" stops only when every tested device failed, else asks.
CDevice_Check_Verdict DeviceCheckVerdict(const QString &selectedText, const std::vector<CRun_Device> &tested,
                                         const std::vector<CDevice_Check_Failure> &failures);
// The tested devices less the failed ones (told apart by port number).
std::vector<CRun_Device> WithoutFailed(const std::vector<CRun_Device> &tested,
                                       const std::vector<CDevice_Check_Failure> &failures);

// The texts of the check's outcomes, with the device word "USB Modem"; `failedList`
// is the failed entries, each followed by a line feed.
QString DeviceFailedText(const QString &entry);          // one chosen device failed
QString AllDevicesFailedText(const QString &failedList); // every device failed
QString SomeDevicesFailedQuestion(const QString &failedList);
QString NoDeviceText(); // M1
