// The next-instruction predictor checked against execution: generated code runs one
// instruction at a time on the simulated HCS08 core, and before each step the predictor reads
// the same 64 KB through TargetMemory. Where it names an address, the core's PC after the
// step must be that address; where it answers unknown, the instruction must be one whose
// next address really is outside what the predictor can see, and the core must show why.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/hcs08/predictor.h"
#include "cpu/hcs08/registers.h"
#include "cpu/hcs08/target_memory.h"
#include "sim/hcs08/bus.h"
#include "sim/hcs08/cpu.h"
#include "sim/hcs08/opcodes.h"

namespace varnok::hcs08 {
namespace {

namespace core = varnok::sim::hcs08;

// SplitMix64: a fixed seed gives the same streams on every host and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 24); }
    std::uint16_t word() { return static_cast<std::uint16_t>(next() >> 16); }
    bool one_in(unsigned n) { return next() % n == 0; }

private:
    std::uint64_t state_;
};

// 64 KB of RAM the core executes from. The hooks only note whether the last step changed
// the flow (a branch taken, a jump, call, return or interrupt entry).
struct Machine : core::CpuDebugHooks {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x10000, 0);
    core::Bus bus;
    core::Cpu cpu{bus};
    bool flowed = false;

    Machine() {
        bus.map_ram(0, 0x10000, ram.data());
        cpu.set_debug_hooks(this);
    }
    bool break_before(std::uint16_t) override { return false; }
    void change_of_flow(std::uint16_t, std::uint16_t) override { flowed = true; }

    void put(std::uint32_t address, std::uint8_t value) { ram[address & 0xFFFF] = value; }
    std::uint8_t at(std::uint32_t address) const { return ram[address & 0xFFFF]; }
    void load(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) put(address++, b);
    }
    void put_word(std::uint16_t address, std::uint16_t value) {
        put(address, static_cast<std::uint8_t>(value >> 8));
        put(address + 1u, static_cast<std::uint8_t>(value));
    }
};

// The predictor's view of the same RAM. It logs every address read and can make one
// address unreadable.
class SharedMemory final : public TargetMemory {
public:
    explicit SharedMemory(const Machine& machine) : machine_(machine) {}
    std::uint16_t read_memory_byte(std::uint32_t address) override {
        reads.push_back(address);
        if (unreadable && *unreadable == (address & 0xFFFF)) return unreadable_value;
        return machine_.at(address);
    }

    std::vector<std::uint32_t> reads;
    std::optional<std::uint32_t> unreadable;
    std::uint16_t unreadable_value = kBusError;

private:
    const Machine& machine_;
};

TMCURegisters registers_of(const core::Registers& r) {
    TMCURegisters regs;
    regs.a = r.a;
    regs.h = r.h;
    regs.x = r.x;
    regs.sp = r.sp;
    regs.pc = r.pc;
    regs.SetCCR(r.ccr);
    return regs;
}

// ---- What the published instruction set says decides each change of flow ----------------

// Where the byte that decides a compare-, decrement- or bit-branch lives.
enum class Source : std::uint8_t { None, Direct, Immediate, IndexedOffset, Indexed, StackOffset, RegA, RegX };
enum class Decision : std::uint8_t { None, Bit, Equal, Count, Return, ReturnFromInterrupt };

struct Steer {
    std::uint16_t opcode;  // 0x9E00 + second byte for the 0x9E page
    Source source;
    Decision decision;
};

