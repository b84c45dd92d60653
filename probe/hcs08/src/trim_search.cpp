// The oscillator trim searches: the cable's 8-bit search, and the 9-bit search over both
// settings of the fine-trim bit.
#include <algorithm>
#include <cmath>

#include "probe/hcs08/trim_search.h"

namespace varnok::hcs08::bdm {

namespace {

struct TrimTiming {
    std::uint16_t w;
    std::uint32_t t;
};

// w and t both come from x, the time of 127.5 periods of f. With f at 8000000 and a 20 MHz timer,
// t is 318.75 ticks, cut to 318 or rounded to 319 by round_t; w is 89, or 106 for a high-speed
// cable.
TrimTiming trim_timing(std::int32_t f, std::uint32_t timer_hz, bool high_speed, bool round_t) {
    const double x = 127.5 / f;
    const double w = std::nearbyint(x * 2 * (high_speed ? 30000000.0 : 25000000.0) / 9);
    const double t = round_t ? std::round(x * timer_hz) : std::trunc(x * timer_hz);
    // The limits match the widths sent to the cable: two bytes for w, three for t.
    return {static_cast<std::uint16_t>(std::clamp(w, 0.0, 65535.0)),
            static_cast<std::uint32_t>(std::clamp(t, 0.0, 16777215.0))};
}

} // namespace

// A refusal or a lost link returns false with trim untouched. When the cable answers with a low
// reply byte other than 0, the result is also false, yet trim has been set and written to the
// target.
bool Hcs08TrimSearch::trim_search_8bit(std::uint16_t trim_address, std::int32_t target_hz, std::uint8_t& trim) {
    // A target frequency of 0 would make the expected SYNC width infinite.
    if (target_hz < 1 || clock_.cable_timer_hz() == 0 || cable_.identity().version_number() < 408) return false;
    const TrimTiming tt = trim_timing(target_hz, clock_.cable_timer_hz(), cable_.high_speed_cable(), false);
    codec_.bdm_put_byte(CableCommand::ESCAPE);
    codec_.bdm_put_byte(Escape::TRIM_8BIT);
    codec_.bdm_put_byte(static_cast<std::uint8_t>(tt.w >> 8));
    codec_.bdm_put_byte(static_cast<std::uint8_t>(tt.w));
    codec_.bdm_put_byte(static_cast<std::uint8_t>(trim_address >> 8));
    codec_.bdm_put_byte(static_cast<std::uint8_t>(trim_address));
    codec_.bdm_put_byte(static_cast<std::uint8_t>(tt.t >> 16));
    codec_.bdm_put_byte(static_cast<std::uint8_t>(tt.t >> 8));
    codec_.bdm_put_last_byte(static_cast<std::uint8_t>(tt.t), kTrimTimeoutMs);
    codec_.bdm_receive_reply();
    bool result = false;
    if (codec_.link_good()) {
        trim = static_cast<std::uint8_t>(codec_.reply_word() >> 8);
        result = (codec_.reply_word() & 0xFF) == 0;
        // The clock is set before the write because the search has moved the target's speed, and
        // again below because the trim just written may move it once more.
        clock_.bdm_set_clock(3);
        bdc_.bdm_write_byte(trim_address, trim);
    }
    clock_.bdm_set_clock(3);
    return result;
}

// trim packs 9 bits, the 8-bit trim times 2 plus the fine-trim bit: 0x80 gives 0x100 with the bit
// clear and 0x101 with it set. It stays 0 when either search fails.
bool Hcs08TrimSearch::trim_search_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t ftrim_mask,
                                std::int32_t target_hz, std::uint16_t& trim) {
    trim = 0;
    if (target_hz < 1 || clock_.cable_timer_hz() == 0 || cable_.identity().version_number() < 408) return false;
    auto change_control = [&](auto change) {
        const std::uint8_t v = bdc_.bdm_read_byte(control_address);
        bdc_.bdm_write_byte(control_address, static_cast<std::uint8_t>(change(v)));
    };
    const double f = target_hz;
    change_control([&](unsigned v) { return v & ~unsigned{ftrim_mask}; });
    clock_.bdm_set_clock(1);
    bdc_.bdm_write_byte(trim_address, 0x80);
    clock_.bdm_set_clock(1);
    change_control([](unsigned v) { return v | 0x20u; });
    clock_.bdm_set_clock(1);
    change_control([](unsigned v) { return v & 0xDFu; });
    clock_.bdm_set_clock(1);

    // The limits move outward from the middle in steps of 8 and cannot leave the byte range: low
    // can fall to 0, and high climbs from 0x7F through 0x87 to at most 0xFF.
    int low = 0x80, high = 0x7F;
    double f_low = clock_.frequency(), f_high = clock_.frequency();
    // Lower trim values are taken to run faster. low falls until the speed is at least 3.5% above
    // f, then high rises until it is at least 3.5% below, unless the range ends first.
    while (low >= 8 && f_low / f < 1.035) {
        low -= 8;
        bdc_.bdm_write_byte(trim_address, static_cast<std::uint8_t>(low));
        clock_.bdm_set_clock(1);
        f_low = clock_.frequency();
    }
    while (high <= 0xF7 && f_high / f > 0.965) {
        high += 8;
        bdc_.bdm_write_byte(trim_address, static_cast<std::uint8_t>(high));
        clock_.bdm_set_clock(1);
        f_high = clock_.frequency();
    }
    const TrimTiming tt = trim_timing(target_hz, clock_.cable_timer_hz(), cable_.high_speed_cable(), true);
    // Has the cable search between low and high, then writes its answer and measures the speed it
    // gives. Just a lost link counts as failure; the low reply byte is not looked at, unlike in
    // trim_search_8bit.
    auto search = [&](std::uint8_t& found, double& f_found) {
        const std::uint8_t args[] = {Escape::TRIM_9BIT,
                                     static_cast<std::uint8_t>(tt.w >> 8),
                                     static_cast<std::uint8_t>(tt.w),
                                     static_cast<std::uint8_t>(trim_address >> 8),
                                     static_cast<std::uint8_t>(trim_address),
                                     static_cast<std::uint8_t>(tt.t >> 16),
                                     static_cast<std::uint8_t>(tt.t >> 8),
                                     static_cast<std::uint8_t>(tt.t),
                                     static_cast<std::uint8_t>(low >> 8),
                                     static_cast<std::uint8_t>(low),
                                     static_cast<std::uint8_t>(high >> 8)};
        codec_.bdm_put_byte(CableCommand::ESCAPE);
        for (std::uint8_t b : args) codec_.bdm_put_byte(b);
        codec_.bdm_put_last_byte(static_cast<std::uint8_t>(high), kTrimTimeoutMs);
        codec_.bdm_receive_reply();
        if (!codec_.link_good()) return false;
        found = static_cast<std::uint8_t>(codec_.reply_word() >> 8);
        clock_.bdm_set_clock(3);
        bdc_.bdm_write_byte(trim_address, found);
        clock_.bdm_set_clock(3);
        f_found = clock_.frequency();
        return true;
    };
    std::uint8_t trim_a = 0, trim_b = 0;
    double f_a = 0, f_b = 0;
    if (!search(trim_a, f_a)) return false;
    // The second search reuses low and high, though they were found with the fine-trim bit clear.
    change_control([&](unsigned v) { return v | ftrim_mask; });
    clock_.bdm_set_clock(3);
    if (!search(trim_b, f_b)) return false;
    // The nearer speed wins, and a tie goes to the setting with the bit clear.
    if (std::fabs(f - f_b) < std::fabs(f - f_a)) {
        trim = static_cast<std::uint16_t>(trim_b * 2 + 1);
    } else {
        // Leave the target on the setting we report, not on the one tried last.
        trim = static_cast<std::uint16_t>(trim_a * 2);
        change_control([&](unsigned v) { return v & ~unsigned{ftrim_mask}; });
        bdc_.bdm_write_byte(trim_address, trim_a);
        clock_.bdm_set_clock(3);
    }
    // The chosen setting stays on the target even when this is false. For f of 8000000 the
    // measured speed has to lie strictly between 7840000 and 8160000.
    return 0.98 * f < clock_.frequency() && clock_.frequency() < 1.02 * f;
}

} // namespace varnok::hcs08::bdm
