#pragma once

#include "core/app/result.h"
#include "core/devices/device_record.h"

#include <QStringList>

#include <memory>
#include <vector>

// Simulated modems for trying a whole run without hardware (bulksms-gui --simulate):
// started in the process as COM401 onwards, and chosen as the wizard's confirmation
// would choose them, so that a Send before or after the wizard reads one set of tables.
class CSimulated_Devices
{
public:
    CSimulated_Devices();
    ~CSimulated_Devices();

    // "N" or "N:PROFILE" (a built-in profile name or a profile file).
    CResult Start(const QString &argument);
    // The devices as the wizard would list them (port details "<model> Modem at COMn").
    std::vector<CDevice_Record> Records() const { return records; }
    // What "the phones" received: one JSON line per message part.
    QString DeliveryLogPath() const;
    QStringList PortPaths() const;

private:
    struct CState;
    std::unique_ptr<CState> state;
    std::vector<CDevice_Record> records;
};
