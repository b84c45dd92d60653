// Clock measurement, the connection sequences, security, power and the clock trim of the
// ColdFire V1 layer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "probe/coldfire/cfv1_target.h"

namespace varnok::coldfire {

using namespace cfv1;

namespace {

constexpr std::int32_t kSync = Cfv1Clock::kSyncTimeout;

bool contains_upper(std::string text, std::string_view what) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text.find(what) != std::string::npos;
}

// q x 127.5 as the build rounds it.
std::int64_t times_127_5(std::int64_t q, SyncRounding rounding) {
    const std::int64_t twice = q * 255; // q x 127.5 x 2
    std::int64_t r = twice / 2;
    if (rounding == SyncRounding::half_even && (twice & 1) && (r & 1))
        ++r; // a half: to the even neighbour
    return r;
}

} // namespace

// ---- clock --------------------------------------------------------------------------------

void Cfv1Target::cfv1_send_sync(std::int32_t t) {
    if (t <= 0)
        t = 1;
    cable_.cable_put_byte(kEscape);
    cable_.cable_put_byte(1);
    if (cable_.kind().ms_delays) {
        cable_.cable_put_byte(static_cast<std::uint8_t>(t >> 8));
        cable_.cable_put_last_byte(static_cast<std::uint8_t>(t), 2000);
    } else {
        const std::int32_t ticks = t * 8000 / 3;
        cable_.cable_put_byte(static_cast<std::uint8_t>(ticks >> 8));
        cable_.cable_put_last_byte(static_cast<std::uint8_t>(ticks), static_cast<std::uint32_t>(4 * t));
    }
}

std::int32_t Cfv1Target::sync_reply(bool allow_message) {
    std::int64_t f = 0;
    if (cable_.firmware_at_least(3, 30)) {
        std::uint16_t w[5];
        for (auto& x : w)
            x = cable_.cable_receive_word();
        const std::uint32_t timer = std::uint32_t{w[0]} << 16 | w[1];
        clock.timer_hz = timer;
        std::int64_t end = w[3];
        if (w[4] & 0x8000)
            end += 0x10000;
        end += std::int64_t{(w[4] & 0x7F00) >> 8} * 0x10000;
        // A lost link or the no-pulse flags mean no measurement, on every path.
        if (cable_.link_good() && w[4] != 0xFFFF)
            f = times_127_5(timer / std::max<std::int64_t>(end - w[2], 1), options_.sync_rounding);
    } else {
        const std::uint16_t w = cable_.cable_receive_word();
        clock.timer_hz = 0;
        if (w != 0 && cable_.link_good())
            f = times_127_5(8'000'000 / (5 * std::int64_t{w}), options_.sync_rounding);
    }
    if (f < 1000 || f > 100'000'000)
        f = 0;
    if (allow_message && options_.report_frequency_changes && !clock.quiet) {
        const double previous = clock.reported == 0 ? 1.0 : clock.reported;
        if (std::abs(previous - static_cast<double>(f)) / previous > 0.1) {
            host_.status_line("Frequency change to ~" + std::to_string(f) + "hz.");
            clock.reported = f == 0 ? 1 : static_cast<std::uint32_t>(f);
        }
    }
    return static_cast<std::int32_t>(f);
}

std::int32_t Cfv1Target::cfv1_sync_clock(std::int32_t t) {
    if (!clock.sync_enabled) {
        clock.sync_ok = false;
        clock.frequency = 0;
        return 0;
    }
    clock.sync_ok = true;
    clock.frequency = 0;
    cfv1_send_sync(t);
    std::int32_t f = 0;
    if (cable_.link_good()) {
        f = sync_reply(true);
    } else {
        cable_.cable_detect_interface();
        settle_ms(500);
        cfv1_send_sync(t);
        if (!cable_.link_good()) {
            host_.status_line("ACK - Error during SYNC.");
            cable_.cable_detect_interface();
            clock.sync_ok = false;
            return 0;
        }
        f = sync_reply(false);
    }
    if (f == 0)
        clock.sync_ok = false;
    clock.frequency = f;
    return f;
}

std::uint16_t Cfv1Target::cfv1_divider_for_sync(std::int32_t f) const {
    const std::int64_t base = cable_.windriver() ? 120'000'000 : 100'000'000;
    if (f <= 0)
        return 2;
    const std::int64_t q = std::max<std::int64_t>(base / f, 1);
    const std::int64_t e1 = std::abs(base / q - f), e2 = std::abs(base / (q + 1) - f);
    return static_cast<std::uint16_t>(e1 < e2 ? q - 1 : q);
}

