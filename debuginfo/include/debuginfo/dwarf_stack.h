/*
 * Executes the DWARF location operations that need nothing but a stack of 32-bit values and the
 * expression bytes. The caller reads an opcode from the cursor and hands both to Machine::step(),
 * which takes the operands from the same cursor, changes the stack and may move the cursor for a
 * branch. The caller repeats this until the cursor reaches the end, and handles the opcodes that
 * come back as not_stack. After malformed the stack may be half changed, so its contents must not
 * be used as a result.
 */
#pragma once
// The stack operations of DWARF location expressions, shared by the load-time
// classification and the run-time evaluator. Everything that needs the target (registers,
// memory, the frame base) is left to the caller.
#include <cstdint>
#include <vector>

#include "debuginfo/byte_cursor.h"

namespace varnok::debuginfo::dwarf_stack {

// Bounds that keep a hostile expression from running away.
inline constexpr std::size_t kMaxDepth = 1024;
// step() does not count, so this bound works only if the loop around it does: a backward branch
// can repeat without ever growing the stack.
inline constexpr std::size_t kMaxSteps = 100000;

enum class Step {
    done,       // a stack operation was carried out
    // Neither the stack nor the operands have been touched, so the caller can read them from the
    // cursor itself.
    not_stack,  // the caller handles this opcode
    malformed,  // underflow, a jump outside the expression or an operand cut short
};

class Machine {
public:
    std::vector<std::int32_t> stack;

    bool pop(std::int32_t& v) {
        if (stack.empty()) return false;
        v = stack.back();
        stack.pop_back();
        return true;
    }
    // Refuses a value at the depth limit, which step() turns into malformed.
    bool push(std::int32_t v) {
        if (stack.size() >= kMaxDepth) return false;
        stack.push_back(v);
        return true;
    }
    std::int32_t top_or_zero() const { return stack.empty() ? 0 : stack.back(); }

