#include "base/timer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace varnok {

HiresTimer::HiresTimer(Clock& clock) : clock_(&clock) {}

std::uint64_t HiresTimer::read_microseconds() {
    const auto ns = clock_->now().count();
    const std::uint64_t raw = ns > 0 ? static_cast<std::uint64_t>(ns) / 1000u : 0u;
    // Callers time intervals by differences; a clock that stepped back must not make
    // them negative, so the step is absorbed into the offset.
    if (raw + offset_ < last_reading_) offset_ = last_reading_ - raw;
    last_reading_ = raw + offset_;
    return last_reading_;
}

std::uint32_t HiresTimer::read_microseconds_low() {
    return static_cast<std::uint32_t>(read_microseconds());
}

void HiresTimer::delay_microseconds(std::int32_t n) {
    if (n == 0) return;
    const std::uint64_t start = read_microseconds();
    if (n < 0) return;
    const auto target = static_cast<std::uint64_t>(n);
    // Cable handshakes need the wait to end as soon as it has passed, so short rests are
    // spun on the clock; a clock that does not move while spun (a virtual one) and longer
    // rests are slept. Every pass either sleeps or sees time move, so the loop ends.
    std::uint64_t elapsed = 0;
    while ((elapsed = read_microseconds() - start) <= target) {
        const std::uint64_t remaining = target - elapsed + 1;
        if (remaining <= 200) {
            const std::uint64_t before = read_microseconds();
            bool moved = false;
            for (int spin = 0; spin < 256 && !moved; ++spin) moved = read_microseconds() != before;
            if (moved) continue;
        }
        // Sleeping overshoots by tens of microseconds: leave the last stretch to the spin.
        const std::uint64_t sleep = remaining > 200 ? remaining - 100 : remaining;
        clock_->sleep_for(std::chrono::microseconds(sleep));
    }
}

void HiresTimer::delay_milliseconds(std::uint32_t n) {
    // Split so that n x 1000 never overflows the 32-bit argument.
    while (n > 0) {
        const std::uint32_t part = n > 2000000u ? 2000000u : n;
        delay_microseconds(static_cast<std::int32_t>(part * 1000u));
        n -= part;
    }
}

void HiresTimer::mark_microseconds() { mark_ = read_microseconds_low(); }

std::uint32_t HiresTimer::microseconds_since_mark() {
    const auto d = static_cast<std::int32_t>(read_microseconds_low() - mark_);
    return d < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(d)) : static_cast<std::uint32_t>(d);
}

std::string HiresTimer::elapsed_text_since_mark() {
    return format_elapsed_ms(mark_, read_microseconds_low());
}

std::string format_elapsed_ms(std::uint32_t start, std::uint32_t stop) {
    const auto d = static_cast<std::int32_t>(stop - start);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(d) / 1000.0);
    return buffer;
}

} // namespace varnok
