// Background clock measurement, divider, background entry and the oscillator trim searches.
#include <cmath>
#include <cstdlib>

#include "base/probe_host.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

namespace {
int version_number(const CableIdentity& id) { return id.cable_version_major * 100 + id.cable_version_minor; }
constexpr std::int64_t kMinHz = 1000;
constexpr std::int64_t kMaxHz = 100000000;
} // namespace

std::int32_t Hcs08Bdm::measure_bdc_clock(std::int32_t ms) {
    const bool was_ok = clock.sync_ok;
    clock.sync_ok = true;
    clock.bdc_frequency = 0;
    cable_delay_ms(ms);
    std::int64_t result = 0;
    if (link_state.link_good_count != 0) {
        if (version_number(identity) >= 330) {
            std::uint16_t w[5];
            for (auto& word : w) {
                bdm_receive_reply();
                word = static_cast<std::uint16_t>(link_state.reply_word);
            }
            if (link_state.link_good_count != 0) {
                clock.cable_timer_hz = std::uint32_t{w[0]} << 16 | w[1];
                if (w[4] != 0xFFFF) {
                    std::int64_t end = w[3];
                    if (w[4] & 0x8000) end += 65536;
                    end += std::int64_t{(w[4] >> 8) & 0x7F} * 65536;
                    const std::int64_t width = std::max<std::int64_t>(end - w[2], 1);
                    result = static_cast<std::int64_t>(static_cast<double>(clock.cable_timer_hz / width) * 127.5);
                }
            }
        } else {
            bdm_receive_reply();
            const auto w = static_cast<std::uint16_t>(link_state.reply_word);
            // A zero word is the old cables' "no SYNC": no frequency, not a division by zero.
            if (link_state.link_good_count != 0 && w != 0)
                result = static_cast<std::int64_t>(static_cast<double>(8000000 / (5 * std::int64_t{w})) * 127.5);
        }
    }
    if (result < kMinHz || result > kMaxHz) result = 0;
    if (result == 0) clock.sync_ok = false;
    clock.bdc_frequency = static_cast<std::int32_t>(result);
    if (debugger_build() && link_state.link_good_count != 0) {
        report_frequency(clock.bdc_frequency);
        // The MCU status window shows what the part's background line does now.
        hooks_->show_bdc_frequency(result != 0 ? std::to_string(result) + " Hz" : std::string("No BDC clock"));
        // Whether the part answers shows at once (the connection dialog may come next).
        if (clock.sync_ok != was_ok) hooks_->refresh_mcu_status();
    }
    return clock.bdc_frequency;
}

void Hcs08Bdm::report_frequency(std::int32_t result) {
    const double reported = clock.reported_frequency;
    if (std::fabs(reported - result) / reported > 0.1) {
        state_.write_status_line("Frequency change to ~" + std::to_string(result) + "hz.");
        clock.reported_frequency = result > 0 ? static_cast<std::uint32_t>(result) : 1;
    }
}

std::int32_t Hcs08Bdm::measure_bdc_clock_retry(std::int32_t ms) {
    std::int32_t f = measure_bdc_clock(ms);
    if (f == 0) {
        settle_ms(10);
        f = measure_bdc_clock(ms);
    }
    return f;
}

std::uint16_t Hcs08Bdm::bdc_divider_for_frequency(std::int32_t f) const {
    if (f <= 0) return 2;
    const std::int64_t base = divider_base();
    const std::int64_t q = base / f;
    if (q < 1) return 0;
    const std::int64_t lower = std::llabs(base / q - f);
    const std::int64_t upper = std::llabs(base / (q + 1) - f);
    const std::int64_t d = lower < upper ? q - 1 : q;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(d, 0xFFFF));
}

void Hcs08Bdm::bdm_set_clock(std::int32_t ms) {
    const std::int32_t f = measure_bdc_clock_retry(ms);
    if (f == 0) return;
    clock.IO_DELAY_CNT = bdc_divider_for_frequency(f);
    cable_set_io_delay();
}

bool Hcs08Bdm::bdm_enable_bdc() {
    bdm_set_clock(clock.sync_ms);
    if (!clock.sync_ok) return false;
    std::uint8_t s = bdm_read_status();
    if (!(s & Bdcscr::ENBDM)) {
        bdm_write_control(static_cast<std::uint8_t>(s | Bdcscr::ENBDM));
        s = bdm_read_status();
    }
    if (clock.use_bus_clock && !(s & Bdcscr::CLKSW)) {
        bdm_write_control(static_cast<std::uint8_t>(s | Bdcscr::CLKSW));
        settle_ms(10);
        bdm_set_clock(clock.sync_ms);
    } else if (!clock.use_bus_clock && (s & Bdcscr::CLKSW)) {
        bdm_write_control(static_cast<std::uint8_t>(s & ~Bdcscr::CLKSW));
        settle_ms(10);
        bdm_set_clock(clock.sync_ms);
    }
    return true;
}

bool Hcs08Bdm::bdm_enter_background() {
    bdm_set_clock(clock.sync_ms);
    if (!clock.sync_ok) return false;
    if (!bdm_enable_bdc()) return false;
    if ((bdm_read_status() & (Bdcscr::ENBDM | Bdcscr::BDMACT)) == (Bdcscr::ENBDM | Bdcscr::BDMACT))
        return bdm_wait_active();
    repeat([&] { bdm_send_last_byte(BdcCommand::BACKGROUND); });
    return bdm_wait_active();
}

