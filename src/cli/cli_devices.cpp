/*
 * Shared helpers of the device commands: blocked ports and the no-device texts go to stderr, and
 * CCli_Interrupt_Stop turns Ctrl-C into a stop request. The signal handler only sets a flag, and a
 * watcher thread polls that flag every 50 ms and calls RequestStop from ordinary code.
 */
#include "cli_devices.h"

#include "cli_command.h"
#include "core/devices/device_wizard.h"
#include "core/devices/work_control.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnDeviceWorkInterrupt(int)
{
    interrupted = 1;
    // Restoring the default action here makes a second Ctrl-C end the program as usual.
    std::signal(SIGINT, SIG_DFL);
}
} // namespace

void CliPrintBlockedPorts(const CScan_Result &result)
{
    for (const CBlocked_Port &blocked : result.blocked)
        CliErr(blocked.Text());
}

void CliPrintNoDevice()
{
    CliErr(kMsgNoDeviceFound);
    CliErr(kMsgCheckDrivers);
}

struct CCli_Interrupt_Stop::CState
{
    std::atomic<bool> done{false};
    std::thread watcher;
};

CCli_Interrupt_Stop::CCli_Interrupt_Stop(CWork_Control &control) : state_(new CState)
{
    interrupted = 0;
    std::signal(SIGINT, OnDeviceWorkInterrupt);
    state_->watcher = std::thread([this, &control] {
        while (!state_->done.load()) {
            if (interrupted) {
                control.RequestStop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

CCli_Interrupt_Stop::~CCli_Interrupt_Stop()
{
    // Setting done before join lets the watcher leave its loop within about 50 ms; the default
    // SIGINT action is restored only after the thread has stopped.
    state_->done = true;
    state_->watcher.join();
    std::signal(SIGINT, SIG_DFL);
    delete state_;
}
