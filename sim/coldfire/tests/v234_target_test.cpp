// The ColdFire V2/V3/V4 boards: the packet protocol, the debug module, RAMBAR/MBAR, the NOR
// flash, the parallel cable at bit level and the escape firmware of the USB cable.
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "reference_program.h"
#include "sim/coldfire/v234_cables.h"
#include "sim/coldfire/v234_target.h"

namespace varnok::sim::coldfire {
namespace {

using namespace std::chrono_literals;
using B = std::vector<std::uint8_t>;
using R = PacketResponse;

// A host at packet level: the sequences of the protocol, each result checked.
struct Board {
    VirtualClock clock;
    Cfv234Target t;
    explicit Board(const char* part) : t(*builtin_part(part), clock) {
        t.set_bkpt(true);
        t.power_on(); // comes up halted: BKPT asserted at reset
    }
    R x(std::uint16_t w) { return t.exchange(w); }
    std::uint32_t read_long(std::uint32_t a) {
        x(0x1980);
        x(static_cast<std::uint16_t>(a >> 16));
        x(static_cast<std::uint16_t>(a));
        const R hi = x(0), lo = x(0);
        EXPECT_FALSE(hi.s || lo.s) << std::hex << a;
        return std::uint32_t{hi.data} << 16 | lo.data;
    }
    R write_long(std::uint32_t a, std::uint32_t v) {
        for (std::uint16_t w : {std::uint16_t{0x1880}, static_cast<std::uint16_t>(a >> 16), static_cast<std::uint16_t>(a),
                                static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)})
            x(w);
        return x(0);
    }
    std::uint32_t rcreg(std::uint32_t n) {
        x(0x2980);
        x(static_cast<std::uint16_t>(n >> 16));
        x(static_cast<std::uint16_t>(n));
        const R hi = x(0), lo = x(0);
        return std::uint32_t{hi.data} << 16 | lo.data;
    }
    R wcreg(std::uint32_t n, std::uint32_t v) {
        for (std::uint16_t w : {std::uint16_t{0x2880}, static_cast<std::uint16_t>(n >> 16), static_cast<std::uint16_t>(n),
                                static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)})
            x(w);
        return x(0);
    }
    void wreg(std::uint16_t command, std::uint32_t v) {
        x(command);
        x(static_cast<std::uint16_t>(v >> 16));
        x(static_cast<std::uint16_t>(v));
    }
    std::uint32_t rreg(std::uint16_t command) {
        x(command);
        const R hi = x(0), lo = x(0);
        return std::uint32_t{hi.data} << 16 | lo.data;
    }
    // One instruction from `pc` by the debug module's single step (CSR SSM, then GO).
    HaltCause step_from(std::uint32_t pc) {
        wcreg(0x80F, pc);
        wreg(0x2C80, 0x10); // CSR: single step
        x(0x0C00);
        return t.halt_cause();
    }
    bool run_until_freeze(std::chrono::milliseconds limit = 5s) {
        for (auto waited = 0ms; waited < limit && !t.freeze(); waited += 10ms) {
            clock.advance(10ms);
            t.sync();
        }
        return t.freeze();
    }
};

void run_reference(const char* part, const char* program_name) {
    Board b(part);
    const auto program = testing::load_reference(program_name);
    ASSERT_FALSE(program.image.empty());
    EXPECT_EQ(b.t.load(program.at("load"), program.image), 0u);
    b.wreg(0x208F, program.at("stack")); // A7
    EXPECT_EQ(b.wcreg(0x80F, program.at("entry")), (R{false, 0xFFFF}));
    b.t.set_bkpt(false);
    b.x(0x0C00); // GO
    ASSERT_TRUE(b.run_until_freeze());
    EXPECT_EQ(b.t.halt_cause(), HaltCause::halt_instruction);
    const auto expected = testing::host_workload_results();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(b.read_long(program.at("results") + 4 * static_cast<std::uint32_t>(i)), expected[i]) << "result " << i;
    EXPECT_TRUE(b.t.violations().empty());
}

TEST(ColdFireV234Target, ReferenceWorkloadOnTheV2Core) { run_reference("cfv2", "cfv2_workload"); }
TEST(ColdFireV234Target, ReferenceWorkloadOnTheV4Core) { run_reference("cfv4", "cfv4_workload"); }

