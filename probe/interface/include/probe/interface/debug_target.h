#pragma once
// The target operation table: what the layers above the probes ask of a core, whatever its
// background-debug commands are called. Each core (HCS08, ColdFire V1, ColdFire V2/V3/V4)
// implements it once over its own layer; the layer's routines stay behind it and keep their
// byte sequences. Run state and the last failure come back as results, never as the core's
// own flags.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace varnok {

enum class TargetState : std::uint8_t { halted, running };

enum class AccessSize : std::uint8_t { byte = 1, word = 2, longword = 4 };

// One register of a core, as its number in the table names it.
struct TargetRegister {
    std::string_view name;
    unsigned width;  // bits
};

class TargetOperations {
public:
    virtual ~TargetOperations() = default;

    // The core's name ("HCS08", "ColdFire V1", "ColdFire V2/V3/V4").
    virtual std::string_view core_name() const = 0;

    // ---- connection and run control ----
    // The first contact: the core is reset into background mode (halted at its reset vector).
    virtual bool connect() = 0;
    // Contact again after a lost link, without a reset: the core is halted where it is.
    virtual bool reconnect() = 0;
    // Reset into background mode; true when the core halted.
    virtual bool reset() = 0;
    virtual bool halt() = 0;
    virtual void resume() = 0;
    // One instruction; false when the core did not halt after it.
    virtual bool step() = 0;
    // One instruction started without waiting for its end: the caller polls status(), as a
    // debugger's step does between its own polls. The default steps and waits.
    virtual void begin_step() { step(); }
    virtual TargetState status() = 0;

    // ---- memory ----
    // One access of `size` (the address aligned as the core needs); empty on a bus error.
    virtual std::optional<std::uint32_t> read_memory(std::uint32_t address, AccessSize size) = 0;
    virtual bool write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) = 0;
    // Bytes from `address` by the core's block transfers; false when a byte failed.
    virtual bool read_block(std::uint32_t address, std::span<std::uint8_t> out) = 0;
    virtual bool write_block(std::uint32_t address, std::span<const std::uint8_t> data) = 0;
    // Bytes from `address` read by the core's block transfer of `element`-sized accesses, a
    // non-zero mark in `errors` (sized as `out`) for each byte that failed; false when the
    // transfer itself failed. The default reads one element at a time.
    virtual bool read_block_marked(std::uint32_t address, AccessSize element, std::span<std::uint8_t> out,
                                   std::span<std::uint8_t> errors);

    // ---- program space ----
    // A word as an instruction fetch reads it (cores with a separate program space; the
    // others read data); `sequential` continues the fetch that read the word before it.
    virtual std::optional<std::uint32_t> read_program_word(std::uint32_t address, bool sequential);
    virtual bool write_program_word(std::uint32_t address, std::uint16_t value);

    // ---- registers by number ----
    // The core's registers: the number of a register is its index here.
    virtual std::span<const TargetRegister> registers() const = 0;
    virtual std::optional<std::uint32_t> read_register(unsigned number) = 0;
    virtual bool write_register(unsigned number, std::uint32_t value) = 0;
    // Every register at once (values sized as registers()); a core with a faster way than one
    // read per register overrides it.
    virtual bool read_all_registers(std::span<std::uint32_t> values);
    // The number of the register called `name` (any letter case); empty when there is none.
    std::optional<unsigned> register_number(std::string_view name) const;
    // The program counter's number.
    virtual unsigned pc_register() const = 0;

    // ---- hardware breakpoints and the debug module ----
    virtual unsigned hardware_breakpoint_slots() const = 0;
    // A PC breakpoint in `slot` (below hardware_breakpoint_slots()); armed until cleared.
    virtual bool set_hardware_breakpoint(unsigned slot, std::uint32_t address) = 0;
    virtual bool clear_hardware_breakpoint(unsigned slot) = 0;
    // The debug module's registers by the core's own numbering; empty when it has none there.
    virtual std::optional<std::uint32_t> read_debug_register(unsigned number) = 0;
    virtual bool write_debug_register(unsigned number, std::uint32_t value) = 0;
};

}  // namespace varnok
