// Core behaviour the reference traces cannot show: halting states, interrupts, illegal
// opcodes and addresses, cycle accounting and the debug hooks.
#include <gtest/gtest.h>

#include <vector>

#include "sim/hcs08/bus.h"
#include "sim/hcs08/cpu.h"
#include "sim/hcs08/opcodes.h"

namespace varnok::sim::hcs08 {
namespace {

// Flat 64 KB of RAM with no holes, so a test can place code, vectors and stack anywhere without an
// illegal address. The bus is given the vector's buffer by pointer, so ram must never be resized;
// tests then poke ram directly and the core sees the bytes.
struct Machine {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x10000, 0);
    Bus bus;
    Cpu cpu{bus};
    Machine() { bus.map_ram(0, 0x10000, ram.data()); }
    // The address is 16 bits wide, so a load that runs past 0xFFFF carries on at 0x0000.
    void load(std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
        for (auto b : bytes)
            ram[at++] = b;
    }
    // Vectors are stored high byte first: vector(0xFFFE, 0x1234) puts 0x12 at 0xFFFE and 0x34 at
    // 0xFFFF. The second index does not wrap, so at must not exceed 0xFFFE.
    void vector(std::uint16_t at, std::uint16_t target) {
        ram[at] = static_cast<std::uint8_t>(target >> 8);
        ram[at + 1u] = static_cast<std::uint8_t>(target);
    }
};

TEST(Cpu, ResetLoadsVectorAndSetsStackAndMask) {
    Machine m;
    m.vector(0xFFFE, 0x1234);
    m.cpu.regs().ccr = 0x60;
    m.cpu.regs().h = 0x55;
    m.cpu.regs().sp = 0x0400;
    m.cpu.reset();
    EXPECT_EQ(m.cpu.regs().pc, 0x1234);
    EXPECT_EQ(m.cpu.regs().sp, 0x00FF);
    EXPECT_EQ(m.cpu.regs().h, 0);
    EXPECT_EQ(m.cpu.regs().ccr & ccr::I, ccr::I);
}

TEST(Cpu, BgndStopsWithPcPastTheOpcode) {
    Machine m;
    m.load(0x8000, {0x9D, 0x82, 0x9D});
    m.cpu.regs().pc = 0x8000;
    const RunResult r = m.cpu.run(1000);
    EXPECT_EQ(r.event, CpuEvent::Background);
    EXPECT_EQ(m.cpu.regs().pc, 0x8002);
    // One cycle for the NOP at 0x8000 plus five for BGND; the NOP after it must not run.
    EXPECT_EQ(r.cycles, 1u + 5u);
}

TEST(Cpu, IllegalOpcodesStopAtTheOpcode) {
    // Covers single-byte opcodes as well as second bytes behind the 0x9E prefix. For a prefixed
    // pair PC must stay on the prefix, not on the byte after it.
    for (std::vector<std::uint8_t> code : {std::vector<std::uint8_t>{0x8D}, {0xAC}, {0x9E, 0x00}, {0x9E, 0xDC},
                                           {0x9E, 0x62}, {0x9E, 0x9E}}) {
        Machine m;
        for (std::size_t i = 0; i < code.size(); ++i)
            m.ram[0x8000 + i] = code[i];
        m.cpu.regs().pc = 0x8000;
        const RunResult r = m.cpu.run(100);
        EXPECT_EQ(r.event, CpuEvent::IllegalOpcode) << std::hex << int(code[0]);
        EXPECT_EQ(m.cpu.regs().pc, 0x8000);
    }
}

TEST(Cpu, FetchFromUnimplementedMemoryIsReported) {
    std::vector<std::uint8_t> ram(0x100, 0x9D);
    Bus bus;
    bus.map_ram(0x0000, 0x100, ram.data());
    Cpu cpu(bus);
    ram[0xFE] = 0x9D; // NOP at 0xFE, then 0xFF, then falls off into the hole at 0x100
    cpu.regs().pc = 0x00FE;
    const RunResult r = cpu.run(100);
    EXPECT_EQ(r.event, CpuEvent::IllegalAddress);
    EXPECT_EQ(cpu.regs().pc, 0x0100);
    // The two NOPs cost one cycle each; the failed fetch at 0x0100 adds nothing.
    EXPECT_EQ(r.cycles, 2u);
}

TEST(Cpu, WaitHaltsUntilAnInterruptThenVectors) {
    Machine m;
    m.load(0x8000, {0x8F, 0x9D});
    // Source n has its vector 2n bytes below the reset vector, so source 5 uses 0xFFF4.
    m.vector(0xFFFE - 2 * 5, 0x9000);
    m.cpu.regs().pc = 0x8000;
    m.cpu.regs().sp = 0x0200;
    RunResult r = m.cpu.run(50);
    EXPECT_EQ(r.event, CpuEvent::Wait);
    EXPECT_EQ(m.cpu.regs().ccr & ccr::I, 0); // WAIT clears I
    r = m.cpu.run(50);
    EXPECT_EQ(r.event, CpuEvent::Wait);
    EXPECT_EQ(r.cycles, 50u) << "idle time passes in wait mode";
    m.cpu.set_interrupt(5, true);
    // This one step leaves wait mode, stacks five bytes and loads the vector, but does not yet run
    // the handler's first instruction, so PC is exactly 0x9000 and SP is 0x0200 - 5 = 0x01FB.
    m.cpu.step();
    EXPECT_EQ(m.cpu.power_state(), PowerState::Run);
    EXPECT_EQ(m.cpu.regs().pc, 0x9000);
    EXPECT_EQ(m.cpu.regs().sp, 0x01FB);
    // Stacked: PCL, PCH, X, A, CCR from high to low addresses; H is not stacked.
    EXPECT_EQ(m.ram[0x0200], 0x01);
    EXPECT_EQ(m.ram[0x01FF], 0x80);
    EXPECT_EQ(m.ram[0x01FC] & ccr::I, 0);
    EXPECT_EQ(m.cpu.regs().ccr & ccr::I, ccr::I);
}

TEST(Cpu, StopHaltsAndReportsStop) {
    Machine m;
    m.load(0x8000, {0x8E});
    m.cpu.regs().pc = 0x8000;
    EXPECT_EQ(m.cpu.run(10).event, CpuEvent::Stop);
    EXPECT_EQ(m.cpu.power_state(), PowerState::Stop);
    // A second run must report Stop again and leave PC just past the opcode, since no interrupt
    // was raised to wake the core.
    EXPECT_EQ(m.cpu.run(10).event, CpuEvent::Stop);
    EXPECT_EQ(m.cpu.regs().pc, 0x8001);
}

TEST(Cpu, MaskedInterruptWaitsAndCliLetsOneInstructionRunFirst) {
    Machine m;
    m.load(0x8000, {0x9D, 0x9A, 0x9D, 0x9D});
    m.vector(0xFFFA, 0x9000);
    m.cpu.regs().pc = 0x8000;
    m.cpu.regs().sp = 0x0200;
    m.cpu.set_interrupt(2, true);
    m.cpu.step(); // NOP, masked
    EXPECT_EQ(m.cpu.regs().pc, 0x8001);
    m.cpu.step(); // CLI
    m.cpu.step(); // the instruction after CLI still runs
    EXPECT_EQ(m.cpu.regs().pc, 0x8003);
    m.cpu.step(); // now the interrupt
    EXPECT_EQ(m.cpu.regs().pc, 0x9000);
    // Three single-cycle instructions, then 11 cycles for the interrupt entry.
    EXPECT_EQ(m.cpu.total_cycles(), 1u + 1u + 1u + 11u);
}

TEST(Cpu, SwiAndRtiRoundTrip) {
    Machine m;
    m.load(0x8000, {0x83, 0x9D});
    m.load(0x9000, {0x4C, 0x80}); // INCA; RTI
    m.vector(0xFFFC, 0x9000);
    m.cpu.regs() = Registers{.a = 7, .h = 1, .x = 2, .ccr = 0x61, .sp = 0x0300, .pc = 0x8000};
    m.cpu.step();
    EXPECT_EQ(m.cpu.regs().pc, 0x9000);
    EXPECT_TRUE(m.cpu.regs().ccr & ccr::I);
    m.cpu.step();
    m.cpu.step();
    // SWI stacks the address after its own opcode, so RTI resumes at 0x8001 and does not repeat
    // the SWI.
    EXPECT_EQ(m.cpu.regs().pc, 0x8001);
    EXPECT_EQ(m.cpu.regs().a, 7) << "RTI restores A";
    EXPECT_EQ(m.cpu.regs().ccr, 0x61);
    EXPECT_EQ(m.cpu.regs().sp, 0x0300);
    EXPECT_EQ(m.cpu.total_cycles(), 11u + 1u + 9u);
}

TEST(Cpu, CyclesFollowTheTableForEveryInstruction) {
    // Each legal instruction on its own, with operands that keep it away from events.
    for (unsigned page = 0; page < 2; ++page) {
        for (unsigned op = 0; op < 256; ++op) {
            const OpcodeInfo& info = page ? prefix_page_opcodes()[op] : first_page_opcodes()[op];
            // BGND, STOP and WAIT halt the core, so they are left to their own tests.
            if (info.mode == AddrMode::Illegal || (!page && (op == 0x82 || op == 0x8E || op == 0x8F)))
                continue;
            // A new machine for each opcode, because stores, pushes and jumps would otherwise
            // affect the next case. Operand bytes are zero from the cleared RAM.
            Machine m;
            std::size_t at = 0x8000;
            if (page)
                m.ram[at++] = kPagePrefix;
            m.ram[at++] = static_cast<std::uint8_t>(op);
            // H:X = 0x1000 and SP = 0x0200 keep indexed and stack accesses well away from the code
            // at 0x8000.
            m.cpu.regs() = Registers{.a = 1, .h = 0x10, .x = 0, .ccr = 0x68, .sp = 0x0200, .pc = 0x8000};
            const RunResult r = m.cpu.step();
            EXPECT_EQ(r.cycles, info.cycles) << (page ? "9e " : "") << std::hex << op;
        }
    }
}

TEST(Cpu, RunStopsAtTheBudgetOnAnInstructionBoundary) {
    Machine m;
    for (unsigned a = 0x8000; a < 0x8100; ++a)
        m.ram[a] = 0x9D;          // NOPs
    m.load(0x8100, {0x20, 0xFE}); // BRA *
    m.cpu.regs().pc = 0x8000;
    RunResult r = m.cpu.run(10);
    EXPECT_EQ(r.cycles, 10u);
    EXPECT_EQ(m.cpu.regs().pc, 0x800A);
    // 246 NOPs remain, then BRA takes 3 cycles a time: 246 + 252 * 3 = 1002. The budget may be
    // overrun only by the tail of the last instruction, hence the bound of 1003.
    r = m.cpu.run(1000);
    EXPECT_EQ(r.event, CpuEvent::None);
    EXPECT_GE(r.cycles, 1000u);
    EXPECT_LT(r.cycles, 1003u);
}

// Stops before the instruction at stop_at and keeps the (from, to) pairs in the order they are
// reported, where from is the address of the jumping instruction.
struct RecordingHooks : CpuDebugHooks {
    std::uint16_t stop_at = 0xFFFF;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> flow;
    bool break_before(std::uint16_t pc) override { return pc == stop_at; }
    void change_of_flow(std::uint16_t from, std::uint16_t to) override { flow.emplace_back(from, to); }
};

TEST(Cpu, DebugHooksSeeBreaksAndChangesOfFlow) {
    Machine m;
    // 8000: JSR 8010; 8003: BRA 8003 ... 8010: RTS
    m.load(0x8000, {0xCD, 0x80, 0x10, 0x20, 0xFE});
    m.load(0x8010, {0x81});
    RecordingHooks hooks;
    hooks.stop_at = 0x8003;
    m.cpu.set_debug_hooks(&hooks);
    m.cpu.regs().pc = 0x8000;
    m.cpu.regs().sp = 0x0200;
    const RunResult r = m.cpu.run(1000);
    EXPECT_EQ(r.event, CpuEvent::Breakpoint);
    EXPECT_EQ(m.cpu.regs().pc, 0x8003);
    // Only JSR and RTS are recorded so far: the break comes before the BRA at 0x8003 executes.
    ASSERT_EQ(hooks.flow.size(), 2u);
    EXPECT_EQ(hooks.flow[0], std::make_pair(std::uint16_t{0x8000}, std::uint16_t{0x8010}));
    EXPECT_EQ(hooks.flow[1], std::make_pair(std::uint16_t{0x8010}, std::uint16_t{0x8003}));
    // Resuming from the breakpoint executes the instruction there first.
    m.cpu.skip_break_once();
    EXPECT_EQ(m.cpu.step().event, CpuEvent::None);
    // BRA to itself still counts as a change of flow, although PC ends where it began.
    EXPECT_EQ(hooks.flow.size(), 3u);
}

TEST(Cpu, BusFastPathAndHandlersAgree) {
    struct Reg : IoHandler {
        std::uint8_t value = 0x42;
        int reads = 0;
        std::uint8_t io_read(std::uint16_t) override { ++reads; return value; }
        void io_write(std::uint16_t, std::uint8_t v) override { value = v; }
    } reg;
    std::vector<std::uint8_t> ram(0x10000, 0);
    Bus bus;
    bus.map_ram(0, 0x10000, ram.data());
    // Mapped after the RAM, so the handler takes over 0x0010 alone; its neighbour 0x0011 must
    // still reach RAM.
    bus.map_io(0x0010, 1, &reg); // shares its 32-byte page with RAM
    bus.write(0x0011, 0x77);
    EXPECT_EQ(bus.read(0x0011), 0x77);
    EXPECT_EQ(bus.read(0x0010), 0x42);
    bus.write(0x0010, 0x13);
    EXPECT_EQ(reg.value, 0x13);
    EXPECT_EQ(bus.peek(0x0010), 0x13);
    // One handler byte rules out fast fetch for the whole page 0x0000 to 0x001F, even at a RAM
    // address. 0x0020 starts the next page and keeps it.
    EXPECT_FALSE(bus.fast_fetch(0x0011));
    EXPECT_TRUE(bus.fast_fetch(0x0020));
    bus.unmap(0x4000, 0x100);
    EXPECT_FALSE(bus.implemented(0x4000));
    EXPECT_EQ(bus.read(0x4000), 0);
}

} // namespace
} // namespace varnok::sim::hcs08

