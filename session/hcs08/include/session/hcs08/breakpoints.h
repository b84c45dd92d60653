#pragma once
// The breakpoint table (at most 7, the first k of them hardware breakpoints while hardware
// mode is on) and the counter table (at most 50), their insertion into target memory before
// a run and their removal after it.
//
// Every byte this unit writes into target memory is recorded where it was written, and only
// those bytes are written back. When the link fails while they are written back, the bytes
// that could not be restored are kept and restored at the next chance (a later command, the
// link recovery, the shut-down), but only where the background opcode is still found.
#include <cstdint>
#include <span>
#include <vector>

#include "session/command/debugger_messages.h"
#include "base/status_output.h"
#include "session/hcs08/debug_info.h"
#include "session/hcs08/memory_access.h"

namespace varnok::hcs08 {

inline constexpr std::uint8_t kBackgroundOpcode = 0x82;  // BGND

// The hardware side: the BDC breakpoint register and the debug module's comparators.
class HardwareBreakpoints {
public:
    virtual ~HardwareBreakpoints() = default;
    // How many breakpoints the hardware holds (k).
    virtual int hardware_count() const = 0;
    virtual void program(std::span<const std::uint16_t> addresses) = 0;
    virtual void arm_from_setup() = 0;
    virtual void disarm() = 0;
};

struct BreakpointEntry {
    std::uint32_t address = 0;
    std::int32_t file_key = 0;
    std::uint16_t line_key = 0;
    std::uint8_t saved = 0;
    bool inserted = false;  // the background opcode is in target memory now
    std::uint16_t remaining = 1;
    std::uint16_t initial = 1;
};

struct CounterEntry {
    std::uint32_t address = 0;
    std::int32_t file_key = 0;
    std::uint16_t line_key = 0;
    std::uint8_t saved = 0;
    bool inserted = false;
    std::uint32_t passes = 0;
};

class BreakpointTables {
public:
    static constexpr std::size_t kMaxBreakpoints = 7;
    static constexpr std::size_t kMaxCounters = 50;
    static constexpr std::uint32_t kAddressMask = 0xFFFF;

    BreakpointTables(Hcs08MemoryAccess& memory, StatusOutput& status, DebuggerMessages& messages,
                     Hcs08DebugInfo& debug_info, HardwareBreakpoints& hardware)
        : memory_(memory), status_(status), messages_(messages), info_(&debug_info), hardware_(hardware) {}

    void set_debug_info(Hcs08DebugInfo& info) { info_ = &info; }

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

    // ---- editing ----
    // Probes by writing a pattern and putting the long back; never probes a register area.
    bool target_is_ram(std::uint32_t address);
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
    // False when a byte did not read back (message 11; earlier entries stay inserted).
    bool insert_breakpoints();
    void remove_inserted_breakpoints();
    // False when a counter did not read back (message 15).
    bool insert_counters();
    void restore_counters();
    // GOTIL's one-shot stop: the background opcode at `address`; false (message 11, the
    // byte put back) when it did not read back.
    bool insert_stop_patch(std::uint32_t address);
    void remove_stop_patch();

    // Stepping over an inserted software breakpoint or counter at `address`: puts the
    // original byte back (lift) and the background opcode again (drop). Lift returns false
    // when nothing is inserted there.
    bool lift_patch(std::uint32_t address);
    bool drop_patch(std::uint32_t address);

    // Puts back everything still inserted; never throws. Bytes the link did not let us put
    // back are kept for retry_pending_restores.
    void restore_all() noexcept;
    bool restore_pending() const { return !pending_.empty() || hardware_disarm_pending_; }
    // Puts back the bytes a failed restore left, where the opcode is still found. Keeps them
    // when the link fails again.
    void retry_pending_restores() noexcept;
    // The target's memory was reloaded or the target reset: kept bytes are stale.
    void forget_pending_restores() { pending_.clear(); hardware_disarm_pending_ = false; }

private:
    struct Patch {
        std::uint32_t address = 0;
        std::uint8_t saved = 0;
        bool inserted = false;
    };
    bool write_opcode(std::uint32_t address, std::uint8_t& saved);
    bool put_back(std::uint32_t address, std::uint8_t saved);
    std::uint32_t masked(std::uint32_t a) const { return a & kAddressMask; }

    Hcs08MemoryAccess& memory_;
    StatusOutput& status_;
    DebuggerMessages& messages_;
    Hcs08DebugInfo* info_;
    HardwareBreakpoints& hardware_;
    std::vector<BreakpointEntry> breakpoints_;
    std::vector<CounterEntry> counters_;
    Patch stop_patch_;
    bool hardware_armed_ = false;
    int found_breakpoint_ = 0;
    int found_counter_ = 0;
    std::vector<Patch> pending_;
    bool hardware_disarm_pending_ = false;
};

}  // namespace varnok::hcs08
