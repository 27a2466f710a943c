#pragma once

#include "core/sending/row_result.h"
#include "core/sending/send_options.h"

#include <map>

// What one device of a run has spent over all its passes.
struct CDevice_Booking
{
    int sent = 0;        // confirmed
    int failed = 0;      // refused by the modem or the network
    int unconfirmed = 0; // may have gone out
    // A SIM's allowance is spent by every message that may have gone out.
    int Used() const { return sent + unconfirmed; }
};

// The quota booking of a run: each attempt is booked to its device by port number, and
// in quota mode a device with a manual amount stops taking rows once it has used it
// (retry passes included). Such a device stays in the run's device list, so every
// other device keeps its own channel, mode and service centre. A plain value: the run
// calls it under its one lock.
class CQuota_Booking
{
public:
    explicit CQuota_Booking(bool quotaMode) : quotaMode_(quotaMode) {}

    // A device of the run, with the amount it carries; a port serves one device.
    void AddDevice(const CRun_Device &device);
    void Book(int port, ERow_Result result);

    const CDevice_Booking &Of(int port) const;
    // The device may take no more rows.
    bool Reached(int port) const;
    // Messages that may have gone out, per port number.
    std::map<int, int> UsageByPort() const;

private:
    struct CEntry
    {
        int quota = CRun_Device::kNoQuota;
        bool quotaAuto = false;
        CDevice_Booking booked;
    };

    bool quotaMode_ = false;
    std::map<int, CEntry> devices_;
};