namespace varnok::sim::hcs08 {
namespace {

// Every BCD addition of two two-digit numbers with carry in, adjusted by DAA, must give the
// decimal sum; the independent oracle here is plain decimal arithmetic.
TEST(Cpu, DaaAfterEveryBcdAdditionGivesTheDecimalSum) {
    // One machine serves all 20000 cases: each rewrites the ADC operand in place and sets the
    // registers afresh, and nothing else in memory matters.
    Machine m;
    m.load(0x8000, {0xA9, 0x00, 0x72}); // ADC #q; DAA
    for (unsigned p = 0; p < 100; ++p) {
        for (unsigned q = 0; q < 100; ++q) {
            for (unsigned carry = 0; carry < 2; ++carry) {
                const auto bcd = [](unsigned v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); };
                m.ram[0x8001] = bcd(q);
                m.cpu.regs() = Registers{.a = bcd(p), .ccr = static_cast<std::uint8_t>(0x60 | carry),
                                         .pc = 0x8000};
                m.cpu.step();
                m.cpu.step();
                // For 58 + 67 + 1, ADC leaves 0xC0 with a half carry and DAA adds 0x66, giving A =
                // 0x26 with C set, the decimal 126. A sum of exactly 100 must set both C and Z.
                const unsigned sum = p + q + carry;
                ASSERT_EQ(m.cpu.regs().a, bcd(sum % 100)) << p << "+" << q << "+" << carry;
                ASSERT_EQ((m.cpu.regs().ccr & ccr::C) != 0, sum >= 100) << p << "+" << q << "+" << carry;
                ASSERT_EQ((m.cpu.regs().ccr & ccr::Z) != 0, sum % 100 == 0);
            }
        }
    }
}

// Instruction semantics where the reference simulator is wrong (see cpu_reference_test.cpp).
TEST(Cpu, InstructionsTheReferenceGetsWrong) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        Registers in;
        Registers want;
    };
    // The whole register set is compared, and fields not named keep the same defaults in in and
    // want. DBNZA takes A from 2 to 1 and so branches to 0x8002 + 0x10 = 0x8012; SWI ends at PC 0
    // because its vector lies in cleared RAM.
    const Case cases[] = {
        {"DBNZA keeps the flags", {0x4B, 0x10}, {.a = 2, .ccr = 0x60 | ccr::Z | ccr::V, .pc = 0x8000},
         {.a = 1, .ccr = 0x60 | ccr::Z | ccr::V, .pc = 0x8012}},
        {"SWI sets I", {0x83}, {.ccr = 0x60, .sp = 0x0200, .pc = 0x8000},
         {.ccr = 0x60 | ccr::I, .sp = 0x01FB, .pc = 0x0000}},
        {"RSP only sets the low byte", {0x9C}, {.ccr = 0x60, .sp = 0x1234, .pc = 0x8000},
         {.ccr = 0x60, .sp = 0x12FF, .pc = 0x8001}},
        {"CLRH clears H like CLR", {0x8C}, {.h = 0x80, .ccr = 0x60 | ccr::N | ccr::V, .pc = 0x8000},
         {.h = 0, .ccr = 0x60 | ccr::Z, .pc = 0x8001}},
        {"STA oprx16,X wraps at 0xFFFF", {0xD7, 0xFF, 0x00}, {.a = 0x5A, .h = 0x01, .x = 0x10, .ccr = 0x60, .pc = 0x8000},
         {.a = 0x5A, .h = 0x01, .x = 0x10, .ccr = 0x60, .pc = 0x8003}},
    };
    for (const auto& c : cases) {
        Machine m;
        for (std::size_t i = 0; i < c.code.size(); ++i)
            m.ram[0x8000 + i] = c.code[i];
        m.cpu.regs() = c.in;
        m.cpu.step();
        EXPECT_EQ(m.cpu.regs(), c.want) << c.what;
        // Registers alone cannot show where STA wrote. H:X 0x0110 plus 0xFF00 is 0x10010, which
        // wraps to 0x0010.
        if (c.code[0] == 0xD7) {
            EXPECT_EQ(m.ram[0x0010], 0x5A) << c.what;
        }
    }
}

} // namespace
} // namespace varnok::sim::hcs08