// Powered without a program, each board runs free until the host's first look halts it: the
// V4 board's zeroed SDRAM at 0 holds a vector table and a handler of illegal words, so its
// core stacks frames down through the flash at the top of memory until the stack leaves it.
// That costs it no more engine runs than the V2 board's double fault on its erased flash.
TEST(ColdFireV234Target, BoardsWithoutAProgramReachTheFirstHaltInFewEngineRuns) {
    std::uint64_t v2_runs = 0;
    for (const char* part : {"cfv2", "cfv4"}) {
        SCOPED_TRACE(part);
        VirtualClock clock;
        Cfv234Target t(*builtin_part(part), clock);
        t.set_fast_pace(true);
        t.power_on();
        ASSERT_FALSE(t.freeze());
        t.set_bkpt(true); // the host's first look runs the core, then halts it
        ASSERT_TRUE(t.freeze());
        const std::uint64_t runs = t.core().engine_runs();
        if (std::string_view(part) == "cfv2") {
            EXPECT_EQ(t.halt_cause(), HaltCause::fault) << "the erased flash's vectors fault at once";
            v2_runs = runs;
        } else {
            EXPECT_EQ(t.core().a(7), 0xFFE00000u) << "one frame on each 8 bytes of the flash";
            EXPECT_EQ(t.core().pc(), 0u);
            EXPECT_LE(runs, v2_runs + 2);
        }
    }
}

// A fresh board: SDRAM reads as zeros from its first byte to its last, the NOR flash as
// erased; a byte loaded into either leaves its neighbours as they were.
TEST(ColdFireV234Target, AFreshBoardHoldsZerosInItsSdramAndAnErasedFlash) {
    struct Case {
        const char* part;
        std::uint32_t sdram, sdram_size, nor, nor_size;
    } cases[] = {{"cfv2", 0x40000000, 0x1000000, 0x00000000, 0x200000}, {"cfv4", 0x00000000, 0x800000, 0xFFE00000, 0x200000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        VirtualClock clock;
        Cfv234Target t(*builtin_part(c.part), clock);
        for (std::uint32_t at : {c.sdram, c.sdram + c.sdram_size / 2, c.sdram + c.sdram_size - 1})
            EXPECT_EQ(t.peek(at), std::optional<std::uint8_t>(0)) << std::hex << at;
        for (std::uint32_t at : {c.nor, c.nor + c.nor_size / 2, c.nor + c.nor_size - 1})
            EXPECT_EQ(t.peek(at), std::optional<std::uint8_t>(0xFF)) << std::hex << at;
        const std::uint8_t byte = 0x5A;
        for (std::uint32_t at : {c.sdram + c.sdram_size / 2, c.nor + c.nor_size / 2}) {
            EXPECT_EQ(t.load(at, std::span(&byte, 1)), 0u);
            EXPECT_EQ(t.peek(at), std::optional<std::uint8_t>(0x5A));
        }
        EXPECT_EQ(t.peek(c.sdram + c.sdram_size / 2 + 1), std::optional<std::uint8_t>(0));
        EXPECT_EQ(t.peek(c.nor + c.nor_size / 2 - 1), std::optional<std::uint8_t>(0xFF));
    }
}

TEST(ColdFireV234Target, ResultsComeInThePacketsAfterTheCommand) {
    Board b("cfv2");
    b.write_long(0x40000100, 0x11223344);
    // READ long: the command and address packets answer "complete"; the result follows.
    EXPECT_EQ(b.x(0x1980), (R{false, 0xFFFF}));
    EXPECT_EQ(b.x(0x4000), (R{false, 0xFFFF}));
    EXPECT_EQ(b.x(0x0100), (R{false, 0xFFFF}));
    EXPECT_EQ(b.x(0), (R{false, 0x1122}));
    EXPECT_EQ(b.x(0), (R{false, 0x3344}));
    EXPECT_EQ(b.x(0), (R{false, 0xFFFF}));
    // DUMP continues at the next long; a word read, byte read.
    EXPECT_EQ(b.read_long(0x400000FC), 0u);
    b.x(0x1D80);
    EXPECT_EQ(b.x(0), (R{false, 0x1122}));
    b.x(0);
    b.x(0x1900);
    b.x(0x4000);
    b.x(0x0101);
    EXPECT_EQ(b.x(0), (R{false, 0x0022}));
    // Response codes.
    b.x(0x1980);
    b.x(0x3000);
    b.x(0x0000);
    EXPECT_EQ(b.x(0), bdm_response::bus_error);
    b.x(0x7777);
    EXPECT_EQ(b.x(0), bdm_response::illegal);
    EXPECT_EQ(b.x(0), bdm_response::complete);
}

TEST(ColdFireV234Target, InjectedFaultsShowAsResponseCodes) {
    Board b("cfv2");
    b.t.faults().not_ready = 2;
    b.x(0x1980);
    b.x(0x4000);
    b.x(0x0000);
    EXPECT_EQ(b.x(0), bdm_response::not_ready);
    EXPECT_EQ(b.x(0), bdm_response::not_ready);
    EXPECT_FALSE(b.x(0).s);
    b.x(0);
    // A bus cycle that never ends: not ready until DSACK, which ends it with a bus error.
    b.t.faults().hung_bus = true;
    b.x(0x1980);
    b.x(0x4000);
    b.x(0x0000);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.x(0), bdm_response::not_ready);
    b.t.dsack();
    EXPECT_EQ(b.x(0), bdm_response::bus_error);
    b.t.faults().hung_bus = false;
    b.t.faults().illegal = 1;
    b.x(0x2180);
    EXPECT_EQ(b.x(0), bdm_response::illegal);
}

