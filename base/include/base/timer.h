#pragma once
// The microsecond clock every program and library uses for short waits, time-outs and
// run timing. It reads a Clock, so tests run it on a VirtualClock and waits cost nothing.
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace varnok {

class HiresTimer {
public:
    // Reads `clock` (system_clock() by default); the clock must outlive the timer.
    explicit HiresTimer(Clock& clock = system_clock());

    Clock& clock() const { return *clock_; }

    // Microseconds since an arbitrary origin (the first reading is taken relative to the
    // clock's origin); never decreases, even if the clock steps back.
    std::uint64_t read_microseconds();
    // The low 32 bits of read_microseconds(); differences of two such stamps are taken in
    // 32-bit two's complement, so they stay right across a wrap of the low half.
    std::uint32_t read_microseconds_low();
    // Returns once more than n microseconds have passed (at least n + 1 measured). n = 0
    // returns without reading the clock; a negative n returns after one reading. Short
    // waits spin on the clock; longer ones sleep through Clock::sleep_for.
    void delay_microseconds(std::int32_t n);
    // n milliseconds through delay_microseconds (n x 1000); 0 returns at once.
    void delay_milliseconds(std::uint32_t n);
    // Stop-watch: store the low half of the clock as the mark.
    void mark_microseconds();
    // |low half of the clock - mark|, as a signed 32-bit distance.
    std::uint32_t microseconds_since_mark();
    // format_elapsed_ms(mark, read_microseconds_low()).
    std::string elapsed_text_since_mark();

private:
    Clock* clock_;
    std::uint64_t last_reading_ = 0;  // last raw reading in microseconds
    std::uint64_t offset_ = 0;        // added when the clock stepped back
    std::uint32_t mark_ = 0;
};

// Milliseconds from start to stop (32-bit microsecond stamps, difference taken signed)
// with three decimals: (1000, 2500) gives "1.500", a negative span "-2.000".
std::string format_elapsed_ms(std::uint32_t start, std::uint32_t stop);

} // namespace varnok
