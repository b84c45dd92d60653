#pragma once
// The target operation table (probe/interface/debug_target.h) on the ColdFire cores, with
// the ColdFire extension every core has: the step pair, the breakpoint trigger, background
// entry, control registers by the core's own numbers and the CPU model. The V1 core and the
// V2/V3/V4 core each implement it once; what the two share — the register numbering (D0-D7,
// A0-A7, SR, PC, VBR), memory by access size with the core's bus-error flag, breakpoint slots
// counted from 0 — is written here once over a few core primitives.
#include <array>
#include <cstdint>

#include "probe/coldfire/register_display.h"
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
    // PC, SR and VBR as the core last read or wrote them (nothing is sent).
    virtual CfCpuModel cpu_model() const = 0;
    // The CPU window that register reads keep up to date (may be null).
    virtual void set_display(CfRegisterDisplay* display) = 0;
    // Run control's "No INTs during step" option.
    virtual bool no_ints_during_step() const = 0;
    virtual void set_no_ints_during_step(bool on) = 0;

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

}  // namespace varnok::coldfire
