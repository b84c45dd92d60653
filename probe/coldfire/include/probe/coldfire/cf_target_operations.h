#pragma once
// The target operation table (probe/interface/debug_target.h) on the ColdFire cores: the V1
// layer and the V2/V3/V4 layer each implement it once. What the two share — the register
// numbering (D0-D7, A0-A7, SR, PC, VBR), memory by access size with the layer's bus-error
// flag, breakpoint slots counted from 0 — is written here once over a few core primitives.
#include <array>
#include <cstdint>

#include "probe/coldfire/cfv1_target.h"
#include "probe/coldfire/v234_target.h"
#include "probe/interface/debug_target.h"

namespace varnok::coldfire {

// Register numbers of every ColdFire core in the table.
namespace cf_register {
inline constexpr unsigned kD0 = 0;   // D0-D7: 0-7
inline constexpr unsigned kA0 = 8;   // A0-A7: 8-15
inline constexpr unsigned kSr = 16;
inline constexpr unsigned kPc = 17;
inline constexpr unsigned kVbr = 18;
inline constexpr unsigned kCount = 19;
}  // namespace cf_register

// The ColdFire registers as the table numbers them.
std::span<const TargetRegister> coldfire_registers();

class ColdFireOperations : public TargetOperations {
public:
    std::optional<std::uint32_t> read_memory(std::uint32_t address, AccessSize size) override;
    bool write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) override;
    bool read_block(std::uint32_t address, std::span<std::uint8_t> out) override;
    bool read_block_marked(std::uint32_t address, AccessSize element, std::span<std::uint8_t> out,
                           std::span<std::uint8_t> errors) override;
    std::optional<std::uint32_t> read_program_word(std::uint32_t address, bool sequential) override;
    bool write_program_word(std::uint32_t address, std::uint16_t value) override;
    std::span<const TargetRegister> registers() const override { return coldfire_registers(); }
    std::optional<std::uint32_t> read_register(unsigned number) override;
    bool write_register(unsigned number, std::uint32_t value) override;
    bool read_all_registers(std::span<std::uint32_t> values) override;
    unsigned pc_register() const override { return cf_register::kPc; }
    bool set_hardware_breakpoint(unsigned slot, std::uint32_t address) override;
    bool clear_hardware_breakpoint(unsigned slot) override;
    std::optional<std::uint32_t> read_debug_register(unsigned number) override;
    bool write_debug_register(unsigned number, std::uint32_t value) override;

    // ---- what the ColdFire debug module adds ----
    // The steps of one command share one saved CSR: begin_step (BEFORE_STEP) saves it once
    // and sets single-step mode, step_once goes from the PC and waits for the halt, end_step
    // (AFTER_STEP) puts the CSR back.
    virtual void begin_step() = 0;
    virtual bool step_once() = 0;
    virtual void end_step() = 0;
    // The PC breakpoint trigger armed or not; the slots keep their addresses.
    virtual void set_breakpoints_armed(bool armed) = 0;
    // Background mode from whatever state the core and its link are in; true when halted.
    virtual bool enter_background() = 0;
    // A run from the PC as it is (no forced emulation mode), for a timed run.
    virtual void go() = 0;
    // A run that ended by itself: what the core needs before its next step or run.
    virtual void run_ended() {}
    // A control register by the core's own number (MBAR, RAMBAR, ...); empty on an access error.
    std::optional<std::uint32_t> read_control_register(std::uint32_t number);
    bool write_control_register(std::uint32_t number, std::uint32_t value);
    // All registers, the layer's CPU model (and its register display) following them.
    virtual CfAllRegisters read_cpu_registers() { return get_all(); }

protected:
    // One access with the layer's failure flag cleared before it and read after it.
    template <class Read>
    std::optional<std::uint32_t> checked_read(Read read) {
        clear_access_failed();
        const std::uint32_t value = read();
        if (access_failed()) return std::nullopt;
        return value;
    }
    template <class Write>
    bool checked_write(Write write) {
        clear_access_failed();
        write();
        return !access_failed();
    }

