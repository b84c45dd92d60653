/*
 * Puts the V2/V3/V4 parts behind the virtual interface of ColdFireOperations. A call arrives
 * through the base class and goes on to the packet codec, the access part, the CPU model, the run
 * control or the connection. The adapter holds references and no values of its own: the failure
 * flag lives in the packet part and PC, SR and VBR in the model. A step is split into begin_step,
 * step_once and end_step, so the preparation and the clean-up around the step itself are separate
 * calls.
 */
#pragma once
// The ColdFire V2/V3/V4 core as the target operation table and the ColdFire extension
// (cf_target_operations.h), for the debugger and the programmers.
#include <cstdint>

#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/v234_access.h"
#include "probe/coldfire/v234_connection.h"
#include "probe/coldfire/v234_cpu_model.h"
#include "probe/coldfire/v234_packets.h"
#include "probe/coldfire/v234_run_control.h"

namespace varnok::coldfire {

// The ColdFire V2/V3/V4 core: the target operation table and the ColdFire extension over the
// V2/V3/V4 parts.
class Cfv234Core final : public ColdFireOperations {
public:
    // All must outlive the core.
    Cfv234Core(Cfv234Packets& packets, Cfv234Access& access, Cfv234CpuModel& model, Cfv234RunControl& run,
               Cfv234Connection& connection)
        : packets_(packets), access_(access), model_(model), run_(run), connection_(connection) {}

    std::string_view core_name() const override { return "ColdFire V2/V3/V4"; }
    // One attempt without a dialog; a false result leaves the retry to the caller. reconnect below
    // goes straight to background mode and does not identify the cable again.
    bool connect() override { return connection_.cfz_connect_port(); }
    bool reconnect() override { return run_.cfz_go_to_background(); }
    bool reset() override { return run_.cfz_force_background_mode(); }
    bool halt() override { return run_.cfz_go_to_background(); }
    void resume() override { run_.cfz_resume(); }
    bool step() override;
    // There are two outcomes: whatever the run control does not report as halted comes back as
    // running. A failed access has its own flag, read through access_failed.
    TargetState status() override { return run_.cfz_target_halted() ? TargetState::halted : TargetState::running; }
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    // Asked of the run control at each call, because with breakpoint_slots_from_core the count
    // depends on the detected core; a copy taken before connecting can be out of date.
    unsigned hardware_breakpoint_slots() const override {
        return static_cast<unsigned>(run_.hardware_breakpoint_slots());
    }
    void begin_step() override { run_.cfz_before_step(); }
    // The result is that of the wait, not of starting the step. cfz_after_step is not called here
    // even when the wait returns false, so end_step remains the caller's job.
    bool step_once() override {
        run_.cfz_single_step();
        return run_.cfz_wait_for_freeze();
    }
    void end_step() override { run_.cfz_after_step(); }
    void set_breakpoints_armed(bool armed) override {
        if (armed) run_.cfz_arm_hw_breakpoints();
        else run_.cfz_disarm_hw_breakpoints();
    }
    // The CSR as it was before the run once the core is halted.
    bool enter_background() override;
    void go() override { run_.cfz_go_from_pc(); }
    // BKPT released and the CSR as it was before the run.
    void run_ended() override;
    // cfz_get_cpu_things: the layer's register display follows too.
    CfAllRegisters read_cpu_registers() override;
    // A copy of the values the model holds, with no target access; read_cpu_registers is the call
    // that fetches them.
    CfCpuModel cpu_model() const override { return model_.cpu(); }
    void set_display(CfRegisterDisplay* display) override { access_.set_display(display); }
    bool no_ints_during_step() const override { return run_.no_ints_during_step(); }
    void set_no_ints_during_step(bool on) override { run_.set_no_ints_during_step(on); }

private:
    std::uint32_t core_read(std::uint32_t address, unsigned size) override;
    void core_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    bool core_read_block(std::uint32_t address, std::span<std::uint8_t> out, std::span<std::uint8_t> errors) override;
    // The length passed on is in bytes, whatever the access size: an 8-byte span read as longs
    // passes 8 and size 4, not 2. The length of errors is dropped.
    bool core_read_sized(std::uint32_t address, unsigned size, std::span<std::uint8_t> out,
                         std::span<std::uint8_t> errors) override {
        return access_.cfz_get_data_block(address, static_cast<std::uint32_t>(out.size()), size, out.data(), errors.data());
    }
    std::uint16_t core_read_program(std::uint32_t address, bool sequential) override {
        return sequential ? access_.cfz_read_next_prog_word(address) : access_.cfz_read_prog_word(address);
    }
    void core_write_program(std::uint32_t address, std::uint16_t value) override { access_.cfz_write_prog_word(address, value); }
    bool access_failed() const override { return packets_.last_access_failed(); }
    // Clearing discards an earlier failure, so read the flag first.
    void clear_access_failed() override { packets_.set_last_access_failed(false); }
    std::uint32_t get_register(bool address, unsigned n) override;
    void put_register(bool address, unsigned n, std::uint32_t value) override;
    std::uint32_t get_control(unsigned number) override;
    void put_control(unsigned number, std::uint32_t value) override;
    std::uint32_t core_get_control(std::uint32_t number) override { return access_.cfz_get_control(number); }
    void core_put_control(std::uint32_t number, std::uint32_t value) override { access_.cfz_put_control(number, value); }
    CfAllRegisters get_all() override;
    // The argument order turns round here: slot comes first in the interface, address first in the
    // run control. Both are integers, so a mix-up would still compile.
    void set_slot(unsigned slot, std::uint32_t address) override { run_.cfz_set_hw_breakpoint(address, slot); }
    void clear_slot(unsigned slot) override { run_.cfz_clear_hw_breakpoint(slot); }
    std::uint32_t debug_module_read(unsigned number) override { return access_.cfz_read_debug_module(number); }
    void debug_module_write(unsigned number, std::uint32_t v) override { access_.cfz_write_debug_module(number, v); }

    // The connection holds its own references to packets, access and run control; pass the same
    // objects here, or access_failed would read a different flag from the one its accesses set.
    Cfv234Packets& packets_;
    Cfv234Access& access_;
    Cfv234CpuModel& model_;
    Cfv234RunControl& run_;
    Cfv234Connection& connection_;
};

} // namespace varnok::coldfire
