#pragma once

// The per-device state of a run, shared by the run's source files only.

#include "modem/serial_port.h"
#include "sending/send_run.h"

struct CSend_Run::CDevice_Slot
{
    CRun_Device device;
    std::unique_ptr<CSMSSerialPort> channel; // opened once per run, by its worker
    int sent = 0;        // confirmed over all passes
    int failed = 0;
    int unconfirmed = 0; // may have gone out: counts against the quota with `sent`
    bool lost = false;   // retired: takes no row in later passes
    std::thread thread;  // the worker of the current pass

    // Usage is booked by port number in Used(); a device that reached its share is
    // skipped by later passes, never taken out of the run's device list, so every
    // other device keeps its own channel, mode and service centre.
    bool HasQuota(bool quotaMode) const { return quotaMode && !device.quotaAuto; }
    // A SIM's allowance is spent by every message that may have gone out.
    int Used() const { return sent + unconfirmed; }
};
