#pragma once
// Running the ColdFire V2/V3/V4 core: FREEZE and the waits for it, reset into background mode,
// core detection, emulation mode, GO from the PC (timed or not), the step pair around one
// instruction (the CSR saved, the single-step bits set, then put back), the terminal window's
// halt test, the debug module's PC breakpoints, and an algorithm routine started with its
// registers.
#include <cstdint>

#include "probe/coldfire/v234_access.h"
#include "probe/coldfire/v234_cpu_model.h"
#include "probe/coldfire/v234_host.h"
#include "probe/coldfire/v234_packets.h"

namespace varnok::coldfire {

class Cfv234RunControl {
public:
    // All must outlive the part.
    Cfv234RunControl(Cfv234Packets& packets, Cfv234Access& access, Cfv234CpuModel& model);
    Cfv234RunControl(const Cfv234RunControl&) = delete;
    Cfv234RunControl& operator=(const Cfv234RunControl&) = delete;

    // ---- FREEZE and background mode ----
    bool cfz_freeze_asserted();
    bool cfz_target_halted() { return cfz_freeze_asserted(); }
    bool cfz_wait_4_freeze(bool reset);
    void cfz_detect_core_type();
    bool cfz_wait_for_freeze();
    bool cfz_wait_for_freeze_forced();
    void cfz_wait_for_freeze_or_key();
    void cfz_wait_for_freeze_or_key_delay(std::int32_t ms);
    void cfz_wait_for_freeze_or_key_or_signal();
    bool cfz_force_background_mode();
    bool cfz_go_to_background();

    // ---- running ----
    void cfz_force_emu();
    void cfz_go_from_pc();
    void cfz_resume();
    void cfz_resume_and_time();
    void cfz_before_step();
    void cfz_single_step() { cfz_go_from_pc(); }
    void cfz_after_step();
    void cfz_terminal_check_halt(Cfv234TerminalWindow& window);
    // Load the registers an algorithm routine expects and start it at the PC of the model.
    void cfz_put_prog_write_sequence_registers_and_resume(std::uint32_t a7, std::uint32_t d3, std::uint32_t a3,
                                                          std::uint32_t a0);
    // The microsecond stamps around the last timed run.
    std::uint32_t run_start_us() const { return run_start_us_; }
    std::uint32_t run_stop_us() const { return run_stop_us_; }
    // Run control's "No INTs during step" option.
    bool no_ints_during_step() const { return no_ints_during_step_; }
    void set_no_ints_during_step(bool on) { no_ints_during_step_ = on; }

    // ---- hardware breakpoints ----
    void cfz_set_hw_breakpoint(std::uint32_t address, unsigned slot);
    void cfz_clear_hw_breakpoint(unsigned slot);
    void cfz_arm_hw_breakpoints() { access_.cfz_write_debug_module(v234::kTdr, v234::kTdrArmed); }
    void cfz_disarm_hw_breakpoints() { access_.cfz_write_debug_module(v234::kTdr, 0); }
    std::int32_t hardware_breakpoint_slots() const { return hardware_breakpoint_slots_; }
    void set_hardware_breakpoint_slots(std::int32_t slots) { hardware_breakpoint_slots_ = slots; }

    // ---- what core detection and resets keep ----
    v234::CfCoreType core_type() const { return core_type_; }
    void set_core_type(v234::CfCoreType type) { core_type_ = type; }
    bool step_prepared() const { return step_prepared_; }
    // The extra wait after a reset (ms).
    std::uint16_t reset_delay_ms() const { return reset_delay_ms_; }
    void set_reset_delay_ms(std::uint16_t ms) { reset_delay_ms_ = ms; }

private:
    void run_poll_pause();
    // Up to `rounds` FREEZE tests, each miss followed by a DSACK and 1 ms; true on FREEZE.
    bool poll_freeze(int rounds);
    bool run_target_lost(std::uint64_t poll);

    Cfv234Packets& p_;
    Cfv234Access& access_;
    Cfv234CpuModel& model_;
    v234::CfCoreType core_type_ = v234::CfCoreType::cf52xx;
    std::uint16_t reset_delay_ms_ = 0;
    std::int32_t hardware_breakpoint_slots_ = 1;
    bool no_ints_during_step_ = true;
    bool step_prepared_ = false;
    std::uint32_t step_saved_csr_ = 0;
    std::uint32_t run_start_us_ = 0;
    std::uint32_t run_stop_us_ = 0;
    bool hardware_signal_ = false;
};

} // namespace varnok::coldfire
