// The ColdFire V1 layer's connection sequences, security and demonstration boards.
#include "probe/coldfire/cfv1_connection.h"

#include <string>
#include <string_view>

#include "probe/coldfire/cfv1_cable_commands.h"

namespace varnok::coldfire {

using namespace cfv1;

// The target is asked only while check_pending_ is set; after that the stored answer is returned.
// Whatever may change the security state has to set the flag again, as cfv1_reset_to_halt and
// cfv1_force_background do.
bool Cfv1Connection::cfv1_is_secure() {
    if (check_pending_) {
        secure_ = p_.codec.cfv1_read_xcsr() & kXcsrSecure;
        check_pending_ = false;
    }
    return secure_;
}

bool Cfv1Connection::cfv1_enable_bdm() {
    p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    if (!p_.clock.sync_ok())
        return false;
    // XCSR reads back status in bits 7 (halted) and 1 (secure) that mean "halt" and "erase"
    // when written: writing a read value back would mass-erase a secured, halted part without
    // asking. Only the enable and clock-select bits are written from what was read.
    auto writable = [](std::uint8_t v) { return static_cast<std::uint8_t>(v & ~(kXcsrHalted | kXcsrSecure)); };
    std::uint8_t x = p_.codec.cfv1_read_xcsr();
    if (!(x & kXcsrEnabled)) {
        p_.codec.cable().until_answered([&] { p_.codec.cfv1_write_xcsr(static_cast<std::uint8_t>(writable(x) | kXcsrEnabled)); });
        x = p_.codec.cfv1_read_xcsr();
    }
    const bool bus_clock = p_.options.always_bus_clock || p_.clock.clock_source_select();
    // The mask 0x05 covers the enable bit and clock-select bit 2. With the bus clock wanted, a
    // read of 0x01 leads to a write of 0x05. In the other branch 0x05 is first masked with 0xFB
    // and becomes 0x01. If the bits already match, nothing is written.
    if (bus_clock && (x & 0x05) != 0x05) {
        p_.codec.cfv1_write_xcsr(static_cast<std::uint8_t>(writable(x) | 0x05));
        // Switching the clock source can change the debug speed, so the new clock gets time to
        // settle and is measured before XCSR is read again.
        settle_ms(kSyncTimeout);
        p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    } else if (!bus_clock && (x & 0x05) != 0x01) {
        p_.codec.cfv1_write_xcsr(static_cast<std::uint8_t>((writable(x) & 0xFB) | 0x01));
        settle_ms(kSyncTimeout);
        p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    }
    p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    x = p_.codec.cfv1_read_xcsr();
    // A read of all ones would pass the enable test, so 0xFF is ruled out separately.
    return x != 0xFF && (x & kXcsrEnabled) && p_.clock.sync_ok();
}

bool Cfv1Connection::cfv1_enter_background() {
    p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    if (!p_.clock.sync_ok() || !cfv1_enable_bdm())
        return false;
    // The whole kXcsrReady mask has to match; a partial match still sends BACKGROUND. A target
    // that is already ready goes straight to the wait.
    if ((p_.codec.cfv1_read_xcsr() & kXcsrReady) != kXcsrReady)
        p_.codec.cable().until_answered([&] { p_.codec.cfv1_background(); });
    return p_.run.cfv1_wait_for_halt();
}

void Cfv1Connection::cfv1_reset_to_halt() {
    p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    // Without a measured clock nothing is sent, and the stored security answer stays valid because
    // no reset took place.
    if (p_.clock.frequency() == 0)
        return;
    p_.codec.cfv1_write_csr2(0x02);
    p_.codec.cfv1_write_csr2(0x03);
    // A reset reloads the security option: what was read before no longer holds.
    check_pending_ = true;
    if (reset_delay_ms_)
        delay_ms(reset_delay_ms_);
    settle_ms(50);
    p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    // The result is dropped because this method reports nothing. Callers find out through
    // cfv1_test_target or the halt state whether the reset worked.
    if (p_.clock.frequency() != 0)
        cfv1_enter_background();
}

bool Cfv1Connection::cfv1_test_target() {
    p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
    if (p_.clock.frequency() == 0)
        return false;
    if ((p_.codec.cfv1_read_xcsr() & kXcsrReady) != kXcsrReady)
        return false;
    // A0 serves as scratch: its value is saved, a pattern is written and read back, and the old
    // value is restored before the comparison decides. The XCSR check above comes first so that no
    // register is accessed on a target that isn't ready.
    const std::uint32_t saved = p_.codec.cfv1_get_add_reg(0);
    p_.codec.cfv1_put_add_reg(0, 0x12345678);
    const std::uint32_t read = p_.codec.cfv1_get_add_reg(0);
    p_.codec.cfv1_put_add_reg(0, saved);
    return read == 0x12345678;
}

std::uint16_t Cfv1Connection::cfv1_test_address_register() {
    // A dead target must only fail the test, not bring up the connection dialog.
    const bool checking = p_.codec.cable().link_check_enabled();
    p_.codec.cable().set_link_check(false);
    const std::uint32_t saved = p_.codec.cfv1_get_add_reg(3);
    p_.codec.cfv1_put_add_reg(3, 0x12345678);
    // Two different patterns are used so that a line stuck at one value cannot pass by chance.
    const bool first = p_.codec.cfv1_get_add_reg(3) == 0x12345678;
    p_.codec.cfv1_put_add_reg(3, 0x7A224489);
    const bool second = p_.codec.cfv1_get_add_reg(3) == 0x7A224489;
    const bool ok = first && second && p_.codec.cable().link_good();
    p_.codec.cfv1_put_add_reg(3, saved);
    p_.codec.cable().set_link_check(checking);
    // Two results share the word: bit 0 is the test, bit 8 the link-check setting found on entry.
    // A pass with checking on gives 0x0101, a failure 0x0100, so a caller has to mask bit 0.
    return static_cast<std::uint16_t>((checking ? 0x0100 : 0) | (ok ? 1 : 0));
}

bool Cfv1Connection::cfv1_test_data_register() {
    // With the check turned off the answer is true, which also keeps cfv1_open_port_and_connect
    // from starting the dialog.
    if (!register_check_)
        return true;
    const std::uint32_t saved = p_.codec.cfv1_get_add_reg(0);
    p_.codec.cfv1_put_add_reg(0, 0x12345678);
    const bool ok = p_.codec.cfv1_get_add_reg(0) == 0x12345678;
    p_.codec.cfv1_put_add_reg(0, saved);
    return ok;
}

void Cfv1Connection::flash_blank_check() {
    // The controller refuses every command until its clock divider is loaded; without a
    // measured clock there is no divider to load, and no command runs.
    flash::FlashControllerRoutines routines(*this, p_.codec.cable().timer(), flash::FlashControllerMap::coldfire_v1());
    routines.second_block = second_block_;
    if (routines.init_flash_clock(p_.clock.frequency()))
        routines.flash_blank_check();
}

void Cfv1Connection::cfv1_check_secure_and_erase() {
    if (!erase_allowed_ || p_.clock.cfv1_sync_clock(kSyncTimeout) == 0)
        return;
    if (cfv1_is_secure())
        flash_blank_check(); // a blank part reads unsecured afterwards
    if (!cfv1_is_secure())
        return;
    p_.host.status_line("Device is Secure.");
    if (!p_.host.ask_yes_no("Device is secure. Erase?"))
        return;
    p_.host.status_line("");
    p_.host.status_text("Device is secured. Erasing ...");
    // The clock is measured again after the question, since the user may have taken any time to
    // answer and the divider depends on the present frequency.
    const std::int32_t f = p_.clock.cfv1_sync_clock(kSyncTimeout);
    const std::optional<std::uint8_t> divider = flash::compute_fcdiv(f);
    if (!divider) {
        // No flash command runs on a divider computed from a failed measurement or from a
        // clock the divider cannot serve.
        p_.host.status_line(f == 0 ? "No target clock measured: the device was not erased."
                                 : flash::fcdiv_refusal(f) + " The device was not erased.");
        return;
    }
    // The divider has to be in CSR3 before the erase starts. In 0x87, bits 7 and 1 are the write
    // meanings "halt" and "erase" described in cfv1_enable_bdm, and bits 2 and 0 are the clock
    // select and enable.
    p_.codec.cfv1_write_csr3(*divider);
    p_.codec.cfv1_write_xcsr(0x87);
    HiresTimer& timer = p_.codec.cable().timer();
    const std::uint64_t start = timer.read_microseconds();
    // XCSR is polled directly, about once a millisecond for up to 5 seconds, because
    // cfv1_is_secure could return its stored answer. When the secure bit clears, the reset makes
    // the new state take effect and marks the stored answer as out of date. A time-out just
    // returns, and the caller's next target test shows the failure.
    while (timer.read_microseconds() - start <= 5'000'000) {
        if (!(p_.codec.cfv1_read_xcsr() & kXcsrSecure)) {
            cfv1_reset_to_halt();
            return;
        }
        delay_ms(1);
    }
}

// Tries ever stronger measures until cfv1_test_target passes: a reset, a power cycle by the cable,
// one by its relays, an erase of a secured part, a power cycle by the user, and a last erase
// attempt. It returns false only when the test after the last one fails too.
bool Cfv1Connection::cfv1_connect_sequence() {
    // demo_refuse turns synchronisation off, so a new attempt has to turn it on before the first
    // reset.
    p_.clock.set_sync_enabled(true);
    p_.clock.set_quiet(false);
    cfv1_reset_to_halt();
    if (!cfv1_test_target()) {
        p_.cable_commands.cf_cable_check_reset();
        const std::string name = p_.codec.cable().description();
        if (p_.codec.cable().windriver() &&
            (name_contains(name, "REF") || name_contains(name, "DEV") || name_contains(name, "DEMO"))) {
            // A board the cable powers: switch it off and on with BKGD held low.
            p_.cable_commands.cf_cable_line_low();
            p_.cable_commands.cable_escape(32, true);
            delay_ms(250);
            p_.cable_commands.cable_escape(33, true);
            if (reset_delay_ms_)
                delay_ms(reset_delay_ms_);
            p_.cable_commands.cf_cable_line_release();
            delay_ms(5);
            if (cfv1_test_target()) {
                p_.cable_commands.cf_cable_check_reset();
                return true;
            }
        }
        if (p_.codec.cable().kind().power_relays && p_.codec.cable().power().use_relays) {
            // The line is pulled low before the power goes and released only after the supply is
            // back and the reset delay has passed, so the target sees it low as it starts.
            p_.cable_commands.cf_cable_line_low();
            p_.codec.cable().cable_power_off();
            p_.codec.cable().cable_power_on(p_.codec.cable().power().voltage_code);
            if (reset_delay_ms_)
                delay_ms(reset_delay_ms_);
            p_.cable_commands.cf_cable_line_release();
            delay_ms(10);
            if (cfv1_test_target()) {
                p_.cable_commands.cf_cable_check_reset();
                return true;
            }
        }
        cfv1_check_secure_and_erase();
        if (!cfv1_test_target()) {
            bool ok = false;
            // The limit corresponds to a reading of 51: 51 * 5 / 255 is 1, while 50 stays below
            // it. With less than that, the user isn't asked to cycle the power and the code goes
            // straight to the last erase attempt.
            if (p_.cable_commands.cf_cable_read_target_voltage() * 5 / 255 >= 1) {
                p_.cable_commands.cf_cable_line_low();
                p_.host.power_cycle();
                p_.cable_commands.cf_cable_line_release();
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
    p_.cable_commands.cf_cable_check_reset();
    return true;
}

void Cfv1Connection::demo_refuse() {
    // The zero divider has to be set before it is applied. Synchronisation stays off afterwards
    // until cfv1_connect_sequence enables it again.
    p_.clock.set_divider(0);
    p_.clock.cfv1_apply_speed_divider();
    p_.clock.set_sync_enabled(false);
}

bool Cfv1Connection::cfv1_check_demo_board() {
    bool ok = cfv1_connect_sequence();
    p_.codec.cfv1_get_control(kPc);
    if (p_.options.connect_twice) {
        // The second run replaces the result of the first, so a success followed by a failure
        // counts as a failure.
        ok = cfv1_connect_sequence();
        p_.codec.cfv1_get_control(kPc);
    }
    const std::string name = p_.codec.cable().description();
    if (ok && p_.codec.cable().windriver() && name_contains(name, "DEMO9S08")) {
        // A demonstration board of another family's part: never driven as a ColdFire target.
        ok = false;
        demo_refuse();
    }
    if (ok && p_.codec.cable().windriver() && name_contains(name, "ZIRARE")) {
        p_.cable_commands.cable_escape(36);
        // The board is accepted only if the cable reads 0x0000 after the first write and 0xFFFF
        // after the second.
        p_.codec.cfv1_write_data_word(0xFF8006, 0x0008);
        p_.cable_commands.cable_escape(38);
        bool right = p_.codec.cable().cable_receive_word() == 0x0000;
        p_.codec.cfv1_write_data_word(0xFF8006, 0x0808);
        p_.cable_commands.cable_escape(38);
        // The cable word is compared before right is tested, so it is read even when the first
        // check has failed. With the operands swapped, the reply would stay unread.
        right = p_.codec.cable().cable_receive_word() == 0xFFFF && right;
        p_.codec.cfv1_write_data_word(0xFF8006, 0x0000);
        p_.cable_commands.cable_escape(37);
        if (!right) {
            ok = false;
            demo_refuse();
        }
    }
    // Erased flash reads 0xFF, so that value means no trim is stored and the clock is left as it
    // is.
    if (ok && p_.codec.cfv1_read_data_byte(0x3FF) != 0xFF) {
        // The factory trim stored in flash.
        const std::uint8_t trim = p_.codec.cfv1_read_data_byte(0x3FF);
        const std::uint8_t fine = p_.codec.cfv1_read_data_byte(0x3FE) & 1;
        const std::uint8_t control = p_.codec.cfv1_read_data_byte(0xFF803B);
        if (p_.options.stored_trim == StoredTrimWrite::with_bit5_pulse) {
            // Bit 0 is replaced by the fine trim and bit 5 is raised for the first write, then
            // cleared. With fine 1 and control 0x10 the register gets 0x31, then 0x11.
            const auto t = static_cast<std::uint8_t>(fine | (control & 0xFE) | 0x20);
            p_.codec.cfv1_write_data_byte(0xFF803A, trim);
            p_.codec.cfv1_write_data_byte(0xFF803B, t);
            p_.codec.cfv1_write_data_byte(0xFF803B, static_cast<std::uint8_t>(t & 0xDF));
        } else {
            p_.codec.cfv1_write_data_byte(0xFF803B, static_cast<std::uint8_t>((control & 0xFE) | fine));
            p_.codec.cfv1_write_data_byte(0xFF803A, trim);
        }
        p_.clock.set_reported(1);
        // The trim changes the target's clock, so the speed is measured again before the target is
        // tested. If the test fails, the connection is built up from the start.
        p_.clock.cfv1_sync_and_set_speed(kSyncTimeout);
        if (!cfv1_test_target())
            ok = cfv1_connect_sequence();
    }
    return ok;
}

bool Cfv1Connection::cfv1_force_background() {
    check_pending_ = true;
    p_.codec.cable().cable_detect_interface();
    if (!p_.codec.cable().link_good()) {
        // No cable answered: every step of the connection would detect it again and wait
        // out its time-out. The build's failure policy decides at once (the connection
        // dialog, the script's exit code, the failed export).
        p_.codec.cable().cable_check_link();
        return false;
    }
    bool ok = cfv1_check_demo_board();
    if (ok) {
        cfv1_enter_background();
        if (p_.options.load_reset_vectors) {
            for (int i = 0; i < 2; ++i) {
                // The ColdFire vector table holds the initial stack pointer at address 0 and the
                // initial PC at 4, so these go to A7 and the PC. set_pc only stores the value;
                // cfv1_put_pc follows to send it.
                p_.run.set_pc(p_.codec.cfv1_read_data_long(4));
                p_.run.cfv1_put_pc();
                p_.codec.cfv1_put_add_reg(7, p_.codec.cfv1_read_data_long(0));
            }
        }
        // Only bit 0 counts. Bit 8 reports the link-check setting, and a failed 0x0100 would
        // otherwise read as true.
        ok = (cfv1_test_address_register() & 1) != 0;
    }
    return ok;
}

void Cfv1Connection::cfv1_open_port_and_connect(ConnectionRecovery& recovery) {
    p_.codec.cable().cable_detect_interface();
    // The dialog loop calls this method itself. Returning here stops a second dialog from opening
    // inside the first and leaves the connecting to the loop.
    if (dialog_active_)
        return;
    // A cable that did not answer is not identified again (another time-out): the failure
    // policy decides at once, as the connection's own look at the cable would.
    if (p_.codec.cable().link_good()) {
        cfv1_force_background();
    } else {
        check_pending_ = true;
        p_.codec.cable().cable_check_link();
    }
    // The register test, not the result of cfv1_force_background, decides whether the dialog
    // appears.
    if (!cfv1_test_data_register())
        cfv1_connection_dialog_loop(recovery);
}

void Cfv1Connection::cfv1_connection_dialog_loop(ConnectionRecovery& recovery) {
    dialog_active_ = true;
    // The flag is cleared however the loop is left, by return or by an exception. If it stayed
    // set, later calls of cfv1_open_port_and_connect would only detect the cable.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{dialog_active_};
    for (;;) {
        if (recovery.show_dialog() != ConnectionRecovery::Choice::connect)
            recovery.abort_session();
        if (recovery.open_chosen_port(p_.codec.cable())) {
            cfv1_open_port_and_connect(recovery);
            // With dialog_active_ set, the call above stops after detecting the interface, so the
            // connection itself is made here.
            cfv1_force_background();
            if (cfv1_test_data_register())
                return;
        } else {
            p_.host.status_line("Unable to open specified port.");
        }
    }
}

} // namespace varnok::coldfire
