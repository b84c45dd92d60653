#pragma once
// What the debug information needs of the target: register values, memory reads and the
// running flag. The debugger implements it over its CPU model and read cache; tests over
// a fake. Memory reads throw CommandException when the target does not answer.
#include <cstdint>
#include <string_view>

namespace varnok::debuginfo {

class DebugTarget {
public:
    virtual ~DebugTarget() = default;
    // A CPU register by its name as the register map gives it ("A", "H", "X", "SP", "PC",
    // "CCR"; "D0".."D7", "A0".."A7", "PC", "SR"); 0 for a name the CPU does not have.
    virtual std::uint32_t register_value(std::string_view name) = 0;
    // 1, 2 or 4 bytes at `address`, big-endian.
    virtual std::uint32_t read_memory(std::uint32_t address, int bytes) = 0;
    // True while the debugger waits for a running target.
    virtual bool running() const = 0;
};

}  // namespace varnok::debuginfo
