// Running the ColdFire V2/V3/V4 core: FREEZE and its waits, reset into background, core
// detection, running and stepping, the PC breakpoints and the routine start.
#include <algorithm>

#include "platform/text.h"
#include "probe/coldfire/v234_run_control.h"
#include "probe/interface/connection_settings.h"

namespace varnok::coldfire {

using namespace v234;
using text::hex;

Cfv234RunControl::Cfv234RunControl(Cfv234Packets& packets, Cfv234Access& access, Cfv234CpuModel& model)
    : p_(packets), access_(access), model_(model) {}

// ---- FREEZE ------------------------------------------------------------------------------

bool Cfv234RunControl::cfz_freeze_asserted() {
    if (p_.escape_path()) {
        const std::uint8_t command[] = {7, escape::freeze};
        p_.send_escape(command);
        const std::uint16_t w = p_.cable().cable_receive_word();
        return !p_.escape_lost() && (w >> 8) != 0;
    }
    if (!p_.attached())
        return false;
    // Three readings in a row, 100 microseconds apart: a halted core holds the line.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            p_.timer().delay_microseconds(100);
        if (!(p_.cfz_port_in_byte(p_.status_address()) & port::FREEZE))
            return false;
    }
    return true;
}

bool Cfv234RunControl::cfz_wait_4_freeze(bool reset) {
    p_.trace_enter("WAIT_4_FREEZE");
    // The speeds are set again: raw in the debugger, with floors in the programmer.
    const InterfaceSpeeds s = interface_speeds_for_index(p_.speeds().setting, p_.options().speed_floors);
    for (const InterfaceKind link : kInterfaceKinds)
        p_.set_interface_speed(link, speed_of(s, link));
    if (reset) {
        // BKPT low, then RESET low too, then RESET released with BKPT still low: the core
        // comes out of reset halted.
        p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xF8));
        p_.settle_ms(1);
        p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xF0));
        p_.settle_ms(20);
        p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() | 0xF8));
        p_.settle_ms(5);
    }
    if (reset_delay_ms_ != 0)
        p_.delay_ms(reset_delay_ms_);
    cfz_detect_core_type();
    p_.host().status_line(core_type_message(core_type_));
    const bool frozen = poll_freeze(1000);
    p_.trace_leave();
    return frozen;
}

bool Cfv234RunControl::poll_freeze(int rounds) {
    // A DSACK after each miss ends a bus cycle that may keep the core from halting.
    for (int round = 0; round < rounds; ++round) {
        if (cfz_freeze_asserted())
            return true;
        p_.cfz_do_dsack();
        p_.delay_ms(1);
    }
    p_.cfz_do_dsack();
    p_.delay_ms(1);
    return false;
}

