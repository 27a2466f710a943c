#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

class CSMSSerialPort;

// Thrown at a check point once a stop was requested.
struct CWork_Stopped
{
};

// The cooperative stop and pause of one device activity (the scan, the details
// loader, a connection test). The window's thread requests; the workers check
// between ports and between engine steps. A stop also cancels the waits of the
// ports the workers registered, so that it takes effect within moments instead
// of a channel time-out.
class CWork_Control
{
public:
    void RequestStop();
    bool StopRequested() const;
    // Workers reaching a check point wait while paused (a question is being asked).
    void Pause();
    void Resume();
    // Waits while paused; throws CWork_Stopped after a stop request.
    void CheckPoint();

    // The ports a stop cancels; a port is registered for as long as it is open.
    void Register(CSMSSerialPort *port);
    void Unregister(CSMSSerialPort *port);

private:
    void CancelPortsLocked();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool paused_ = false;
    std::set<CSMSSerialPort *> ports_;
};

// Registers a port with a control for one scope.
class CRegistered_Port
{
public:
    CRegistered_Port(CWork_Control &control, CSMSSerialPort &port) : control_(control), port_(port)
    {
        control_.Register(&port_);
    }
    ~CRegistered_Port() { control_.Unregister(&port_); }
    CRegistered_Port(const CRegistered_Port &) = delete;
    CRegistered_Port &operator=(const CRegistered_Port &) = delete;

private:
    CWork_Control &control_;
    CSMSSerialPort &port_;
};
