#pragma once

#include "core/devices/device_scan.h"

#include <QString>

#include <atomic>

class CWork_Control;

// What the device commands share: the explanation of ports left out, the texts
// of the no-device window, and Ctrl-C as Stop.
void CliPrintBlockedPorts(const CScan_Result &result);
void CliPrintNoDevice();

// While alive, the first Ctrl-C requests a stop of `control` (the work in flight
// completes); a second one ends the program as usual.
class CCli_Interrupt_Stop
{
public:
    explicit CCli_Interrupt_Stop(CWork_Control &control);
    ~CCli_Interrupt_Stop();
    CCli_Interrupt_Stop(const CCli_Interrupt_Stop &) = delete;
    CCli_Interrupt_Stop &operator=(const CCli_Interrupt_Stop &) = delete;

private:
    struct CState;
    CState *state_;
};
