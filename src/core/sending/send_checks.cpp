/*
 * Runs Send's refusal checks in a fixed order and returns the first one that fails; a later check
 * is reached only when every earlier one passed.
 */
#include "core/sending/send_checks.h"

#include "core/sending/device_check.h"

std::optional<CSend_Refusal> FirstSendRefusal(const CSend_Request &r)
{
    // In quota mode an empty device selector is allowed; only the published device selection is
    // then required.
    const bool noSelection = r.selectorText.trimmed().isEmpty() || r.selectorEntries == 0;
    if (r.selectedDeviceText.trimmed().isEmpty() || (!r.quotaMode && noSelection))
        return CSend_Refusal{NoDeviceText(), ESend_Field::None};
    if (!r.numberEntry.trimmed().isEmpty())
        return CSend_Refusal{kMsgPendingNumber, ESend_Field::NumberEntry};
    if (r.rowCount == 0)
        return CSend_Refusal{kMsgListEmpty, ESend_Field::NumberEntry};
    if (r.firstNumber.trimmed().isEmpty())
        return CSend_Refusal{kMsgValidNumber, ESend_Field::NumberEntry};
    if (r.delayedDelivery && r.pauseEveryText.trimmed().isEmpty())
        return CSend_Refusal{kMsgNoPauseValues, ESend_Field::PauseCount};
    if (r.delayedDelivery && r.pauseLengthText.trimmed().isEmpty())
        return CSend_Refusal{kMsgNoPauseValues, ESend_Field::PauseLength};
    return std::nullopt;
}