namespace {

struct TrimTiming {
    std::uint16_t w;
    std::uint32_t t;
};

TrimTiming trim_timing(std::int32_t f, std::uint32_t timer_hz, bool high_speed, bool round_t) {
    const double x = 127.5 / f;
    const double w = std::nearbyint(x * 2 * (high_speed ? 30000000.0 : 25000000.0) / 9);
    const double t = round_t ? std::round(x * timer_hz) : std::trunc(x * timer_hz);
    return {static_cast<std::uint16_t>(std::clamp(w, 0.0, 65535.0)),
            static_cast<std::uint32_t>(std::clamp(t, 0.0, 16777215.0))};
}

} // namespace

bool Hcs08Bdm::trim_search_8bit(std::uint16_t trim_address, std::int32_t target_hz, std::uint8_t& trim) {
    // A target frequency of 0 would make the expected SYNC width infinite.
    if (target_hz < 1 || clock.cable_timer_hz == 0 || version_number(identity) < 408) return false;
    const TrimTiming tt = trim_timing(target_hz, clock.cable_timer_hz, high_speed_cable(), false);
    bdm_put_byte(CableCommand::ESCAPE);
    bdm_put_byte(Escape::TRIM_8BIT);
    bdm_put_byte(static_cast<std::uint8_t>(tt.w >> 8));
    bdm_put_byte(static_cast<std::uint8_t>(tt.w));
    bdm_put_byte(static_cast<std::uint8_t>(trim_address >> 8));
    bdm_put_byte(static_cast<std::uint8_t>(trim_address));
    bdm_put_byte(static_cast<std::uint8_t>(tt.t >> 16));
    bdm_put_byte(static_cast<std::uint8_t>(tt.t >> 8));
    bdm_put_last_byte(static_cast<std::uint8_t>(tt.t), kTrimTimeoutMs);
    bdm_receive_reply();
    bool result = false;
    if (link_state.link_good_count != 0) {
        trim = static_cast<std::uint8_t>(link_state.reply_word >> 8);
        result = (link_state.reply_word & 0xFF) == 0;
        bdm_set_clock(3);
        bdm_write_byte(trim_address, trim);
    }
    bdm_set_clock(3);
    return result;
}

bool Hcs08Bdm::trim_search_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t ftrim_mask,
                                std::int32_t target_hz, std::uint16_t& trim) {
    trim = 0;
    if (target_hz < 1 || clock.cable_timer_hz == 0 || version_number(identity) < 408) return false;
    auto change_control = [&](auto change) {
        const std::uint8_t v = bdm_read_byte(control_address);
        bdm_write_byte(control_address, static_cast<std::uint8_t>(change(v)));
    };
    const double f = target_hz;
    change_control([&](unsigned v) { return v & ~unsigned{ftrim_mask}; });
    bdm_set_clock(1);
    bdm_write_byte(trim_address, 0x80);
    bdm_set_clock(1);
    change_control([](unsigned v) { return v | 0x20u; });
    bdm_set_clock(1);
    change_control([](unsigned v) { return v & 0xDFu; });
    bdm_set_clock(1);

    int low = 0x80, high = 0x7F;
    double f_low = clock.bdc_frequency, f_high = clock.bdc_frequency;
    while (low >= 8 && f_low / f < 1.035) {
        low -= 8;
        bdm_write_byte(trim_address, static_cast<std::uint8_t>(low));
        bdm_set_clock(1);
        f_low = clock.bdc_frequency;
    }
    while (high <= 0xF7 && f_high / f > 0.965) {
        high += 8;
        bdm_write_byte(trim_address, static_cast<std::uint8_t>(high));
        bdm_set_clock(1);
        f_high = clock.bdc_frequency;
    }
    const TrimTiming tt = trim_timing(target_hz, clock.cable_timer_hz, high_speed_cable(), true);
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
        bdm_put_byte(CableCommand::ESCAPE);
        for (std::uint8_t b : args) bdm_put_byte(b);
        bdm_put_last_byte(static_cast<std::uint8_t>(high), kTrimTimeoutMs);
        bdm_receive_reply();
        if (link_state.link_good_count == 0) return false;
        found = static_cast<std::uint8_t>(link_state.reply_word >> 8);
        bdm_set_clock(3);
        bdm_write_byte(trim_address, found);
        bdm_set_clock(3);
        f_found = clock.bdc_frequency;
        return true;
    };
    std::uint8_t trim_a = 0, trim_b = 0;
    double f_a = 0, f_b = 0;
    if (!search(trim_a, f_a)) return false;
    change_control([&](unsigned v) { return v | ftrim_mask; });
    bdm_set_clock(3);
    if (!search(trim_b, f_b)) return false;
    if (std::fabs(f - f_b) < std::fabs(f - f_a)) {
        trim = static_cast<std::uint16_t>(trim_b * 2 + 1);
    } else {
        // Leave the target on the setting we report, not on the one tried last.
        trim = static_cast<std::uint16_t>(trim_a * 2);
        change_control([&](unsigned v) { return v & ~unsigned{ftrim_mask}; });
        bdm_write_byte(trim_address, trim_a);
        bdm_set_clock(3);
    }
    return 0.98 * f < clock.bdc_frequency && clock.bdc_frequency < 1.02 * f;
}

} // namespace varnok::hcs08::bdm