constexpr Steer kSteers[] = {
    {0x31, Source::Direct, Decision::Equal},          // CBEQ opr8a,rel
    {0x41, Source::Immediate, Decision::Equal},       // CBEQA #opr8,rel
    {0x51, Source::Immediate, Decision::Equal},       // CBEQX #opr8,rel
    {0x61, Source::IndexedOffset, Decision::Equal},   // CBEQ oprx8,X+,rel
    {0x71, Source::Indexed, Decision::Equal},         // CBEQ ,X+,rel
    {0x9E61, Source::StackOffset, Decision::Equal},   // CBEQ oprx8,SP,rel
    {0x3B, Source::Direct, Decision::Count},          // DBNZ opr8a,rel
    {0x4B, Source::RegA, Decision::Count},            // DBNZA rel
    {0x5B, Source::RegX, Decision::Count},            // DBNZX rel
    {0x6B, Source::IndexedOffset, Decision::Count},   // DBNZ oprx8,X,rel
    {0x7B, Source::Indexed, Decision::Count},         // DBNZ ,X,rel
    {0x9E6B, Source::StackOffset, Decision::Count},   // DBNZ oprx8,SP,rel
    {0x80, Source::None, Decision::ReturnFromInterrupt},
    {0x81, Source::None, Decision::Return},
};

Steer steer_of(std::uint16_t opcode) {
    if (opcode <= 0x0F) return {opcode, Source::Direct, Decision::Bit};  // BRSET/BRCLR n
    for (const Steer& s : kSteers)
        if (s.opcode == opcode) return s;
    return {opcode, Source::None, Decision::None};
}

// Branches with a condition, each of which must be seen both taken and not taken.
bool is_conditional(std::uint16_t opcode) {
    if (opcode <= 0x0F) return true;
    if (opcode >= 0x22 && opcode <= 0x2D) return true;  // BHI..BMS (BIL/BIH follow the pin)
    if (opcode >= 0x90 && opcode <= 0x93) return true;  // BGE, BLT, BGT, BLE
    const Decision d = steer_of(opcode).decision;
    return d == Decision::Equal || d == Decision::Count;
}

// One instruction in memory and the core's registers before it.
struct Instruction {
    std::uint16_t pc;
    std::uint16_t opcode;  // 0x9E00 + second byte for the 0x9E page
    int length;            // as the core decodes it
};

Instruction decode_at(const Machine& m) {
    const std::uint16_t pc = m.cpu.regs().pc;
    const std::uint8_t first = m.at(pc);
    const std::uint8_t second = m.at(pc + 1u);
    Instruction ins{pc, first, 1};
    if (first == core::kPagePrefix) ins.opcode = static_cast<std::uint16_t>(0x9E00 | second);
    ins.length = core::opcode_info(first, second).length;
    return ins;
}

bool covers(const Instruction& ins, std::uint32_t address) {
    return static_cast<std::uint16_t>(address - ins.pc) < ins.length;
}

// The address of the deciding byte, when it is in memory.
std::optional<std::uint16_t> decision_address(const Instruction& ins, const core::Registers& r, const Machine& m) {
    const int prefix = ins.opcode > 0xFF ? 2 : 1;
    const std::uint8_t op1 = m.at(ins.pc + static_cast<unsigned>(prefix));
    switch (steer_of(ins.opcode).source) {
    case Source::Direct: return op1;
    case Source::Immediate: return static_cast<std::uint16_t>(ins.pc + 1u);
    case Source::IndexedOffset: return static_cast<std::uint16_t>(r.hx() + op1);
    case Source::Indexed: return r.hx();
    case Source::StackOffset: return static_cast<std::uint16_t>(r.sp + op1);
    default: return std::nullopt;
    }
}

// Addresses the predictor has any business reading for this instruction.
bool may_read(const Instruction& ins, const core::Registers& r, const Machine& m, std::uint32_t address) {
    if (address > 0xFFFF) return false;
    if (covers(ins, address)) return true;
    if (auto d = decision_address(ins, r, m); d && *d == address) return true;
    const Decision decision = steer_of(ins.opcode).decision;
    const unsigned pulled = decision == Decision::Return ? 2 : decision == Decision::ReturnFromInterrupt ? 5 : 0;
    return static_cast<std::uint16_t>(address - r.sp - 1u) < pulled;
}

// ---- The cases the predictor answers unknown by design -------------------------------------

