// The ColdFire V1 part's run control: the CPU model, GO, the step pair, the halt waits and the
// debug module's PC breakpoints.
#include "probe/coldfire/cfv1_run_control.h"

namespace varnok::coldfire {

using namespace cfv1;

std::uint32_t Cfv1RunControl::cfv1_get_pc() { return model_get(CfModelRegister::pc); }

void Cfv1RunControl::cfv1_put_pc() { model_put(CfModelRegister::pc, cpu_.pc); }

std::uint32_t Cfv1RunControl::cfv1_get_vbr() { return model_get(CfModelRegister::vbr); }

void Cfv1RunControl::cfv1_put_vbr(std::uint32_t value) { model_put(CfModelRegister::vbr, value); }

std::uint16_t Cfv1RunControl::cfv1_get_ccr() { return static_cast<std::uint16_t>(model_get(CfModelRegister::sr)); }

void Cfv1RunControl::cfv1_put_ccr(std::uint16_t value) { model_put(CfModelRegister::sr, value); }

CfModelView Cfv1RunControl::model_view() { return {cpu_.pc, cpu_.sr, cpu_.vbr, codec_.display(), {kPc, kSr, kVbr}, true}; }

void Cfv1RunControl::cfv1_get_cpu_things() { model_get_all(); }

// ---- debug module -------------------------------------------------------------------------

void Cfv1RunControl::cfv1_set_hw_breakpoint(std::uint32_t address, unsigned slot) {
    static constexpr unsigned kSlots[5] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    if (slot < 1 || slot > 4)
        return;
    codec_.cfv1_write_debug_module(kTdr, 0);
    codec_.cfv1_write_debug_module(kSlots[slot], slot == 1 ? address : address | 1); // bit 0: valid
    codec_.cfv1_write_debug_module(kPbmr, 0);
    codec_.cfv1_write_debug_module(kTdr, kTdrArmed);
}

void Cfv1RunControl::cfv1_clear_hw_breakpoint(unsigned slot) {
    static constexpr unsigned kSlots[5] = {0, kPbr, kPbr1, kPbr2, kPbr3};
    if (slot < 1 || slot > 4)
        return;
    codec_.cfv1_write_debug_module(kTdr, 0);
    codec_.cfv1_write_debug_module(kSlots[slot], 0);
}

// ---- run control --------------------------------------------------------------------------

void Cfv1RunControl::cfv1_force_emu() {
    codec_.trace_enter("FORCE_EMU");
    codec_.cfv1_write_debug_module(kCsr, codec_.cfv1_read_debug_module(kCsr) | 0x4000);
    codec_.trace_leave();
}

void Cfv1RunControl::cfv1_go_from_pc() {
    cfv1_get_pc();
    cfv1_put_pc();
    codec_.cfv1_go();
    if (options_.resync_after_go) {
        codec_.cable().settle_milliseconds(12);
        clock_.cfv1_sync_and_set_speed(kSyncTimeout);
    }
}

void Cfv1RunControl::cfv1_resume() {
    codec_.trace_enter("RESUME");
    cfv1_force_emu();
    cfv1_go_from_pc();
    codec_.trace_leave();
}

void Cfv1RunControl::cfv1_before_step() {
    codec_.trace_enter("BEFORE_STEP");
    if (!step_in_progress_) {
        step_saved_csr_ = codec_.cfv1_read_debug_module(kCsr);
        step_in_progress_ = true;
    }
    const bool mask = options_.step_always_masks_interrupts || no_ints_during_step_;
    codec_.cfv1_write_debug_module(kCsr, step_saved_csr_ | (mask ? 0x4030u : 0x4010u));
    codec_.trace_leave();
}

void Cfv1RunControl::cfv1_after_step() {
    codec_.trace_enter("AFTER_STEP");
    codec_.cfv1_write_debug_module(kCsr, step_saved_csr_ & 0xBFEFu);
    step_in_progress_ = false;
    codec_.trace_leave();
}

bool Cfv1RunControl::cfv1_single_step() {
    codec_.trace_enter("SINGLE_STEP");
    cfv1_before_step();
    cfv1_go_from_pc();
    const bool halted = cfv1_wait_for_halt();
    cfv1_after_step();
    codec_.trace_leave();
    return halted;
}

bool Cfv1RunControl::cfv1_wait_for_halt() {
    codec_.set_last_value(0);
    for (int poll = 0; poll < 200; ++poll) {
        if (cfv1_is_halted())
            return true;
    }
    return false;
}

bool Cfv1RunControl::cfv1_wait_halt_or_key() {
    codec_.set_last_value(0);
    for (;;) {
        if (cfv1_is_halted())
            return true;
        if (host_.key_waiting() || !codec_.cable().link_good())
            return false;
        if (options_.idle_between_halt_polls)
            codec_.cable().timer().delay_milliseconds(1);
    }
}

bool Cfv1RunControl::cfv1_wait_halt_or_key_delay(std::int32_t n) {
    if (cfv1_wait_halt_or_key())
        return true;
    if (!codec_.cable().link_good())
        return false;
    host_.status_text(" Canceling ... ");
    for (std::int32_t more = n / 2; more > 0; --more) {
        codec_.cable().timer().delay_milliseconds(1);
        if (cfv1_is_halted())
            return true;
    }
    return false;
}

} // namespace varnok::coldfire
