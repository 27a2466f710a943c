#pragma once

#include "core/devices/device_tables.h"
#include "core/sending/send_options.h"

#include <vector>

// The devices of a run, in run-device list order, from one snapshot of the device
// tables: what the confirmation published, never the wizard's rows. "All Device"
// is not a device and is left out.
std::vector<CRun_Device> RunDevicesOf(const CDevice_Tables_State &tables);
