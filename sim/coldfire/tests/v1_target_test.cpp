// The ColdFire V1 part: real code on the core, the debug controller's commands, flash,
// security, reset, clock and breakpoints.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "reference_program.h"
#include "sim/coldfire/v1_target.h"

namespace varnok::sim::coldfire {
namespace {

using namespace std::chrono_literals;
using B = std::vector<std::uint8_t>;

struct V1 {
    VirtualClock clock;
    Cfv1Target t{*builtin_part("cfv1"), clock};

    // One debug command; its reply.
    B cmd(B bytes) {
        B reply;
        EXPECT_TRUE(t.bdc_command(bytes, reply)) << "command 0x" << std::hex << int(bytes[0]);
        return reply;
    }
    std::uint32_t read_long(std::uint32_t a) {
        const B r = cmd({0x39, B::value_type(a >> 16), B::value_type(a >> 8), B::value_type(a)});
        EXPECT_EQ(r[0], 0) << "status at 0x" << std::hex << a;
        return std::uint32_t{r[1]} << 24 | std::uint32_t{r[2]} << 16 | std::uint32_t{r[3]} << 8 | r[4];
    }
    std::uint8_t write_byte(std::uint32_t a, std::uint8_t v) {
        return cmd({0x11, B::value_type(a >> 16), B::value_type(a >> 8), B::value_type(a), v}).at(0);
    }
    std::uint32_t creg(unsigned n) {
        const B r = cmd({static_cast<std::uint8_t>(0xE0 | n)});
        return std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 | std::uint32_t{r[2]} << 8 | r[3];
    }
    void write_creg(unsigned n, std::uint32_t v) {
        cmd({static_cast<std::uint8_t>(0xC0 | n), B::value_type(v >> 24), B::value_type(v >> 16),
             B::value_type(v >> 8), B::value_type(v)});
    }
    void write_dreg(unsigned n, std::uint32_t v) {
        cmd({static_cast<std::uint8_t>(0x80 | n), B::value_type(v >> 24), B::value_type(v >> 16),
             B::value_type(v >> 8), B::value_type(v)});
    }
    // Let the part run until it halts (bounded).
    bool run_until_halt(std::chrono::milliseconds limit = 10s) {
        for (auto waited = 0ms; waited < limit && !t.halted(); waited += 10ms) {
            clock.advance(10ms);
            t.sync();
        }
        return t.halted();
    }
    // Reset into halt with code at 0x410 and the vectors pointing at it.
    void load_code(const B& code, std::uint32_t at = 0x410) {
        const B vectors = {0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x04, 0x10};
        t.load(0, vectors);
        t.load(at, code);
        t.set_bkgd_low(true);
        t.power_on();
    }
};

// The small program of these tests (assembled for -mcpu=51qe at 0x410).
const B kProgram = {
    0x70, 0x00,                         // 410 moveq #0,d0
    0x0C, 0x80, 0x00, 0x00, 0x00, 0x01, // 412 cmpi.l #1,d0        N and C set
    0x4A, 0xC8,                         // 418 halt
    0x4A, 0xFC,                         // 41a illegal             -> vector 4
    0x72, 0x11,                         // 41c moveq #17,d1
    0x4A, 0xC8,                         // 41e halt
    0x54, 0xAF, 0x00, 0x04,             // 420 addq.l #2,4(sp)      handler: skip the illegal
    0x74, 0x22,                         // 424 moveq #34,d2
    0x4E, 0x73,                         // 426 rte
    0x52, 0x83,                         // 428 addq.l #1,d3         loop
    0x52, 0x84,                         // 42a addq.l #1,d4
    0x60, 0xFA,                         // 42c bra.s 428
};

TEST(ColdFireV1Target, ReferenceWorkloadMatchesTheHost) {
    V1 v;
    const auto program = testing::load_reference("cfv1_workload");
    ASSERT_FALSE(program.image.empty());
    EXPECT_EQ(v.t.load(program.at("load"), program.image), 0u);
    // Reset into halt with the debug interface on (so HALT stops the core), then run from the
    // reset vectors as the board would.
    v.t.set_bkgd_low(true);
    v.t.power_on();
    EXPECT_EQ(v.creg(0x0F), program.at("entry"));
    v.cmd({0x08});
    ASSERT_TRUE(v.run_until_halt());
    EXPECT_EQ(v.t.halt_cause(), HaltCause::halt_instruction);
    const auto expected = testing::host_workload_results();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(v.read_long(program.at("results") + 4 * static_cast<std::uint32_t>(i)), expected[i]) << "result " << i;
    EXPECT_TRUE(v.t.violations().empty());
}

TEST(ColdFireV1Target, StatusRegisterKeepsItsConditionCodes) {
    V1 v;
    v.load_code(kProgram);
    ASSERT_EQ(v.t.halt_cause(), HaltCause::reset);
    EXPECT_EQ(v.creg(0x0F), 0x410u);
    EXPECT_EQ(v.creg(0x0E), 0x2700u);
    v.cmd({0x08}); // GO
    ASSERT_TRUE(v.run_until_halt());
    EXPECT_EQ(v.creg(0x0F), 0x41Au); // past the HALT
    EXPECT_EQ(v.creg(0x0E), 0x2709u); // N and C of 0 - 1
    v.write_creg(0x0E, 0x2704);       // Z only
    EXPECT_EQ(v.creg(0x0E), 0x2704u);
}

TEST(ColdFireV1Target, ExceptionsGoThroughTheVectorTableAndReturn) {
    V1 v;
    v.load_code(kProgram);
    const B handler = {0x00, 0x00, 0x04, 0x20};
    v.t.load(4 * 4, handler); // illegal instruction vector
    v.write_creg(0x0F, 0x41A);
    v.cmd({0x08});
    ASSERT_TRUE(v.run_until_halt());
    EXPECT_EQ(v.creg(0x0F), 0x420u);      // the HALT after the illegal instruction
    EXPECT_EQ(v.cmd({0x62}), (B{0, 0, 0, 0x22})); // D2 from the handler
    EXPECT_EQ(v.cmd({0x61}), (B{0, 0, 0, 0x11})); // D1 after the return
    EXPECT_EQ(v.creg(0x0E) & 0xFF00u, 0x2700u);
}

TEST(ColdFireV1Target, FaultWhileTakingAnExceptionHaltsTheCore) {
    V1 v;
    v.load_code(kProgram);
    v.write_creg(0x0F, 0x41A); // illegal, but the vector table is erased flash
    v.cmd({0x4F, 0x00, 0x30, 0x00, 0x00}); // A7 into unmapped space: the frame cannot be stacked
    v.cmd({0x08});
    ASSERT_TRUE(v.run_until_halt());
    EXPECT_EQ(v.t.halt_cause(), HaltCause::fault);
}

TEST(ColdFireV1Target, StepAndBreakpoints) {
    V1 v;
    v.load_code(kProgram);
    v.write_creg(0x0F, 0x428);
    v.write_dreg(0x00, 0x10); // CSR: single-step mode
    v.cmd({0x08});
    EXPECT_EQ(v.t.halt_cause(), HaltCause::step);
    EXPECT_EQ(v.creg(0x0F), 0x42Au);
    EXPECT_EQ(v.cmd({0x63}), (B{0, 0, 0, 1}));
    v.write_dreg(0x00, 0);
    // Breakpoint slot 2 (PBR1, valid bit) on the loop's branch, then armed.
    v.write_dreg(0x18, 0x42C | 1);
    v.write_dreg(0x07, 0x4000E002);
    v.cmd({0x08});
    ASSERT_TRUE(v.run_until_halt());
    EXPECT_EQ(v.t.halt_cause(), HaltCause::breakpoint);
    EXPECT_EQ(v.creg(0x0F), 0x42Cu);
    // Going on from the breakpoint stops there again at once; a step moves past it.
    v.write_dreg(0x00, 0x10);
    v.cmd({0x08});
    EXPECT_EQ(v.creg(0x0F), 0x428u);
    v.write_dreg(0x00, 0);
    v.write_dreg(0x07, 0); // disarmed: the loop runs until stopped from outside
    v.cmd({0x08});
    EXPECT_FALSE(v.run_until_halt(200ms));
    v.cmd({0x04}); // BACKGROUND
    EXPECT_EQ(v.t.halt_cause(), HaltCause::debug_request);
    EXPECT_GT(v.t.instructions(), 1000u);
    // Armed again on code that has run meanwhile: the breakpoint still stops it.
    v.write_dreg(0x08, 0x42A); // PBR (slot 1)
    v.write_dreg(0x09, 0);
    v.write_dreg(0x18, 0);
    v.write_dreg(0x07, 0x4000E002);
    v.cmd({0x08});
    ASSERT_TRUE(v.run_until_halt(200ms));
    EXPECT_EQ(v.t.halt_cause(), HaltCause::breakpoint);
    EXPECT_EQ(v.creg(0x0F), 0x42Au);
}

// At the fast pace every look at a running part runs the core for a while whatever the clock
// says, so a host waiting for a halt gets there in the core's own time; at real time a clock
// that stands still runs nothing.
TEST(ColdFireV1Target, FastPaceRunsASliceAtEveryLook) {
    const B loop = {
        0x20, 0x3C, 0x00, 0x0F, 0x42, 0x40, // 410 move.l #1000000,d0
        0x53, 0x80,                         // 416 subq.l #1,d0
        0x66, 0xFC,                         // 418 bne.b 416
        0x4A, 0xC8,                         // 41a halt
    };
    for (const bool fast : {true, false}) {
        V1 v;
        v.t.set_fast_pace(fast);
        v.load_code(loop);
        v.cmd({0x08}); // GO
        // 1,000,000 passes of one block each, and the two blocks around them.
        const std::uint64_t looks = 1'000'002 / Cfv1Target::kFreeSliceBlocks + 1;
        for (std::uint64_t i = 0; i < looks; ++i) v.t.sync();
        EXPECT_EQ(v.t.halted(), fast) << fast;
        if (fast) {
            EXPECT_EQ(v.t.halt_cause(), HaltCause::halt_instruction);
            EXPECT_EQ(v.creg(0x0F), 0x41Cu);
        }
    }
}

TEST(ColdFireV1Target, RegistersNeedAHaltedCore) {
    V1 v;
    v.load_code(kProgram);
    v.write_creg(0x0F, 0x428);
    v.cmd({0x08});
    v.clock.advance(1ms);
    EXPECT_EQ(v.cmd({0x63}), (B{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(v.t.violations().size(), 1u);
    EXPECT_NE(v.t.violations()[0].find("READ_Rn"), std::string::npos);
    // Memory stays reachable while the core runs.
    EXPECT_EQ(v.read_long(0x410), 0x70000C80u);
}

TEST(ColdFireV1Target, NeverHaltingTargetIgnoresBackgroundAndHalt) {
    V1 v;
    v.load_code(kProgram);
    v.t.faults().never_halts = true;
    v.write_creg(0x0F, 0x428);
    v.cmd({0x08});
    EXPECT_FALSE(v.run_until_halt(100ms));
    v.cmd({0x04});
    EXPECT_FALSE(v.t.halted());
    EXPECT_EQ(v.cmd({0x2D})[0] & xcsr::HALTED, 0);
}

TEST(ColdFireV1Target, ResetThroughCsr2HaltsWithVectorsLoaded) {
    V1 v;
    v.load_code(kProgram);
    v.write_creg(0x0F, 0x428);
    v.cmd({0x08});
    const unsigned resets = v.t.reset_count();
    v.cmd({0x0E, 0x02});
    v.cmd({0x0E, 0x03});
    EXPECT_EQ(v.t.reset_count(), resets + 1);
    EXPECT_EQ(v.t.halt_cause(), HaltCause::reset);
    EXPECT_EQ(v.cmd({0x2D})[0] & 0x81, 0x81);
    EXPECT_EQ(v.creg(0x0F), 0x410u);
    EXPECT_EQ(v.cmd({0x6F}), (B{0x00, 0x80, 0x40, 0x00}));
    // Without the halt bit the part runs out of reset, with the debug interface off.
    v.cmd({0x0E, 0x01});
    EXPECT_FALSE(v.t.halted());
    EXPECT_EQ(v.cmd({0x2D})[0] & xcsr::ENBDM, 0);
}

TEST(ColdFireV1Target, MemoryStatusReportsBusErrorsAndWidthLimits) {
    V1 v;
    v.load_code(kProgram);
    struct Case {
        B command;
        std::uint8_t status;
    };
    const Case cases[] = {
        {{0x31, 0x00, 0x04, 0x10}, 0x00},       // flash byte
        {{0x39, 0x30, 0x00, 0x00}, 0x08},       // nothing mapped there
        {{0x31, 0xFF, 0x81, 0x10}, 0x00},       // byte-wide register, byte access
        {{0x35, 0xFF, 0x81, 0x10}, 0x08},       // the same register as a word
        {{0x39, 0x80, 0x3F, 0xFE}, 0x08},       // a long that runs off the end of RAM
        {{0x15, 0x80, 0x00, 0x00, 0x12, 0x34}, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v.cmd(c.command).at(0), c.status) << "command 0x" << std::hex << int(c.command[0]);
    v.t.faults().bus_errors.push_back({0x800000, 0x800003});
    EXPECT_EQ(v.cmd({0x35, 0x80, 0x00, 0x02}), (B{0x08, 0, 0}));
    v.t.faults().unacknowledged = 1;
    EXPECT_EQ(v.cmd({0x35, 0x80, 0x00, 0x10}).at(0), 0x0C);
    EXPECT_EQ(v.cmd({0x35, 0x80, 0x00, 0x10}).at(0), 0x00);
    // DUMP continues after the last read: three bytes of the program.
    v.cmd({0x31, 0x00, 0x04, 0x10});
    EXPECT_EQ(v.cmd({0x33}), (B{0, 0x00}));
    EXPECT_EQ(v.cmd({0x37}), (B{0, 0x0C, 0x80}));
}

TEST(ColdFireV1Target, FlashProgrammedThroughTheControllerRunsAsNewCode) {
    V1 v;
    v.load_code(kProgram);
    v.write_creg(0x0F, 0x428);
    v.write_dreg(0x00, 0x10); // step once so the loop's code has been translated
    v.cmd({0x08});
    // Program the byte at 0x428 from 0x52 to 0x42: "addq.l #1,d3" becomes "clr.l d3".
    const std::uint32_t fcdiv = 0xFF9820;
    auto reg = [&](std::uint32_t a, std::uint8_t value) { return v.write_byte(a, value); };
    EXPECT_EQ(reg(fcdiv, 0x13), 0);                  // 4 MHz / 20 = 200 kHz
    EXPECT_EQ(reg(0xFF9825, 0x30), 0);
    EXPECT_EQ(v.write_byte(0x428, 0x42), 0);         // latch
    EXPECT_EQ(reg(0xFF9826, 0x20), 0);               // byte program
    EXPECT_EQ(reg(0xFF9825, 0x80), 0);               // launch
    v.clock.advance(1ms);
    EXPECT_EQ(v.cmd({0x31, 0xFF, 0x98, 0x25}), (B{0, 0xC0}));
    EXPECT_EQ(*v.t.peek(0x428), 0x42);
    EXPECT_EQ(v.t.flash().counters().programs, 1u);
    // Programming cannot set bits: 0x42 -> 0xFF leaves 0x42.
    v.write_byte(0x428, 0xFF);
    reg(0xFF9826, 0x20);
    reg(0xFF9825, 0x80);
    v.clock.advance(1ms);
    EXPECT_EQ(*v.t.peek(0x428), 0x42);
    v.write_dreg(0x00, 0);
    v.write_creg(0x0F, 0x428);
    v.cmd({0x08});
    v.clock.advance(1ms);
    v.t.sync();
    v.cmd({0x04});
    // clr.l d3 in place of the increment: D3 stays 0 however long the loop ran.
    EXPECT_EQ(v.cmd({0x63}), (B{0, 0, 0, 0}));
    EXPECT_GT(v.cmd({0x64})[3] + v.cmd({0x64})[2], 0);
}

// An algorithm routine in RAM programs flash the way the programmers' routines do: the CPU's
// own write to the array latches the long, FCMD and FSTAT start the command, and the routine
// reads the result back. The write must not land in the array by itself, nor repeat.
TEST(ColdFireV1Target, CodeInRamProgramsFlashThroughTheController) {
    const B routine = {
        0x43, 0xF9, 0x00, 0xFF, 0x98, 0x25, // lea 0xff9825,a1
        0x72, 0x13,                         // moveq #0x13,d1
        0x13, 0xC1, 0x00, 0xFF, 0x98, 0x20, // move.b d1,FCDIV
        0x12, 0xBC, 0x00, 0x30,             // move.b #0x30,(a1)   errors cleared
        0x45, 0xF8, 0x05, 0x00,             // lea 0x500,a2
        0x28, 0x3C, 0x12, 0x34, 0x56, 0x78, // move.l #0x12345678,d4
        0x24, 0x84,                         // move.l d4,(a2)      latch four bytes
        0x2C, 0x12,                         // move.l (a2),d6      still erased
        0x72, 0x25,                         // moveq #0x25,d1
        0x13, 0xC1, 0x00, 0xFF, 0x98, 0x26, // move.b d1,FCMD      burst program
        0x12, 0xBC, 0x00, 0x80,             // move.b #0x80,(a1)   launch
        0x10, 0x11,                         // move.b (a1),d0
        0x08, 0x00, 0x00, 0x06,             // btst #6,d0
        0x67, 0xF8,                         // beq.s back
        0x2A, 0x12,                         // move.l (a2),d5
        0x4A, 0xC8,                         // halt
    };
    // At the fast pace the core runs free until the launch, then counted while the command
    // takes the part's time.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "realtime");
        V1 v;
        v.t.set_fast_pace(fast);
        v.load_code({0x4A, 0xC8});
        v.t.load(0x800100, routine);
        v.write_creg(0x0F, 0x800100);
        v.cmd({0x08});
        ASSERT_TRUE(v.run_until_halt());
        EXPECT_EQ(v.t.halt_cause(), HaltCause::halt_instruction);
        EXPECT_EQ(v.creg(0x0F), 0x800100u + routine.size());
        EXPECT_EQ(v.cmd({0x66}), (B{0xFF, 0xFF, 0xFF, 0xFF})); // the array unchanged by the write itself
        EXPECT_EQ(v.cmd({0x65}), (B{0x12, 0x34, 0x56, 0x78}));
        EXPECT_EQ(v.t.flash().counters().programs, 1u);
        EXPECT_EQ(v.t.flash().counters().access_errors, 0u);
        EXPECT_TRUE(v.t.violations().empty());
    }
}

TEST(ColdFireV1Target, SecuredPartHidesMemoryUntilMassErased) {
    V1 v;
    const std::uint8_t secured = 0xFF;
    v.t.load(v.t.profile().flash.nvopt, std::span(&secured, 1));
    v.load_code(kProgram);
    EXPECT_TRUE(v.t.secured());
    EXPECT_EQ(v.cmd({0x2D})[0], 0x83); // halted, secured, debug on
    EXPECT_EQ(v.cmd({0x39, 0x00, 0x04, 0x10}), (B{0x08, 0, 0, 0, 0}));
    EXPECT_EQ(v.cmd({0x39, 0x80, 0x00, 0x00}).at(0), 0x08);
    EXPECT_EQ(v.cmd({0x31, 0xFF, 0x98, 0x25}), (B{0, 0xC0})); // registers stay reachable
    v.cmd({0x0F, 0x13});
    v.cmd({0x0D, 0x87});
    EXPECT_EQ(v.cmd({0x2D})[0] & xcsr::SEC, xcsr::SEC); // erasing takes its time
    v.clock.advance(200ms);
    EXPECT_EQ(v.cmd({0x2D})[0] & xcsr::SEC, 0);
    EXPECT_EQ(*v.t.peek(0x410), 0xFF);
    EXPECT_EQ(v.t.flash().counters().mass_erases, 1u);
}

TEST(ColdFireV1Target, EraseThatNeverFinishesLeavesThePartSecured) {
    V1 v;
    const std::uint8_t secured = 0xFF;
    v.t.load(v.t.profile().flash.nvopt, std::span(&secured, 1));
    v.load_code(kProgram);
    v.t.faults().erase_never_finishes = true;
    v.cmd({0x0F, 0x13});
    v.cmd({0x0D, 0x87});
    v.clock.advance(10s);
    EXPECT_EQ(v.cmd({0x2D})[0] & xcsr::SEC, xcsr::SEC);
}

TEST(ColdFireV1Target, ClockSelectAndTrimMoveTheDebugClock) {
    V1 v;
    v.load_code(kProgram);
    const double alternate = v.t.bdc_clock_hz();
    v.cmd({0x0D, 0x05}); // bus clock
    const double bus = v.t.bdc_clock_hz();
    EXPECT_DOUBLE_EQ(bus, v.t.bus_hz());
    EXPECT_NEAR(alternate / bus, 2.0, 1e-9);
    EXPECT_NEAR(bus, 4'000'000 * 1.06, 1'000); // untrimmed: 6 % fast
    // The factory trim from 0x3FE/0x3FF brings it to 4 MHz.
    const std::uint8_t trim = *v.t.peek(0x3FF), ftrim = *v.t.peek(0x3FE) & 1;
    v.write_byte(0xFF803A, trim);
    v.write_byte(0xFF803B, ftrim);
    EXPECT_NEAR(v.t.bdc_clock_hz(), 4'000'000, 1'000);
    v.write_byte(0xFF803A, static_cast<std::uint8_t>(trim + 16)); // larger trim: slower
    EXPECT_LT(v.t.bdc_clock_hz(), 4'000'000);
}

// The DCO's high range and an undivided clock-source output give the 24 MHz bus that
// programming runs on; a reset brings back 4 MHz. A flash command under way when the clock
// changes takes its flash clocks at the rates in force, neither finishing early nor late.
TEST(ColdFireV1Target, TheDcoRangeRaisesTheBusClockAndFlashTimingFollowsIt) {
    V1 v;
    v.load_code(kProgram);
    v.cmd({0x0D, 0x05});
    const std::uint8_t trim = *v.t.peek(0x3FF);
    v.write_byte(0xFF803A, trim);
    v.write_byte(0xFF803B, 0x00);
    EXPECT_NEAR(v.t.bus_hz(), 4'000'000, 1'000);
    v.write_byte(0xFF9820, 0x13); // flash clock 4 MHz / 20 = 200 kHz: a program takes 45 us
    v.write_byte(0xFF9825, 0x30);
    v.write_byte(0x1000, 0x42);
    v.write_byte(0xFF9826, 0x20);
    v.write_byte(0xFF9825, 0x80);
    v.clock.advance(30us);
    v.write_byte(0xFF803B, 0x80); // DRS = 2: a 48 MHz DCO, a 12 MHz bus
    EXPECT_EQ(v.cmd({0x31, 0xFF, 0x80, 0x3B})[1] & 0xC0, 0x80); // DRST follows DRS
    EXPECT_NEAR(v.t.bus_hz(), 12'000'000, 3'000);
    EXPECT_DOUBLE_EQ(v.t.bdc_clock_hz(), v.t.bus_hz());
    // 30 us of 45 at the old rate: the remaining 15 us worth of cycles now pass three times
    // as fast.
    v.clock.advance(4us);
    EXPECT_EQ(v.cmd({0x31, 0xFF, 0x98, 0x25})[1] & 0x40, 0);
    v.clock.advance(2us);
    EXPECT_EQ(v.cmd({0x31, 0xFF, 0x98, 0x25})[1] & 0x40, 0x40);
    EXPECT_EQ(*v.t.peek(0x1000), 0x42);
    v.write_byte(0xFF8039, 0x00); // BDIV = 1
    EXPECT_NEAR(v.t.bus_hz(), 24'000'000, 6'000);
    v.write_byte(0xFF803B, 0xC0); // the reserved setting keeps the high range
    EXPECT_NEAR(v.t.bus_hz(), 24'000'000, 6'000);
    v.cmd({0x0E, 0x03}); // reset into halt
    EXPECT_NEAR(v.t.bus_hz(), 4'000'000 * 1.06, 1'000);
}

TEST(ColdFireV1Target, PowerOffSilencesTheInterface) {
    V1 v;
    v.load_code(kProgram);
    v.t.power_off();
    B reply;
    EXPECT_FALSE(v.t.bdc_command(B{0x2D}, reply));
    EXPECT_EQ(v.t.bdc_clock_hz(), 0.0);
    EXPECT_EQ(v.t.supply_volts(), 0.0);
}

} // namespace
} // namespace varnok::sim::coldfire
