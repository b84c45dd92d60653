// Target connection: the answer test, the self test, the reset strategies and the connect
// loops.
#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

namespace {
constexpr std::uint8_t kActive = Bdcscr::ENBDM | Bdcscr::BDMACT;
} // namespace

bool Hcs08Bdm::target_answers() {
    const std::int32_t f = measure_bdc_clock_retry(clock.sync_ms);
    if (f == 0) return false;
    clock.IO_DELAY_CNT = bdc_divider_for_frequency(f);
    cable_set_io_delay();
    const std::uint16_t kept = bdm_read_bkpt();
    bdm_write_bkpt(0x1234);
    const bool ok = bdm_read_bkpt() == 0x1234;
    bdm_write_bkpt(kept);
    return ok && (bdm_read_status() & kActive) == kActive;
}

bool Hcs08Bdm::cable_self_test() {
    const bool was_enabled = link_state.transfer_check_enabled;
    link_state.transfer_check_enabled = false;
    const std::uint16_t kept = bdm_read_bkpt();
    bool ok = link_state.link_good_count != 0;
    for (std::uint16_t pattern : {std::uint16_t{0x0555}, std::uint16_t{0x0AAA}}) {
        bdm_write_bkpt(pattern);
        const std::uint16_t back = bdm_read_bkpt();
        ok = ok && link_state.link_good_count != 0 && back == pattern;
    }
    bdm_write_bkpt(kept);
    link_state.transfer_check_enabled = was_enabled;
    return ok;
}

bool Hcs08Bdm::reset_with_power_cycle() {
    auto ending_test = [&] {
        if (!target_answers()) return false;
        cable_check_reset();
        return true;
    };
    const std::int32_t f = measure_bdc_clock_retry(clock.sync_ms);
    if (f != 0) {
        clock.IO_DELAY_CNT = bdc_divider_for_frequency(f);
        cable_set_io_delay();
        bdm_enter_background();
    }
    // 1: the target already answers: reset it with the configured delay.
    if (target_answers()) {
        repeat([&] {
            bdm_put_byte(CableCommand::ESCAPE);
            bdm_put_byte(Escape::RESET_WITH_DELAY);
            bdm_put_byte(static_cast<std::uint8_t>(RESET_DELAY >> 8));
            bdm_send_last_byte_long(static_cast<std::uint8_t>(RESET_DELAY));
        });
        if (ending_test()) return true;
    }
    // 2: the cable's reset command, with the divider.
    repeat([&] {
        if (high_speed_cable()) {
            bdm_put_byte(CableCommand::ESCAPE);
            bdm_put_byte(Escape::HS_RESET);
        } else {
            bdm_put_byte(CableCommand::RESET);
        }
        bdm_put_byte(static_cast<std::uint8_t>(clock.IO_DELAY_CNT >> 8));
        bdm_send_last_byte_long(static_cast<std::uint8_t>(clock.IO_DELAY_CNT));
        bdm_receive_reply();
    });
    if (RESET_DELAY != 0) delay_ms(RESET_DELAY);
    if (ending_test()) return true;
    cable_check_reset();
    // 3: evaluation boards switch their own power.
    if (high_speed_cable()) {
        const std::string name = cable_device_name();
        if (text::icontains(name, "REF") || text::icontains(name, "DEV") || text::icontains(name, "DEMO")) {
            cable_line_low();
            bdm_put_byte(CableCommand::ESCAPE);
            bdm_send_last_byte_long(Escape::EVAL_POWER_OFF);
            settle_ms(250);
            bdm_put_byte(CableCommand::ESCAPE);
            bdm_send_last_byte_long(Escape::EVAL_POWER_ON);
            cable_line_release();
            settle_ms(5);
            if (ending_test()) return true;
        }
    }
    // 4: power relays of programmers and mini cables.
    if (power.use_relays && (cable_kind().power_relays || (high_speed_cable() && mini_cable()))) {
        cable_line_low();
        cable_power_off();
        cable_power_on(power.supply_code);
        cable_line_release();
        settle_ms(10);
        if (ending_test()) return true;
    }
    // 5: ask the user to cycle the power while the background line is held low.
    if (cable_read_target_voltage() >= 51 && power_prompt_) {
        cable_line_low();
        const bool cycled = power_prompt_->power_cycle();
        cable_line_release();
        settle_ms(10);
        if (cycled && ending_test()) return true;
    }
    return false;
}