TEST(ColdFireV234Target, DebugModuleIdentityBreakpointsAndStep) {
    Board v4("cfv4");
    EXPECT_EQ((v4.rreg(0x2D80) >> 20) & 0xF, 2u); // HRL of the V4 debug module
    Board v2("cfv2");
    EXPECT_EQ((v2.rreg(0x2D80) >> 20) & 0xF, 4u);
    // The V2 part has no MBAR: reading it is a bus error; its identification word is there.
    v2.x(0x2980);
    v2.x(0x0000);
    v2.x(0x0C0F);
    EXPECT_EQ(v2.x(0), bdm_response::bus_error);
    v2.x(0x1940);
    v2.x(0xFC0A);
    v2.x(0x000A);
    EXPECT_EQ(v2.x(0).data >> 6, 0x44);
    // A loop in SDRAM: moveq #0,d0 / addq.l #1,d0 / bra.s -4.
    const B loop = {0x70, 0x00, 0x52, 0x80, 0x60, 0xFC};
    v2.t.load(0x40000000, loop);
    EXPECT_EQ(v2.step_from(0x40000000), HaltCause::step);
    EXPECT_EQ(v2.rcreg(0x80F), 0x40000002u);
    v2.wreg(0x2C80, 0);
    v2.wreg(0x2C88, 0x40000004); // PBR on the branch
    v2.wreg(0x2C87, 0x4000E002); // TDR armed
    v2.t.set_bkpt(false);
    v2.x(0x0C00);
    ASSERT_TRUE(v2.run_until_freeze());
    EXPECT_EQ(v2.t.halt_cause(), HaltCause::breakpoint);
    EXPECT_EQ(v2.rcreg(0x80F), 0x40000004u);
    // BKPT asserted stops a running core.
    v2.wreg(0x2C87, 0);
    v2.x(0x0C00);
    v2.clock.advance(1ms);
    v2.t.sync();
    EXPECT_FALSE(v2.t.freeze());
    v2.t.set_bkpt(true);
    EXPECT_EQ(v2.t.halt_cause(), HaltCause::debug_request);
    EXPECT_GT(v2.rreg(0x2180), 100u); // D0 counted
}

// A write that leaves the code as it was keeps the core's translations of it (a rig that
// writes the same loop before every session would otherwise have it translated anew each
// time); one that changes a byte drops them, and the core runs the new code.
TEST(ColdFireV234Target, CodeWrittenAsItWasKeepsItsTranslations) {
    Board b("cfv2");
    const B loop = {0x70, 0x00, 0x52, 0x80, 0x60, 0xFC}; // moveq #0,d0 / addq.l #1,d0 / bra.s -4
    b.t.load(0x40000000, loop);
    ASSERT_EQ(b.step_from(0x40000000), HaltCause::step); // the loop's page now holds translated code
    ASSERT_EQ(b.t.core().code_changes_pending(), 0u);
    b.t.load(0x40000000, loop);
    EXPECT_EQ(b.t.core().code_changes_pending(), 0u) << "loaded as it was";
    EXPECT_EQ(b.write_long(0x40000002, 0x528060FC), (R{false, 0xFFFF}));
    EXPECT_EQ(b.t.core().code_changes_pending(), 0u) << "written as it was";
    EXPECT_EQ(b.write_long(0x40000000, 0x70055280), (R{false, 0xFFFF})); // moveq #5,d0
    EXPECT_EQ(b.t.core().code_changes_pending(), 1u);
    ASSERT_EQ(b.step_from(0x40000000), HaltCause::step);
    EXPECT_EQ(b.rreg(0x2180), 5u) << "the changed instruction ran";
    EXPECT_EQ(b.t.core().code_changes_pending(), 0u);
    const B changed = {0x70, 0x07};
    b.t.load(0x40000000, changed);
    EXPECT_EQ(b.t.core().code_changes_pending(), 1u);
    ASSERT_EQ(b.step_from(0x40000000), HaltCause::step);
    EXPECT_EQ(b.rreg(0x2180), 7u) << "the loaded instruction ran";
}

