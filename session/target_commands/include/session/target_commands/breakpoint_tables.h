#pragma once
// The breakpoint table (at most 7, the first k of them hardware breakpoints while hardware
// mode is on) and the counter table (at most 50), their insertion into target memory before
// a run and their removal after it. Every family shares them; what differs (the opcode that
// stops the core, how it is written, which memory is RAM) comes from the family.
//
// Every opcode this unit writes into target memory is recorded where it was written, and
// only those places are written back. When the link fails while they are written back, the
// values that could not be restored are kept and restored at the next chance (a later
// command, the link recovery, the shut-down), but only where the opcode is still found.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/status_output.h"
#include "session/command/debugger_messages.h"
#include "session/target_commands/debug_info.h"

namespace varnok {

// The hardware side: the family's breakpoint registers and comparators.
class HardwareBreakpoints {
public:
    virtual ~HardwareBreakpoints() = default;
    // How many breakpoints the hardware holds (k).
    virtual int hardware_count() const = 0;
    virtual void program(std::span<const std::uint32_t> addresses) = 0;
    virtual void arm_from_setup() = 0;
    virtual void disarm() = 0;
};

// The software side: the opcode that stops the core, read and written at a breakpoint's
// address (a byte on HCS08, a word on ColdFire).
class BreakpointMemory {
public:
    virtual ~BreakpointMemory() = default;
    // The opcode a software breakpoint writes.
    virtual std::uint32_t stop_opcode() const = 0;
    // How far the PC stands past a software breakpoint that stopped the core.
    virtual std::uint32_t stop_opcode_size() const = 0;
    // The value at the address (opcode-sized); nothing when it could not be read.
    virtual std::optional<std::uint32_t> read_patch(std::uint32_t address) = 0;
    // Writes it without touching its neighbours; false when that could not be done.
    virtual bool write_patch(std::uint32_t address, std::uint32_t value) = 0;
    // Puts a saved value back however it can (rather than leave the opcode behind).
    virtual void force_patch(std::uint32_t address, std::uint32_t value) = 0;
    // True when a software breakpoint can live there (RAM; never a register).
    virtual bool is_ram(std::uint32_t address) = 0;
};

struct BreakpointEntry {
    std::uint32_t address = 0;
    std::int32_t file_key = 0;
    std::uint16_t line_key = 0;
    std::uint32_t saved = 0;
    bool inserted = false;  // the background opcode is in target memory now
    std::uint16_t remaining = 1;
    std::uint16_t initial = 1;
};

struct CounterEntry {
    std::uint32_t address = 0;
    std::int32_t file_key = 0;
    std::uint16_t line_key = 0;
    std::uint32_t saved = 0;
    bool inserted = false;
    std::uint32_t passes = 0;
};

class BreakpointTables {
public:
    static constexpr std::size_t kMaxBreakpoints = 7;
    static constexpr std::size_t kMaxCounters = 50;

    BreakpointTables(BreakpointMemory& memory, StatusOutput& status, DebuggerMessages& messages,
                     TargetDebugInfo& debug_info, HardwareBreakpoints& hardware, std::uint32_t address_mask)
        : memory_(memory),
          status_(status),
          messages_(messages),
          info_(&debug_info),
          hardware_(hardware),
          address_mask_(address_mask) {}

    void set_debug_info(TargetDebugInfo& info) { info_ = &info; }

    // Off at start and when the command line is read; on after every reset-and-connect.
    bool hardware_mode = false;
    // k: the hardware breakpoint count while hardware mode is on.
    int hardware_count() const { return hardware_mode ? hardware_.hardware_count() : 0; }

