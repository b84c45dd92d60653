/*
 * Adapts two abstract interfaces to the background-debug parts, so a caller holding either one
 * drives the same target. Calls that need no extra work are forwarded inline to the run, clock,
 * access, trim or connection part; the rest are only declared here. The core's single data member
 * is its set of references, so clock, security and run state live in the parts and are asked for
 * on each call. The parts must therefore be built before the core and outlive it.
 */
#pragma once
// The HCS08 core: the target operation table (probe/interface/debug_target.h) and the HCS08
// extension over the background-debug parts. 16-bit addresses, the registers A, HX, SP, PC
// and CCR, the one hardware breakpoint of the background debug controller (its BKPT
// register), and the controller's status/control register and BKPT as the debug registers 0
// and 1.
#include <cstdint>

#include "probe/hcs08/bdc_access.h"
#include "probe/hcs08/bdc_clock.h"
#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/connection.h"
#include "probe/hcs08/hcs08_extension.h"
#include "probe/hcs08/hcs08_register_numbers.h"
#include "probe/hcs08/run_control.h"
#include "probe/hcs08/trim_search.h"
#include "probe/interface/debug_target.h"

namespace varnok::hcs08::bdm {

// The parts the core works through.
struct Hcs08CoreParts {
    // Hcs08Parts fills this struct by position, so a member added or moved here needs the same
    // change in that initialiser.
    Hcs08BdcClock& clock;
    Hcs08BdcAccess& bdc;
    Hcs08RunControl& run;
    Hcs08Connection& connection;
    Hcs08TrimSearch& trim;
    // Read-only here, but still a reference: a change made later through Hcs08Parts::hooks() is
    // visible to the core.
    const Hcs08BuildHooks& hooks;
};

class Hcs08Core final : public TargetOperations, public Hcs08Extension {
public:
    // Copies the references, not the parts, so the struct passed in may be a temporary.
    explicit Hcs08Core(const Hcs08CoreParts& parts) : p_(parts) {}

    std::string_view core_name() const override { return "HCS08"; }
    bool connect() override;
    // The same background entry as halt; it does not go through the connection part, so use
    // connect_with_reset when a full connect is wanted.
    bool reconnect() override { return p_.run.bdm_enter_background(); }
    bool reset() override;
    bool halt() override { return p_.run.bdm_enter_background(); }
    void resume() override { p_.run.bdm_go(); }
    bool step() override;
    // TRACE1 alone: the debugger polls for the halt itself.
    void begin_step() override { p_.run.bdm_trace_one(); }
    // Asks the controller on each call and caches nothing. There are only two outcomes, so any
    // false answer comes out as running.
    TargetState status() override {
        return p_.bdc.bdm_status_active() ? TargetState::halted : TargetState::running;
    }

    // An empty optional keeps a failed read apart from a memory value of 0.
    std::optional<std::uint32_t> read_memory(std::uint32_t address, AccessSize size) override;
    bool write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) override;
    // For in_range a block may end exactly at the top of memory: 0xFFF0 with 16 bytes sums to
    // 0x10000 and passes, while 17 bytes give 0x10001 and fail.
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

    // ---- Hcs08Extension ----
    void start_step() override { p_.run.bdm_trace_one(); }
    bool write_all_registers(std::span<const std::uint32_t> values) override;
    void set_resync_after_go(bool on) override { p_.run.set_resync_after_go(on); }
    bool set_clock(std::int32_t ms) override;
    std::int32_t measure_bdc_clock_retry(std::int32_t ms) override { return p_.clock.measure_bdc_clock_retry(ms); }
    std::int32_t bdc_frequency() const override { return p_.clock.frequency(); }
    bool clock_sync_ok() const override { return p_.clock.sync_ok(); }
    bool enable_bdc() override { return p_.bdc.bdm_enable_bdc(); }
    void set_use_bus_clock(bool on) override { p_.clock.set_use_bus_clock(on); }
    void set_sync_ms(std::int32_t ms) override { p_.clock.set_sync_ms(ms); }
    bool target_is_secured() override { return p_.bdc.target_is_secured(); }
    void security_stale() override { p_.bdc.security_stale(); }
    bool trim_search_8bit(std::uint16_t trim_address, std::int32_t target_hz, std::uint8_t& trim) override {
        return p_.trim.trim_search_8bit(trim_address, target_hz, trim);
    }
    // Nine bits reach 511, so the result needs 16 bits where the 8-bit search returns a single
    // byte.
    bool trim_search_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t ftrim_mask,
                          std::int32_t target_hz, std::uint16_t& trim) override {
        return p_.trim.trim_search_9bit(trim_address, control_address, ftrim_mask, target_hz, trim);
    }
    // Takes the debugger's path unconditionally, unlike Hcs08Connection::connect_after_reconnect,
    // which chooses by the build hooks.
    bool connect_with_reset() override { return p_.connection.debugger_connect_target(); }
    bool init_interface_after_open() override { return p_.connection.init_interface_after_open(); }
    bool ensure_active_background() override { return p_.connection.ensure_active_background(); }
    void connect_target(ConnectionDialogRunner& dialog, PortOpener& opener) override {
        p_.connection.connect_target(dialog, opener);
    }
    void programmer_connect_dialog_loop(ConnectionDialogRunner& dialog, PortOpener& opener) override {
        p_.connection.programmer_connect_dialog_loop(dialog, opener);
    }
    // Only stores the value in the connection part; nothing is sent to the cable by this call.
    void set_reset_delay(std::uint16_t ms) override { p_.connection.set_reset_delay(ms); }

private:
    // Whether `size` bytes from `address` lie in the 64 KB the core addresses.
    static bool in_range(std::uint32_t address, std::size_t size) { return address + size <= 0x10000u; }
    // Returns a plain value with no empty result, unlike read_register.
    std::uint32_t value_of(unsigned number) const;

    // Reference members cannot be rebound, so a core stays tied to the parts it was constructed
    // with and cannot be assigned to.
    Hcs08CoreParts p_;
};

}  // namespace varnok::hcs08::bdm
