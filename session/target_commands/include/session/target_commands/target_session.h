#pragma once
// The one narrow context the shared command groups (run control, breakpoints and counters,
// memory, download and verify, options) work over. A family's command set implements it
// over its own background-debug layer, registers and memory; the groups never see more of
// the target than this.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "session/command/refresh.h"

namespace varnok {

class BreakpointTables;
class CommandLoop;
class TargetDebugInfo;
class TargetSessionUi;

// The session flags the run commands of every family share.
struct RunFlags {
    bool follow_pc = false;             // the code windows scroll to the PC at their next refresh
    bool polling = true;                // _NOPOLL clears it: no link check, no poll
    bool serial_terminal_mode = false;  // GO waits for F1 as well
    bool source_step_option = false;    // source steps show each instruction in full
    bool target_stopped = false;
    std::uint32_t go_start_us = 0;      // the last timed run
    std::uint32_t go_stop_us = 0;
};

// Target memory as the commands and windows read and write it.
class TargetMemoryAccess : public ReadCacheControl {
public:
    // 0..255, or a value above 255 when the byte could not be read (shown as XX or UU).
    virtual std::uint16_t read_memory_byte(std::uint32_t address) = 0;
    virtual std::uint16_t read_memory_word(std::uint32_t address) = 0;
    virtual std::uint32_t read_memory_long(std::uint32_t address) = 0;
    // Writes go straight to the target and empty the cache.
    virtual void write_memory_byte(std::uint32_t address, std::uint8_t value) = 0;
    virtual void write_memory_word(std::uint32_t address, std::uint16_t value) = 0;
    virtual void write_memory_long(std::uint32_t address, std::uint32_t value) = 0;
};

// Block transfers past the cache, for downloads and verifies.
class TargetBlocks {
public:
    virtual ~TargetBlocks() = default;
    // False when the target reported the write failed (a bus error: no memory there takes
    // data, or the link dropped it).
    virtual bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) = 0;
    // False when the block could not be read (the caller then reads byte by byte).
    virtual bool read_block(std::uint32_t address, std::span<std::uint8_t> out) = 0;
    // 0..255, or above 255 when unreadable.
    virtual std::uint16_t read_byte(std::uint32_t address) = 0;
    // The most bytes a download hands to write_block at once. A target whose block commands
    // carry more than that in one transfer says how many, so no block is cut in two.
    virtual std::size_t download_run_limit() const { return 1024; }
};

// Where the families' run and breakpoint commands differ.
struct TargetRules {
    // Breakpoint, counter, start and stop addresses must be multiples of it: a core whose
    // instructions lie on word boundaries refuses odd ones.
    std::uint32_t instruction_alignment = 1;
    // COUNT keeps the breakpoint its stop address added (GO and TIME remove theirs).
    bool count_keeps_stop_breakpoint = false;
};

// What VERSION prints of the cable: its model name and firmware version.
struct CableVersion {
    std::string name;  // ends in a blank
    int major = 0;
    int minor = 0;
};

class TargetSession {
public:
    virtual ~TargetSession() = default;

    // ---- the session around the target ----
    virtual CommandLoop& loop() = 0;
    virtual TargetSessionUi& ui() = 0;
    virtual TargetDebugInfo& debug_info() = 0;
    virtual WindowHub& windows() = 0;
    virtual RefreshFanout& fanout() = 0;
    virtual BreakpointTables& breakpoints() = 0;
    virtual RunFlags& flags() = 0;
    virtual TargetMemoryAccess& memory() = 0;
    virtual TargetBlocks& blocks() = 0;
    // Addresses of this family's target (0xFFFF for a 16-bit space).
    virtual std::uint32_t address_mask() const = 0;
    virtual TargetRules rules() const { return {}; }

    // ---- registers ----
    // False when the core is not in background and the registers could not be read.
    virtual bool read_registers() = 0;
    virtual std::uint32_t pc() const = 0;
    virtual void write_pc(std::uint32_t pc) = 0;
    // The one-line CPU state of REG and STATUS: registers and the instruction at the PC.
    virtual std::string cpu_state_text() = 0;
    // What REG prints: the one-line state, unless the core shows its CPU window's lines.
    virtual std::vector<std::string> register_lines() { return {cpu_state_text()}; }

    // ---- run control ----
    // GO from the PC, with whatever the link needs after it.
    virtual void resume() = 0;
    // One instruction.
    virtual void step_one() = 0;
    // The core stopped (a capture the debug module recorded is reported then).
    virtual bool halted() = 0;
    // Stops the core; false when it did not stop.
    virtual bool force_background() = 0;
    // The GO of a timed run (TIME, BGND_TIME) and what follows its end.
    virtual void begin_timed_run() = 0;
    virtual void end_timed_run() {}
    // The address of the instruction after the one at `address` (GONEXT).
    virtual std::uint32_t next_instruction(std::uint32_t address) = 0;
    // DASM: whether this family has a disassembler, and the listing line of the instruction
    // at `address`, which moves past it (always by at least one).
    virtual bool disassembles() const { return false; }
    virtual void disassemble_at(std::uint32_t& address, std::string& line) {
        ++address;
        line.clear();
    }
    // GOTIL's stop in the debug module's comparator, while hardware breakpoints are on.
    virtual void arm_stop(std::uint32_t address) = 0;
    virtual void disarm_stop() = 0;
    // TRACE records each PC it passes.
    virtual void record_trace(std::uint32_t pc) = 0;
    // DUMP_TRACE: "Dump of trace buffer." and the recorded PCs, newest first, each as its
    // listing line with its age; nothing when this family keeps no trace.
    virtual std::optional<std::vector<std::string>> trace_dump_lines() { return std::nullopt; }
    // The link's device answers at once (the simulator in this process): the core runs while
    // it is polled, so the waits for it poll without resting between polls.
    virtual bool answers_at_once() const { return false; }

    // ---- the cable ----
    // Opens interface `port` and connects again; false when it does not exist.
    virtual bool select_port(int port) = 0;
    // "<title> <version>" of the program.
    virtual std::string software_name() const = 0;
    // The cable's model and firmware for VER; none where VER names the program only.
    virtual std::optional<CableVersion> cable_version() = 0;
};

}  // namespace varnok