enum class Why : std::uint8_t {
    Known,        // the predictor must name the address
    IrqPin,       // BIL/BIH: the pin is not among its inputs
    Interrupt,    // SWI
    LowPower,     // STOP, WAIT
    Background,   // BGND
    Illegal,      // no such instruction: the part resets
    NotModelled,  // LDHX/CPHX/STHX forms the predictor leaves unknown
};

bool page9e_exists(std::uint8_t second) {
    if (second >= 0x60 && second <= 0x6F) return second != 0x62 && second != 0x65 && second != 0x6E;
    if (second >= 0xD0 && second <= 0xDF) return second != 0xDC && second != 0xDD;
    if (second >= 0xE0 && second <= 0xEF) return second != 0xEC && second != 0xED;
    return second == 0xAE || second == 0xBE || second == 0xCE || second == 0xF3 || second == 0xFE || second == 0xFF;
}

Why why_unknown(std::uint16_t opcode) {
    if (opcode > 0xFF) {
        const auto second = static_cast<std::uint8_t>(opcode);
        if (!page9e_exists(second)) return Why::Illegal;
        const bool stack_form = (second >= 0x60 && second <= 0x6F) || (second >= 0xD0 && second <= 0xEF);
        return stack_form ? Why::Known : Why::NotModelled;
    }
    switch (opcode) {
    case 0x2E:
    case 0x2F: return Why::IrqPin;
    case 0x83: return Why::Interrupt;
    case 0x8E:
    case 0x8F: return Why::LowPower;
    case 0x82: return Why::Background;
    case 0x8D:
    case 0xAC: return Why::Illegal;
    case 0x32:
    case 0x3E:
    case 0x96: return Why::NotModelled;
    default: return Why::Known;
    }
}

