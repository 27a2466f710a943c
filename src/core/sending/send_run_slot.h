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

    // Usage is booked by port number in `sent`; a device that reached its share is
    // skipped by later passes, never taken out of the run's device list, so every
    // other device keeps its own channel, mode and service centre.
    bool HasQuota(bool quotaMode) const { return quotaMode && !device.quotaAuto; }
};
