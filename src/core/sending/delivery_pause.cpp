/*
 * Counts attempts and, when the count reaches the setting, starts a pause with a deadline; End
 * closes the pause and restarts the count.
 */
#include "core/sending/delivery_pause.h"

#include <algorithm>

CDelivery_Pause::CDelivery_Pause(const CSend_Options &options)
    : on_(options.PausesOn()), every_(options.pauseEvery), lengthMs_(options.pauseLengthMs)
{
}

bool CDelivery_Pause::Count(bool stopping, bool passComplete, CClock::time_point now)
{
    // The count is capped at `every_` (or 1), so a pause blocked by stopping waits at the cap;
    // with every_ 3: 1, 2, 3, 3, and the next free attempt starts it.
    count_ = std::min(count_ + 1, std::max(every_, 1));
    if (!on_ || pausing_ || stopping)
        return false;
    if (count_ != every_ || passComplete)
        return false;
    pausing_ = true;
    deadline_ = now + std::chrono::milliseconds(lengthMs_);
    return true;
}

void CDelivery_Pause::End()
{
    pausing_ = false;
    count_ = 0;
}

qint64 CDelivery_Pause::RemainingMs(CClock::time_point now) const
{
    // A passed deadline gives 0, never a negative wait.
    if (!pausing_ || deadline_ <= now)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count();
}
