#pragma once

// A device of a run, shared by the run's source files only.

#include "core/modem/serial_port.h"
#include "core/sending/send_run.h"

#include <memory>

struct CSend_Run::CDevice_Slot
{
    CRun_Device device;
    std::shared_ptr<CSMSSerialPort> channel; // opened once per run, by its worker
    bool lent = false;  // the caller's channel: left open at the run's end
    bool lost = false;  // retired: takes no row in later passes
    std::thread thread; // the worker of the current pass
};
