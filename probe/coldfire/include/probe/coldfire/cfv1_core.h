/*
 * Turns the general debug operations into calls on the V1 parts: program-space access, control
 * registers and the access-failed flag go to the codec, sized block reads to the block transfers,
 * running, stepping and breakpoints to run control, and connecting to the connection. The core
 * holds nothing but references, so the bus-error flag and the no-interrupts switch are shared with
 * everything else that uses the same parts. A step is done whole with step(), or split into
 * begin_step(), step_once() and end_step().
 */
#pragma once
// The ColdFire V1 core: the target operation table and the ColdFire extension
// (cf_target_operations.h) over the V1 parts, for the debugger, the programmers and the
// library alike.
#include <cstdint>

#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/cfv1_blocks.h"
#include "probe/coldfire/cfv1_codec.h"
#include "probe/coldfire/cfv1_connection.h"
#include "probe/coldfire/cfv1_run_control.h"

namespace varnok::coldfire {

class Cfv1Core final : public ColdFireOperations {
public:
    // All must outlive the core.
    Cfv1Core(Cfv1Codec& codec, Cfv1Blocks& blocks, Cfv1RunControl& run, Cfv1Connection& connection, Cfv1Clock& clock)
        : codec_(codec), blocks_(blocks), run_(run), connection_(connection), clock_(clock) {}

    std::string_view core_name() const override { return "ColdFire V1"; }
    // Goes through cfv1_force_background(), whereas enter_background() below calls
    // cfv1_enter_background(); callers choose between two different connection steps here.
    bool connect() override { return connection_.cfv1_force_background(); }
    bool reconnect() override;
    bool reset() override;
    bool halt() override;
    void resume() override { run_.cfv1_resume(); }
    bool step() override { return run_.cfv1_single_step(); }
    // Asks run control on every call instead of remembering an answer, and knows two states:
    // whatever is not reported halted counts as running.
    TargetState status() override { return run_.cfv1_is_halted() ? TargetState::halted : TargetState::running; }
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    unsigned hardware_breakpoint_slots() const override { return 4; }
    // Opens a split step. The order is begin_step(), step_once(), end_step(): step_once() calls
    // neither cfv1_before_step() nor cfv1_after_step(), so the caller must supply the outer pair.
    void begin_step() override { run_.cfv1_before_step(); }
    // The result is the halt wait's, so false means the go was issued but no halt was reported.
    bool step_once() override {
        run_.cfv1_go_from_pc();
        return run_.cfv1_wait_for_halt();
    }
    void end_step() override { run_.cfv1_after_step(); }
    void set_breakpoints_armed(bool armed) override {
        if (armed) run_.cfv1_arm_hw_breakpoints();
        else run_.cfv1_disarm_hw_breakpoints();
    }
    bool enter_background() override { return connection_.cfv1_enter_background(); }
    // The same start that step_once() uses, but without waiting for a halt; resume() takes a
    // different path, cfv1_resume().
    void go() override { run_.cfv1_go_from_pc(); }
    CfCpuModel cpu_model() const override { return run_.cpu(); }
    void set_display(CfRegisterDisplay* display) override { codec_.set_display(display); }
    bool no_ints_during_step() const override { return run_.no_ints_during_step(); }
    void set_no_ints_during_step(bool on) override { run_.set_no_ints_during_step(on); }

private:
    std::uint32_t core_read(std::uint32_t address, unsigned size) override;
    void core_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    bool core_read_block(std::uint32_t address, std::span<std::uint8_t> out, std::span<std::uint8_t> errors) override;
    // The count comes from out alone. The errors span is passed as a bare pointer, so its length
    // is lost here and the caller must size it to suit.
    bool core_read_sized(std::uint32_t address, unsigned size, std::span<std::uint8_t> out,
                         std::span<std::uint8_t> errors) override {
        return blocks_.cfv1_get_data_block(address, static_cast<std::uint32_t>(out.size()), size, out.data(),
                                          errors.data());
    }
    std::uint16_t core_read_program(std::uint32_t address, bool sequential) override {
        return codec_.read_program_word(address, sequential);
    }
    void core_write_program(std::uint32_t address, std::uint16_t value) override {
        codec_.write_program_word(address, value);
    }
    // The flag lives in the codec, so clearing it below also clears it for the V1 extension and
    // the flash-routine runner on the same codec.
    bool access_failed() const override { return codec_.bus_error(); }
    void clear_access_failed() override { codec_.set_bus_error(false); }
    std::uint32_t get_register(bool address, unsigned n) override;
    void put_register(bool address, unsigned n, std::uint32_t value) override;
    std::uint32_t get_control(unsigned number) override;
    void put_control(unsigned number, std::uint32_t value) override;
    std::uint32_t core_get_control(std::uint32_t number) override { return codec_.cfv1_get_control(number); }
    void core_put_control(std::uint32_t number, std::uint32_t value) override { codec_.cfv1_put_control(number, value); }
    CfAllRegisters get_all() override;
    // The arguments change places: set_slot(2, 0x1000) becomes cfv1_set_hw_breakpoint(0x1000, 2).
    // Both are unsigned numbers, so a swapped call would still compile.
    void set_slot(unsigned slot, std::uint32_t address) override { run_.cfv1_set_hw_breakpoint(address, slot); }
    void clear_slot(unsigned slot) override { run_.cfv1_clear_hw_breakpoint(slot); }
    std::uint32_t debug_module_read(unsigned number) override { return codec_.cfv1_read_debug_module(number); }
    void debug_module_write(unsigned number, std::uint32_t v) override { codec_.cfv1_write_debug_module(number, v); }

    Cfv1Codec& codec_;
    Cfv1Blocks& blocks_;
    Cfv1RunControl& run_;
    Cfv1Connection& connection_;
    Cfv1Clock& clock_;
};

} // namespace varnok::coldfire
