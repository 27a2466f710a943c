/*
 * Guards a stop flag, a pause flag and the set of registered ports with one mutex. RequestStop and
 * Resume wake workers blocked in CheckPoint, and a stop also cancels every registered port.
 */
#include "core/devices/work_control.h"

#include "core/modem/serial_port.h"

void CWork_Control::RequestStop()
{
    std::lock_guard guard(lock_);
    stop_ = true;
    // Clearing pause lets a paused worker leave its wait and see the stop.
    paused_ = false;
    CancelPortsLocked();
    changed_.notify_all();
}

bool CWork_Control::StopRequested() const
{
    std::lock_guard guard(lock_);
    return stop_;
}

void CWork_Control::Pause()
{
    std::lock_guard guard(lock_);
    paused_ = true;
}

void CWork_Control::Resume()
{
    std::lock_guard guard(lock_);
    paused_ = false;
    changed_.notify_all();
}

void CWork_Control::CheckPoint()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !paused_ || stop_; });
    if (stop_)
        throw CWork_Stopped{};
}

void CWork_Control::Register(CSMSSerialPort *port)
{
    std::lock_guard guard(lock_);
    ports_.insert(port);
}

void CWork_Control::Unregister(CSMSSerialPort *port)
{
    std::lock_guard guard(lock_);
    ports_.erase(port);
}

void CWork_Control::CancelPortsLocked()
{
    for (CSMSSerialPort *port : ports_)
        port->Cancel();
}