bool Cfv1Target::cfv1_apply_speed_divider() {
    if (!cable_.firmware_at_least(3, 0))
        return false;
    cable_.until_answered([&] {
        cable_.cable_put_byte(kEscape);
        cable_.cable_put_byte(0);
        cable_.cable_put_byte(static_cast<std::uint8_t>(clock.divider >> 8));
        cable_.cable_send_last_byte_long(static_cast<std::uint8_t>(clock.divider));
        cable_.cable_receive_word();
    });
    return cable_.link_good();
}

void Cfv1Target::cfv1_sync_and_set_speed(std::int32_t t) {
    const std::int32_t f = cfv1_sync_clock(t);
    if (f != 0) {
        clock.divider = cfv1_divider_for_sync(f);
        cfv1_apply_speed_divider();
    }
}

// ---- connection ---------------------------------------------------------------------------

bool Cfv1Target::cfv1_enable_bdm() {
    cfv1_sync_and_set_speed(kSync);
    if (!clock.sync_ok)
        return false;
    // XCSR reads back status in bits 7 (halted) and 1 (secure) that mean "halt" and "erase"
    // when written: writing a read value back would mass-erase a secured, halted part without
    // asking. Only the enable and clock-select bits are written from what was read.
    auto writable = [](std::uint8_t v) { return static_cast<std::uint8_t>(v & ~(kXcsrHalted | kXcsrSecure)); };
    std::uint8_t x = cfv1_read_xcsr();
    if (!(x & kXcsrEnabled)) {
        cable_.until_answered([&] { cfv1_write_xcsr(static_cast<std::uint8_t>(writable(x) | kXcsrEnabled)); });
        x = cfv1_read_xcsr();
    }
    const bool bus_clock = options_.always_bus_clock || clock.clock_source_select;
    if (bus_clock && (x & 0x05) != 0x05) {
        cfv1_write_xcsr(static_cast<std::uint8_t>(writable(x) | 0x05));
        settle_ms(kSync);
        cfv1_sync_and_set_speed(kSync);
    } else if (!bus_clock && (x & 0x05) != 0x01) {
        cfv1_write_xcsr(static_cast<std::uint8_t>((writable(x) & 0xFB) | 0x01));
        settle_ms(kSync);
        cfv1_sync_and_set_speed(kSync);
    }
    cfv1_sync_and_set_speed(kSync);
    x = cfv1_read_xcsr();
    return x != 0xFF && (x & kXcsrEnabled) && clock.sync_ok;
}

bool Cfv1Target::cfv1_enter_background() {
    cfv1_sync_and_set_speed(kSync);
    if (!clock.sync_ok || !cfv1_enable_bdm())
        return false;
    if ((cfv1_read_xcsr() & kXcsrReady) != kXcsrReady)
        cable_.until_answered([&] { cfv1_background(); });
    return cfv1_wait_for_halt();
}

void Cfv1Target::cfv1_reset_to_halt() {
    cfv1_sync_and_set_speed(kSync);
    if (clock.frequency == 0)
        return;
    cfv1_write_csr2(0x02);
    cfv1_write_csr2(0x03);
    // A reset reloads the security option: what was read before no longer holds.
    security.check_pending = true;
    if (settings.reset_delay_ms)
        delay_ms(settings.reset_delay_ms);
    settle_ms(50);
    cfv1_sync_and_set_speed(kSync);
    if (clock.frequency != 0)
        cfv1_enter_background();
}

bool Cfv1Target::cfv1_test_target() {
    cfv1_sync_and_set_speed(kSync);
    if (clock.frequency == 0)
        return false;
    if ((cfv1_read_xcsr() & kXcsrReady) != kXcsrReady)
        return false;
    const std::uint32_t saved = cfv1_get_add_reg(0);
    cfv1_put_add_reg(0, 0x12345678);
    const std::uint32_t read = cfv1_get_add_reg(0);
    cfv1_put_add_reg(0, saved);
    return read == 0x12345678;
}

