/*
 * Checks the process-wide message reference counter and the derived concatenation reference. Eight
 * threads draw values at once to show each value is handed out exactly once and that the counter
 * ends at the last value drawn. The low-16-bit cut is checked on two fixed inputs.
 */
#include "core/modem/message_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Each thread appends only to its own vector, so no lock is needed on `taken`. The counter is read
// before the threads start, so the test assumes nothing else draws references while it runs.
TEST(MessageReference, ConcurrentSubmissionsGetDistinctValues)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 5000;
    // Baseline for the expected range: if `before` is N, the values drawn must be exactly N+1
    // through N+40000.
    const quint32 before = CurrentMessageReference();
    // The braces below scope the `jthread`s. Their destructors join at the closing brace, so every
    // push has finished before `taken` is read.
    std::vector<std::vector<quint32>> taken(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&taken, t] {
                for (int i = 0; i < kEach; ++i)
                    taken[size_t(t)].push_back(NextMessageReference());
            });
        }
    }
    std::vector<quint32> all;
    for (const auto &values : taken)
        all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a value was handed out twice";
    // 40000 sorted values with no duplicate, starting at `before`+1 and ending at `before`+40000,
    // can only be that contiguous range, so no value was skipped.
    EXPECT_EQ(all.front(), before + 1);
    EXPECT_EQ(all.back(), before + kThreads * kEach);
    EXPECT_EQ(CurrentMessageReference(), before + kThreads * kEach);
}

TEST(MessageReference, ConcatenationReferenceIsTheLow16Bits)
{
    // Only the upper half is dropped: 0x0001ABCD gives 0xABCD, and 0xFFFF0000 gives 0.
    EXPECT_EQ(ConcatenationReference(0x0001ABCDu), 0xABCD);
    EXPECT_EQ(ConcatenationReference(0xFFFF0000u), 0x0000);
}

} // namespace
