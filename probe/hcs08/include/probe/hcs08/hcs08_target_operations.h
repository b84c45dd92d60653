#pragma once
// The target operation table (probe/interface/debug_target.h) on the HCS08 core over its
// background-debug layer: 16-bit addresses, the registers A, HX, SP, PC and CCR, the one
// hardware breakpoint of the background debug controller (its BKPT register), and the
// controller's status/control register and BKPT as the debug registers 0 and 1.
#include <cstdint>

#include "probe/hcs08/bdm.h"
#include "probe/hcs08/hcs08_register_numbers.h"
#include "probe/interface/debug_target.h"

namespace varnok::hcs08 {

class Hcs08Operations final : public TargetOperations {
public:
    explicit Hcs08Operations(bdm::Hcs08Bdm& bdm) : b_(bdm) {}
    bdm::Hcs08Bdm& layer() { return b_; }

    std::string_view core_name() const override { return "HCS08"; }
    bool connect() override;
    bool reconnect() override { return b_.bdm_enter_background(); }
    bool reset() override;
    bool halt() override { return b_.bdm_enter_background(); }
    void resume() override { b_.bdm_go(); }
    bool step() override;
    // TRACE1 alone: the debugger polls for the halt itself.
    void begin_step() override { b_.bdm_trace_one(); }
    TargetState status() override { return b_.bdm_status_active() ? TargetState::halted : TargetState::running; }

    std::optional<std::uint32_t> read_memory(std::uint32_t address, AccessSize size) override;
    bool write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) override;
    bool read_block(std::uint32_t address, std::span<std::uint8_t> out) override;
    bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) override;

    std::span<const TargetRegister> registers() const override;
    std::optional<std::uint32_t> read_register(unsigned number) override;
    bool write_register(unsigned number, std::uint32_t value) override;
    bool read_all_registers(std::span<std::uint32_t> values) override;
    unsigned pc_register() const override { return hcs08_register::kPc; }

    unsigned hardware_breakpoint_slots() const override { return 1; }
    bool set_hardware_breakpoint(unsigned slot, std::uint32_t address) override;
    bool clear_hardware_breakpoint(unsigned slot) override;
    std::optional<std::uint32_t> read_debug_register(unsigned number) override;
    bool write_debug_register(unsigned number, std::uint32_t value) override;

    // ---- beyond the table ----
    // Every register at once (values as registers() numbers them) in the controller's one
    // write of all five.
    bool write_all_registers(std::span<const std::uint32_t> values);
    // One instruction without waiting for the halt: the caller polls the status itself.
    void start_step() { b_.bdm_trace_one(); }
    // The debugger's first contact whatever the layer's build: the cable identified afresh,
    // the target reset into background (power cycled where the options allow), the PC from
    // the reset vector, the breakpoint register's self test.
    bool connect_with_reset() { return b_.debugger_connect_target(); }

private:
    // Whether `size` bytes from `address` lie in the 64 KB the core addresses.
    static bool in_range(std::uint32_t address, std::size_t size) { return address + size <= 0x10000u; }
    std::uint32_t value_of(unsigned number) const;

    bdm::Hcs08Bdm& b_;
};

}  // namespace varnok::hcs08
