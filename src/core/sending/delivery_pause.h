#pragma once

#include "core/sending/send_options.h"

#include <chrono>

// The delivery pause: once every `pauseEvery` attempts, every device of the run waits
// for one shared deadline (a deadline, not a poll). A plain value: the run calls it
// under its one lock.
class CDelivery_Pause
{
public:
    using CClock = std::chrono::steady_clock;

    explicit CDelivery_Pause(const CSend_Options &options);

    // Each pass counts its attempts afresh.
    void StartPass() { count_ = 0; }
    // An attempt ended. True when it starts the pause: the attempt that reaches the
    // count starts it once, unless the run is stopping or that attempt finished the
    // pass (nothing would be left to wait for).
    bool Count(bool stopping, bool passComplete, CClock::time_point now);
    void End();

    bool Pausing() const { return pausing_; }
    CClock::time_point Deadline() const { return deadline_; }
    qint64 RemainingMs(CClock::time_point now) const;
    int LengthMs() const { return lengthMs_; }

private:
    bool on_ = false;
    int every_ = 0;
    int lengthMs_ = 0;
    int count_ = 0; // attempts since the last pause, at most `every_`
    bool pausing_ = false;
    CClock::time_point deadline_;
};
