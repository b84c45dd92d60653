// SYNC measurement of the ColdFire V1 part's debug clock and the cable's shift-clock divider.
#include "probe/coldfire/cfv1_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "probe/coldfire/cfv1_commands.h"

namespace varnok::coldfire {

using namespace cfv1;

namespace {

// q x 127.5 as the build rounds it.
std::int64_t times_127_5(std::int64_t q, SyncRounding rounding) {
    // Doubling keeps the half in integer form. For q = 5, 1275 / 2 is 637 with a half left over;
    // half_even makes it 638, other modes keep 637. For q = 3, 382 is already even and stays.
    const std::int64_t twice = q * 255; // q x 127.5 x 2
    std::int64_t r = twice / 2;
    if (rounding == SyncRounding::half_even && (twice & 1) && (r & 1))
        ++r; // a half: to the even neighbour
    return r;
}

} // namespace

// The configured divider stays in force until a successful sync replaces it.
Cfv1Clock::Cfv1Clock(CableLayer& cable, const Cfv1Options& options, Cfv1Host& host)
    : cable_(cable), options_(options), host_(host), divider_(options.initial_divider) {}

void Cfv1Clock::cfv1_send_sync(std::int32_t t) {
    if (t <= 0)
        t = 1;
    cable_.cable_put_byte(kEscape);
    cable_.cable_put_byte(1);
    if (cable_.kind().ms_delays) {
        cable_.cable_put_byte(static_cast<std::uint8_t>(t >> 8));
        cable_.cable_put_last_byte(static_cast<std::uint8_t>(t), 2000);
    } else {
        // Only the low 16 bits are sent, high byte first, so t must not exceed 24 here: 24 * 8000
        // / 3 is 64000, while 25 would pass 65535.
        const std::int32_t ticks = t * 8000 / 3;
        cable_.cable_put_byte(static_cast<std::uint8_t>(ticks >> 8));
        cable_.cable_put_last_byte(static_cast<std::uint8_t>(ticks), static_cast<std::uint32_t>(4 * t));
    }
}

std::int32_t Cfv1Clock::sync_reply(bool allow_message) {
    std::int64_t f = 0;
    if (cable_.firmware_at_least(3, 30)) {
        std::uint16_t w[5];
        // All five words are read before any is judged, so a failed measurement leaves no reply
        // behind.
        for (auto& x : w)
            x = cable_.cable_receive_word();
        const std::uint32_t timer = std::uint32_t{w[0]} << 16 | w[1];
        timer_hz_ = timer;
        // The end count is 16 bits wide and is extended by the flags in w[4]. With start 0xFFF0,
        // end 0x0010 and bit 15 set, the pulse is 0x10010 - 0xFFF0 = 32 ticks.
        std::int64_t end = w[3];
        if (w[4] & 0x8000)
            end += 0x10000;
        end += std::int64_t{(w[4] & 0x7F00) >> 8} * 0x10000;
        // A lost link or the no-pulse flags mean no measurement, on every path.
        if (cable_.link_good() && w[4] != 0xFFFF)
            f = times_127_5(timer / std::max<std::int64_t>(end - w[2], 1), options_.sync_rounding);
    } else {
        // Older firmware sends just the pulse width: w = 10 gives 8000000 / 50 = 160000, times
        // 127.5 is 20400000 Hz. Zero means no pulse and must not reach the division.
        const std::uint16_t w = cable_.cable_receive_word();
        timer_hz_ = 0;
        if (w != 0 && cable_.link_good())
            f = times_127_5(8'000'000 / (5 * std::int64_t{w}), options_.sync_rounding);
    }
    // Implausible results become 0, the value for no measurement; the upper bound also keeps the
    // cast to 32 bits lossless.
    if (f < 1000 || f > 100'000'000)
        f = 0;
    if (allow_message && options_.report_frequency_changes && !quiet_) {
        const double previous = reported_ == 0 ? 1.0 : reported_;
        // Compares with the last reported value, not the last measured one, so slow drift adds up
        // until it is announced. After 20 MHz, 21 MHz stays silent and 22.5 MHz is reported.
        if (std::abs(previous - static_cast<double>(f)) / previous > 0.1) {
            host_.status_line("Frequency change to ~" + std::to_string(f) + "hz.");
            reported_ = f == 0 ? 1 : static_cast<std::uint32_t>(f);
        }
    }
    return static_cast<std::int32_t>(f);
}

std::int32_t Cfv1Clock::cfv1_sync_clock(std::int32_t t) {
    if (!sync_enabled_) {
        sync_ok_ = false;
        frequency_ = 0;
        return 0;
    }
    sync_ok_ = true;
    frequency_ = 0;
    cfv1_send_sync(t);
    std::int32_t f = 0;
    if (cable_.link_good()) {
        f = sync_reply(true);
    } else {
        // One retry after detecting the interface again; its reply is taken without a frequency
        // message.
        cable_.cable_detect_interface();
        settle_ms(500);
        cfv1_send_sync(t);
        if (!cable_.link_good()) {
            host_.status_line("ACK - Error during SYNC.");
            cable_.cable_detect_interface();
            sync_ok_ = false;
            return 0;
        }
        f = sync_reply(false);
    }
    if (f == 0)
        sync_ok_ = false;
    frequency_ = f;
    return f;
}

std::uint16_t Cfv1Clock::cfv1_divider_for_sync(std::int32_t f) const {
    const std::int64_t base = cable_.windriver() ? 120'000'000 : 100'000'000;
    if (f <= 0)
        return 2;
    const std::int64_t q = std::max<std::int64_t>(base / f, 1);
    // Picks the nearer of two quotients and returns it less one. At base 100 MHz, 30 MHz is nearer
    // to 100 / 3 and returns 2; 27 MHz is nearer to 100 / 4 and returns 3. A tie takes the larger
    // divisor.
    const std::int64_t e1 = std::abs(base / q - f), e2 = std::abs(base / (q + 1) - f);
    return static_cast<std::uint16_t>(e1 < e2 ? q - 1 : q);
}

bool Cfv1Clock::cfv1_apply_speed_divider() {
    if (!cable_.firmware_at_least(3, 0))
        return false;
    cable_.until_answered([&] {
        cable_.cable_put_byte(kEscape);
        cable_.cable_put_byte(0);
        cable_.cable_put_byte(static_cast<std::uint8_t>(divider_ >> 8));
        cable_.cable_send_last_byte_long(static_cast<std::uint8_t>(divider_));
        // The answer must be taken off the link, but its value is not used.
        cable_.cable_receive_word();
    });
    return cable_.link_good();
}

void Cfv1Clock::cfv1_sync_and_set_speed(std::int32_t t) {
    const std::int32_t f = cfv1_sync_clock(t);
    // A failed measurement leaves the previous divider in place and sends nothing further.
    if (f != 0) {
        divider_ = cfv1_divider_for_sync(f);
        cfv1_apply_speed_divider();
    }
}

} // namespace varnok::coldfire
