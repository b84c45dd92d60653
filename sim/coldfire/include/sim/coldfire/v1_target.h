#pragma once
// A simulated ColdFire V1 microcontroller behind its one-wire background debug interface:
// the CPU (on the Unicorn engine), flash with its controller, RAM, peripheral space with the
// internal clock source, security, reset and power, and the debug controller with XCSR,
// CSR2, CSR3, the debug-module registers (CSR, TDR, PC breakpoints) and stepping.
//
// Time: while the CPU runs, sync() executes instructions up to the Clock's present time at
// the bus frequency, so a virtual clock decides how much the target runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "sim/coldfire/core.h"
#include "sim/coldfire/profile.h"
#include "sim/onchip/clock_model.h"
#include "sim/onchip/flash_controller.h"

namespace varnok::sim::coldfire {

// The debug commands of the one-wire interface, as the target decodes them. The host side
// keeps its own table; each checks the other.
struct V1CommandInfo {
    std::uint8_t code;      // command byte (register numbers ORed in where the command takes one)
    const char* name;
    std::uint8_t operands;  // bytes the host sends after the command byte
    std::uint8_t replies;   // bytes the target sends back after the operands
    // The cable closes frames of these commands with the last operand byte; all others need
    // the end mark 0xFF.
    bool status_command;
};
std::optional<V1CommandInfo> v1_command_info(std::uint8_t command);

namespace xcsr {
inline constexpr std::uint8_t HALTED = 0x80; // read: the CPU is halted; write: halt request
inline constexpr std::uint8_t CLKSW = 0x04;  // debug clock: 1 bus clock, 0 alternate clock
inline constexpr std::uint8_t SEC = 0x02;    // read: secured; write (with 0x80, 0x01): mass erase
inline constexpr std::uint8_t ENBDM = 0x01;
} // namespace xcsr

struct V1Faults {
    bool never_halts = false;           // BACKGROUND, HALT and breakpoints do not stop the CPU
    unsigned unacknowledged = 0;        // the next n memory accesses get no acknowledge
    bool erase_never_finishes = false;  // the debug interface's mass erase does not start
    // Addresses (24 bits) where every memory access, debug or CPU, is a bus error.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bus_errors; // first, last
};

class Cfv1Target final : private CoreBus {
public:
    // Fast pace: each look at the part while it runs lets the core run free (no instruction
    // count) for this many blocks, whatever the time (a host waiting for a halt gets there in
    // the core's own time).
    static constexpr std::uint64_t kFreeSliceBlocks = 1u << 19;
    // A look while a flash command is under way counts this many instructions instead.
    static constexpr std::uint64_t kFastSliceInstructions = 1u << 20;
    void set_fast_pace(bool fast) { fast_pace_ = fast; }
    bool fast_pace() const { return fast_pace_; }
    // Time on the debug link while nothing else moves the part's clock (halted or off) at the
    // fast pace: the part's time moves on by it, nobody sleeps it.
    void pass_link_time(std::chrono::nanoseconds d) {
        if (fast_pace_ && (!powered_ || halted()))
            fast_ahead_ += d;
    }
    Cfv1Target(PartProfile profile, Clock& clock);
    ~Cfv1Target() override;
    Cfv1Target(const Cfv1Target&) = delete;
    Cfv1Target& operator=(const Cfv1Target&) = delete;

    const PartProfile& profile() const { return profile_; }
    ColdFireCore& core() { return core_; }
    FlashController& flash() { return flash_; }
    ClockModel& clocks() { return clocks_; }
    V1Faults& faults() { return faults_; }

    // ---- power, reset, BKGD line ----
    // Power-on reset; with BKGD held low the part comes up halted with the debug interface on.
    void power_on();
    void power_off();
    bool powered() const { return powered_; }
    double supply_volts() const { return powered_ ? supply_volts_ : 0.0; }
    void set_supply_volts(double volts) { supply_volts_ = volts; }
    void set_bkgd_low(bool low) { bkgd_low_ = low; }
    bool bkgd_low() const { return bkgd_low_; }
    // A reset the debugger did not ask for: BKGD decides whether the part halts.
    void pin_reset() { reset(bkgd_low_); }
    unsigned reset_count() const { return reset_count_; }