std::uint16_t Cfv1Target::cfv1_test_address_register() {
    // A dead target must only fail the test, not bring up the connection dialog.
    const bool checking = cable_.link_check_enabled();
    cable_.set_link_check(false);
    const std::uint32_t saved = cfv1_get_add_reg(3);
    cfv1_put_add_reg(3, 0x12345678);
    const bool first = cfv1_get_add_reg(3) == 0x12345678;
    cfv1_put_add_reg(3, 0x7A224489);
    const bool second = cfv1_get_add_reg(3) == 0x7A224489;
    const bool ok = first && second && cable_.link_good();
    cfv1_put_add_reg(3, saved);
    cable_.set_link_check(checking);
    return static_cast<std::uint16_t>((checking ? 0x0100 : 0) | (ok ? 1 : 0));
}

bool Cfv1Target::cfv1_test_data_register() {
    if (!settings.register_check)
        return true;
    const std::uint32_t saved = cfv1_get_add_reg(0);
    cfv1_put_add_reg(0, 0x12345678);
    const bool ok = cfv1_get_add_reg(0) == 0x12345678;
    cfv1_put_add_reg(0, saved);
    return ok;
}

void Cfv1Target::flash_blank_check() {
    // The controller refuses every command until its clock divider is loaded; without a
    // measured clock there is no divider to load, and no command runs.
    flash::FlashControllerRoutines routines(*this, cable_.timer(), flash::FlashControllerMap::coldfire_v1());
    routines.second_block = security.second_block;
    if (routines.init_flash_clock(clock.frequency))
        routines.flash_blank_check();
}

void Cfv1Target::cfv1_check_secure_and_erase() {
    if (!security.erase_allowed || cfv1_sync_clock(kSync) == 0)
        return;
    if (cfv1_is_secure())
        flash_blank_check(); // a blank part reads unsecured afterwards
    if (!cfv1_is_secure())
        return;
    host_.status_line("Device is Secure.");
    if (!host_.ask_yes_no("Device is secure. Erase?"))
        return;
    host_.status_line("");
    host_.status_text("Device is secured. Erasing ...");
    const std::int32_t f = cfv1_sync_clock(kSync);
    const std::optional<std::uint8_t> divider = flash::compute_fcdiv(f);
    if (!divider) {
        // No flash command runs on a divider computed from a failed measurement or from a
        // clock the divider cannot serve.
        host_.status_line(f == 0 ? "No target clock measured: the device was not erased."
                                 : flash::fcdiv_refusal(f) + " The device was not erased.");
        return;
    }
    cfv1_write_csr3(*divider);
    cfv1_write_xcsr(0x87);
    HiresTimer& timer = cable_.timer();
    const std::uint64_t start = timer.read_microseconds();
    while (timer.read_microseconds() - start <= 5'000'000) {
        if (!(cfv1_read_xcsr() & kXcsrSecure)) {
            cfv1_reset_to_halt();
            return;
        }
        delay_ms(1);
    }
}

void Cfv1Target::cable_escape(std::uint8_t sub, bool long_timeout) {
    cable_.cable_put_byte(kEscape);
    if (long_timeout)
        cable_.cable_send_last_byte_long(sub);
    else
        cable_.cable_send_last_byte(sub);
}

void Cfv1Target::cf_cable_line_low() {
    cable_.cable_put_byte(kEscape);
    cable_.cable_put_byte(7);
    cable_.cable_send_last_byte(0);
}

void Cfv1Target::cf_cable_line_release() {
    cable_.cable_put_byte(kEscape);
    cable_.cable_put_byte(7);
    cable_.cable_send_last_byte(255);
}

void Cfv1Target::cf_cable_clear_reset_flag() { cable_escape(9); }

std::uint8_t Cfv1Target::cf_cable_read_target_voltage() {
    if (!cable_.kind().target_voltage)
        return 255;
    std::uint16_t word = 0;
    cable_.until_answered([&] {
        cable_escape(2);
        word = cable_.cable_receive_word();
    });
    std::uint8_t value = static_cast<std::uint8_t>(word >> 8);
    if (cable_.version().major > 4)
        value = word > 0x7FFF ? 255 : static_cast<std::uint8_t>(value * 2);
    return value;
}

int Cfv1Target::cf_cable_check_reset() {
    if (cf_cable_read_target_voltage() * 5 / 255 < 1)
        return 0;
    cable_escape(6);
    const std::uint8_t low = static_cast<std::uint8_t>(cable_.cable_receive_word());
    if (!(low & 0x80))
        return 0;
    if (!(low & 0x40))
        return 2;
    cf_cable_clear_reset_flag();
    return 1;
}

