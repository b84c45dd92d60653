/*
 * Interprets HCS08 machine code against the bus. run and step both enter run_impl, which copies
 * the registers into locals, loops over interrupt check, sleep check, breakpoint check, fetch and
 * execute, and writes the registers back at the end. The small f_ functions compute a result and
 * update the condition codes in one go, and macros repeat them over the addressing modes.
 * Interrupt lines, the power state and the one-shot flags are members, so they carry over from one
 * call to the next.
 */
#include "sim/hcs08/cpu.h"

#include <array>

#include "sim/hcs08/opcodes.h"

namespace varnok::sim::hcs08 {
namespace {

using namespace ccr;

// Cycle counts copied out of the opcode description into flat byte tables the loop indexes.
struct CycleTables {
    std::array<std::uint8_t, 256> first{};
    // Indexed by the byte after 0x9E. Its count is added to first[0x9E], which has been charged by
    // then.
    std::array<std::uint8_t, 256> prefix{};
};

CycleTables make_cycle_tables() {
    CycleTables t;
    const auto first = first_page_opcodes();
    const auto prefix = prefix_page_opcodes();
    for (unsigned i = 0; i < 256; ++i) {
        t.first[i] = first[i].cycles;
        t.prefix[i] = prefix[i].cycles;
    }
    return t;
}

const CycleTables kCycles = make_cycle_tables();

inline void set_nz(std::uint8_t& cc, std::uint8_t r) {
    cc = static_cast<std::uint8_t>((cc & ~(N | Z)) | ((r & 0x80) ? N : 0) | (r == 0 ? Z : 0));
}
// Loads, stores, logic and moves: V cleared, N and Z from the value.
inline void set_nz_v0(std::uint8_t& cc, std::uint8_t r) {
    cc = static_cast<std::uint8_t>((cc & ~(V | N | Z)) | ((r & 0x80) ? N : 0) | (r == 0 ? Z : 0));
}

// V is set when both operands have a sign the result lacks: 0x70 + 0x20 = 0x90 sets V and N. H is
// the carry into bit 4, seen where a ^ m ^ r has that bit: 0x08 + 0x08 = 0x10 sets it. C is bit 8
// of the unclipped sum.
inline std::uint8_t f_add(std::uint8_t a, std::uint8_t m, unsigned carry, std::uint8_t& cc) {
    const unsigned r = a + m + carry;
    const auto r8 = static_cast<std::uint8_t>(r);
    cc = static_cast<std::uint8_t>((cc & ~(V | H | N | Z | C)) | (((a ^ r) & (m ^ r) & 0x80) ? V : 0) |
                                   (((a ^ m ^ r) & 0x10) ? H : 0) | ((r8 & 0x80) ? N : 0) | (r8 == 0 ? Z : 0) |
                                   ((r & 0x100) ? C : 0));
    return r8;
}

// The unsigned difference wraps on a borrow, which shows in bit 8: 0x10 - 0x20 leaves 0xF0 with N
// and C set. H is not touched. Compares call this too and drop the result.
inline std::uint8_t f_sub(std::uint8_t a, std::uint8_t m, unsigned borrow, std::uint8_t& cc) {
    const unsigned r = static_cast<unsigned>(a) - m - borrow;
    const auto r8 = static_cast<std::uint8_t>(r);
    cc = static_cast<std::uint8_t>((cc & ~(V | N | Z | C)) | (((a ^ m) & (a ^ r) & 0x80) ? V : 0) |
                                   ((r8 & 0x80) ? N : 0) | (r8 == 0 ? Z : 0) | ((r & 0x100) ? C : 0));
    return r8;
}

// The same scheme as f_sub with the borrow in bit 16. It yields flags and no result: 0x0000
// against 0x0001 sets N and C.
inline void f_cmp16(std::uint16_t a, std::uint16_t m, std::uint8_t& cc) {
    const std::uint32_t r = static_cast<std::uint32_t>(a) - m;
    const auto r16 = static_cast<std::uint16_t>(r);
    cc = static_cast<std::uint8_t>((cc & ~(V | N | Z | C)) | (((a ^ m) & (a ^ r) & 0x8000) ? V : 0) |
                                   ((r16 & 0x8000) ? N : 0) | (r16 == 0 ? Z : 0) | ((r & 0x10000) ? C : 0));
}

inline void set_nz16_v0(std::uint8_t& cc, std::uint16_t r) {
    cc = static_cast<std::uint8_t>((cc & ~(V | N | Z)) | ((r & 0x8000) ? N : 0) | (r == 0 ? Z : 0));
}

// Shifts and rotates: C from the bit shifted out, V = N xor C.
inline std::uint8_t shift_flags(std::uint8_t r, bool carry, std::uint8_t& cc) {
    const bool n = r & 0x80;
    cc = static_cast<std::uint8_t>((cc & ~(V | N | Z | C)) | (n ? N : 0) | (r == 0 ? Z : 0) | (carry ? C : 0) |
                                   ((n != carry) ? V : 0));
    return r;
}

// As a subtraction from zero this sets C for every value but 0, and V just for 0x80, which negates
// to itself.
inline std::uint8_t f_neg(std::uint8_t m, std::uint8_t& cc) { return f_sub(0, m, 0, cc); }
inline std::uint8_t f_com(std::uint8_t m, std::uint8_t& cc) {
    const auto r = static_cast<std::uint8_t>(~m);
    set_nz_v0(cc, r);
    cc |= C;
    return r;
}
inline std::uint8_t f_lsr(std::uint8_t m, std::uint8_t& cc) { return shift_flags(m >> 1, m & 1, cc); }
// The old C moves into bit 7, which works because C is bit 0 of the condition codes. The argument
// is built before shift_flags overwrites cc: 0x01 with C set gives 0x80 with C set again.
inline std::uint8_t f_ror(std::uint8_t m, std::uint8_t& cc) {
    return shift_flags(static_cast<std::uint8_t>((m >> 1) | ((cc & C) << 7)), m & 1, cc);
}
// Bit 7 is kept as the sign: 0x81 becomes 0xC0 with C set.
inline std::uint8_t f_asr(std::uint8_t m, std::uint8_t& cc) {
    return shift_flags(static_cast<std::uint8_t>((m >> 1) | (m & 0x80)), m & 1, cc);
}
// 0x40 becomes 0x80 with C clear, so N and C differ and V is set.
inline std::uint8_t f_lsl(std::uint8_t m, std::uint8_t& cc) {
    return shift_flags(static_cast<std::uint8_t>(m << 1), m & 0x80, cc);
}
// The old C enters at bit 0 and bit 7 becomes the new C: 0x80 with C clear gives 0x00 with Z, C
// and V set.
inline std::uint8_t f_rol(std::uint8_t m, std::uint8_t& cc) {
    return shift_flags(static_cast<std::uint8_t>((m << 1) | (cc & C)), m & 0x80, cc);
}
// C is left alone, so a loop can count down without losing a carry between bytes. V marks the one
// signed overflow, 0x80 to 0x7F.
inline std::uint8_t f_dec(std::uint8_t m, std::uint8_t& cc) {
    const auto r = static_cast<std::uint8_t>(m - 1);
    set_nz(cc, r);
    cc = static_cast<std::uint8_t>((cc & ~V) | (r == 0x7F ? V : 0));
    return r;
}
// The counterpart of f_dec: C is kept and V marks 0x7F to 0x80.
inline std::uint8_t f_inc(std::uint8_t m, std::uint8_t& cc) {
    const auto r = static_cast<std::uint8_t>(m + 1);
    set_nz(cc, r);
    cc = static_cast<std::uint8_t>((cc & ~V) | (r == 0x80 ? V : 0));
    return r;
}
inline void f_tst(std::uint8_t m, std::uint8_t& cc) { set_nz_v0(cc, m); }
// Takes no operand, so clearing a memory byte writes it without reading it first. C is kept.
inline std::uint8_t f_clr(std::uint8_t& cc) {
    cc = static_cast<std::uint8_t>((cc & ~(V | N)) | Z);
    return 0;
}

// Decimal adjust after a BCD addition, from the carry, half carry and the two nibbles.
inline std::uint8_t f_daa(std::uint8_t a, std::uint8_t& cc) {
    // 0x19 + 0x28 leaves 0x41 with H set; the low digit takes 6 and the result is 0x47.
    const unsigned lo = a & 0x0F;
    const unsigned hi = a >> 4;
    unsigned correction = 0;
    bool carry = cc & C;
    if ((cc & H) || lo > 9)
        correction |= 0x06;
    // The last test covers a high digit of 9 that the low correction will push over: 0x99 + 0x01 =
    // 0x9A takes 0x66 and becomes 0x00 with C set.
    if (carry || hi > 9 || (hi >= 9 && lo > 9)) {
        correction |= 0x60;
        carry = true;
    }
    const auto r = static_cast<std::uint8_t>(a + correction);
    set_nz(cc, r);
    cc = static_cast<std::uint8_t>((cc & ~C) | (carry ? C : 0));
    return r;
}

} // namespace

// A and X keep their values, and so do the interrupt lines. The vector at 0xFFFE is read through
// the bus, high byte first, so the memory there must be mapped before.
void Cpu::reset() {
    regs_.sp = 0x00FF;
    regs_.ccr = static_cast<std::uint8_t>((regs_.ccr | I | kOnes));
    regs_.h = 0;
    regs_.pc = static_cast<std::uint16_t>(bus_.read(0xFFFE) << 8 | bus_.read(0xFFFF));
    power_ = PowerState::Run;
    irq_inhibit_ = false;
    skip_break_ = false;
}

void Cpu::set_interrupt(unsigned vector_number, bool pending) {
    if (vector_number < 2 || vector_number >= 32)
        return;
    if (pending)
        irq_lines_ |= 1u << vector_number;
    else
        irq_lines_ &= ~(1u << vector_number);
}

// The loop version is picked once per call, so hooks set while it runs count from the next call.
// Without hooks the breakpoint and flow calls are compiled out.
RunResult Cpu::run(std::uint64_t budget) {
    return hooks_ ? run_impl<true>(budget, false) : run_impl<false>(budget, false);
}

// Executes one instruction or one interrupt entry, whichever is due.
RunResult Cpu::step() { return hooks_ ? run_impl<true>(1, true) : run_impl<false>(1, true); }

// The cycles returned may exceed the budget, as an instruction is not cut short. While the loop
// runs regs_ is stale, so an I/O handler called through the bus sees the registers as they were at
// entry. Leave the loop by break, not return, or the write-back at the end is lost.
template <bool Debug>
RunResult Cpu::run_impl(std::uint64_t budget, bool single) {
    RunResult result;
    if (budget == 0)
        return result;

    // Registers live in locals for the loop: memory stores through byte pointers could otherwise
    // alias the members and force a reload after every write.
    std::uint8_t A = regs_.a, X = regs_.x, Hr = regs_.h, CC = regs_.ccr;
    std::uint16_t SP = regs_.sp, PC = regs_.pc;
    std::uint64_t used = 0;
    CpuEvent event = CpuEvent::None;
    Bus& bus = bus_;

    auto rd = [&bus](unsigned a) -> std::uint8_t { return bus.read(static_cast<std::uint16_t>(a)); };
    auto wr = [&bus](unsigned a, unsigned v) {
        bus.write(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(v));
    };
    auto fetch = [&]() -> std::uint8_t { return bus.read(PC++); };
    // Two statements fix the order, high byte before low. PC is 16 bits wide and wraps from 0xFFFF
    // to 0x0000.
    auto fetch16 = [&]() -> std::uint16_t {
        const unsigned hi = bus.read(PC++);
        return static_cast<std::uint16_t>(hi << 8 | bus.read(PC++));
    };
    auto rd16 = [&](unsigned a) -> std::uint16_t {
        return static_cast<std::uint16_t>(rd(a) << 8 | rd(static_cast<std::uint16_t>(a + 1)));
    };
    auto wr16 = [&](unsigned a, unsigned v) {
        wr(a, v >> 8);
        wr(static_cast<std::uint16_t>(a + 1), v);
    };
    auto hx = [&]() -> std::uint16_t { return static_cast<std::uint16_t>(Hr << 8 | X); };
    auto set_hx = [&](unsigned v) {
        Hr = static_cast<std::uint8_t>(v >> 8);
        X = static_cast<std::uint8_t>(v);
    };
    // SP points at the next free byte: push stores and then decrements, pull increments and then
    // reads.
    auto push = [&](unsigned v) {
        wr(SP, v);
        --SP;
    };
    auto pull = [&]() -> std::uint8_t {
        ++SP;
        return rd(SP);
    };
    // Address of the instruction being executed. It is the source reported for a change of flow,
    // and the place PC returns to on an illegal opcode.
    std::uint16_t op_pc = PC;
    auto cof = [&]() {
        if constexpr (Debug)
            hooks_->change_of_flow(op_pc, PC);
    };
    // The offset is fetched even if the branch is not taken, so PC steps over it. It counts from
    // the next instruction: 0x20 0xFE at 0x1000 brings PC to 0x1002 and then back to 0x1000.
    auto branch = [&](bool taken) {
        const auto offset = static_cast<std::int8_t>(fetch());
        if (taken) {
            PC = static_cast<std::uint16_t>(PC + offset);
            cof();
        }
    };
    auto ea_dir = [&]() -> std::uint16_t { return fetch(); };
    auto ea_ext = [&]() -> std::uint16_t { return fetch16(); };
    auto ea_ix = [&]() -> std::uint16_t { return hx(); };
    // The indexed offset is unsigned, 0 to 255, unlike a branch offset. The sum wraps at 16 bits.
    auto ea_ix1 = [&]() -> std::uint16_t { return static_cast<std::uint16_t>(hx() + fetch()); };
    auto ea_ix2 = [&]() -> std::uint16_t { return static_cast<std::uint16_t>(hx() + fetch16()); };
    auto ea_sp1 = [&]() -> std::uint16_t { return static_cast<std::uint16_t>(SP + fetch()); };
    auto ea_sp2 = [&]() -> std::uint16_t { return static_cast<std::uint16_t>(SP + fetch16()); };
    // Gives the address of the operand byte itself and steps over it, so that immediate operands
    // can go through ALU_READ like memory.
    auto ea_imm = [&]() -> std::uint16_t { return PC++; };
    auto enter_interrupt = [&](std::uint16_t vector) {
        push(PC);
        push(PC >> 8);
        push(X);
        push(A);
        push(CC);
        CC |= I;
        PC = rd16(vector);
        cof();
    };

    for (;;) {
        // Looked at before the sleep check, so that an interrupt can wake a waiting or stopped
        // CPU.
        if (irq_lines_ && !(CC & I) && !irq_inhibit_) [[unlikely]] {
            // Lowest vector number is the highest priority.
            const unsigned n = static_cast<unsigned>(__builtin_ctz(irq_lines_));
            power_ = PowerState::Run;
            op_pc = PC;
            enter_interrupt(static_cast<std::uint16_t>(0xFFFE - 2 * n));
            used += 11;
            // In a single step the entry is the whole step; the first instruction of the handler
            // is left for the next one.
            if (single || used >= budget)
                break;
            continue;
        }
        if (power_ != PowerState::Run) [[unlikely]] {
            event = power_ == PowerState::Wait ? CpuEvent::Wait : CpuEvent::Stop;
            // A sleeping CPU uses up the rest of the budget, so that time goes on for the caller.
            // The event is reported again on each call until something wakes it.
            if (used < budget)
                used = budget;
            break;
        }
        // The hold lasts for one instruction: set by the previous one, dropped as this one begins.
        irq_inhibit_ = false;
        if constexpr (Debug) {
            // The hook is asked before the fetch, so on a breakpoint PC still points at the
            // instruction not yet executed. skip_break_ lets one instruction pass, so that a
            // resumed program can leave its breakpoint.
            if (!skip_break_ && hooks_->break_before(PC)) {
                event = CpuEvent::Breakpoint;
                break;
            }
            skip_break_ = false;
        }
        // The fast test covers the usual case; just a page that fails it pays for the full lookup.
        // An unimplemented address stops the run before anything is fetched or charged.
        if (!bus.fast_fetch(PC)) [[unlikely]] {
            if (!bus.implemented(PC)) {
                event = CpuEvent::IllegalAddress;
                break;
            }
        }
        op_pc = PC;
        const std::uint8_t op = fetch();
        used += kCycles.first[op];

// Read-modify-write operations on memory at the effective address EA.
#define RMW_MEM(base, EA)                                                                                              \
    case base + 0x0: { const std::uint16_t ea = EA; wr(ea, f_neg(rd(ea), CC)); } break;                               \
    case base + 0x3: { const std::uint16_t ea = EA; wr(ea, f_com(rd(ea), CC)); } break;                               \
    case base + 0x4: { const std::uint16_t ea = EA; wr(ea, f_lsr(rd(ea), CC)); } break;                               \
    case base + 0x6: { const std::uint16_t ea = EA; wr(ea, f_ror(rd(ea), CC)); } break;                               \
    case base + 0x7: { const std::uint16_t ea = EA; wr(ea, f_asr(rd(ea), CC)); } break;                               \
    case base + 0x8: { const std::uint16_t ea = EA; wr(ea, f_lsl(rd(ea), CC)); } break;                               \
    case base + 0x9: { const std::uint16_t ea = EA; wr(ea, f_rol(rd(ea), CC)); } break;                               \
    case base + 0xA: { const std::uint16_t ea = EA; wr(ea, f_dec(rd(ea), CC)); } break;                               \
    case base + 0xC: { const std::uint16_t ea = EA; wr(ea, f_inc(rd(ea), CC)); } break;                               \
    case base + 0xD: { const std::uint16_t ea = EA; f_tst(rd(ea), CC); } break;                                       \
    case base + 0xF: { const std::uint16_t ea = EA; wr(ea, f_clr(CC)); } break;

// The register form of RMW_MEM. Both leave out offsets 1, 2, 5, B and E, where other instructions
// sit, written out as cases below.
#define RMW_REG(base, R)                                                                                               \
    case base + 0x0: R = f_neg(R, CC); break;                                                                          \
    case base + 0x3: R = f_com(R, CC); break;                                                                          \
    case base + 0x4: R = f_lsr(R, CC); break;                                                                          \
    case base + 0x6: R = f_ror(R, CC); break;                                                                          \
    case base + 0x7: R = f_asr(R, CC); break;                                                                          \
    case base + 0x8: R = f_lsl(R, CC); break;                                                                          \
    case base + 0x9: R = f_rol(R, CC); break;                                                                          \
    case base + 0xA: R = f_dec(R, CC); break;                                                                          \
    case base + 0xC: R = f_inc(R, CC); break;                                                                          \
    case base + 0xD: f_tst(R, CC); break;                                                                              \
    case base + 0xF: R = f_clr(CC); break;

// Accumulator/index operations reading memory at EA.
#define ALU_READ(base, EA)                                                                                             \
    case base + 0x0: { const std::uint16_t ea = EA; A = f_sub(A, rd(ea), 0, CC); } break;                             \
    case base + 0x1: { const std::uint16_t ea = EA; f_sub(A, rd(ea), 0, CC); } break;                                 \
    case base + 0x2: { const std::uint16_t ea = EA; A = f_sub(A, rd(ea), CC & C, CC); } break;                        \
    case base + 0x3: { const std::uint16_t ea = EA; f_sub(X, rd(ea), 0, CC); } break;                                 \
    case base + 0x4: { const std::uint16_t ea = EA; A &= rd(ea); set_nz_v0(CC, A); } break;                           \
    case base + 0x5: { const std::uint16_t ea = EA; set_nz_v0(CC, A & rd(ea)); } break;                               \
    case base + 0x6: { const std::uint16_t ea = EA; A = rd(ea); set_nz_v0(CC, A); } break;                            \
    case base + 0x8: { const std::uint16_t ea = EA; A ^= rd(ea); set_nz_v0(CC, A); } break;                           \
    case base + 0x9: { const std::uint16_t ea = EA; A = f_add(A, rd(ea), CC & C, CC); } break;                        \
    case base + 0xA: { const std::uint16_t ea = EA; A |= rd(ea); set_nz_v0(CC, A); } break;                           \
    case base + 0xB: { const std::uint16_t ea = EA; A = f_add(A, rd(ea), 0, CC); } break;                             \
    case base + 0xE: { const std::uint16_t ea = EA; X = rd(ea); set_nz_v0(CC, X); } break;

// Kept apart from ALU_READ because the immediate row has no stores: 0xA7 and 0xAF are other
// instructions there.
#define ALU_STORE(base, EA)                                                                                            \
    case base + 0x7: { const std::uint16_t ea = EA; wr(ea, A); set_nz_v0(CC, A); } break;                             \
    case base + 0xF: { const std::uint16_t ea = EA; wr(ea, X); set_nz_v0(CC, X); } break;

// The target is worked out before the pushes. Fetching the operands moves PC past them, so the
// saved address is that of the next instruction.
#define ALU_JUMP(base, EA)                                                                                             \
    case base + 0xC: { PC = EA; cof(); } break;                                                                        \
    case base + 0xD: { const std::uint16_t target = EA; push(PC); push(PC >> 8); PC = target; cof(); } break;

        switch (op) {
        // Bit test and branch, bit set and clear (direct page).
        case 0x00: case 0x02: case 0x04: case 0x06: case 0x08: case 0x0A: case 0x0C: case 0x0E:
        case 0x01: case 0x03: case 0x05: case 0x07: case 0x09: case 0x0B: case 0x0D: case 0x0F: {
            const std::uint8_t m = rd(fetch());
            // Opcode 0x05 tests bit 5 >> 1 = 2 and, being odd, branches if it is clear. C receives
            // the tested bit whether or not the branch is taken.
            const bool bit = (m >> (op >> 1)) & 1;
            CC = static_cast<std::uint8_t>((CC & ~C) | (bit ? C : 0));
            branch((op & 1) ? !bit : bit);
        } break;
        case 0x10: case 0x12: case 0x14: case 0x16: case 0x18: case 0x1A: case 0x1C: case 0x1E: {
            const std::uint16_t ea = fetch();
            // Opcode 0x14 gives bit 2 and sets 0x04; 0x15 below clears the same bit. Neither
            // changes the condition codes.
            wr(ea, rd(ea) | (1u << ((op - 0x10) >> 1)));
        } break;
        case 0x11: case 0x13: case 0x15: case 0x17: case 0x19: case 0x1B: case 0x1D: case 0x1F: {
            const std::uint16_t ea = fetch();
            wr(ea, rd(ea) & ~(1u << ((op - 0x11) >> 1)));
        } break;

        case 0x20: branch(true); break;
        // Does not branch, but the call still steps over the offset byte.
        case 0x21: branch(false); break;
        case 0x22: branch(!(CC & (C | Z))); break;
        case 0x23: branch(CC & (C | Z)); break;
        case 0x24: branch(!(CC & C)); break;
        case 0x25: branch(CC & C); break;
        case 0x26: branch(!(CC & Z)); break;
        case 0x27: branch(CC & Z); break;
        case 0x28: branch(!(CC & H)); break;
        case 0x29: branch(CC & H); break;
        case 0x2A: branch(!(CC & N)); break;
        case 0x2B: branch(CC & N); break;
        case 0x2C: branch(!(CC & I)); break;
        case 0x2D: branch(CC & I); break;
        // These two test the level of the pin, not a condition code.
        case 0x2E: branch(irq_pin_low_); break;
        case 0x2F: branch(!irq_pin_low_); break;

        // The macros store EA in a local before use. EA may fetch operand bytes and move PC, so
        // evaluating it twice would consume the operand twice.
        RMW_MEM(0x30, ea_dir())
        RMW_REG(0x40, A)
        RMW_REG(0x50, X)
        RMW_MEM(0x60, ea_ix1())
        RMW_MEM(0x70, ea_ix())

        case 0x31: { const std::uint8_t m = rd(ea_dir()); branch(A == m); } break;
        case 0x41: { const std::uint8_t m = fetch(); branch(A == m); } break;
        case 0x51: { const std::uint8_t m = fetch(); branch(X == m); } break;
        // The operand is read with the old H:X, which then moves up by one whether or not the
        // branch is taken. The condition codes stay as they were.
        case 0x61: { const std::uint8_t m = rd(ea_ix1()); set_hx(hx() + 1); branch(A == m); } break;
        case 0x71: { const std::uint8_t m = rd(ea_ix()); set_hx(hx() + 1); branch(A == m); } break;

        // Flags are untouched. A counter that starts at 0 becomes 0xFF and branches, so it makes
        // 256 rounds.
        case 0x3B: { const std::uint16_t ea = ea_dir(); const auto r = static_cast<std::uint8_t>(rd(ea) - 1); wr(ea, r); branch(r != 0); } break;
        case 0x4B: { --A; branch(A != 0); } break;
        case 0x5B: { --X; branch(X != 0); } break;
        case 0x6B: { const std::uint16_t ea = ea_ix1(); const auto r = static_cast<std::uint8_t>(rd(ea) - 1); wr(ea, r); branch(r != 0); } break;
        case 0x7B: { const std::uint16_t ea = ea_ix(); const auto r = static_cast<std::uint8_t>(rd(ea) - 1); wr(ea, r); branch(r != 0); } break;

        case 0x32: { const std::uint16_t v = rd16(ea_ext()); set_hx(v); set_nz16_v0(CC, v); } break;
        case 0x45: { const std::uint16_t v = fetch16(); set_hx(v); set_nz16_v0(CC, v); } break;
        case 0x55: { const std::uint16_t v = rd16(ea_dir()); set_hx(v); set_nz16_v0(CC, v); } break;
        case 0x35: { wr16(ea_dir(), hx()); set_nz16_v0(CC, hx()); } break;
        case 0x96: { wr16(ea_ext(), hx()); set_nz16_v0(CC, hx()); } break;
        case 0x3E: { const std::uint16_t m = rd16(ea_ext()); f_cmp16(hx(), m, CC); } break;
        case 0x65: { const std::uint16_t m = fetch16(); f_cmp16(hx(), m, CC); } break;
        case 0x75: { const std::uint16_t m = rd16(ea_dir()); f_cmp16(hx(), m, CC); } break;

        case 0x42: {
            // The product has at most 16 bits and is split over X:A: 0x10 times 0x20 is 0x0200, so
            // X = 0x02 and A = 0x00.
            const unsigned r = static_cast<unsigned>(X) * A;
            X = static_cast<std::uint8_t>(r >> 8);
            A = static_cast<std::uint8_t>(r);
            CC &= static_cast<std::uint8_t>(~(H | C));
        } break;
        case 0x52: {
            // H:A / X -> A, remainder -> H. On division by zero or a quotient above 255 only C is
            // defined; the registers keep their values.
            const unsigned dividend = static_cast<unsigned>(Hr) << 8 | A;
            // The zero test must come first to keep the division from running. 0x0205 / 0x10 gives
            // A = 0x20 and H = 0x05, while 0x0200 / 0x01 exceeds 255 and just sets C.
            if (X == 0 || dividend / X > 0xFF) {
                CC |= C;
            } else {
                A = static_cast<std::uint8_t>(dividend / X);
                Hr = static_cast<std::uint8_t>(dividend % X);
                CC = static_cast<std::uint8_t>((CC & ~(C | Z)) | (A == 0 ? Z : 0));
            }
        } break;
        // Swaps the two digits, 0x3C to 0xC3, without touching the flags.
        case 0x62: A = static_cast<std::uint8_t>((A << 4) | (A >> 4)); break;
        case 0x72: A = f_daa(A, CC); break;

        // Each ea_dir() takes the next operand byte, so the source address comes before the
        // destination. The separate statements keep that order.
        case 0x4E: { const std::uint8_t m = rd(ea_dir()); wr(ea_dir(), m); set_nz_v0(CC, m); } break;
        case 0x5E: { const std::uint8_t m = rd(ea_dir()); wr(hx(), m); set_hx(hx() + 1); set_nz_v0(CC, m); } break;
        case 0x6E: { const std::uint8_t m = fetch(); wr(ea_dir(), m); set_nz_v0(CC, m); } break;
        case 0x7E: { const std::uint8_t m = rd(hx()); set_hx(hx() + 1); wr(ea_dir(), m); set_nz_v0(CC, m); } break;

        case 0x80: // RTI
            CC = pull() | kOnes;
            A = pull();
            X = pull();
            PC = static_cast<std::uint16_t>(pull() << 8);
            PC |= pull();
            cof();
            break;
        case 0x81: // RTS
            PC = static_cast<std::uint16_t>(pull() << 8);
            PC |= pull();
            cof();
            break;
        case 0x82: // BGND: PC stays past the opcode.
            event = CpuEvent::Background;
            break;
        // Uses slot 1 and is not held back by I, unlike the interrupt lines.
        case 0x83: enter_interrupt(0xFFFC); break;
        // Going from masked to unmasked lets one more instruction run before an interrupt is
        // taken. The test needs the old codes, so it comes before the assignment.
        case 0x84:
            if ((CC & I) && !(A & I))
                irq_inhibit_ = true;
            CC = A | kOnes;
            break;
        case 0x85: A = CC; break;
        case 0x86: A = pull(); break;
        case 0x87: push(A); break;
        case 0x88: X = pull(); break;
        case 0x89: push(X); break;
        case 0x8A: Hr = pull(); break;
        case 0x8B: push(Hr); break;
        case 0x8C: Hr = f_clr(CC); break;
        case 0x8E:
            CC &= static_cast<std::uint8_t>(~I);
            power_ = PowerState::Stop;
            event = CpuEvent::Stop;
            break;
        case 0x8F:
            CC &= static_cast<std::uint8_t>(~I);
            power_ = PowerState::Wait;
            event = CpuEvent::Wait;
            break;

        // N equal to V means signed greater or equal. Comparing 0x80 with 0x01 leaves 0x7F with N
        // clear and V set, so they differ: -128 is less than 1.
        case 0x90: branch(((CC & N) != 0) == ((CC & V) != 0)); break;
        case 0x91: branch(((CC & N) != 0) != ((CC & V) != 0)); break;
        case 0x92: branch(!(CC & Z) && (((CC & N) != 0) == ((CC & V) != 0))); break;
        case 0x93: branch((CC & Z) || (((CC & N) != 0) != ((CC & V) != 0))); break;
        // SP names the next free byte, so H:X holds the address one above it, that of the last
        // byte pushed. 0x95 adds the 1 back.
        case 0x94: SP = static_cast<std::uint16_t>(hx() - 1); break;
        case 0x95: set_hx(SP + 1u); break;
        case 0x97: X = A; break;
        case 0x98: CC &= static_cast<std::uint8_t>(~C); break;
        case 0x99: CC |= C; break;
        case 0x9A:
            if (CC & I)
                irq_inhibit_ = true;
            CC &= static_cast<std::uint8_t>(~I);
            break;
        case 0x9B: CC |= I; break;
        // Just the low byte is reset: 0x0123 becomes 0x01FF.
        case 0x9C: SP = static_cast<std::uint16_t>(SP | 0x00FF); break;
        case 0x9D: break;
        case 0x9F: A = X; break;

        ALU_READ(0xA0, ea_imm())
        case 0xA7: SP = static_cast<std::uint16_t>(SP + static_cast<std::int8_t>(fetch())); break;
        case 0xAD: {
            // Fetched before the pushes, so that the stacked PC is the return address.
            const auto offset = static_cast<std::int8_t>(fetch());
            push(PC);
            push(PC >> 8);
            PC = static_cast<std::uint16_t>(PC + offset);
            cof();
        } break;
        // The offset is signed here: 0xFF takes H:X from 0x0000 to 0xFFFF. The flags stay.
        case 0xAF: set_hx(hx() + static_cast<std::int8_t>(fetch())); break;

        ALU_READ(0xB0, ea_dir()) ALU_STORE(0xB0, ea_dir()) ALU_JUMP(0xB0, ea_dir())
        ALU_READ(0xC0, ea_ext()) ALU_STORE(0xC0, ea_ext()) ALU_JUMP(0xC0, ea_ext())
        ALU_READ(0xD0, ea_ix2()) ALU_STORE(0xD0, ea_ix2()) ALU_JUMP(0xD0, ea_ix2())
        ALU_READ(0xE0, ea_ix1()) ALU_STORE(0xE0, ea_ix1()) ALU_JUMP(0xE0, ea_ix1())
        ALU_READ(0xF0, ea_ix()) ALU_STORE(0xF0, ea_ix()) ALU_JUMP(0xF0, ea_ix())

        case 0x9E: {
            // The second byte selects from a table of its own, mostly stack-relative forms. An
            // unknown one counts as illegal after both cycle counts have been charged.
            const std::uint8_t op2 = fetch();
            used += kCycles.prefix[op2];
            switch (op2) {
            RMW_MEM(0x60, ea_sp1())
            case 0x61: { const std::uint8_t m = rd(ea_sp1()); branch(A == m); } break;
            case 0x6B: { const std::uint16_t ea = ea_sp1(); const auto r = static_cast<std::uint8_t>(rd(ea) - 1); wr(ea, r); branch(r != 0); } break;
            // Both bytes are read into v before H:X changes, since H:X is also the address.
            case 0xAE: { const std::uint16_t v = rd16(ea_ix()); set_hx(v); set_nz16_v0(CC, v); } break;
            case 0xBE: { const std::uint16_t v = rd16(ea_ix2()); set_hx(v); set_nz16_v0(CC, v); } break;
            case 0xCE: { const std::uint16_t v = rd16(ea_ix1()); set_hx(v); set_nz16_v0(CC, v); } break;
            case 0xFE: { const std::uint16_t v = rd16(ea_sp1()); set_hx(v); set_nz16_v0(CC, v); } break;
            case 0xFF: { wr16(ea_sp1(), hx()); set_nz16_v0(CC, hx()); } break;
            case 0xF3: { const std::uint16_t m = rd16(ea_sp1()); f_cmp16(hx(), m, CC); } break;
            ALU_READ(0xD0, ea_sp2()) ALU_STORE(0xD0, ea_sp2())
            ALU_READ(0xE0, ea_sp1()) ALU_STORE(0xE0, ea_sp1())
            default:
                event = CpuEvent::IllegalOpcode;
                break;
            }
        } break;

        default: // 0x8D, 0xAC
            event = CpuEvent::IllegalOpcode;
            break;
        }
#undef RMW_MEM
#undef RMW_REG
#undef ALU_READ
#undef ALU_STORE
#undef ALU_JUMP

        if (event != CpuEvent::None) [[unlikely]] {
            // PC goes back to the first byte of the instruction, which is the 0x9E for a prefixed
            // one. After BGND, WAIT and STOP it stays past the opcode.
            if (event == CpuEvent::IllegalOpcode)
                PC = op_pc;
            break;
        }
        // Checked between instructions: with a budget of 10 and 8 used, a 5-cycle instruction
        // still runs and 13 are reported.
        if (single || used >= budget)
            break;
    }

    // The one place where the locals return to the members; a register added to the locals must be
    // stored here too.
    regs_.a = A;
    regs_.x = X;
    regs_.h = Hr;
    regs_.ccr = static_cast<std::uint8_t>(CC | kOnes);
    regs_.sp = SP;
    regs_.pc = PC;
    total_cycles_ += used;
    result.cycles = used;
    result.event = event;
    return result;
}

// Emits both versions in this source file, where the template body is.
template RunResult Cpu::run_impl<true>(std::uint64_t, bool);
template RunResult Cpu::run_impl<false>(std::uint64_t, bool);

} // namespace varnok::sim::hcs08
