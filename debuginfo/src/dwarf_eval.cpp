/*
 * Evaluates a DWARF location expression byte by byte. Each opcode goes to the stack machine's step
 * first; those it reports as not_stack, which need registers, target memory or the frame base, are
 * handled here. Plain register operations and opcodes without a case end the evaluation at once,
 * otherwise the answer is the top of the stack when the bytes run out. The checked function
 * returns a value with a validity flag, and the plain one turns an invalid result into 0.
 */
#include "debuginfo/dwarf_eval.h"

#include "debuginfo/dwarf_stack.h"
#include "debuginfo/register_map.h"
#include "debuginfo/target_access.h"

namespace varnok::debuginfo {

DwarfEvalResult eval_dwarf_location_checked(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                                            std::int32_t initial_value, bool push_initial, std::int32_t frame_base,
                                            const RegisterMap& registers, DebugTarget& target) {
    // Bytes past the first 65535 are dropped, not treated as an error.
    if (expression.size() > 0xFFFF) expression = expression.first(0xFFFF);
    dwarf_stack::Machine m;
    const DwarfEvalResult bad{0, false};
    if (push_initial) m.push(initial_value);
    ByteCursor c(expression);
    auto reg = [&](std::uint32_t n) { return static_cast<std::int32_t>(registers.dwarf_register_value(n, target)); };
    auto read = [&](std::uint32_t address, int size) -> std::optional<std::int32_t> {
        if (size != 1 && size != 2 && size != 4) return std::nullopt;
        return static_cast<std::int32_t>(target.read_memory(address, size));
    };
    // A value taken after the cursor ran past the last byte is marked invalid.
    auto end_with = [&](std::int32_t v) { return DwarfEvalResult{v, !c.overrun()}; };
    std::size_t steps = 0;
    while (!c.at_end()) {
        // DWARF branches can jump backwards, so the length of the expression alone would not bound
        // this loop.
        if (++steps > dwarf_stack::kMaxSteps) return bad;
        std::uint8_t op = c.u8();
        switch (m.step(op, c, address_size)) {
            case dwarf_stack::Step::done: continue;
            case dwarf_stack::Step::malformed: return bad;
            case dwarf_stack::Step::not_stack: break;
        }
        std::int32_t a = 0;
        // The register number is in the opcode: 0x53 is register 3. Its content is the result and
        // the remaining bytes are not evaluated.
        if (op >= 0x50 && op <= 0x6F) return end_with(reg(op - 0x50));
        if (op >= 0x70 && op <= 0x8F) {
            // Opcode 0x75 with offset -8 pushes the content of register 5 minus 8. The sum is made
            // unsigned so that it wraps instead of overflowing a signed type.
            std::int32_t off = c.sleb();
            if (c.overrun() || !m.push(static_cast<std::int32_t>(static_cast<std::uint32_t>(reg(op - 0x70)) +
                                                                 static_cast<std::uint32_t>(off))))
                return bad;
            continue;
        }
        switch (op) {
            case 0x06: {  // deref
                if (!m.pop(a)) return bad;
                // An address size other than 1, 2 or 4 reads nothing: the address stays.
                auto v = read(static_cast<std::uint32_t>(a), address_size);
                m.push(v ? *v : a);
                continue;
            }
            case 0x90: {  // regx
                std::uint32_t n = c.uleb();
                if (c.overrun()) return bad;
                return end_with(reg(n));
            }
            case 0x91: {  // fbreg
                std::int32_t off = c.sleb();
                if (c.overrun()) return bad;
                // With an initial value pushed, a zero frame base gives 0 instead of an address
                // made from the offset alone.
                if (push_initial && frame_base == 0) return end_with(0);
                m.push(static_cast<std::int32_t>(static_cast<std::uint32_t>(frame_base) +
                                                 static_cast<std::uint32_t>(off)));
                continue;
            }
            case 0x92: {  // bregx
                std::uint32_t n = c.uleb();
                std::int32_t off = c.sleb();
                if (c.overrun() ||
                    !m.push(static_cast<std::int32_t>(static_cast<std::uint32_t>(reg(n)) + static_cast<std::uint32_t>(off))))
                    return bad;
                continue;
            }
            case 0x94: {  // deref_size
                // The size comes from the expression itself. With 3, read returns nothing and the
                // popped address goes back on the stack.
                int size = c.u8();
                if (c.overrun() || !m.pop(a)) return bad;
                auto v = read(static_cast<std::uint32_t>(a), size);
                m.push(v ? *v : a);
                continue;
            }
            default:  // xderef, piece, xderef_size, user and unknown operations
                // The result is 0 and still valid, unless the cursor has overrun.
                m.push(0);
                return end_with(0);
        }
    }
    return {m.top_or_zero(), true};
}

std::int32_t eval_dwarf_location(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                                 std::int32_t initial_value, bool push_initial, std::int32_t frame_base,
                                 const RegisterMap& registers, DebugTarget& target) {
    auto r = eval_dwarf_location_checked(expression, address_size, initial_value, push_initial, frame_base, registers,
                                         target);
    return r.valid ? r.value : 0;
}

}  // namespace varnok::debuginfo
