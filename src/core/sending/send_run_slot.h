#pragma once

// The per-device state of a run, shared by the run's source files only.

#include "modem/serial_port.h"
#include "sending/send_run.h"

struct CSend_Run::CDevice_Slot
{
    CRun_Device device;
    std::unique_ptr<CSMSSerialPort> channel; // opened once per run, by its worker
    int sent = 0;        // confirmed over all passes: counts against the quota
    int failed = 0;
    int unconfirmed = 0;
    bool lost = false;   // retired: takes no row in later passes
    std::thread thread;  // the worker of the current pass

    bool HasQuota() const { return device.quota != CRun_Device::kNoQuota && !device.quotaAuto; }
};