std::string hex(unsigned v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

// ---- One checked step -----------------------------------------------------------------------

struct Tally {
    std::vector<int> taken = std::vector<int>(0x10000, 0);  // by opcode
    std::vector<int> not_taken = std::vector<int>(0x10000, 0);
    int steps = 0;
    int known = 0;
    int unreadable_checks = 0;
    int failures = 0;
};

std::string describe(const Instruction& ins, const core::Registers& r, const Machine& m) {
    std::ostringstream s;
    s << std::hex << "at " << ins.pc << ":";
    for (int k = 0; k < std::max(ins.length, 2); ++k) s << ' ' << int(m.at(ins.pc + static_cast<unsigned>(k)));
    s << "  A=" << int(r.a) << " HX=" << r.hx() << " SP=" << r.sp << " CCR=" << int(r.ccr);
    return s.str();
}

constexpr int kFailuresShown = 25;  // one fault tends to fail many steps

void fail(Tally& t, const std::string& what) {
    if (++t.failures <= kFailuresShown) ADD_FAILURE() << what;
}

// Predicts, steps the core once, and compares. Returns false when the core stopped or
// went somewhere the caller should not keep running from.
bool check_step(Machine& m, Tally& t) {
    const core::Registers before = m.cpu.regs();
    const Instruction ins = decode_at(m);
    const std::string where = describe(ins, before, m);
    const TMCURegisters regs = registers_of(before);

    SharedMemory memory(m);
    const std::int32_t predicted = predict_next_pc(regs, memory);
    // Every byte the answer was built from must belong to the instruction or decide it; and,
    // made unreadable in turn, must turn the answer into unknown rather than a guess.
    if (predicted != kNextPcUnknown) {
        for (std::uint32_t address : memory.reads)
            if (!may_read(ins, before, m, address))
                fail(t, "reads " + hex(address) + " for " + where);
        std::vector<std::uint32_t> used = memory.reads;
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        for (std::uint32_t address : used) {
            SharedMemory blind(m);
            blind.unreadable = address;
            blind.unreadable_value = (address & 1) ? kUnimplemented : kBusError;
            ++t.unreadable_checks;
            if (predict_next_pc(regs, blind) != kNextPcUnknown)
                fail(t, "unreadable byte at " + hex(address) + " still predicted for " + where);
        }
    }

    // The SWI vector and the relative target as they were, for judging what the core did.
    const std::uint16_t swi_vector = static_cast<std::uint16_t>(m.at(0xFFFC) << 8 | m.at(0xFFFD));
    const std::uint16_t branch_target =
        static_cast<std::uint16_t>(ins.pc + 2u + static_cast<std::uint16_t>(static_cast<std::int8_t>(m.at(ins.pc + 1u))));

    m.flowed = false;
    const core::RunResult result = m.cpu.step();
    const core::Registers& after = m.cpu.regs();
    ++t.steps;
    const auto fallthrough = static_cast<std::uint16_t>(ins.pc + ins.length);

    const Why why = why_unknown(ins.opcode);
    if (predicted != kNextPcUnknown) {
        ++t.known;
        if (why == Why::IrqPin || why == Why::Interrupt || why == Why::LowPower || why == Why::Background ||
            why == Why::Illegal)
            fail(t, "an address where only unknown is sound, " + where);
        if (result.event != core::CpuEvent::None)
            fail(t, "core stopped on a predicted instruction, " + where);
        if (predicted != after.pc) {
            std::ostringstream s;
            s << std::hex << "predicted " << predicted << ", core went to " << after.pc << ", " << where;
            fail(t, s.str());
        } else if (is_conditional(ins.opcode)) {
            (m.flowed ? t.taken : t.not_taken)[ins.opcode]++;
        }
        return result.event == core::CpuEvent::None;
    }

    // Unknown: it must be one of the documented cases, and the core must behave as the
    // reason says.
    bool as_expected = false;
    switch (why) {
    case Why::Known: fail(t, "unknown for " + where); return false;
    case Why::IrqPin:
        as_expected = result.event == core::CpuEvent::None && (after.pc == fallthrough || after.pc == branch_target);
        break;
    case Why::Interrupt:
        as_expected = result.event == core::CpuEvent::None && after.pc == swi_vector &&
                      after.sp == static_cast<std::uint16_t>(before.sp - 5u);
        break;
    case Why::LowPower:
        as_expected = (result.event == core::CpuEvent::Stop || result.event == core::CpuEvent::Wait) &&
                      after.pc == fallthrough;
        break;
    case Why::Background: as_expected = result.event == core::CpuEvent::Background && after.pc == fallthrough; break;
    case Why::Illegal: as_expected = result.event == core::CpuEvent::IllegalOpcode && after.pc == ins.pc; break;
    case Why::NotModelled: as_expected = result.event == core::CpuEvent::None && after.pc == fallthrough; break;
    }
    if (!as_expected) fail(t, "core disagrees with the reason for unknown, " + where);
    return false;
}

// ---- Generation -------------------------------------------------------------------------

void randomize_registers(Machine& m, Rng& rng) {
    core::Registers& r = m.cpu.regs();
    r.a = rng.byte();
    r.h = rng.byte();
    r.x = rng.byte();
    r.ccr = static_cast<std::uint8_t>(rng.byte() | core::ccr::kOnes);
    // Mostly a stack in the direct page as real code has it, sometimes anywhere (wrapping).
    r.sp = rng.one_in(4) ? rng.word() : static_cast<std::uint16_t>(0x0080 + rng.byte() % 0x80);
    m.cpu.set_power_state(core::PowerState::Run);
    m.cpu.set_irq_pin_low(rng.one_in(2));
}

std::uint16_t random_pc(Rng& rng) {
    if (rng.one_in(8)) return static_cast<std::uint16_t>(0xFFF8 + rng.byte() % 8);  // operands wrap to 0
    return rng.word();
}

// Places `opcode` with random operands at a random PC and steers the deciding byte so that
// compare and decrement branches go both ways often.
void place(Machine& m, Rng& rng, std::uint16_t opcode) {
    for (;;) {
        randomize_registers(m, rng);
        core::Registers& r = m.cpu.regs();
        r.pc = random_pc(rng);
        std::uint32_t at = r.pc;
        if (opcode > 0xFF) m.put(at++, core::kPagePrefix);
        m.put(at++, static_cast<std::uint8_t>(opcode));
        for (int k = 0; k < 4; ++k) m.put(at++, rng.byte());
        const Instruction ins = decode_at(m);

        const Steer steer = steer_of(opcode);
        const std::optional<std::uint16_t> where = decision_address(ins, r, m);
        if (where && covers(ins, *where)) {
            // A decrement that rewrites its own offset byte before the core fetches it is
            // self-modifying code, not a case for the predictor: draw again.
            if (steer.decision == Decision::Count) continue;
            return;  // a compare reads its own byte: fine, just not steerable
        }
        if (steer.decision == Decision::Equal) {
            const std::uint8_t compare = opcode == 0x51 ? r.x : r.a;
            if (rng.one_in(2)) m.put(*where, compare);
        } else if (steer.decision == Decision::Count) {
            const std::uint64_t pick = rng.next() % 6;
            const std::uint8_t counter = pick < 2 ? 1 : pick == 2 ? 0 : rng.byte();  // 0 wraps to 0xFF
            if (steer.source == Source::RegA) r.a = counter;
            else if (steer.source == Source::RegX) r.x = counter;
            else m.put(*where, counter);
        }
        return;
    }
}

void fill_random(Machine& m, Rng& rng) {
    for (auto& b : m.ram) b = rng.byte();
}

TEST(PredictorAgainstCore, EveryOpcodeInEveryFormBothWays) {
    Machine m;
    Rng rng(0x5EED0008);
    fill_random(m, rng);
    Tally t;
    std::vector<std::uint16_t> opcodes;
    for (unsigned op = 0; op < 0x100; ++op)
        if (op != core::kPagePrefix) opcodes.push_back(static_cast<std::uint16_t>(op));
    for (unsigned second = 0; second < 0x100; ++second) opcodes.push_back(static_cast<std::uint16_t>(0x9E00 | second));

    constexpr int kTrials = 40;
    for (std::uint16_t opcode : opcodes) {
        for (int trial = 0; trial < kTrials; ++trial) {
            place(m, rng, opcode);
            check_step(m, t);
        }
    }
    EXPECT_EQ(t.failures, 0);
    EXPECT_EQ(t.steps, static_cast<int>(opcodes.size()) * kTrials);

    for (std::uint16_t opcode : opcodes) {
        if (!is_conditional(opcode)) continue;
        EXPECT_GT(t.taken[opcode], 0) << "never seen taken: " << hex(opcode);
        EXPECT_GT(t.not_taken[opcode], 0) << "never seen not taken: " << hex(opcode);
    }
    // Everything the predictor claims to know, it was asked about with an unreadable byte.
    EXPECT_GT(t.unreadable_checks, t.known);
}

// Long runs from random places through random memory: the stack frames, H:X and counters
// come from the instructions before rather than from the generator.
TEST(PredictorAgainstCore, RandomInstructionStreams) {
    Machine m;
    Rng rng(0xC0DE5EED);
    fill_random(m, rng);
    Tally t;
    int run_length = 0;
    for (int step = 0; step < 40000; ++step) {
        if (run_length == 0) {
            randomize_registers(m, rng);
            m.cpu.regs().pc = random_pc(rng);
            run_length = 200;  // also leaves tight loops such as BRA to itself
        }
        const Instruction ins = decode_at(m);
        const core::Registers& r = m.cpu.regs();
        const auto where = decision_address(ins, r, m);
        if (steer_of(ins.opcode).decision == Decision::Count && where && covers(ins, *where)) {
            run_length = 0;  // a decrement of its own offset byte: self-modifying, skip
            continue;
        }
        --run_length;
        if (!check_step(m, t)) run_length = 0;
    }
    EXPECT_EQ(t.failures, 0);
    EXPECT_GT(t.known, 30000);
    // Random code branches often enough that both outcomes of the common kinds appear.
    for (std::uint16_t opcode : {0x26, 0x27, 0x24, 0x25, 0x2A, 0x2B})
        EXPECT_GT(t.taken[opcode] * t.not_taken[opcode], 0) << hex(opcode);
}

// Interrupt entry by the core and the returns from it, a masked request, SWI, and a call
// chain, with the stack frames built by the core itself.
TEST(PredictorAgainstCore, InterruptsCallsAndReturnsThroughCoreFrames) {
    Machine m;
    m.put_word(0xFFFC, 0x9000);  // SWI
    m.put_word(0xFFFA, 0x9100);  // vector 2, a device
    m.load(0x8000, {
        0x9D,              // 8000 NOP            (request pending, masked)
        0x9A,              // 8001 CLI            (one more instruction runs first)
        0x9D,              // 8002 NOP
        0x9D,              // 8003 NOP            (interrupted before this one)
        0x83,              // 8004 SWI
        0xCD, 0xA0, 0x00,  // 8005 JSR $A000
        0xAD, 0x10,        // 8008 BSR $801A
        0x20, 0xFE,        // 800A BRA *
    });
    m.load(0x801A, {0x81});                    // RTS
    m.load(0x9000, {0x80});                    // SWI handler: RTI
    m.load(0x9100, {0x9B, 0x80});              // device handler: SEI, RTI
    m.load(0xA000, {0xED, 0x01, 0x81});        // JSR 1,X (-> 0xA011), RTS
    m.load(0xA011, {0x9E, 0x6B, 0x01, 0xFC});  // DBNZ 1,SP,* (to 0xA011 while the count lasts)
    m.load(0xA015, {0x81});                    // RTS

    core::Registers& r = m.cpu.regs();
    r.pc = 0x8000;
    r.sp = 0x00FF;
    r.set_hx(0xA010);
    r.ccr = 0x60 | core::ccr::I;
    m.cpu.set_interrupt(2, true);

    auto predicted = [&] {
        SharedMemory memory(m);
        return predict_next_pc(registers_of(m.cpu.regs()), memory);
    };
    auto expect_step = [&](std::uint16_t to) {
        const std::int32_t p = predicted();
        m.cpu.step();
        EXPECT_EQ(p, to) << "from predicted";
        EXPECT_EQ(m.cpu.regs().pc, to);
    };

    expect_step(0x8001);  // masked request changes nothing
    expect_step(0x8002);  // CLI
    expect_step(0x8003);  // runs before the request is taken

    // Interrupt entry is not an instruction and not among the predictor's inputs: the core
    // goes to the handler, and the predictor is asked again there.
    m.cpu.step();
    ASSERT_EQ(r.pc, 0x9100);
    m.cpu.set_interrupt(2, false);
    expect_step(0x9101);  // SEI
    expect_step(0x8003);  // RTI pulls the frame the core pushed on entry
    expect_step(0x8004);

    EXPECT_EQ(predicted(), kNextPcUnknown);  // SWI
    m.cpu.step();
    ASSERT_EQ(r.pc, 0x9000);
    expect_step(0x8005);  // RTI from the SWI frame

    expect_step(0xA000);  // JSR ext
    expect_step(0xA011);  // JSR 1,X
    // The count at 1,SP is the high byte of the return address just pushed (0xA0): it
    // branches back while the byte counts down, and falls through when it reaches 1.
    m.put(r.sp + 1u, 3);
    expect_step(0xA011);
    expect_step(0xA011);
    expect_step(0xA015);
    m.put(r.sp + 1u, 0xA0);  // put the return address back together
    expect_step(0xA002);     // RTS to after JSR 1,X
    expect_step(0x8008);     // RTS to after JSR ext
    expect_step(0x801A);     // BSR
    expect_step(0x800A);     // RTS to after BSR
    expect_step(0x800A);     // BRA to itself
    EXPECT_EQ(r.sp, 0x00FF);
}

} // namespace
} // namespace varnok::hcs08