bool Cfv1Target::cfv1_connect_sequence() {
    clock.sync_enabled = true;
    clock.quiet = false;
    cfv1_reset_to_halt();
    if (!cfv1_test_target()) {
        cf_cable_check_reset();
        const std::string name = cable_.description();
        if (cable_.windriver() &&
            (contains_upper(name, "REF") || contains_upper(name, "DEV") || contains_upper(name, "DEMO"))) {
            // A board the cable powers: switch it off and on with BKGD held low.
            cf_cable_line_low();
            cable_escape(32, true);
            delay_ms(250);
            cable_escape(33, true);
            if (settings.reset_delay_ms)
                delay_ms(settings.reset_delay_ms);
            cf_cable_line_release();
            delay_ms(5);
            if (cfv1_test_target()) {
                cf_cable_check_reset();
                return true;
            }
        }
        if (cable_.kind().power_relays && cable_.power().use_relays) {
            cf_cable_line_low();
            cable_.cable_power_off();
            cable_.cable_power_on(cable_.power().voltage_code);
            if (settings.reset_delay_ms)
                delay_ms(settings.reset_delay_ms);
            cf_cable_line_release();
            delay_ms(10);
            if (cfv1_test_target()) {
                cf_cable_check_reset();
                return true;
            }
        }
        cfv1_check_secure_and_erase();
        if (!cfv1_test_target()) {
            bool ok = false;
            if (cf_cable_read_target_voltage() * 5 / 255 >= 1) {
                cf_cable_line_low();
                host_.power_cycle();
                cf_cable_line_release();
                delay_ms(10);
                ok = cfv1_test_target();
            }
            if (!ok) {
                cfv1_check_secure_and_erase();
                if (!cfv1_test_target())
                    return false;
            }
        }
    }
    cf_cable_check_reset();
    return true;
}

void Cfv1Target::demo_refuse() {
    clock.divider = 0;
    cfv1_apply_speed_divider();
    clock.sync_enabled = false;
}

bool Cfv1Target::cfv1_check_demo_board() {
    bool ok = cfv1_connect_sequence();
    cfv1_get_control(kPc);
    if (options_.connect_twice) {
        ok = cfv1_connect_sequence();
        cfv1_get_control(kPc);
    }
    const std::string name = cable_.description();
    if (ok && cable_.windriver() && contains_upper(name, "DEMO9S08")) {
        // A demonstration board of another family's part: never driven as a ColdFire target.
        ok = false;
        demo_refuse();
    }
    if (ok && cable_.windriver() && contains_upper(name, "ZIRARE")) {
        cable_escape(36);
        cfv1_write_data_word(0xFF8006, 0x0008);
        cable_escape(38);
        bool right = cable_.cable_receive_word() == 0x0000;
        cfv1_write_data_word(0xFF8006, 0x0808);
        cable_escape(38);
        right = cable_.cable_receive_word() == 0xFFFF && right;
        cfv1_write_data_word(0xFF8006, 0x0000);
        cable_escape(37);
        if (!right) {
            ok = false;
            demo_refuse();
        }
    }
    if (ok && cfv1_read_data_byte(0x3FF) != 0xFF) {
        // The factory trim stored in flash.
        const std::uint8_t trim = cfv1_read_data_byte(0x3FF);
        const std::uint8_t fine = cfv1_read_data_byte(0x3FE) & 1;
        const std::uint8_t control = cfv1_read_data_byte(0xFF803B);
        if (options_.stored_trim == StoredTrimWrite::with_bit5_pulse) {
            const auto t = static_cast<std::uint8_t>(fine | (control & 0xFE) | 0x20);
            cfv1_write_data_byte(0xFF803A, trim);
            cfv1_write_data_byte(0xFF803B, t);
            cfv1_write_data_byte(0xFF803B, static_cast<std::uint8_t>(t & 0xDF));
        } else {
            cfv1_write_data_byte(0xFF803B, static_cast<std::uint8_t>((control & 0xFE) | fine));
            cfv1_write_data_byte(0xFF803A, trim);
        }
        clock.reported = 1;
        cfv1_sync_and_set_speed(kSync);
        if (!cfv1_test_target())
            ok = cfv1_connect_sequence();
    }
    return ok;
}

