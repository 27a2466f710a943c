/*
 * Books each attempt's result to its device by port number and tells, in quota mode, whether a
 * manual device has used up its amount.
 */
#include "core/sending/quota_booking.h"

#include "core/sending/quota_rules.h"

void CQuota_Booking::AddDevice(const CRun_Device &device)
{
    // try_emplace keeps the first device on a port; a later one with the same port number is
    // ignored.
    devices_.try_emplace(device.portNumber, CEntry{device.quota, device.quotaAuto, {}});
}

void CQuota_Booking::Book(int port, ERow_Result result)
{
    const auto found = devices_.find(port);
    if (found == devices_.end())
        return;
    CDevice_Booking &booked = found->second.booked;
    switch (result) {
    case ERow_Result::Sent: ++booked.sent; break;
    case ERow_Result::Refused: ++booked.failed; break;
    case ERow_Result::Unconfirmed: ++booked.unconfirmed; break;
    case ERow_Result::None: break;
    }
}

const CDevice_Booking &CQuota_Booking::Of(int port) const
{
    // An unknown port gets a static zero booking, so the returned reference stays valid.
    static const CDevice_Booking none;
    const auto found = devices_.find(port);
    return found == devices_.end() ? none : found->second.booked;
}

bool CQuota_Booking::Reached(int port) const
{
    const auto found = devices_.find(port);
    if (!quotaMode_ || found == devices_.end() || found->second.quotaAuto)
        return false;
    // Only manual devices get here: quota 5 with 3 sent and 2 unconfirmed leaves 0, so it is
    // reached; failures never count.
    return StartingQuota(found->second.quota, true, found->second.booked.Used()) <= 0;
}

std::map<int, int> CQuota_Booking::UsageByPort() const
{
    std::map<int, int> usage;
    for (const auto &[port, entry] : devices_)
        usage[port] = entry.booked.Used();
    return usage;
}
