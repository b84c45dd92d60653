// Target connection: the answer test, the self test, the reset strategies and the connect
// loops.
#include "base/probe_host.h"
#include "platform/text.h"
#include "probe/hcs08/connection.h"

namespace varnok::hcs08::bdm {

namespace {
// Both bits have to be set: the tests below compare with == kActive, so a target with background
// mode enabled but not entered counts as not active.
constexpr std::uint8_t kActive = Bdcscr::ENBDM | Bdcscr::BDMACT;
} // namespace

// Measures the clock, fits the cable's delay to it, then checks that the breakpoint register gives
// back 0x1234 and that the status shows active background. A measured frequency of 0 ends the test
// before a register is touched. Besides testing, a successful measurement leaves the new delay
// count set in the cable.
bool Hcs08Connection::target_answers() {
    const std::int32_t f = clock_.measure_bdc_clock_retry(clock_.sync_ms());
    if (f == 0) return false;
    cable_.set_io_delay_count(clock_.bdc_divider_for_frequency(f));
    cable_.cable_set_io_delay();
    const std::uint16_t kept = bdc_.bdm_read_bkpt();
    bdc_.bdm_write_bkpt(0x1234);
    const bool ok = bdc_.bdm_read_bkpt() == 0x1234;
    // The old value goes back before the verdict, so a failed comparison does not skip the
    // restore.
    bdc_.bdm_write_bkpt(kept);
    return ok && (bdc_.bdm_read_status() & kActive) == kActive;
}

// Writes and reads back 0x0555 and 0x0AAA through the breakpoint register. The two are complements
// in their low 12 bits, so each of those bits is tried as 0 and as 1; the top four stay 0. The
// transfer check is off meanwhile, and its earlier setting is put back rather than simply turned
// on.
bool Hcs08Connection::cable_self_test() {
    const bool was_enabled = codec_.transfer_check_enabled();
    codec_.set_transfer_check_enabled(false);
    const std::uint16_t kept = bdc_.bdm_read_bkpt();
    bool ok = codec_.link_good();
    for (std::uint16_t pattern : {std::uint16_t{0x0555}, std::uint16_t{0x0AAA}}) {
        bdc_.bdm_write_bkpt(pattern);
        const std::uint16_t back = bdc_.bdm_read_bkpt();
        // Once false, ok stays false, but the loop runs on to the restore of the register and of
        // the check setting.
        ok = ok && codec_.link_good() && back == pattern;
    }
    bdc_.bdm_write_bkpt(kept);
    codec_.set_transfer_check_enabled(was_enabled);
    return ok;
}

// Tries up to five ways to reset the target and stops at the first one after which it answers in
// active background. The later ways touch the power supply, and the last needs the user. False
// means that each way that applied was tried in vain.
bool Hcs08Connection::reset_with_power_cycle() {
    auto ending_test = [&] {
        if (!target_answers()) return false;
        cable_.cable_check_reset();
        return true;
    };
    const std::int32_t f = clock_.measure_bdc_clock_retry(clock_.sync_ms());
    if (f != 0) {
        // Without a measured clock the delay count keeps its earlier value, and the reset command
        // of step 2 sends whatever count is then set.
        cable_.set_io_delay_count(clock_.bdc_divider_for_frequency(f));
        cable_.cable_set_io_delay();
        run_.bdm_enter_background();
    }
    // 1: the target already answers: reset it with the configured delay.
    if (target_answers()) {
        codec_.repeat([&] {
            codec_.bdm_put_byte(CableCommand::ESCAPE);
            codec_.bdm_put_byte(Escape::RESET_WITH_DELAY);
            // The delay goes high byte first: 300 is 0x012C and is sent as 0x01, then 0x2C.
            codec_.bdm_put_byte(static_cast<std::uint8_t>(reset_delay_ >> 8));
            codec_.bdm_send_last_byte_long(static_cast<std::uint8_t>(reset_delay_));
        });
        if (ending_test()) return true;
    }
    // 2: the cable's reset command, with the divider.
    codec_.repeat([&] {
        if (cable_.high_speed_cable()) {
            codec_.bdm_put_byte(CableCommand::ESCAPE);
            codec_.bdm_put_byte(Escape::HS_RESET);
        } else {
            codec_.bdm_put_byte(CableCommand::RESET);
        }
        codec_.bdm_put_byte(static_cast<std::uint8_t>(cable_.io_delay_count() >> 8));
        codec_.bdm_send_last_byte_long(static_cast<std::uint8_t>(cable_.io_delay_count()));
        codec_.bdm_receive_reply();
    });
    // The command of step 2 carries the divider and not the delay, so the host waits the delay out
    // itself before testing.
    if (reset_delay_ != 0) codec_.delay_ms(reset_delay_);
    if (ending_test()) return true;
    cable_.cable_check_reset();
    // 3: evaluation boards switch their own power.
    if (cable_.high_speed_cable()) {
        const std::string name = cable_.cable_device_name();
        if (text::icontains(name, "REF") || text::icontains(name, "DEV") || text::icontains(name, "DEMO")) {
            // An HCS08 that finds its background pin low when it leaves power-on reset enters
            // active background. The line must therefore be low before the power returns and be
            // released only afterwards; steps 4 and 5 keep the same order.
            cable_.cable_line_low();
            codec_.bdm_put_byte(CableCommand::ESCAPE);
            codec_.bdm_send_last_byte_long(Escape::EVAL_POWER_OFF);
            codec_.settle_ms(250);
            codec_.bdm_put_byte(CableCommand::ESCAPE);
            codec_.bdm_send_last_byte_long(Escape::EVAL_POWER_ON);
            cable_.cable_line_release();
            codec_.settle_ms(5);
            if (ending_test()) return true;
        }
    }
    // 4: power relays of programmers and mini cables.
    if (cable_.power().use_relays && (codec_.cable_kind().power_relays || (cable_.high_speed_cable() && cable_.mini_cable()))) {
        cable_.cable_line_low();
        cable_.cable_power_off();
        cable_.cable_power_on(cable_.power().supply_code);
        cable_.cable_line_release();
        codec_.settle_ms(10);
        if (ending_test()) return true;
    }
    // 5: ask the user to cycle the power while the background line is held low.
    if (cable_.cable_read_target_voltage() >= 51 && hooks_.power_prompt()) {
        cable_.cable_line_low();
        const bool cycled = hooks_.power_prompt()->power_cycle();
        // Released whether or not the user cycled the power, so a refusal does not leave the line
        // held low.
        cable_.cable_line_release();
        codec_.settle_ms(10);
        if (cycled && ending_test()) return true;
    }
    return false;
}

// Returns whether the cable answered its identification. The link is marked good again in both
// cases, so the return value is the only trace of a silent cable and callers must act on it.
bool Hcs08Connection::begin_connect() {
    bdc_.security_stale();
    cable_.set_unanswered_at_connect(false);
    cable_.detect_interface();
    // Read before mark_link_good, which would wipe out the answer.
    const bool answered = codec_.link_good();
    codec_.mark_link_good();
    return answered;
}

bool Hcs08Connection::silent_cable_at_connect() {
    // The failure policy has its say at once (the dialog, the exit code, the failed export)
    // rather than after one more unanswered exchange per step of the reset.
    // The dialog that follows (from the recovery, or from the caller) starts from this answer.
    codec_.drop_link();
    cable_.set_unanswered_at_connect(true);
    // With the check off there is no recovery, and the flag stays set for
    // Hcs08CableProbe::detect_interface, which takes it instead of asking the cable again.
    if (!codec_.transfer_check_enabled()) return false;
    codec_.run_recovery();
    // The recovery may have brought another link, so a later look has to ask the cable itself.
    cable_.set_unanswered_at_connect(false);
    return codec_.link_good();
}

// In background after the reset: the PC goes to the reset vector and the cable checks itself.
bool Hcs08Connection::finish_connect() {
    if (cable_.ncl08_mode()) bdc_.bdm_read_byte(1);
    bdc_.bdm_read_pc_sp();
    // The host copy is changed between the read and the write: only the PC is replaced, and the SP
    // goes back as it was just read.
    BdmRegisters regs = bdc_.registers();
    regs.pc = bdc_.bdm_read_word(TargetAddress::RESET_VECTOR);
    bdc_.set_registers(regs);
    bdc_.bdm_write_pc_sp();
    return cable_self_test();
}

bool Hcs08Connection::init_interface_after_open() {
    // A cable that left its identification unanswered is silent: this try ends there.
    if (!begin_connect()) return silent_cable_at_connect();
    bool ok = reset_with_power_cycle();
    if (ok) {
        run_.bdm_enter_background();
        bdc_.bdm_read_registers();
        BdmRegisters regs = bdc_.registers();
        // Bit 3 of the HCS08 CCR is the interrupt mask, so interrupts stay off when the target is
        // started; a CCR of 0x62 becomes 0x6A.
        regs.ccr |= 0x08;
        bdc_.set_registers(regs);
        bdc_.bdm_write_registers();
        ok = finish_connect();
    }
    return ok;
}

// Differs from init_interface_after_open in that the CCR is left alone, and that the running mark
// and the debugger's hook come before the silent cable is dealt with, so both happen even when
// nothing answered.
bool Hcs08Connection::debugger_connect_target() {
    const bool answered = begin_connect();
    run_.mark_running();
    if (hooks_.debugger()) hooks_.debugger()->before_connect();
    if (!answered) return silent_cable_at_connect();
    bool ok = reset_with_power_cycle();
    if (ok) {
        run_.bdm_enter_background();
        ok = finish_connect();
    }
    return ok;
}

// Brings a target that may have been reset or left running back to active background. Without a
// clock sync it gives up at once; otherwise the self test at the end decides the result.
bool Hcs08Connection::ensure_active_background() {
    clock_.bdm_set_clock(clock_.sync_ms());
    if (!clock_.sync_ok()) return false;
    if ((bdc_.bdm_read_status() & kActive) != kActive) {
        // ENBDM has to be set first, because an HCS08 ignores the background command while it is
        // clear. The status is read and ORed so that the other control bits survive.
        bdc_.bdm_write_control(static_cast<std::uint8_t>(bdc_.bdm_read_status() | Bdcscr::ENBDM));
        run_.bdm_enter_background();
        // Up to six more rounds, each with a fresh clock measurement; the loop ends early once
        // both bits are set.
        for (int i = 0; i < 6 && (bdc_.bdm_read_status() & kActive) != kActive; ++i) {
            clock_.bdm_set_clock(clock_.sync_ms());
            bdc_.bdm_write_control(static_cast<std::uint8_t>(bdc_.bdm_read_status() | Bdcscr::ENBDM));
            run_.bdm_enter_background();
        }
        bdc_.bdm_write_control(static_cast<std::uint8_t>(bdc_.bdm_read_status() | Bdcscr::ENBDM | Bdcscr::CLKSW));
        codec_.settle_ms(10);
        // CLKSW switches the clock source of the background controller, so the speed measured
        // before no longer holds and is measured again after the wait.
        clock_.bdm_set_clock(clock_.sync_ms());
        codec_.state().write_status_line("Warning a RESET has occured.");
    }
    if (clock_.use_bus_clock() && !(bdc_.bdm_read_status() & Bdcscr::CLKSW)) {
        bdc_.bdm_write_control(static_cast<std::uint8_t>(bdc_.bdm_read_status() | Bdcscr::CLKSW));
        codec_.settle_ms(10);
        clock_.bdm_set_clock(clock_.sync_ms());
    }
    return cable_self_test();
}

void Hcs08Connection::connect_target(ConnectionDialogRunner& dialog, PortOpener& opener) {
    if (codec_.parallel_attached()) codec_.lpt_write(codec_.parallel_base(), 0xFF);
    if (connect_dialog_active_) return;
    // The result is dropped on purpose of the next line: ensure_active_background alone decides
    // whether the dialog is needed.
    init_interface_after_open();
    if (!ensure_active_background()) programmer_connect_dialog_loop(dialog, opener);
}

void Hcs08Connection::programmer_connect_dialog_loop(ConnectionDialogRunner& dialog, PortOpener& opener) {
    connect_dialog_active_ = true;
    // The destructor clears the flag however the loop is left, also by an exception; otherwise
    // connect_target would return early from then on.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{connect_dialog_active_};
    // Ends by success, or by the user's Abort or Cancel (which ends the program).
    SessionProbeContext context(codec_.state());
    reconnect_through_dialog(context, dialog, opener, [&](const CableLink& link) {
        codec_.set_link(link);
        // The flag is set here, so this call does no more than the parallel port write and cannot
        // open a second dialog; the two calls below do the connecting.
        connect_target(dialog, opener);
        init_interface_after_open();
        return ensure_active_background();
    });
}

} // namespace varnok::hcs08::bdm
