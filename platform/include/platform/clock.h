#pragma once
// Time source for every timed wait, so tests can run seconds-long waits in no time.
#include <chrono>
#include <cstdint>

namespace varnok {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary, fixed origin.
    virtual std::chrono::nanoseconds now() const = 0;
    // Block (or, for a virtual clock, advance) for at least the given time.
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override;
    void sleep_for(std::chrono::nanoseconds duration) override;
};

// Test clock: time moves only when told to or when someone sleeps.
class VirtualClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override { return now_; }
    void sleep_for(std::chrono::nanoseconds duration) override;
    void advance(std::chrono::nanoseconds duration) { now_ += duration; }
    std::uint64_t sleep_calls() const { return sleep_calls_; }

private:
    std::chrono::nanoseconds now_{0};
    std::uint64_t sleep_calls_ = 0;
};

// The process-wide steady clock used by programs.
Clock& system_clock();

// The clock on which a host times a routine it runs on the target, when that is not the
// host's own: a simulated board whose part runs at the host's pace gives its part's own time
// here, so that a busy host cannot distort the part's measured speed. Null (the host's clock
// is the part's time) with real hardware.
Clock* target_run_clock();
// Installed with a simulated board; null takes it away.
void set_target_run_clock(Clock* clock);

} // namespace varnok