void Hcs08Bdm::begin_connect() {
    security.security_test_pending = true;
    detect_interface();
    link_state.link_good_count = link_state.handshake_count;
}

// In background after the reset: the PC goes to the reset vector and the cable checks itself.
bool Hcs08Bdm::finish_connect() {
    if (security.ncl08_mode) bdm_read_byte(1);
    bdm_read_pc_sp();
    regs.pc = bdm_read_word(TargetAddress::RESET_VECTOR);
    bdm_write_pc_sp();
    return cable_self_test();
}

bool Hcs08Bdm::init_interface_after_open() {
    begin_connect();
    bool ok = reset_with_power_cycle();
    if (ok) {
        bdm_enter_background();
        bdm_read_registers();
        regs.ccr |= 0x08;
        bdm_write_registers();
        ok = finish_connect();
    }
    return ok;
}

bool Hcs08Bdm::debugger_connect_target() {
    begin_connect();
    run.target_stopped = false;
    if (hooks_) hooks_->before_connect();
    bool ok = reset_with_power_cycle();
    if (ok) {
        bdm_enter_background();
        ok = finish_connect();
    }
    return ok;
}

bool Hcs08Bdm::ensure_active_background() {
    bdm_set_clock(clock.sync_ms);
    if (!clock.sync_ok) return false;
    if ((bdm_read_status() & kActive) != kActive) {
        bdm_write_control(static_cast<std::uint8_t>(bdm_read_status() | Bdcscr::ENBDM));
        bdm_enter_background();
        for (int i = 0; i < 6 && (bdm_read_status() & kActive) != kActive; ++i) {
            bdm_set_clock(clock.sync_ms);
            bdm_write_control(static_cast<std::uint8_t>(bdm_read_status() | Bdcscr::ENBDM));
            bdm_enter_background();
        }
        bdm_write_control(static_cast<std::uint8_t>(bdm_read_status() | Bdcscr::ENBDM | Bdcscr::CLKSW));
        settle_ms(10);
        bdm_set_clock(clock.sync_ms);
        state_.write_status_line("Warning a RESET has occured.");
    }
    if (clock.use_bus_clock && !(bdm_read_status() & Bdcscr::CLKSW)) {
        bdm_write_control(static_cast<std::uint8_t>(bdm_read_status() | Bdcscr::CLKSW));
        settle_ms(10);
        bdm_set_clock(clock.sync_ms);
    }
    return cable_self_test();
}

void Hcs08Bdm::connect_target(ConnectionDialogRunner& dialog, PortOpener& opener) {
    if (parallel_.attached()) lpt_write(parallel_.base_address(), 0xFF);
    if (connect_dialog_active) return;
    init_interface_after_open();
    if (!ensure_active_background()) programmer_connect_dialog_loop(dialog, opener);
}

void Hcs08Bdm::programmer_connect_dialog_loop(ConnectionDialogRunner& dialog, PortOpener& opener) {
    connect_dialog_active = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{connect_dialog_active};
    // Ends by success, or by the user's Abort or Cancel (which ends the program).
    SessionProbeContext context(state_);
    reconnect_through_dialog(context, dialog, opener, [&](const CableLink& link) {
        set_link(link);
        connect_target(dialog, opener);
        init_interface_after_open();
        return ensure_active_background();
    });
}

} // namespace varnok::hcs08::bdm
