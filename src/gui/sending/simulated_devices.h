#pragma once

#include "sending/send_options.h"

#include <QStringList>

#include <memory>
#include <vector>

// Simulated modems for trying a whole run without hardware (bulksms-gui --simulate):
// started in the process as COM401 onwards, offered as the run's devices.
class CSimulated_Devices
{
public:
    CSimulated_Devices();
    ~CSimulated_Devices();

    // "N" or "N:PROFILE" (a built-in profile name or a profile file).
    bool Start(const QString &argument, QString *error);
    std::vector<CRun_Device> Devices() const { return devices; }
    // The device selector's entries: the devices, then "All Device" for two or more.
    QStringList SelectorEntries() const;

private:
    struct CState;
    std::unique_ptr<CState> state;
    std::vector<CRun_Device> devices;
};