void Cfv234RunControl::cfz_detect_core_type() {
    const std::uint32_t hrl = (access_.cfz_read_debug_module(kCsr) >> 20) & 0x0F;
    CfCoreType type = CfCoreType::cf52xx;
    if (hrl == 1) {
        type = CfCoreType::cf53xx;
    } else if (hrl == 2 || hrl == 3) {
        type = CfCoreType::cf54xx;
    } else if (hrl == 0 || hrl == 9) {
        const std::uint32_t mbar = access_.cfz_get_control(kMbar);
        if (!p_.last_access_failed()) {
            // A part with MBAR: peripherals at 0x20000000 for a moment, one bit set there.
            access_.cfz_put_control(kMbar, 0x20000001);
            const std::uint32_t v = access_.cfz_read_data_long(0x200000C8);
            access_.cfz_write_data_long(0x200000C8, v | 0x20);
            access_.cfz_put_control(kMbar, mbar);
        } else {
            // No MBAR: the chip identification words decide; a test counts only when its
            // read succeeded, and each test reads its word again.
            auto id = [this](std::uint32_t address, unsigned shift, std::initializer_list<std::uint32_t> values) {
                const std::uint32_t w = access_.cfz_read_data_word(address);
                if (p_.last_access_failed())
                    return false;
                return std::find(values.begin(), values.end(), w >> shift) != values.end();
            };
            if (id(0x4011000A, 6, {0x3C, 0x42, 0x43})) {
                const std::uint8_t b = access_.cfz_read_data_byte(0x40100051);
                access_.cfz_write_data_byte(0x40100051, static_cast<std::uint8_t>(b | 0x0F));
                type = CfCoreType::cf5211;
            } else if (id(0x4011000A, 6, {0x2D, 0x2F, 0x30, 0x31})) {
                type = CfCoreType::cf5232;
            } else if (id(0xFC0A000A, 6, {0x44, 0x45})) {
                type = CfCoreType::cf5207;
            } else if (id(0x4011000A, 6, {0x2E, 0x32})) {
                type = CfCoreType::cf5270;
            } else if (id(0x4011000A, 8, {0x20})) {
                type = CfCoreType::cf5280;
            }
        }
    }
    core_type_ = type;
    if (p_.options().breakpoint_slots_from_core) {
        if (hrl == 2 || hrl == 3)
            hardware_breakpoint_slots_ = 4;
        else if (hrl == 0 || hrl == 1 || hrl == 9)
            hardware_breakpoint_slots_ = 1;
    }
}

bool Cfv234RunControl::cfz_wait_for_freeze() {
    p_.trace_enter("WAIT_FOR_FREEZE");
    const bool frozen = poll_freeze(100);
    if (frozen)
        p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xFB));
    p_.trace_leave();
    return frozen;
}

bool Cfv234RunControl::cfz_wait_for_freeze_forced() {
    p_.trace_enter("WAIT_FOR_FREEZE_FORCED");
    bool ok = cfz_wait_4_freeze(true);
    if (!ok) {
        if (p_.options().numbered_messages)
            p_.host().target_error(message::retrying);
        ok = cfz_wait_4_freeze(false);
    }
    if (!ok) {
        p_.trace_line("Failed.");
        p_.trace_leave();
        return false;
    }
    p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xFB));
    p_.trace_leave();
    return true;
}

void Cfv234RunControl::run_poll_pause() {
    // The debugger idles a millisecond between polls; the programmer waits only long enough
    // that a FREEZE poll that reads the line low once does not spin the processor.
    if (p_.options().idle_between_run_polls)
        p_.delay_ms(1);
    else
        p_.timer().delay_microseconds(100);
}

bool Cfv234RunControl::run_target_lost(std::uint64_t poll) {
    // A run ends by FREEZE or a key; it also ends when nothing is there to halt any more: a
    // cable that stopped answering, or (looked at now and then) a target without power.
    if (p_.escape_path() && !p_.cable().link_good())
        return true;
    if (poll % 1024 != 1023)
        return false;
    if (!(p_.cfz_port_in_byte(p_.status_address()) & port::POWER)) {
        p_.trace_line("No power on the target.");
        return true;
    }
    return false;
}

void Cfv234RunControl::cfz_wait_for_freeze_or_key() {
    p_.trace_enter("WAIT_FOR_FREEZE_OR_KEY");
    // The user ends a run that does not halt by a key (or by closing the program).
    for (std::uint64_t poll = 0; !p_.host().key_waiting() && !cfz_freeze_asserted(); ++poll) {
        if (run_target_lost(poll))
            break;
        run_poll_pause();
    }
    p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xFB));
    cfz_after_step();
    p_.trace_leave();
}

void Cfv234RunControl::cfz_wait_for_freeze_or_key_or_signal() {
    p_.trace_enter("WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL");
    for (std::uint64_t poll = 0; !p_.host().key_waiting() && !cfz_freeze_asserted(); ++poll) {
        if (run_target_lost(poll))
            break;
        p_.delay_ms(1);
    }
    hardware_signal_ = false;
    p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xFB));
    cfz_after_step();
    p_.trace_leave();
}