    // Carries out `op` (already read) with its operands from `c`.
    Step step(std::uint8_t op, ByteCursor& c, std::size_t address_size) {
        std::int32_t a = 0, b = 0;
        // The argument is evaluated before the body runs, so the operand has been read by the time
        // overrun is tested. A short operand is pushed with zeros in it, but the step still ends
        // as malformed.
        auto ok = [&](bool good) { return good && !c.overrun() ? Step::done : Step::malformed; };
        auto binary = [&](auto f) {
            // The top value comes off first and becomes the second argument: with 7 below 2,
            // subtraction computes 7 - 2 = 5.
            if (!pop(b) || !pop(a)) return Step::malformed;
            return ok(push(f(a, b)));
        };
        // Arithmetic goes through unsigned values, where overflow wraps; signed overflow would be
        // undefined behaviour.
        auto u = [](std::int32_t x) { return static_cast<std::uint32_t>(x); };
        auto s = [](std::uint32_t x) { return static_cast<std::int32_t>(x); };
        switch (op) {
            case 0x03: return ok(push(s(c.be(address_size))));
            case 0x08: return ok(push(c.u8()));
            case 0x09: return ok(push(static_cast<std::int8_t>(c.u8())));
            case 0x0A: return ok(push(c.be16()));
            case 0x0B: return ok(push(static_cast<std::int16_t>(c.be16())));
            case 0x0C:
            case 0x0D: return ok(push(s(c.be32())));
            case 0x0E:
            // All eight bytes are consumed, but only the low 32 bits are kept.
            case 0x0F: return ok(push(s(c.be(8))));
            case 0x10: return ok(push(s(c.uleb())));
            case 0x11: return ok(push(c.sleb()));
            case 0x12: return stack.empty() ? Step::malformed : ok(push(stack.back()));
            case 0x13: return ok(pop(a));
            case 0x14: return stack.size() < 2 ? Step::malformed : ok(push(stack[stack.size() - 2]));
            case 0x15: {
                // Index 0 is the top: with 10, 20, 30 pushed in that order, index 2 gives 10.
                std::size_t i = c.u8();
                if (i >= stack.size()) return Step::malformed;
                return ok(push(stack[stack.size() - 1 - i]));
            }
            case 0x16:
                if (stack.size() < 2) return Step::malformed;
                std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
                return Step::done;
            case 0x17: {
                if (stack.size() < 3) return Step::malformed;
                std::size_t n = stack.size();
                // Moves the top below the next two: 1, 2, 3 with 3 on top becomes 3, 1, 2.
                std::int32_t top = stack[n - 1], second = stack[n - 2], third = stack[n - 3];
                stack[n - 1] = second;
                stack[n - 2] = third;
                stack[n - 3] = top;
                return Step::done;
            }
            case 0x19:
                if (stack.empty()) return Step::malformed;
                // The most negative value has no positive counterpart in 32 bits and stays as it
                // is.
                if (stack.back() < 0) stack.back() = s(0u - u(stack.back()));
                return Step::done;
            case 0x1A: return binary([&](std::int32_t x, std::int32_t y) { return x & y; });
            case 0x1B:
                return binary([&](std::int32_t x, std::int32_t y) {
                    // Division by zero yields 0 instead of trapping. Divisor -1 is a wrapping
                    // negation, because the most negative value divided by -1 overflows.
                    if (y == 0) return 0;
                    if (y == -1) return s(0u - u(x));
                    return x / y;
                });
            case 0x1C: return binary([&](std::int32_t x, std::int32_t y) { return s(u(x) - u(y)); });
            case 0x1D:
                return binary([&](std::int32_t x, std::int32_t y) {
                    // The remainder for -1 is 0 in any case, and answering here avoids the same
                    // overflow.
                    if (y == 0 || y == -1) return 0;
                    return x % y;
                });
            case 0x1E: return binary([&](std::int32_t x, std::int32_t y) { return s(u(x) * u(y)); });
            case 0x1F:
                if (stack.empty()) return Step::malformed;
                stack.back() = s(0u - u(stack.back()));
                return Step::done;
            case 0x20:
                if (stack.empty()) return Step::malformed;
                stack.back() = ~stack.back();
                return Step::done;
            case 0x21: return binary([&](std::int32_t x, std::int32_t y) { return x | y; });
            case 0x22: return binary([&](std::int32_t x, std::int32_t y) { return s(u(x) + u(y)); });
            case 0x23: {
                std::uint32_t k = c.uleb();
                if (stack.empty()) return Step::malformed;
                stack.back() = s(u(stack.back()) + k);
                return ok(true);
            }
            // Shifting by 32 or more is undefined in C++, so the count is taken modulo 32: 33
            // shifts by 1.
            case 0x24: return binary([&](std::int32_t x, std::int32_t y) { return s(u(x) << (u(y) % 32)); });
            case 0x25: return binary([&](std::int32_t x, std::int32_t y) { return s(u(x) >> (u(y) % 32)); });
            case 0x26: return binary([&](std::int32_t x, std::int32_t y) { return x >> (u(y) % 32); });
            case 0x27: return binary([&](std::int32_t x, std::int32_t y) { return x ^ y; });
            case 0x28: {
                // The operand is read before the test, so an untaken branch continues behind it.
                // The condition is popped either way.
                auto delta = static_cast<std::int16_t>(c.be16());
                if (c.overrun() || !pop(a)) return Step::malformed;
                return a != 0 ? jump(c, delta) : Step::done;
            }
            // Comparisons: "top op below", so push(below, top) gives f(below, top).
            case 0x29: return binary([&](std::int32_t x, std::int32_t y) { return y == x ? 1 : 0; });
            case 0x2A: return binary([&](std::int32_t x, std::int32_t y) { return y >= x ? 1 : 0; });
            case 0x2B: return binary([&](std::int32_t x, std::int32_t y) { return y > x ? 1 : 0; });
            case 0x2C: return binary([&](std::int32_t x, std::int32_t y) { return y <= x ? 1 : 0; });
            case 0x2D: return binary([&](std::int32_t x, std::int32_t y) { return y < x ? 1 : 0; });
            case 0x2E: return binary([&](std::int32_t x, std::int32_t y) { return y != x ? 1 : 0; });
            case 0x2F: {
                auto delta = static_cast<std::int16_t>(c.be16());
                if (c.overrun()) return Step::malformed;
                return jump(c, delta);
            }
            case 0x96: return Step::done;
            default:
                // These opcodes carry their value themselves: 0x35 pushes 5.
                if (op >= 0x30 && op <= 0x4F) return ok(push(op - 0x30));
                return Step::not_stack;
        }
    }

private:
    // The distance counts from the byte after the operand: a branch opcode at offset 4 leaves the
    // cursor at 7, so -7 leads back to offset 0. Landing exactly on the end is allowed and
    // finishes the expression. The 64-bit sum keeps a negative target visible for the range check.
    static Step jump(ByteCursor& c, std::int16_t delta) {
        std::int64_t target = static_cast<std::int64_t>(c.pos()) + delta;
        if (target < 0 || target > static_cast<std::int64_t>(c.size())) return Step::malformed;
        c.seek(static_cast<std::size_t>(target));
        return Step::done;
    }
};

}  // namespace varnok::debuginfo::dwarf_stack