    // ---- the core's own routines ----
    virtual std::uint32_t core_read(std::uint32_t address, unsigned size) = 0;
    virtual void core_write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
    virtual bool core_read_block(std::uint32_t address, std::span<std::uint8_t> out, std::span<std::uint8_t> errors) = 0;
    // The layer's block read by elements of `size` bytes, errors marked per byte.
    virtual bool core_read_sized(std::uint32_t address, unsigned size, std::span<std::uint8_t> out,
                                 std::span<std::uint8_t> errors) = 0;
    virtual std::uint16_t core_read_program(std::uint32_t address, bool sequential) = 0;
    virtual void core_write_program(std::uint32_t address, std::uint16_t value) = 0;
    virtual bool access_failed() const = 0;
    virtual void clear_access_failed() = 0;
    virtual std::uint32_t get_register(bool address, unsigned n) = 0;
    virtual void put_register(bool address, unsigned n, std::uint32_t value) = 0;
    virtual std::uint32_t get_control(unsigned number) = 0;  // SR, PC or VBR by table number
    virtual void put_control(unsigned number, std::uint32_t value) = 0;
    // Any control register by the core's own number.
    virtual std::uint32_t core_get_control(std::uint32_t number) = 0;
    virtual void core_put_control(std::uint32_t number, std::uint32_t value) = 0;
    virtual CfAllRegisters get_all() = 0;
    // Slots counted from 1, as the debug module numbers its PC breakpoint registers.
    virtual void set_slot(unsigned slot, std::uint32_t address) = 0;
    virtual void clear_slot(unsigned slot) = 0;
    virtual std::uint32_t debug_module_read(unsigned number) = 0;
    virtual void debug_module_write(unsigned number, std::uint32_t value) = 0;
};

// The V1 layer as a target (debugger options or the programmers').
class Cfv1Operations final : public ColdFireOperations {
public:
    explicit Cfv1Operations(Cfv1Target& target) : t_(target) {}
    Cfv1Target& layer() { return t_; }

    std::string_view core_name() const override { return "ColdFire V1"; }
    bool connect() override { return t_.cfv1_force_background(); }
    bool reconnect() override;
    bool reset() override;
    bool halt() override;
    void resume() override { t_.cfv1_resume(); }
    bool step() override { return t_.cfv1_single_step(); }
    TargetState status() override { return t_.cfv1_is_halted() ? TargetState::halted : TargetState::running; }
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    unsigned hardware_breakpoint_slots() const override { return 4; }
    void begin_step() override { t_.cfv1_before_step(); }
    bool step_once() override {
        t_.cfv1_go_from_pc();
        return t_.cfv1_wait_for_halt();
    }
    void end_step() override { t_.cfv1_after_step(); }
    void set_breakpoints_armed(bool armed) override {
        if (armed) t_.cfv1_arm_hw_breakpoints();
        else t_.cfv1_disarm_hw_breakpoints();
    }
    bool enter_background() override { return t_.cfv1_enter_background(); }
    void go() override { t_.cfv1_go_from_pc(); }

    // ---- beyond the table ----
    // A control register by the core's own number (0-31); empty for a number it has not.
    std::optional<std::uint32_t> read_control_register(unsigned number);
    bool write_control_register(unsigned number, std::uint32_t value);
    // A block written by accesses of `element` size; false on a bus error.
    bool write_block_sized(std::uint32_t address, AccessSize element, std::span<const std::uint8_t> data) {
        return t_.cfv1_put_data_block(address, data, static_cast<unsigned>(element));
    }

private:
    std::uint32_t core_read(std::uint32_t address, unsigned size) override;
    void core_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    bool core_read_block(std::uint32_t address, std::span<std::uint8_t> out, std::span<std::uint8_t> errors) override;
    bool core_read_sized(std::uint32_t address, unsigned size, std::span<std::uint8_t> out,
                         std::span<std::uint8_t> errors) override {
        return t_.cfv1_get_data_block(address, static_cast<std::uint32_t>(out.size()), size, out.data(), errors.data());
    }
    std::uint16_t core_read_program(std::uint32_t address, bool sequential) override {
        return sequential ? t_.cfv1_read_next_prog_word(address) : t_.cfv1_read_prog_word(address);
    }
    void core_write_program(std::uint32_t address, std::uint16_t value) override { t_.cfv1_write_prog_word(address, value); }
    bool access_failed() const override { return t_.bus_error; }
    void clear_access_failed() override { t_.bus_error = false; }
    std::uint32_t get_register(bool address, unsigned n) override;
    void put_register(bool address, unsigned n, std::uint32_t value) override;
    std::uint32_t get_control(unsigned number) override;
    void put_control(unsigned number, std::uint32_t value) override;
    std::uint32_t core_get_control(std::uint32_t number) override { return t_.cfv1_get_control(number); }
    void core_put_control(std::uint32_t number, std::uint32_t value) override { t_.cfv1_put_control(number, value); }
    CfAllRegisters get_all() override;
    void set_slot(unsigned slot, std::uint32_t address) override { t_.cfv1_set_hw_breakpoint(address, slot); }
    void clear_slot(unsigned slot) override { t_.cfv1_clear_hw_breakpoint(slot); }
    std::uint32_t debug_module_read(unsigned number) override { return t_.cfv1_read_debug_module(number); }
    void debug_module_write(unsigned number, std::uint32_t v) override { t_.cfv1_write_debug_module(number, v); }

