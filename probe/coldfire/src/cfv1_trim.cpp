// The ColdFire V1 part's internal clock trim search.
#include "probe/coldfire/cfv1_trim.h"

#include <cmath>

namespace varnok::coldfire {

double Cfv1TrimSearch::cfv1_trim_reference_frequency() const {
    return trim_reference_override_ ? trim_reference_hz_ : 31250.0;
}

bool Cfv1TrimSearch::cfv1_trim_internal_clock(std::uint32_t trim_address, std::uint32_t control_address,
                                          std::uint8_t fine_mask, std::uint16_t& result, double target) {
    if (clock_.timer_hz() == 0 || target < 1 || !codec_.cable().firmware_at_least(4, 8))
        return false;
    clock_.set_quiet(true);
    auto measure = [&] {
        clock_.cfv1_sync_and_set_speed(4);
        return static_cast<double>(clock_.frequency());
    };
    auto set_trim = [&](unsigned t) {
        codec_.cfv1_write_data_byte(trim_address, static_cast<std::uint8_t>(t));
        return measure();
    };
    const std::uint8_t control = codec_.cfv1_read_data_byte(control_address);
    codec_.cfv1_write_data_byte(control_address, static_cast<std::uint8_t>(control & ~fine_mask));
    measure();
    double f = set_trim(0x80);
    unsigned lo = 0x80, hi = 0x7F;
    double f_lo = f, f_hi = f;
    // Larger trim values slow the clock: widen [lo, hi] until it brackets the target ...
    while (lo >= 16 && f_lo / target < 1.07) {
        lo -= 16;
        f_lo = set_trim(lo);
    }
    while (hi <= 0xEF && f_hi / target > 0.93) {
        hi += 16;
        f_hi = set_trim(hi);
    }
    // ... then narrow it from both sides.
    while (lo + 32 < hi && f_lo / target > 1.07) {
        lo += 16;
        f_lo = set_trim(lo);
    }
    while (hi > lo + 32 && f_hi / target < 0.93) {
        hi -= 16;
        f_hi = set_trim(hi);
    }
    // Every value in the bracket, with the fine-trim bit clear and then set; the closest
    // of both passes wins.
    double best_f = 0;
    unsigned best = 0x100;
    for (unsigned fine = 0; fine < 2; ++fine) {
        const std::uint8_t c = codec_.cfv1_read_data_byte(control_address);
        codec_.cfv1_write_data_byte(control_address, static_cast<std::uint8_t>(fine ? (c | 1) : (c & 0xFE)));
        measure();
        for (unsigned t = lo; t <= hi && t <= 0xFF; ++t) {
            codec_.cfv1_write_data_byte(trim_address, static_cast<std::uint8_t>(t));
            const double g = clock_.cfv1_sync_clock(1);
            if (std::abs(target - g) < std::abs(target - best_f)) {
                best_f = g;
                best = 2 * t + fine;
            }
        }
    }
    result = static_cast<std::uint16_t>(best);
    clock_.set_quiet(false);
    const std::uint8_t c = codec_.cfv1_read_data_byte(control_address);
    codec_.cfv1_write_data_byte(control_address, static_cast<std::uint8_t>((c & 0xFE) | (best & 1)));
    codec_.cfv1_write_data_byte(trim_address, static_cast<std::uint8_t>(best >> 1));
    clock_.set_reported(0);
    f = measure();
    return f > 0.98 * target && f < 1.02 * target;
}

} // namespace varnok::coldfire
