// SYNC measurement of the background debug controller's clock and the cable's divider.
#include <cmath>
#include <cstdlib>

#include "base/probe_host.h"
#include "probe/hcs08/bdc_clock.h"

namespace varnok::hcs08::bdm {

namespace {
// Measurements outside 1 kHz to 100 MHz count as no clock and become 0.
constexpr std::int64_t kMinHz = 1000;
constexpr std::int64_t kMaxHz = 100000000;
} // namespace

// Returns the clock in Hz, or 0 with sync_ok_ cleared when no usable measurement came back.
// cable_delay_ms sends the delay-and-sync request; its replies are read here, so nothing may be
// sent in between.
std::int32_t Hcs08BdcClock::measure_bdc_clock(std::int32_t ms) {
    const bool was_ok = sync_ok_;
    sync_ok_ = true;
    bdc_frequency_ = 0;
    cable_.cable_delay_ms(ms);
    std::int64_t result = 0;
    if (codec_.link_good()) {
        if (cable_.identity().version_number() >= 330) {
            std::uint16_t w[5];
            for (auto& word : w) {
                codec_.bdm_receive_reply();
                word = static_cast<std::uint16_t>(codec_.reply_word());
            }
            if (codec_.link_good()) {
                // Words 0 and 1 form the timer rate, word 2 is the start count, word 3 the low
                // half of the end count, and the high byte of word 4 extends it. At 24000000 Hz,
                // start 1000, end 1384 and word 4 zero, the width is 384 and the result 62500 *
                // 127.5 = 7968750.
                cable_timer_hz_ = std::uint32_t{w[0]} << 16 | w[1];
                if (w[4] != 0xFFFF) {
                    std::int64_t end = w[3];
                    if (w[4] & 0x8000) end += 65536;
                    end += std::int64_t{(w[4] >> 8) & 0x7F} * 65536;
                    const std::int64_t width = std::max<std::int64_t>(end - w[2], 1);
                    result = static_cast<std::int64_t>(static_cast<double>(cable_timer_hz_ / width) * 127.5);
                }
            }
        } else {
            codec_.bdm_receive_reply();
            const auto w = static_cast<std::uint16_t>(codec_.reply_word());
            // A zero word is the old cables' "no SYNC": no frequency, not a division by zero.
            if (codec_.link_good() && w != 0)
                result = static_cast<std::int64_t>(static_cast<double>(8000000 / (5 * std::int64_t{w})) * 127.5);
        }
    }
    if (result < kMinHz || result > kMaxHz) result = 0;
    if (result == 0) sync_ok_ = false;
    bdc_frequency_ = static_cast<std::int32_t>(result);
    if (DebuggerHooks* debugger = hooks_.debugger(); debugger && codec_.link_good()) {
        report_frequency(bdc_frequency_);
        // The MCU status window shows what the part's background line does now.
        debugger->show_bdc_frequency(result != 0 ? std::to_string(result) + " Hz" : std::string("No BDC clock"));
        // Whether the part answers shows at once (the connection dialog may come next).
        if (sync_ok_ != was_ok) debugger->refresh_mcu_status();
    }
    return bdc_frequency_;
}

// Stays silent within 10% of the last reported value: after 8000000, a result of 8500000 writes
// nothing and 9000000 writes a line.
void Hcs08BdcClock::report_frequency(std::int32_t result) {
    const double reported = reported_frequency_;
    if (std::fabs(reported - result) / reported > 0.1) {
        codec_.state().write_status_line("Frequency change to ~" + std::to_string(result) + "hz.");
        // Zero is stored as 1 because this value is the divisor on the next call.
        reported_frequency_ = result > 0 ? static_cast<std::uint32_t>(result) : 1;
    }
}

std::int32_t Hcs08BdcClock::measure_bdc_clock_retry(std::int32_t ms) {
    std::int32_t f = measure_bdc_clock(ms);
    if (f == 0) {
        codec_.settle_ms(10);
        f = measure_bdc_clock(ms);
    }
    return f;
}

// Returns the divisor minus one. Base 24000000 and f 7500000 give q = 3; 8000000 is nearer than
// 6000000, so the count is 2. A tie takes the slower rate.
std::uint16_t Hcs08BdcClock::bdc_divider_for_frequency(std::int32_t f) const {
    if (f <= 0) return 2;
    const std::int64_t base = cable_.divider_base();
    const std::int64_t q = base / f;
    // An f above the base would otherwise divide by zero below.
    if (q < 1) return 0;
    const std::int64_t lower = std::llabs(base / q - f);
    const std::int64_t upper = std::llabs(base / (q + 1) - f);
    const std::int64_t d = lower < upper ? q - 1 : q;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(d, 0xFFFF));
}

// Without a clock the cable keeps its divider. The count is stored first because
// cable_set_io_delay sends the stored one.
void Hcs08BdcClock::bdm_set_clock(std::int32_t ms) {
    const std::int32_t f = measure_bdc_clock_retry(ms);
    if (f == 0) return;
    cable_.set_io_delay_count(bdc_divider_for_frequency(f));
    cable_.cable_set_io_delay();
}

} // namespace varnok::hcs08::bdm