void Cfv234RunControl::cfz_wait_for_freeze_or_key_delay(std::int32_t ms) {
    p_.trace_enter("WAIT_FOR_FREEZE_OR_KEY_DELAY");
    std::int32_t n = ms / 2;
    bool key = false;
    for (std::uint64_t poll = 0;; ++poll) {
        if (p_.host().key_waiting()) {
            key = true;
            break;
        }
        if (cfz_freeze_asserted() || run_target_lost(poll))
            break;
        run_poll_pause();
    }
    if (key) {
        p_.host().status_text(" Cancelling ... ");
        p_.trace_line("... Cancelled");
        while (n > 0 && !cfz_freeze_asserted()) {
            p_.delay_ms(1);
            --n;
        }
    }
    p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xFB));
    cfz_after_step();
    p_.trace_leave();
}

bool Cfv234RunControl::cfz_force_background_mode() {
    p_.trace_enter("FORCE_BACKGROUND_MODE");
    if (p_.escape_path()) {
        p_.cable().cable_detect_interface();
        // A cable that left its identification unanswered is silent: no core to halt or
        // read behind it (the core type and freeze polls would each wait for it again).
        if (!p_.cable().link_good()) {
            p_.trace_leave();
            return false;
        }
    }
    const bool result = cfz_wait_for_freeze_forced();
    // The reset vectors: PC from address 4, the stack pointer from address 0.
    model_.set_pc(access_.cfz_read_data_long(4));
    model_.cfz_put_pc();
    access_.cfz_put_add_reg(7, access_.cfz_read_data_long(0));
    p_.trace_leave();
    return result;
}

bool Cfv234RunControl::cfz_go_to_background() {
    p_.trace_enter("GO_TO_BACKGROUND");
    // BKPT, DSCLK and DSI low; RESET stays as it is.
    p_.set_data_register(static_cast<std::uint8_t>(p_.data_register() & 0xF8));
    const bool ok = cfz_wait_for_freeze();
    if (ok)
        cfz_detect_core_type();
    p_.trace_leave();
    return ok;
}

// ---- running -----------------------------------------------------------------------------

void Cfv234RunControl::cfz_force_emu() {
    p_.trace_enter("FORCE_EMU");
    p_.cfz_bdm_transfer(static_cast<std::uint16_t>(RDMREG + kCsr), false);
    p_.cfz_bdm_transfer(NOP, true);
    const std::uint32_t hi = p_.packet_result() & 0xFFFF;
    p_.cfz_bdm_transfer(NOP, false);
    const std::uint32_t lo = p_.packet_result() & 0xFFFF;
    p_.cfz_bdm_transfer(static_cast<std::uint16_t>(WDMREG + kCsr), false);
    p_.cfz_bdm_transfer(static_cast<std::uint16_t>(hi), false);
    p_.cfz_bdm_transfer(static_cast<std::uint16_t>(lo | kCsrEmulation), false);
    p_.trace_leave();
}

void Cfv234RunControl::cfz_go_from_pc() {
    model_.cfz_get_pc();
    model_.cfz_put_pc();
    // GO raises BKPT; its own answer is not checked (a core that stays halted shows in the
    // FREEZE wait that follows).
    p_.cfz_swap(GO, kGoFirst, kGoTemplate);
}

void Cfv234RunControl::cfz_resume() {
    p_.trace_enter("RESUME");
    cfz_force_emu();
    cfz_go_from_pc();
    p_.trace_leave();
}

void Cfv234RunControl::cfz_resume_and_time() {
    p_.trace_enter("RESUME_AND_TIME");
    cfz_go_from_pc();
    run_start_us_ = p_.timer().read_microseconds_low();
    // Hardly a wait between the polls: the stop stamp is taken as close to the halt as
    // possible (a pause this short is spun, not slept).
    for (std::uint64_t poll = 0; !p_.host().key_waiting() && !cfz_freeze_asserted(); ++poll) {
        if (run_target_lost(poll))
            break;
        p_.timer().delay_microseconds(10);
    }
    run_stop_us_ = p_.timer().read_microseconds_low();
    p_.trace_leave();
}