bool Cfv1Target::cfv1_force_background() {
    security.check_pending = true;
    cable_.cable_detect_interface();
    if (!cable_.link_good()) {
        // No cable answered: every step of the connection would detect it again and wait
        // out its time-out. The build's failure policy decides at once (the connection
        // dialog, the script's exit code, the failed export).
        cable_.cable_check_link();
        return false;
    }
    bool ok = cfv1_check_demo_board();
    if (ok) {
        cfv1_enter_background();
        if (options_.load_reset_vectors) {
            for (int i = 0; i < 2; ++i) {
                cpu.pc = cfv1_read_data_long(4);
                cfv1_put_pc();
                cfv1_put_add_reg(7, cfv1_read_data_long(0));
            }
        }
        ok = (cfv1_test_address_register() & 1) != 0;
    }
    return ok;
}

void Cfv1Target::cfv1_power_off_on_exit() {
    const CablePower& p = cable_.power();
    if (!p.use_relays || !p.power_off_on_exit || !cable_.link_good())
        return;
    if (cable_.kind().power_relays || (cable_.windriver() && contains_upper(cable_.description(), "MINI")))
        cable_.cable_power_off();
}

void Cfv1Target::cfv1_open_port_and_connect(ConnectionRecovery& recovery) {
    cable_.cable_detect_interface();
    if (dialog_active_)
        return;
    cfv1_force_background();
    if (!cfv1_test_data_register())
        cfv1_connection_dialog_loop(recovery);
}

void Cfv1Target::cfv1_connection_dialog_loop(ConnectionRecovery& recovery) {
    dialog_active_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{dialog_active_};
    for (;;) {
        if (recovery.show_dialog() != ConnectionRecovery::Choice::connect)
            recovery.abort_session();
        if (recovery.open_chosen_port(cable_)) {
            cfv1_open_port_and_connect(recovery);
            cfv1_force_background();
            if (cfv1_test_data_register())
                return;
        } else {
            host_.status_line("Unable to open specified port.");
        }
    }
}

void Cfv1Target::cfv1_do_dsack() { trace_line("DO_DSACK : ERROR : UNIMPLEMENTED!!!!!!!!!!!!!!!!!!!"); }

// ---- clock trim ---------------------------------------------------------------------------

double Cfv1Target::cfv1_trim_reference_frequency() const {
    return settings.trim_reference_override ? settings.trim_reference_hz : 31250.0;
}

bool Cfv1Target::cfv1_trim_internal_clock(std::uint32_t trim_address, std::uint32_t control_address,
                                          std::uint8_t fine_mask, std::uint16_t& result, double target) {
    if (clock.timer_hz == 0 || target < 1 || !cable_.firmware_at_least(4, 8))
        return false;
    clock.quiet = true;
    auto measure = [&] {
        cfv1_sync_and_set_speed(4);
        return static_cast<double>(clock.frequency);
    };
    auto set_trim = [&](unsigned t) {
        cfv1_write_data_byte(trim_address, static_cast<std::uint8_t>(t));
        return measure();
    };
    const std::uint8_t control = cfv1_read_data_byte(control_address);
    cfv1_write_data_byte(control_address, static_cast<std::uint8_t>(control & ~fine_mask));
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
        const std::uint8_t c = cfv1_read_data_byte(control_address);
        cfv1_write_data_byte(control_address, static_cast<std::uint8_t>(fine ? (c | 1) : (c & 0xFE)));
        measure();
        for (unsigned t = lo; t <= hi && t <= 0xFF; ++t) {
            cfv1_write_data_byte(trim_address, static_cast<std::uint8_t>(t));
            const double g = cfv1_sync_clock(1);
            if (std::abs(target - g) < std::abs(target - best_f)) {
                best_f = g;
                best = 2 * t + fine;
            }
        }
    }
    result = static_cast<std::uint16_t>(best);
    clock.quiet = false;
    const std::uint8_t c = cfv1_read_data_byte(control_address);
    cfv1_write_data_byte(control_address, static_cast<std::uint8_t>((c & 0xFE) | (best & 1)));
    cfv1_write_data_byte(trim_address, static_cast<std::uint8_t>(best >> 1));
    clock.reported = 0;
    f = measure();
    return f > 0.98 * target && f < 1.02 * target;
}

} // namespace varnok::coldfire
