/*
 * Supplies real time from the steady clock and a virtual time that sleeping moves on without
 * waiting, plus a replaceable clock for the target's run.
 */
#include "platform/clock.h"

#include <thread>

namespace varnok {

std::chrono::nanoseconds SteadyClock::now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleep_for(std::chrono::nanoseconds duration) {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

void VirtualClock::sleep_for(std::chrono::nanoseconds duration) {
    // Counts zero and negative sleeps too, though they leave the time unmoved.
    ++sleep_calls_;
    if (duration.count() > 0) now_ += duration;
}

Clock& system_clock() {
    static SteadyClock clock;
    return clock;
}

namespace {
Clock* installed_run_clock = nullptr;
}

Clock* target_run_clock() { return installed_run_clock; }

void set_target_run_clock(Clock* clock) { installed_run_clock = clock; }

} // namespace varnok