// A programmer tests the RAM it runs its routine from by writing a pattern over the routine,
// then writes the routine back: code written over and back before the next run keeps its
// translations, while code that ends up different runs as it now is.
TEST(ColdFireV234Target, CodeWrittenOverAndBackKeepsItsTranslations) {
    Board b("cfv2");
    const B loop = {0x70, 0x00, 0x52, 0x80, 0x60, 0xFC}; // moveq #0,d0 / addq.l #1,d0 / bra.s -4
    b.t.load(0x40000000, loop);
    ASSERT_EQ(b.step_from(0x40000000), HaltCause::step);
    const std::uint64_t dropped = b.t.core().code_ranges_dropped();
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> writes; // long writes in turn
        std::uint32_t d0;                                              // after one step
        bool drops;
    };
    const Case cases[] = {
        {"a pattern, then the routine back", {{0x40000000, 0x1234CDEF}, {0x40000000, 0x70005280}}, 0, false},
        {"a pattern over two longs, back a word at a time",
         {{0x40000000, 0x1234CDEF}, {0x40000004, 0x1234CDEF}, {0x40000004, 0x60FC0000}, {0x40000000, 0x70005280}},
         0, false},
        {"a pattern, then the routine with another operand", {{0x40000000, 0x1234CDEF}, {0x40000000, 0x70055280}}, 5, true},
        {"back to the first routine", {{0x40000000, 0x70005280}}, 0, true},
    };
    std::uint64_t expected_dropped = dropped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [address, value] : c.writes)
            ASSERT_EQ(b.write_long(address, value), (R{false, 0xFFFF}));
        ASSERT_EQ(b.step_from(0x40000000), HaltCause::step);
        EXPECT_EQ(b.rreg(0x2180), c.d0) << "the step ran the code as it is now";
        expected_dropped += c.drops ? 1 : 0;
        EXPECT_EQ(b.t.core().code_ranges_dropped(), expected_dropped);
    }
}

