#include "sending/send_checks.h"

#include "sending/device_check.h"

std::optional<CSend_Refusal> FirstSendRefusal(const CSend_Request &r)
{
    constexpr int kNumberEntry = 1000, kPauseEvery = 1068, kPauseLength = 1065;
    const bool noSelection = r.selectorText.trimmed().isEmpty() || r.selectorEntries == 0;
    if (r.selectedDeviceText.trimmed().isEmpty() || (!r.quotaMode && noSelection))
        return CSend_Refusal{NoDeviceText(), 0};
    if (!r.numberEntry.trimmed().isEmpty())
        return CSend_Refusal{kMsgPendingNumber, kNumberEntry};
    if (r.rowCount == 0)
        return CSend_Refusal{kMsgListEmpty, kNumberEntry};
    if (r.firstNumber.trimmed().isEmpty())
        return CSend_Refusal{kMsgValidNumber, kNumberEntry};
    if (r.delayedDelivery && r.pauseEveryText.trimmed().isEmpty())
        return CSend_Refusal{kMsgNoPauseValues, kPauseEvery};
    if (r.delayedDelivery && r.pauseLengthText.trimmed().isEmpty())
        return CSend_Refusal{kMsgNoPauseValues, kPauseLength};
    return std::nullopt;
}