    // ---- lookups (positions count from 1; the found position is remembered) ----
    bool find_breakpoint(std::uint32_t address);
    bool find_counter(std::uint32_t address);
    bool find_breakpoint_at_source(std::uint16_t line, std::int32_t file);
    int found_breakpoint() const { return found_breakpoint_; }
    int found_counter() const { return found_counter_; }
    bool is_hardware_breakpoint(std::uint32_t address);
    bool is_software_breakpoint(std::uint32_t address);
    bool any_breakpoints() const { return !breakpoints_.empty(); }
    const std::vector<BreakpointEntry>& breakpoints() const { return breakpoints_; }
    const std::vector<CounterEntry>& counters() const { return counters_; }
    std::vector<CounterEntry>& counters() { return counters_; }

    // How far the PC stands past a software breakpoint that stopped the core.
    std::uint32_t stop_opcode_size() const { return memory_.stop_opcode_size(); }

    // ---- editing ----
    bool set_breakpoint(std::uint32_t address, std::uint32_t passes);
    void remove_breakpoint(std::uint32_t address);
    void clear_breakpoints();
    // Removes the entry without listing the table (a temporary stop left by an aborted run).
    void erase_breakpoint_quietly(std::uint32_t address);
    void list_breakpoints();
    // True when no breakpoint is at the address, or its passes are used up (then reloaded).
    bool breakpoint_pass_done(std::uint32_t address);
    // Adds or removes a counter; false when nothing changed (a message was written).
    bool toggle_counter(std::uint32_t address);
    void remove_counter(int position);
    void clear_counters() { counters_.clear(); }

    // ---- insertion and removal around a run ----
    // False when an opcode did not read back (breakpoint_write_failed; earlier entries stay
    // inserted).
    bool insert_breakpoints();
    // A run goes on after a stop that did not end it (a pass count not used up, a counter):
    // the hardware breakpoints are programmed again for the new PC, as a comparator that
    // fired is disarmed and the one the next instruction needs depends on where the PC is.
    void rearm_hardware();
    void remove_inserted_breakpoints();
    // False when a counter did not read back (counter_write_failed).
    bool insert_counters();
    void restore_counters();
    // GOTIL's one-shot stop: the opcode at `address`; false (breakpoint_write_failed, the
    // value put back) when it did not read back.
    bool insert_stop_patch(std::uint32_t address);
    void remove_stop_patch();

    // Stepping over an inserted software breakpoint or counter at `address`: puts the
    // original value back (lift) and the opcode again (drop). Lift returns false when
    // nothing is inserted there.
    bool lift_patch(std::uint32_t address);
    bool drop_patch(std::uint32_t address);

    // Puts back everything still inserted; never throws. Values the link did not let us put
    // back are kept for retry_pending_restores.
    void restore_all() noexcept;
    bool restore_pending() const { return !pending_.empty() || hardware_disarm_pending_; }
    // Puts back the values a failed restore left, where the opcode is still found. Keeps
    // them when the link fails again.
    void retry_pending_restores() noexcept;
    // The target's memory was reloaded or the target reset: kept values are stale.
    void forget_pending_restores() { pending_.clear(); hardware_disarm_pending_ = false; }

private:
    struct Patch {
        std::uint32_t address = 0;
        std::uint32_t saved = 0;
        bool inserted = false;
    };
    void program_hardware();
    bool write_opcode(std::uint32_t address, std::uint32_t& saved);
    void put_back(std::uint32_t address, std::uint32_t saved);
    std::uint32_t masked(std::uint32_t a) const { return a & address_mask_; }

    BreakpointMemory& memory_;
    StatusOutput& status_;
    DebuggerMessages& messages_;
    TargetDebugInfo* info_;
    HardwareBreakpoints& hardware_;
    std::uint32_t address_mask_;
    std::vector<BreakpointEntry> breakpoints_;
    std::vector<CounterEntry> counters_;
    Patch stop_patch_;
    bool hardware_armed_ = false;
    int found_breakpoint_ = 0;
    int found_counter_ = 0;
    std::vector<Patch> pending_;
    bool hardware_disarm_pending_ = false;
};

}  // namespace varnok
