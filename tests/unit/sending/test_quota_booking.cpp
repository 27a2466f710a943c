// The quota booking and the delivery pause of a run: what stops a device taking rows,
// and which attempt makes every device wait.

#include "param_names.h"

#include "core/sending/delivery_pause.h"
#include "core/sending/quota_booking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The port of the device under test; the next port holds a second device that must stay untouched.
constexpr int kPort = 7;

// Builds a run device with only the fields the booking reads: port, quota and whether that quota
// is automatic.
CRun_Device Device(int port, int quota, bool quotaAuto)
{
    CRun_Device device;
    device.portNumber = port;
    device.quota = quota;
    device.quotaAuto = quotaAuto;
    return device;
}

// Any letter other than S, F or U, including N, maps to no result.
ERow_Result ResultOf(char c)
{
    return c == 'S' ? ERow_Result::Sent : c == 'F' ? ERow_Result::Refused : c == 'U' ? ERow_Result::Unconfirmed
                                                                                     : ERow_Result::None;
}

// One device's bookings in order, with its quota settings and whether it has reached its amount
// after each one.
struct CBooking_Case
{
    const char *name;
    bool quotaMode;
    int quota;
    bool quotaAuto;
    const char *booked; // S sent, F refused, U unconfirmed, N no result
    // This string is one longer than booked: "SU" on quota 2 reads "nny", with used at 0, 1, then
    // 2.
    const char *reached; // after each booking: y reached, n not; the first before any
};

class QuotaBooking : public ::testing::TestWithParam<CBooking_Case>
{
};

// The result string is built step by step, so a device that reaches its amount early shows where
// it happened. The second device must show no use afterwards.
TEST_P(QuotaBooking, StopsADeviceOnceItsAmountMayHaveGoneOut)
{
    const CBooking_Case &c = GetParam();
    CQuota_Booking booking(c.quotaMode);
    booking.AddDevice(Device(kPort, c.quota, c.quotaAuto));
    booking.AddDevice(Device(kPort + 1, 1, false)); // its bookings never reach the other device
    std::string reached(booking.Reached(kPort) ? "y" : "n");
    for (const char *b = c.booked; *b != '\0'; ++b) {
        booking.Book(kPort, ResultOf(*b));
        reached += booking.Reached(kPort) ? 'y' : 'n';
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(booking.Of(kPort + 1).Used(), 0);
    const CDevice_Booking &booked = booking.Of(kPort);
    const std::string all(c.booked);
    EXPECT_EQ(booked.sent, std::count(all.begin(), all.end(), 'S'));
    EXPECT_EQ(booked.failed, std::count(all.begin(), all.end(), 'F'));
    EXPECT_EQ(booked.unconfirmed, std::count(all.begin(), all.end(), 'U'));
    // Usage counts sent plus unconfirmed rows, so refusals and rows with no result never spend
    // quota.
    EXPECT_EQ(booking.UsageByPort().at(kPort), booked.sent + booked.unconfirmed);
}

// "FFSF" on quota 2 spends only the one S, so the device is never reached. Quotas of 0 or -2 are
// reached before any row. An Auto device and quota mode off never reach anything, however many
// rows are sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotaBooking,
    ::testing::Values(CBooking_Case{"refusals spend nothing", true, 2, false, "FFSF", "nnnnn"},
                      CBooking_Case{"unconfirmed messages spend the amount", true, 2, false, "SU", "nny"},
                      CBooking_Case{"rows without a result spend nothing", true, 1, false, "NNS", "nnny"},
                      CBooking_Case{"an amount of 0 takes no row", true, 0, false, "", "y"},
                      CBooking_Case{"an amount below 0 takes no row", true, -2, false, "", "y"},
                      CBooking_Case{"an automatic device has no share", true, 1, true, "SSS", "nnnn"},
                      CBooking_Case{"outside quota mode nothing is reached", false, 1, false, "SS", "nnn"}),
    RowName<CBooking_Case>);

// A booking for a port that was never added is dropped and adds no usage entry. A second device on
// the same port is ignored, so the quota stays 1 and a single sent row reaches it.
TEST(QuotaBooking, KnowsOnlyTheDevicesOfTheRun)
{
    CQuota_Booking booking(true);
    booking.AddDevice(Device(kPort, 1, false));
    booking.AddDevice(Device(kPort, 5, false)); // a port serves one device: the first stays
    booking.Book(kPort + 1, ERow_Result::Sent);
    EXPECT_FALSE(booking.Reached(kPort + 1));
    EXPECT_EQ(booking.UsageByPort(), (std::map<int, int>{{kPort, 0}}));
    booking.Book(kPort, ERow_Result::Sent);
    EXPECT_TRUE(booking.Reached(kPort));
}

// Each case gives a pause every so many attempts and a length in ms, a script of steps, and which
// attempts should start a pause.
struct CPause_Case
{
    const char *name;
    int every;
    int lengthMs;
    const char *steps;  // a attempt, s attempt while stopping, l attempt that finishes the pass,
                        // e the pause ends, p a new pass
    const char *starts; // per attempt: 1 it started the pause, . not
};

class DeliveryPause : public ::testing::TestWithParam<CPause_Case>
{
};

// Count gets the stopping and last-of-pass flags and the current time. When it starts a pause, the
// time left at that moment is the whole length, and none is left at Deadline, so Deadline is now
// plus the length.
TEST_P(DeliveryPause, StartsOnTheAttemptThatReachesTheCount)
{
    const CPause_Case &c = GetParam();
    CSend_Options options;
    options.pauseEvery = c.every;
    options.pauseLengthMs = c.lengthMs;
    CDelivery_Pause pause(options);
    // A fixed epoch time point keeps the remaining-time checks exact.
    const CDelivery_Pause::CClock::time_point now{};
    std::string starts;
    for (const char *step = c.steps; *step != '\0'; ++step) {
        switch (*step) {
        case 'e': pause.End(); break;
        case 'p': pause.StartPass(); break;
        default: {
            const bool started = pause.Count(*step == 's', *step == 'l', now);
            starts += started ? '1' : '.';
            if (started) {
                EXPECT_TRUE(pause.Pausing());
                EXPECT_EQ(pause.RemainingMs(now), c.lengthMs);
                EXPECT_EQ(pause.RemainingMs(pause.Deadline()), 0);
            }
        }
        }
    }
    EXPECT_EQ(starts, c.starts);
}

// Every 3, the third attempt starts a pause, and no further attempt does until End. After End,
// three more attempts start another. A new pass resets the count, so in "aapaaa" the fifth attempt
// starts it. A count or length of 0 disables pausing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryPause,
    ::testing::Values(CPause_Case{"once while it lasts", 3, 500, "aaaaaa", "..1..."},
                      CPause_Case{"again after it ended", 3, 500, "aaaeaaa", "..1..1"},
                      CPause_Case{"after every attempt", 1, 500, "aeaea", "111"},
                      CPause_Case{"not while stopping", 3, 500, "aas", "..."},
                      // The count stays at its top, so the next attempt starts the pause.
                      CPause_Case{"the attempt after a stop check", 3, 500, "aasa", "...1"},
                      CPause_Case{"not after the last row of a pass", 3, 500, "aal", "..."},
                      CPause_Case{"each pass counts afresh", 3, 500, "aapaaa", "....1"},
                      CPause_Case{"off without a count", 0, 500, "aaaa", "...."},
                      CPause_Case{"off without a length", 2, 0, "aaaa", "...."}),
    RowName<CPause_Case>);

} // namespace
