#pragma once

#include "core/devices/device_record.h"
#include "core/devices/port_access.h"
#include "core/modem/port_discovery.h"

#include <cstdint>
#include <functional>
#include <vector>

class CWork_Control;

struct CScan_Settings
{
    std::uint32_t timeoutMs = 1000; // per port: a silent port costs about this much
    int parallel = 8;               // ports identified at once (1: one after another)
};

struct CScan_Result
{
    std::vector<CDevice_Record> devices; // the device rows, in discovery order
    std::vector<CBlocked_Port> blocked;  // ports there but not usable, in discovery order
    std::vector<CDiscovered_Port> silent; // ports that opened but did not answer "AT", in discovery order
    int portCount = 0;                   // discovered ports
    bool stopped = false;
};

// Called from worker threads with the number of ports done and the total.
using CScan_Progress = std::function<void(int done, int total)>;

// Identifies the discovered ports and lists the devices as a scan one port after
// another would: ports named "Mobile Logging" are never opened; ports that do not
// answer, offer no SMS, are plain "Communications Port"s or repeat a real IMEI
// are left out. Up to settings.parallel ports are identified at once, the ports of
// one USB device one after another. A stop ends every worker at its next check
// point (each closes its own port); the result then holds what was complete.
CScan_Result ScanPorts(const std::vector<CDiscovered_Port> &ports, const CScan_Settings &settings,
                       CWork_Control &control, const CScan_Progress &progress = {});

// An IMEI that names one device: not empty and not "Undefined". Only these are
// de-duplicated, so modems without one are all listed.
bool IsRealImei(const QString &imei);
// A port whose name is only its bracketed port ("(COM7)") has no friendly name.
bool HasFriendlyName(const QString &displayName);