    // ---- time ----
    void sync();
    // At the realtime pace: brings the part up to `until`, which may lie ahead of the clock
    // (the end of a transfer the host waits out before it sees the reply). The part's time
    // then never goes back behind it. At the fast pace the same as sync().
    void sync_to(std::chrono::nanoseconds until);
    double bus_hz() const { return clocks_.bus_hz(); }

    // ---- debug interface ----
    // One command: its byte and operands; `reply` gets the bytes it returns. False when the
    // part cannot answer (no power) or the command is not one of the set.
    bool bdc_command(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& reply);
    // The clock the interface runs on (0 without power); SYNC pulses are 128 cycles of it.
    double bdc_clock_hz() const;
    std::uint8_t xcsr() const;
    std::uint8_t csr2() const { return csr2_; }
    std::uint8_t csr3() const { return csr3_; }
    bool halted() const { return halt_ != HaltCause::running; }
    // How many times the host's GO has set the CPU running; a single step is no run.
    unsigned host_runs() const { return host_runs_; }
    HaltCause halt_cause() const { return halt_; }
    bool secured() const { return flash_.secured(); }
    std::uint32_t debug_register(unsigned n) const;
    // Commands a correct host never sends (register access while running, ...).
    const std::vector<std::string>& violations() const { return violations_; }

    // ---- images ----
    // Place bytes straight into flash and RAM (24-bit addresses); bytes elsewhere are dropped.
    std::size_t load(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::optional<std::uint8_t> peek(std::uint32_t address) const;
    // Instructions the CPU has executed (in whole budgets).
    std::uint64_t instructions() const { return core_.instructions(); }

private:
    // CoreBus
    bool io_read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
    bool io_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    void array_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
    bool halt_allowed() override;

    enum class Access { ok, bus_error };
    Access memory_read(std::uint32_t address, unsigned size, std::uint32_t& value);
    Access memory_write(std::uint32_t address, unsigned size, std::uint32_t value);
    bool bus_error_at(std::uint32_t address, unsigned size) const;
    std::uint8_t register_read(std::uint32_t address);
    void register_write(std::uint32_t address, std::uint8_t value);
    void reset(bool halt_after);
    void halt(HaltCause cause) { halt_ = cause; }
    void go();
    void update_breakpoints();
    void note_flash_changes();
    void violation(std::string text);
    std::uint64_t bus_cycles() const;
    // Before the bus clock changes: the cycles so far are kept at the old rate.
    void clock_changing();
    // The part's present time: the clock's, or while the core runs a window, as far as it got.
    std::chrono::nanoseconds part_now() const;

    PartProfile profile_;
    Clock& clock_;
    bool fast_pace_ = false;
    FlashController flash_;
    ClockModel clocks_;
    std::vector<std::uint8_t> ram_;
    std::vector<std::uint8_t> registers_ = std::vector<std::uint8_t>(0x8000, 0);
    ColdFireCore core_;
    V1Faults faults_;

    bool powered_ = false;
    double supply_volts_ = 3.3;
    bool bkgd_low_ = false;
    unsigned reset_count_ = 0;

    HaltCause halt_ = HaltCause::reset;
    bool enbdm_ = false, clksw_ = false;
    std::uint8_t csr2_ = 0, csr3_ = 0;
    std::uint32_t csr_ = 0;
    std::uint32_t dregs_[32] = {};
    std::uint32_t next_address_ = 0; // DUMP and FILL continue here
    std::uint32_t flash_generation_ = 0;
    std::chrono::nanoseconds last_sync_{0};
    std::chrono::nanoseconds ran_to_{0};  // realtime: how far sync_to() ran the part
    // The clock's time, or the time the part was run to when that is later.
    std::chrono::nanoseconds wall() const { return std::max(clock_.now(), ran_to_); }
    std::uint64_t cycles_before_ = 0;       // bus cycles up to cycles_since_
    std::chrono::nanoseconds cycles_since_{0};
    bool advancing_ = false;                 // the core is running a window (sync)
    std::chrono::nanoseconds advance_start_{0};
    std::uint64_t advance_instructions_ = 0;
    bool fast_slice_ = false;                // the window is a fast-pace slice
    // How long the code of a free run (which keeps no instruction count) waited for flash
    // commands: the part's time within the slice.
    std::chrono::nanoseconds free_run_waited_{0};
    std::chrono::nanoseconds fast_ahead_{0}; // how far fast-pace slices ran the part ahead of the clock
    unsigned host_runs_ = 0;
    std::vector<std::string> violations_;
};

} // namespace varnok::sim::coldfire
