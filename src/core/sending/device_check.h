#pragma once

#include "app/pacing.h"
#include "sending/send_options.h"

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

// The texts of the check's outcomes, with the device word "USB Modem"; `failedList`
// is the failed entries, each followed by a line feed.
QString DeviceFailedText(const QString &entry);          // one chosen device failed
QString AllDevicesFailedText(const QString &failedList); // every device failed
QString SomeDevicesFailedQuestion(const QString &failedList);
QString NoDeviceText(); // M1