// Code written over stays translated while runs go elsewhere (a programmer's routine and the
// algorithm it loads take turns in one place of its RAM, with other code run in between):
// written back, it keeps its translations; reached as it is now, by a run, a free run or a
// step, it runs as it is now, exactly as on a board that never ran the old code.
TEST(ColdFireV234Target, CodeWrittenOverRunsAsItIsNowWhenReached) {
    constexpr std::uint32_t kSram = 0x80000000;   // RAMBAR's place at reset
    constexpr std::uint32_t kOther = 0x40002000;  // another page: MOVEQ #9,D1 / HALT
    constexpr std::uint32_t kCaller = 0x40002010; // MOVEQ #7,D1 / JMP routine
    const B routine = {0x70, 0x00, 0x52, 0x80, 0x52, 0x80, 0x4A, 0xC8}; // d0 = 2, HALT
    const B other = {0x72, 0x09, 0x4A, 0xC8};
    const B pattern = {0x12, 0x34, 0xCD, 0xEF, 0x12, 0x34, 0xCD, 0xEF};
    const B changed = {0x70, 0x05, 0x52, 0x80, 0x52, 0x80, 0x4A, 0xC8}; // d0 = 7
    const B data_after = {0x55, 0xAA};                                  // not code: after the HALT
    enum class Reach { run, free_run, steps };
    struct Case {
        const char* what;
        std::uint32_t at;      // where the routine lies
        B final_code;          // what is written back at the routine's place
        bool data_changed;     // the bytes after the routine end up changed
        bool moved_away;       // RAMBAR off while the other code runs, then back
        Reach reach;
        bool drops;
    };
    const Case cases[] = {
        {"written back", 0x40000000, routine, false, false, Reach::run, false},
        {"written back, the data after it changed", 0x40000000, routine, true, false, Reach::run, false},
        {"changed, reached by a run", 0x40000000, changed, false, false, Reach::run, true},
        {"changed, reached by a free run", 0x40000000, changed, false, false, Reach::free_run, true},
        {"changed, reached by steps", 0x40000000, changed, false, false, Reach::steps, true},
        {"in SRAM moved away and back, written back", kSram, routine, false, true, Reach::run, false},
        {"in SRAM moved away and back, changed", kSram, changed, false, true, Reach::run, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const B caller = {0x72, 0x07, 0x4E, 0xF9, static_cast<std::uint8_t>(c.at >> 24),
                          static_cast<std::uint8_t>(c.at >> 16), static_cast<std::uint8_t>(c.at >> 8),
                          static_cast<std::uint8_t>(c.at)};
        auto run_from = [](Board& b, std::uint32_t pc, Reach reach) {
            ColdFireCore& core = b.t.core();
            core.set_pc(pc);
            switch (reach) {
            case Reach::run: return core.run(1000);
            case Reach::free_run:
                return core.run_free(1000) == HaltCause::halt_instruction ? StopReason::halted : StopReason::budget;
            case Reach::steps: break;
            }
            StopReason why = StopReason::budget;
            for (int i = 0; i < 5 && why == StopReason::budget; ++i) why = core.step();
            return why;
        };
        // A board that ran the old code, and one that only ever held the code as it ends up.
        Board used("cfv2"), fresh("cfv2");
        for (Board* b : {&used, &fresh}) {
            ASSERT_EQ(b->t.load(kOther, other), 0u);
            ASSERT_EQ(b->t.load(kCaller, caller), 0u);
        }
        ASSERT_EQ(used.t.load(c.at, routine), 0u);
        ASSERT_EQ(used.t.load(c.at + 8, B{0, 0}), 0u);
        ASSERT_EQ(run_from(used, c.at, Reach::run), StopReason::halted);
        ASSERT_EQ(used.t.core().d(0), 2u);
        const std::uint64_t dropped = used.t.core().code_ranges_dropped();
        ASSERT_EQ(used.t.load(c.at, pattern), 0u);
        ASSERT_EQ(used.t.load(c.at + 8, data_after), 0u);
        if (c.moved_away) used.wcreg(0xC05, kSram); // SRAM off
        ASSERT_EQ(run_from(used, kOther, Reach::run), StopReason::halted);
        ASSERT_EQ(used.t.core().d(1), 9u);
        if (c.moved_away) used.wcreg(0xC05, kSram | 1);
        ASSERT_EQ(used.t.load(c.at, c.final_code), 0u);
        if (!c.data_changed) ASSERT_EQ(used.t.load(c.at + 8, B{0, 0}), 0u);
        ASSERT_EQ(fresh.t.load(c.at, c.final_code), 0u);
        ASSERT_EQ(fresh.t.load(c.at + 8, c.data_changed ? data_after : B{0, 0}), 0u);

        for (Board* b : {&used, &fresh}) b->t.core().set_d(0, 0);
        ColdFireCore &u = used.t.core(), &f = fresh.t.core();
        const std::uint64_t u_ran = u.instructions(), f_ran = f.instructions();
        const std::uint64_t u_blocks = u.free_blocks(), f_blocks = f.free_blocks();
        EXPECT_EQ(run_from(used, kCaller, c.reach), run_from(fresh, kCaller, c.reach));
        EXPECT_EQ(u.registers(), f.registers()) << "ran the code as it is now";
        EXPECT_EQ(u.d(0), c.final_code == routine ? 2u : 7u);
        EXPECT_EQ(u.instructions() - u_ran, f.instructions() - f_ran);
        EXPECT_EQ(u.free_blocks() - u_blocks, f.free_blocks() - f_blocks);
        EXPECT_EQ(used.t.core().code_ranges_dropped() - dropped, c.drops ? 1u : 0u);
    }
}

TEST(ColdFireV234Target, RambarAndMbarMoveMemory) {
    Board v4("cfv4");
    EXPECT_EQ(v4.rcreg(0xC0F), 0x10000001u);
    EXPECT_EQ(v4.write_long(0x30000010, 0xCAFEF00D), (R{false, 0xFFFF}));
    EXPECT_EQ(v4.read_long(0x30000010), 0xCAFEF00Du);
    v4.wcreg(0xC04, 0x31000001);
    EXPECT_EQ(v4.read_long(0x31000010), 0xCAFEF00Du);
    v4.x(0x1980);
    v4.x(0x3000);
    v4.x(0x0010);
    EXPECT_EQ(v4.x(0), bdm_response::bus_error);
    // The core-type check moves MBAR, sets bit 5 of the long at MBAR + 0xC8, moves it back.
    v4.wcreg(0xC0F, 0x20000001);
    EXPECT_EQ(v4.write_long(0x200000C8, 0x20), (R{false, 0xFFFF}));
    v4.wcreg(0xC0F, 0x10000001);
    EXPECT_EQ(v4.read_long(0x100000C8), 0x20u);
}

TEST(ColdFireV234Target, NorFlashNeedsItsCommandCycles) {
    Board b("cfv2");
    auto word = [&](std::uint32_t a, std::uint16_t v) {
        b.x(0x1840);
        b.x(static_cast<std::uint16_t>(a >> 16));
        b.x(static_cast<std::uint16_t>(a));
        b.x(v);
        EXPECT_EQ(b.x(0), (R{false, 0xFFFF}));
    };
    word(0x100, 0x1234); // no unlock: ignored
    EXPECT_EQ(b.read_long(0x100), 0xFFFFFFFFu);
    EXPECT_EQ(b.t.nor_counters().ignored, 1u);
    auto program = [&](std::uint32_t a, std::uint16_t v) {
        word(0xAAA, 0xAA);
        word(0x554, 0x55);
        word(0xAAA, 0xA0);
        word(a, v);
    };
    program(0x100, 0x1234);
    program(0x100, 0xFF00); // only clears bits
    EXPECT_EQ(b.read_long(0x100) >> 16, 0x1200u);
    word(0xAAA, 0xAA);
    word(0x554, 0x55);
    word(0xAAA, 0x80);
    word(0xAAA, 0xAA);
    word(0x554, 0x55);
    word(0x10000, 0x30); // erase another sector
    EXPECT_EQ(b.read_long(0x100) >> 16, 0x1200u);
    EXPECT_EQ(b.t.nor_counters().sector_erases, 1u);
    EXPECT_EQ(b.t.nor_counters().programs, 2u);
}

// The host side of the parallel cable: one packet, as the register path clocks it.
struct BitHost {
    BdmParallelCable& port;
    R swap(std::uint16_t word) {
        const std::uint8_t first = 0xF8 | (port.read_data() & 0x04);
        const std::uint8_t tmpl = 0xFC | ((first >> 1) & 0x02);
        port.write_data(first);
        port.write_data(first | 0x02);
        port.write_data(first & ~0x02);
        const bool s = ((port.read_status() ^ 0x80) >> 7) & 1;
        std::uint16_t shift = word, in = 0;
        std::uint8_t v = 0;
        for (int i = 0; i < 16; ++i) {
            v = static_cast<std::uint8_t>((tmpl << 1) | (shift >> 15));
            port.write_data(v & ~0x02);
            port.write_data(v | 0x02);
            in = static_cast<std::uint16_t>(in << 1 | (((port.read_status() ^ 0x80) >> 7) & 1));
            shift = static_cast<std::uint16_t>(shift << 1);
        }
        port.write_data(v & ~0x02);
        return {s, in};
    }
};

TEST(ColdFireV234Target, ParallelCableCarriesPacketsBitByBit) {
    VirtualClock clock;
    Cfv234Target t(*builtin_part("cfv2"), clock);
    t.power_on();
    BdmParallelCable port(t, 0x378);
    ASSERT_TRUE(port.claim());
    EXPECT_EQ(port.read_status() & port_bits::POWER, port_bits::POWER);
    // Reset with BKPT asserted: the part comes up frozen.
    port.write_data(0xF8 & 0xF0); // RESET and BKPT low
    port.write_data(0xF8);        // RESET released, BKPT still low
    EXPECT_TRUE(t.freeze());
    EXPECT_EQ(port.read_status() & port_bits::FREEZE, port_bits::FREEZE);
    BitHost host{port};
    t.load(0x40000200, B{0xDE, 0xAD, 0xBE, 0xEF});
    host.swap(0x1980);
    host.swap(0x4000);
    host.swap(0x0200);
    EXPECT_EQ(host.swap(0), (R{false, 0xDEAD}));
    EXPECT_EQ(host.swap(0), (R{false, 0xBEEF}));
    EXPECT_EQ(port.packets(), 5u);
    // Framing that slipped: the target sees garbage until single clocks bring it back.
    port.slip(5);
    EXPECT_TRUE(host.swap(0).s || host.swap(0).s);
    bool back = false;
    for (int extra = 0; extra < 17 && !back; ++extra) {
        port.write_data(0xFA);
        port.write_data(0xF8);
        const R r = host.swap(0);
        back = !r.s && r.data == 0xFFFF;
    }
    EXPECT_TRUE(back);
}

TEST(ColdFireV234Target, CableEscapesCarryOutWholeAccesses) {
    VirtualClock clock;
    Cfv234Target t(*builtin_part("cfv2"), clock);
    t.power_on();
    CfCablePersonality personality;
    personality.major = 5;
    Cfv234CableFirmware cable(personality, t, clock);
    auto esc = [&](B bytes) {
        auto r = cable.answer(bytes);
        EXPECT_TRUE(r.has_value()) << "escape " << int(bytes[1]);
        return r.value_or(B{});
    };
    // Reset with BKPT through the emulated data register; FREEZE through the status register.
    esc({7, 1, 0xF0});
    esc({7, 1, 0xF8});
    EXPECT_EQ(esc({7, 0})[1] & port_bits::FREEZE, port_bits::FREEZE);
    EXPECT_EQ(esc({7, 18}), (B{0xFF, 0x00}));
    // Write a long, read it back; a byte block read with its odd first element.
    EXPECT_EQ(esc({7, 20, 0x18, 0x80, 0x40, 0x00, 0x00, 0x10, 0x01, 0x02, 0x03, 0x04}), (B{0, 0}));
    EXPECT_EQ(esc({7, 17, 0x19, 0x80, 0x40, 0x00, 0x00, 0x10}), (B{0x01, 0x02, 0x03, 0x04, 0, 0}));
    EXPECT_EQ(esc({7, 23, 0x40, 0x00, 0x00, 0x10, 0x00, 0x04}), (B{0x01, 0x02, 0x03, 0x04, 0, 0}));
    EXPECT_EQ(esc({7, 27, 0x40, 0x00, 0x00, 0x11, 0x00, 0x02}),
              (B{0x00, 0x02, 0, 0, 0x00, 0x02, 0x00, 0x03}));
    // A read from nowhere: the status word says bus error.
    EXPECT_EQ(esc({7, 17, 0x19, 0x80, 0x30, 0x00, 0x00, 0x00}).back(), 0);
    EXPECT_EQ(esc({7, 17, 0x19, 0x80, 0x30, 0x00, 0x00, 0x00})[4], cable_status::bus_error);
    // A block that runs past the top of the address space answers every element (the core's
    // address wraps to 0): two longs of three words each, FFFFFFFC and 00000000.
    EXPECT_EQ(esc({7, 23, 0xFF, 0xFF, 0xFF, 0xFC, 0x00, 0x08}).size(), 2u * 6);
    EXPECT_EQ(esc({7, 27, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02}).size(), 4u * 2);
    // Checked single packets: a register through RDREG, illegal commands flagged.
    esc({7, 22, 0x20, 0x83, 0x12, 0x34, 0x56, 0x78}); // D3
    EXPECT_EQ(esc({7, 19, 0x21, 0x83}), (B{0x12, 0x34, 0x56, 0x78, 0, 0}));
    esc({7, 16, 0x00, 0x77, 0x77});
    EXPECT_EQ(esc({7, 16, 0xFF, 0x00, 0x00})[0] & cable_status::illegal, cable_status::illegal);
    // Long block write: count, address, data.
    EXPECT_EQ(esc({7, 25, 0x00, 0x08, 0x40, 0x00, 0x00, 0x20, 1, 2, 3, 4, 5, 6, 7, 8}), (B{0, 0}));
    EXPECT_EQ(*t.peek(0x40000027), 8);
    // All registers: 19 values of three words.
    EXPECT_EQ(esc({7, 24}).size(), 19u * 6);
    // Block reads that do not fit are refused.
    EXPECT_FALSE(cable.answer(B{7, 23, 0x40, 0x00, 0x00, 0x01, 0x00, 0x04}).has_value());
    EXPECT_FALSE(cable.complaints().empty());
}

} // namespace
} // namespace varnok::sim::coldfire
