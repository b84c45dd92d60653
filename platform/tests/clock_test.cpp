/*
 * Checks that virtual time adds up exactly (5 s slept plus 250 ms advanced gives 5250 ms), while a
 * real sleep is only bounded from below.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(VirtualClock, SleepAdvancesTimeWithoutWaiting) {
    varnok::VirtualClock clock;
    const auto start = clock.now();
    clock.sleep_for(5s);
    clock.advance(250ms);
    EXPECT_EQ(clock.now() - start, 5250ms);
    EXPECT_EQ(clock.sleep_calls(), 1u);
}

TEST(SteadyClock, IsMonotonicAndSleepsAtLeastTheGivenTime) {
    varnok::SteadyClock clock;
    const auto a = clock.now();
    clock.sleep_for(2ms);
    EXPECT_GE(clock.now() - a, 2ms);
}