void Cfv234RunControl::cfz_before_step() {
    p_.trace_enter("BEFORE_STEP");
    if (!step_prepared_)
        step_saved_csr_ = access_.cfz_read_debug_module(kCsr);
    step_prepared_ = true;
    access_.cfz_write_debug_module(kCsr, step_saved_csr_ | (no_ints_during_step_ ? kCsrStepNoInts : kCsrStep));
    p_.trace_leave();
}

void Cfv234RunControl::cfz_after_step() {
    p_.trace_enter("AFTER_STEP");
    if (p_.options().after_step == AfterStep::restore_saved_csr) {
        access_.cfz_write_debug_module(kCsr, step_saved_csr_ & kCsrAfterStepMask);
        step_prepared_ = false;
    } else {
        access_.cfz_write_debug_module(kCsr, 0);
    }
    p_.trace_leave();
}

void Cfv234RunControl::cfz_terminal_check_halt(Cfv234TerminalWindow& window) {
    hardware_signal_ = false;
    if (cfz_freeze_asserted())
        window.set_modal_result(1);
}

// ---- hardware breakpoints ----------------------------------------------------------------

void Cfv234RunControl::cfz_set_hw_breakpoint(std::uint32_t address, unsigned slot) {
    static constexpr unsigned kSlotRegister[] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    if (slot < 1 || slot > 4)
        return;
    // Slots 2 to 4 exist on the V4 debug module only.
    if (slot > 1 && core_type_ != CfCoreType::cf54xx)
        return;
    access_.cfz_write_debug_module(kTdr, 0);
    access_.cfz_write_debug_module(kSlotRegister[slot], slot == 1 ? address : address | 1);
    access_.cfz_write_debug_module(kPbmr, 0);
    access_.cfz_write_debug_module(kTdr, kTdrArmed);
}

void Cfv234RunControl::cfz_clear_hw_breakpoint(unsigned slot) {
    static constexpr unsigned kSlotRegister[] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    const bool v4 = core_type_ == CfCoreType::cf54xx;
    if (slot == 1) {
        access_.cfz_write_debug_module(kTdr, 0);
        if (v4)
            access_.cfz_write_debug_module(kPbr, 0);
    } else if (slot >= 2 && slot <= 4 && v4) {
        access_.cfz_write_debug_module(kTdr, 0);
        access_.cfz_write_debug_module(kSlotRegister[slot], 0);
    }
}

void Cfv234RunControl::cfz_put_prog_write_sequence_registers_and_resume(std::uint32_t a7, std::uint32_t d3,
                                                                      std::uint32_t a3, std::uint32_t a0) {
    p_.trace_enter("put_prog_write_sequence_registers_and_resume($" + hex(a7, 8) + "," + hex(d3, 8) + "," +
                hex(a3, 8) + "," + hex(a0, 8) + "," + hex(model_.cpu().pc, 8) + ")");
    if (p_.starts_routines()) {
        p_.send_escape(EscapeCommand(escape::start_routine).u32(a7).u32(d3).u32(a3).u32(a0).u32(model_.cpu().pc).u8(0).bytes());
        p_.set_last_access_failed(p_.escape_failed(p_.cable().cable_receive_word()));
    } else {
        if (a7 != 0)
            access_.cfz_put_add_reg(7, a7);
        access_.cfz_put_data_reg(3, d3);
        access_.cfz_put_add_reg(3, a3);
        access_.cfz_put_add_reg(0, a0);
        model_.cfz_put_pc();
        cfz_resume();
    }
    p_.trace_leave();
}

} // namespace varnok::coldfire
