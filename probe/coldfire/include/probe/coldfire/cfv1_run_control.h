#pragma once
// Running the ColdFire V1 part: the CPU model (PC, SR, VBR as the layer last read or wrote
// them), GO from the PC with emulation mode forced, the step pair around one instruction (the
// CSR saved once and the single-step bits set, then put back), the waits for the halt, and
// the debug module's PC breakpoints.
#include <cstdint>
#include <string>

#include "probe/coldfire/cf_model_registers.h"
#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_codec.h"
#include "probe/coldfire/cfv1_host.h"
#include "probe/coldfire/cfv1_options.h"

namespace varnok::coldfire {

class Cfv1RunControl final : private CfModelRegisters {
public:
    // All must outlive the part.
    Cfv1RunControl(Cfv1Codec& codec, Cfv1Clock& clock, const Cfv1Options& options, Cfv1Host& host)
        : codec_(codec), clock_(clock), options_(options), host_(host) {}
    Cfv1RunControl(const Cfv1RunControl&) = delete;
    Cfv1RunControl& operator=(const Cfv1RunControl&) = delete;

    // ---- the CPU model ----
    const CfCpuModel& cpu() const { return cpu_; }
    // The PC the next GO starts from.
    void set_pc(std::uint32_t pc) { cpu_.pc = pc; }
    // The model takes what a read of all registers found.
    void follow(const CfAllRegisters& all) { cpu_.follow(all); }
    std::uint32_t cfv1_get_pc();
    void cfv1_put_pc();
    std::uint32_t cfv1_get_vbr();
    void cfv1_put_vbr(std::uint32_t value);
    std::uint16_t cfv1_get_ccr();
    void cfv1_put_ccr(std::uint16_t value);
    void cfv1_get_cpu_things();

    // ---- the debug module's PC breakpoints (slots 1 to 4) ----
    void cfv1_set_hw_breakpoint(std::uint32_t address, unsigned slot);
    void cfv1_clear_hw_breakpoint(unsigned slot);
    void cfv1_arm_hw_breakpoints() { codec_.cfv1_write_debug_module(cfv1::kTdr, cfv1::kTdrArmed); }
    void cfv1_disarm_hw_breakpoints() { codec_.cfv1_write_debug_module(cfv1::kTdr, 0); }

    // ---- run control ----
    void cfv1_force_emu();
    void cfv1_go_from_pc();
    void cfv1_resume();
    void cfv1_before_step();
    void cfv1_after_step();
    bool cfv1_single_step();
    std::uint8_t cfv1_xcsr_halted() { return codec_.cfv1_read_xcsr() & cfv1::kXcsrHalted; }
    bool cfv1_is_halted() { return cfv1_xcsr_halted() != 0; }
    // 200 status reads; true when halted.
    bool cfv1_wait_for_halt();
    // Until halted, a key, or a lost link; true when halted.
    bool cfv1_wait_halt_or_key();
    // The same; after a key, at most n / 2 more polls 1 ms apart.
    bool cfv1_wait_halt_or_key_delay(std::int32_t n);
    // The "No INTs during step" option (the builds that always mask interrupts ignore it).
    bool no_ints_during_step() const { return no_ints_during_step_; }
    void set_no_ints_during_step(bool on) { no_ints_during_step_ = on; }

private:
    // CfModelRegisters: PC, SR (CCR) and VBR by their control-register numbers.
    CfModelView model_view() override;
    std::uint32_t control_get(std::uint32_t number) override { return codec_.cfv1_get_control(number); }
    void control_put(std::uint32_t number, std::uint32_t value) override { codec_.cfv1_put_control(number, value); }
    CfAllRegisters control_get_all() override { return codec_.cfv1_read_all_registers(); }
    void trace_enter(const std::string& text) override { codec_.trace_enter(text); }
    void trace_line(const std::string& text) override { codec_.trace_line(text); }
    void trace_leave() override { codec_.trace_leave(); }

    Cfv1Codec& codec_;
    Cfv1Clock& clock_;
    const Cfv1Options& options_;
    Cfv1Host& host_;
    CfCpuModel cpu_;
    bool no_ints_during_step_ = true;
    bool step_in_progress_ = false;
    std::uint32_t step_saved_csr_ = 0;
};

} // namespace varnok::coldfire