    Cfv1Target& t_;
};

// The V2/V3/V4 layer as a target.
class Cfv234Operations final : public ColdFireOperations {
public:
    explicit Cfv234Operations(Cfv234Target& target) : t_(target) {}
    Cfv234Target& layer() { return t_; }

    std::string_view core_name() const override { return "ColdFire V2/V3/V4"; }
    bool connect() override { return t_.cfz_connect_port(); }
    bool reconnect() override { return t_.cfz_go_to_background(); }
    bool reset() override { return t_.cfz_force_background_mode(); }
    bool halt() override { return t_.cfz_go_to_background(); }
    void resume() override { t_.cfz_resume(); }
    bool step() override;
    TargetState status() override { return t_.cfz_target_halted() ? TargetState::halted : TargetState::running; }
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;
    unsigned hardware_breakpoint_slots() const override {
        return static_cast<unsigned>(t_.debug.hardware_breakpoint_slots);
    }
    void begin_step() override { t_.cfz_before_step(); }
    bool step_once() override {
        t_.cfz_single_step();
        return t_.cfz_wait_for_freeze();
    }
    void end_step() override { t_.cfz_after_step(); }
    void set_breakpoints_armed(bool armed) override {
        if (armed) t_.cfz_arm_hw_breakpoints();
        else t_.cfz_disarm_hw_breakpoints();
    }
    // The CSR as it was before the run once the core is halted.
    bool enter_background() override;
    void go() override { t_.cfz_go_from_pc(); }
    // BKPT released and the CSR as it was before the run.
    void run_ended() override;
    // cfz_get_cpu_things: the layer's register display follows too.
    CfAllRegisters read_cpu_registers() override;

private:
    std::uint32_t core_read(std::uint32_t address, unsigned size) override;
    void core_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    bool core_read_block(std::uint32_t address, std::span<std::uint8_t> out, std::span<std::uint8_t> errors) override;
    bool core_read_sized(std::uint32_t address, unsigned size, std::span<std::uint8_t> out,
                         std::span<std::uint8_t> errors) override {
        return t_.cfz_get_data_block(address, static_cast<std::uint32_t>(out.size()), size, out.data(), errors.data());
    }
    std::uint16_t core_read_program(std::uint32_t address, bool sequential) override {
        return sequential ? t_.cfz_read_next_prog_word(address) : t_.cfz_read_prog_word(address);
    }
    void core_write_program(std::uint32_t address, std::uint16_t value) override { t_.cfz_write_prog_word(address, value); }
    bool access_failed() const override { return t_.bdm.last_access_failed; }
    void clear_access_failed() override { t_.bdm.last_access_failed = false; }
    std::uint32_t get_register(bool address, unsigned n) override;
    void put_register(bool address, unsigned n, std::uint32_t value) override;
    std::uint32_t get_control(unsigned number) override;
    void put_control(unsigned number, std::uint32_t value) override;
    std::uint32_t core_get_control(std::uint32_t number) override { return t_.cfz_get_control(number); }
    void core_put_control(std::uint32_t number, std::uint32_t value) override { t_.cfz_put_control(number, value); }
    CfAllRegisters get_all() override;
    void set_slot(unsigned slot, std::uint32_t address) override { t_.cfz_set_hw_breakpoint(address, slot); }
    void clear_slot(unsigned slot) override { t_.cfz_clear_hw_breakpoint(slot); }
    std::uint32_t debug_module_read(unsigned number) override { return t_.cfz_read_debug_module(number); }
    void debug_module_write(unsigned number, std::uint32_t v) override { t_.cfz_write_debug_module(number, v); }

    Cfv234Target& t_;
};

}  // namespace varnok::coldfire
