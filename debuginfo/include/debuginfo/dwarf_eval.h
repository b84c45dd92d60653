#pragma once
// Run-time evaluation of DWARF 2 location expressions: the address (or register value) of
// a variable or structure member while the target is stopped.
#include <cstdint>
#include <optional>
#include <span>

namespace varnok::debuginfo {

class DebugTarget;
class RegisterMap;

struct DwarfEvalResult {
    std::int32_t value = 0;
    // False for a malformed expression (stack underflow, a jump outside the expression,
    // an operand cut short, a runaway loop): the variable is "not available".
    bool valid = true;
};

// `address_size` (1, 2 or 4) is the width of DW_OP_addr operands and DW_OP_deref reads.
// With `push_initial` the initial value is pushed first (a member's structure address).
// DW_OP_fbreg adds its offset to `frame_base`. Registers come through `registers` in the
// DWARF numbering; memory reads go to `target` and may throw the command exception.
DwarfEvalResult eval_dwarf_location_checked(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                                            std::int32_t initial_value, bool push_initial, std::int32_t frame_base,
                                            const RegisterMap& registers, DebugTarget& target);

// The value on top of the stack when evaluation ends; 0 for an empty stack or a malformed
// expression.
std::int32_t eval_dwarf_location(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                                 std::int32_t initial_value, bool push_initial, std::int32_t frame_base,
                                 const RegisterMap& registers, DebugTarget& target);

}  // namespace varnok::debuginfo
