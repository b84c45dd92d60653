/*
 * Checks the timer against clocks that move only when told to, so the expected readings are exact
 * numbers. Most tests advance a virtual clock and read it back through the timer. The stepping
 * clock adds two things: it can go backwards, and it counts how often it is read.
 */
#include "base/timer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace varnok {
namespace {

using std::chrono::microseconds;

// A clock the test can step back, counting its readings.
class SteppingClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        ++reads;
        return t;
    }
    void sleep_for(std::chrono::nanoseconds d) override {
        // Zero and negative sleeps leave t alone, so an unchanged t shows that no positive sleep
        // was asked for.
        if (d.count() > 0) t += d;
    }
    std::chrono::nanoseconds t{0};
    mutable int reads = 0;
};

TEST(HiresTimer, ReadsMicrosecondsOfTheClock) {
    VirtualClock clock;
    clock.advance(microseconds(1500));
    HiresTimer timer(clock);
    EXPECT_EQ(timer.read_microseconds(), 1500u);
    clock.advance(std::chrono::nanoseconds(999));
    EXPECT_EQ(timer.read_microseconds(), 1500u);  // truncated
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(timer.read_microseconds(), 1500u + 7200000000u);
    // The full count, 7200001500, no longer fits 32 bits; the low half is 7200001500 - 4294967296
    // = 2905034204.
    EXPECT_EQ(timer.read_microseconds_low(), static_cast<std::uint32_t>(1500u + 7200000000u));
}

TEST(HiresTimer, NeverGoesBackwards) {
    SteppingClock clock;
    clock.t = microseconds(1000);
    HiresTimer timer(clock);
    EXPECT_EQ(timer.read_microseconds(), 1000u);
    clock.t = microseconds(400);  // the clock stepped back
    EXPECT_EQ(timer.read_microseconds(), 1000u);
    // Counting resumes from the stepped-back reading: 500 - 400 = 100 new microseconds on top of
    // the 1000 already reported.
    clock.t = microseconds(500);
    EXPECT_EQ(timer.read_microseconds(), 1100u);
}

TEST(HiresTimer, DelayEdgeCases) {
    SteppingClock clock;
    HiresTimer timer(clock);
    timer.delay_microseconds(0);
    EXPECT_EQ(clock.reads, 0);  // returns without touching the clock
    timer.delay_microseconds(-5);
    EXPECT_EQ(clock.reads, 1);  // one reading
    EXPECT_EQ(clock.t.count(), 0);

    VirtualClock v;
    HiresTimer vt(v);
    vt.delay_microseconds(1);
    // Strictly more than 1 whole microsecond means at least 2.
    EXPECT_GE(v.now(), microseconds(2));  // "more than n" passed
    const auto before = v.now();
    vt.delay_microseconds(250000);
    EXPECT_GT(v.now() - before, microseconds(250000));
    EXPECT_LT(v.now() - before, microseconds(250010));
}

TEST(HiresTimer, DelayMilliseconds) {
    VirtualClock v;
    HiresTimer t(v);
    t.delay_milliseconds(0);
    EXPECT_EQ(v.now().count(), 0);
    t.delay_milliseconds(1500);
    EXPECT_GE(v.now(), std::chrono::milliseconds(1500));
    EXPECT_LT(v.now(), std::chrono::milliseconds(1501));
    // Longer than 32 bits of microseconds: split, not overflowed.
    const auto before = v.now();
    // That is 3000000000 microseconds, above the signed 32-bit maximum of 2147483647.
    t.delay_milliseconds(3000000);
    EXPECT_GE(v.now() - before, std::chrono::milliseconds(3000000));
}

TEST(HiresTimer, MarkAndElapsed) {
    VirtualClock v;
    HiresTimer t(v);
    v.advance(microseconds(100));
    t.mark_microseconds();
    v.advance(microseconds(2500));
    // The 100 microseconds before the mark do not count.
    EXPECT_EQ(t.microseconds_since_mark(), 2500u);
    EXPECT_EQ(t.elapsed_text_since_mark(), "2.500");
}

TEST(HiresTimer, FormatElapsed) {
    EXPECT_EQ(format_elapsed_ms(1000, 2500), "1.500");
    // The difference is taken as signed: 1000 - 3000 = -2000 microseconds, shown as milliseconds.
    EXPECT_EQ(format_elapsed_ms(3000, 1000), "-2.000");
    EXPECT_EQ(format_elapsed_ms(0, 0), "0.000");
    // Stamps taken across a wrap of the low 32 bits.
    EXPECT_EQ(format_elapsed_ms(0xFFFFFC18u, 500u), "1.500");
}

} // namespace
} // namespace varnok
