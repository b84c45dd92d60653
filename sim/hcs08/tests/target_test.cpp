// The simulated target through its background debug controller, as a host drives it.
#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::hcs08 {
namespace {

using namespace std::chrono_literals;
using B = std::vector<std::uint8_t>;

struct Fixture {
    VirtualClock clock;
    std::unique_ptr<Hcs08Target> t = Hcs08Target::create("flat60k", clock);

    B cmd(B bytes, BdcOutcome want = BdcOutcome::Done) {
        B reply;
        EXPECT_EQ(t->bdc_command(bytes, reply), want) << std::hex << int(bytes[0]);
        return reply;
    }
    void load(std::uint16_t at, B bytes) { EXPECT_EQ(t->load(at, bytes), 0u); }
    void set_reset_vector(std::uint16_t pc) { load(0xFFFE, {static_cast<std::uint8_t>(pc >> 8), static_cast<std::uint8_t>(pc)}); }
};

TEST(Target, PowerOnWithBkgdLowHaltsInActiveBackground) {
    Fixture f;
    f.set_reset_vector(0xC000);
    f.t->power_on(true);
    EXPECT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0xE4})[0] & 0xC0, 0xC0);
    EXPECT_EQ(f.cmd({0x6B}), (B{0xC0, 0x00}));
    EXPECT_EQ(f.cmd({0x6F}), (B{0x00, 0xFF}));
    EXPECT_EQ(f.cmd({0x69})[0], 0x68) << "I set, bits 5 and 6 read as 1";
}

TEST(Target, PowerOnWithBkgdHighRunsAndIgnoresBackgroundUntilEnabled) {
    Fixture f;
    f.load(0x2000, {0x20, 0xFE}); // BRA *
    f.set_reset_vector(0x2000);
    f.t->power_on(false);
    EXPECT_FALSE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0x90}, BdcOutcome::Ignored), B{});
    EXPECT_FALSE(f.t->in_active_background());
    f.cmd({0xC4, 0x81});
    f.cmd({0x90});
    EXPECT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0x6B}), (B{0x20, 0x00}));
}

TEST(Target, ActiveBackgroundCommandsAreRefusedWhileRunning) {
    Fixture f;
    f.load(0x2000, {0x20, 0xFE});
    f.set_reset_vector(0x2000);
    f.t->power_on(false);
    for (B c : {B{0x68}, B{0x6B}, B{0x6C}, B{0x48, 1}, B{0x4B, 0x12, 0x34}, B{0x08}, B{0x10}, B{0x70}}) {
        B reply;
        EXPECT_EQ(f.t->bdc_command(c, reply), BdcOutcome::NotActive) << std::hex << int(c[0]);
        for (auto b : reply)
            EXPECT_EQ(b, 0xFF);
    }
    EXPECT_EQ(f.t->protocol_violations().size(), 8u);
    // Non-intrusive commands still work on the running part.
    f.cmd({0xC0, 0x01, 0x00, 0x5A});
    EXPECT_EQ(f.cmd({0xE0, 0x01, 0x00}), B{0x5A});
    EXPECT_EQ(f.cmd({0xE1, 0x01, 0x00}), (B{0x00, 0x5A}));
}

TEST(Target, CommandsOfWrongLengthOrUnknownAreRejected) {
    Fixture f;
    f.t->power_on(true);
    f.cmd({0xE0, 0x01}, BdcOutcome::BadLength);
    f.cmd({0xC0, 0x01, 0x00, 0x01, 0x02}, BdcOutcome::BadLength);
    f.cmd({0x77}, BdcOutcome::Unknown);
    EXPECT_EQ(f.t->protocol_violations().size(), 3u);
}

TEST(Target, RegistersAndBreakpointRegisterRoundTrip) {
    Fixture f;
    f.t->power_on(true);
    f.cmd({0x48, 0xA5});
    f.cmd({0x49, 0x03});
    f.cmd({0x4C, 0x12, 0x34});
    f.cmd({0x4B, 0xC1, 0x23});
    f.cmd({0x4F, 0x01, 0x7F});
    EXPECT_EQ(f.cmd({0x68}), B{0xA5});
    EXPECT_EQ(f.cmd({0x69}), B{0x63});
    EXPECT_EQ(f.cmd({0x6C}), (B{0x12, 0x34}));
    EXPECT_EQ(f.cmd({0x6B}), (B{0xC1, 0x23}));
    EXPECT_EQ(f.cmd({0x6F}), (B{0x01, 0x7F}));
    for (std::uint16_t v : {0x1234, 0x0555, 0x0AAA}) {
        f.cmd({0xC2, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        EXPECT_EQ(f.cmd({0xE2}), (B{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}));
    }
}

TEST(Target, ReadAndWriteNextWalkHx) {
    Fixture f;
    f.t->power_on(true);
    f.cmd({0x4C, 0x00, 0x7F});
    f.cmd({0x50, 0x11});
    f.cmd({0x51, 0x22});
    EXPECT_EQ(f.t->peek(0x80), 0x11);
    EXPECT_EQ(f.t->peek(0x81), 0x22);
    f.cmd({0x4C, 0x00, 0x7F});
    EXPECT_EQ(f.cmd({0x70}), B{0x11});
    EXPECT_EQ(f.cmd({0x71}), (B{0xC0, 0x22}));
    EXPECT_EQ(f.cmd({0xE8}), (B{0xC0, 0x22}));
}

TEST(Target, GoRunsWithTheVirtualClockUntilBgnd) {
    Fixture f;
    f.t->power_on(true);
    // 0x0100: LDX #200; loop: DBNZX loop; LDA #$42; BGND
    f.load(0x0100, {0xAE, 200, 0x5B, 0xFE, 0xA6, 0x42, 0x82});
    f.cmd({0x4B, 0x01, 0x00});
    f.cmd({0xC4, 0x88}); // ENBDM, bus clock
    f.cmd({0x08});
    EXPECT_FALSE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x40, 0) << "no time has passed yet";
    // 2 + 200 * 4 + 2 + 5 cycles at 4 MHz is about 200 us.
    f.clock.advance(150us);
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x40, 0);
    f.clock.advance(100us);
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x40, 0x40);
    EXPECT_EQ(f.cmd({0x68}), B{0x42});
    EXPECT_EQ(f.cmd({0x6B}), (B{0x01, 0x07})) << "PC points past BGND";
}

// At the fast pace the clock's time does not limit a running part: each look at it runs a
// slice of cycles, so a host that polls gets to the stop in the core's own time. A wait the
// host does not see (pass_time) runs the part at either pace without moving the clock.
TEST(Target, FastPaceRunsASliceEachLookAndPassTimeRunsThePart) {
    Fixture f;
    f.t->set_pace(Pace::fast);
    f.t->power_on(true);
    // 0x0100: LDHX #$2000; loop: AIX #-1; CPHX #0; BNE loop; LDA #$42; BGND (about 65 k cycles)
    f.load(0x0100, {0x45, 0x20, 0x00, 0xAF, 0xFF, 0x65, 0x00, 0x00, 0x26, 0xF9, 0xA6, 0x42, 0x82});
    f.cmd({0x4B, 0x01, 0x00});
    f.cmd({0xC4, 0x88});
    f.cmd({0x08});
    const auto start = f.t->cycle_count();
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x40, 0x40) << "one look runs the whole loop";
    EXPECT_EQ(f.cmd({0x68}), B{0x42});
    EXPECT_EQ(f.clock.now(), 0ns);
    EXPECT_GT(f.t->cycle_count() - start, 0x2000u * 10);
    // Halted, time passes with the clock at both paces (flash timing and resets alike).
    const auto halted = f.t->cycle_count();
    f.clock.advance(1ms);
    f.t->sync();
    EXPECT_EQ(f.t->cycle_count() - halted, 4000u);
    // Running again from the loop's start, a tenth of a millisecond of the part's time runs
    // 400 cycles at 4 MHz, at either pace, without the clock.
    for (Pace pace : {Pace::fast, Pace::realtime}) {
        f.t->set_pace(pace);
        f.cmd({0x4B, 0x01, 0x00});
        f.cmd({0x08});
        const auto before = f.t->cycle_count();
        f.t->pass_time(100us);
        EXPECT_NEAR(static_cast<double>(f.t->cycle_count() - before), 400.0, 10.0);
        EXPECT_FALSE(f.t->in_active_background());
        f.t->bdc_background();
    }
    EXPECT_EQ(f.clock.now(), 1ms);
}

// At the fast pace only a look at what the code did (status, memory, registers) runs a slice:
// the SYNC pulse and the commands that only set the controller (its control register, the
// acknowledge, a stop) act at once, so a connect does not run the part slice after slice.
TEST(Target, FastPaceControllerCommandsAndSyncRunNoSlice) {
    Fixture f;
    f.t->set_pace(Pace::fast);
    f.load(0x2000, {0x20, 0xFE}); // BRA *
    f.set_reset_vector(0x2000);
    f.t->power_on(false);
    const auto ran = [&](auto&& look) {
        const auto before = f.t->cycle_count();
        look();
        return f.t->cycle_count() - before;
    };
    struct Case {
        const char* what;
        B bytes;
    };
    for (const Case& c : {Case{"WRITE_CONTROL", {0xC4, 0x80}}, Case{"ACK_ENABLE", {0xD5}}, Case{"ACK_DISABLE", {0xD6}}})
        EXPECT_EQ(ran([&] { f.cmd(c.bytes); }), 0u) << c.what;
    EXPECT_EQ(ran([&] { f.t->sync_controller(); }), 0u) << "the SYNC pulse";
    EXPECT_GE(ran([&] { f.cmd({0xE4}); }), Hcs08Target::kFastSliceCycles) << "READ_STATUS looks";
    EXPECT_GE(ran([&] { f.cmd({0xE0, 0x20, 0x00}); }), Hcs08Target::kFastSliceCycles) << "READ_BYTE looks";
    EXPECT_EQ(ran([&] { f.cmd({0x90}); }), 0u) << "BACKGROUND stops where the part is";
    EXPECT_TRUE(f.t->in_active_background());
    // Halted, the SYNC brings the part's time up to the clock as before.
    f.clock.advance(1ms);
    EXPECT_EQ(ran([&] { f.t->sync_controller(); }), 4000u);
}

TEST(Target, Trace1ExecutesOneInstruction) {
    Fixture f;
    f.t->power_on(true);
    f.load(0x0100, {0xA6, 0x07, 0x4C, 0x4C});
    f.cmd({0x4B, 0x01, 0x00});
    f.cmd({0x10});
    EXPECT_EQ(f.cmd({0x6B}), (B{0x01, 0x02}));
    EXPECT_EQ(f.cmd({0x68}), B{0x07});
    f.cmd({0x10});
    EXPECT_EQ(f.cmd({0x68}), B{0x08});
    EXPECT_TRUE(f.t->in_active_background());
}

TEST(Target, BreakpointRegisterHaltsBeforeTheInstructionAndGoContinues) {
    Fixture f;
    f.t->power_on(true);
    // 0x0100: INCA; INCA; INCA; BRA 0x0100
    f.load(0x0100, {0x4C, 0x4C, 0x4C, 0x20, 0xFB});
    f.cmd({0x4B, 0x01, 0x00});
    f.cmd({0x48, 0x00});
    f.cmd({0xC2, 0x01, 0x02});
    f.cmd({0xC4, 0x80 | 0x20 | 0x10 | 0x08}); // ENBDM BKPTEN FTS CLKSW
    f.cmd({0x08});
    f.t->run_cycles(100);
    EXPECT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0x6B}), (B{0x01, 0x02}));
    EXPECT_EQ(f.cmd({0x68}), B{0x02});
    f.cmd({0x08});
    f.t->run_cycles(100);
    EXPECT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0x68}), B{0x05}) << "one full loop later";
}

// A long run skips the turns of a loop that changes nothing. Whatever the code, the part must
// end exactly where running every instruction leaves it: the reference runs the same cycles
// in pieces too short to look for a loop.
struct PartState {
    Cpu::CoreState core;
    std::uint64_t cycles = 0, cpu_cycles = 0;
    unsigned resets = 0;
    ResetCause cause = ResetCause::PowerOn;
    std::uint8_t status = 0;
    unsigned fifo = 0;
    B memory; // RAM and registers as a host reads them
    bool operator==(const PartState&) const = default;
};

PartState state_of(Hcs08Target& t) {
    PartState s{t.cpu().core_state(), t.cycle_count(), t.cpu().total_cycles(), t.reset_count(), t.last_reset_cause(),
                t.bdcscr(), t.debug_module().fifo_count(), {}};
    for (unsigned a = 0; a < 0x1870; ++a)
        s.memory.push_back(t.peek(static_cast<std::uint16_t>(a)));
    return s;
}

TEST(Target, IdleLoopsAreSkippedAndLeaveThePartAsRunningThemWould) {
    struct Case {
        const char* what;
        B code;         // at 0x2000, the reset vector; empty: the blank part
        bool skips;     // a long run skips turns of a loop
        bool breakpoint = false;
    };
    const Case cases[] = {
        {"BRA *", {0x20, 0xFE}, true},
        {"polls a RAM flag that stays clear", {0xB6, 0x80, 0x27, 0xFC}, true},
        {"writes the same byte to a port", {0xA6, 0x55, 0xB7, 0x00, 0x20, 0xFA}, true},
        {"calls a subroutine (the stack is written alike each turn)", {0xAD, 0x02, 0x20, 0xFC, 0x81}, true},
        {"counts 8 K turns down, then BRA *",
         {0x45, 0x20, 0x00, 0xAF, 0xFF, 0x65, 0x00, 0x00, 0x26, 0xF9, 0x20, 0xFE}, true},
        {"reads the empty debug FIFO", {0xC6, 0x18, 0x15, 0x20, 0xFB}, true},
        {"the blank part (runs into registers, resets, spins)", {}, true},
        {"increments a RAM byte", {0x3C, 0x80, 0x20, 0xFC}, false},
        {"polls the serial receiver", {0x0B, 0x3C, 0xFD}, false},
        {"writes the flash divider", {0xA6, 0x4A, 0xC7, 0x18, 0x20, 0x20, 0xF9}, false},
        {"waits for an interrupt", {0x8F}, false},
        {"BRA * with a breakpoint armed elsewhere", {0x20, 0xFE}, false, true},
    };
    constexpr std::uint64_t kRun = 300'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            if (!c.code.empty()) {
                f->load(0x2000, c.code);
                f->set_reset_vector(0x2000);
            }
            f->t->power_on(false);
            if (c.breakpoint) {
                f->cmd({0xC2, 0x30, 0x00});
                f->cmd({0xC4, 0x80 | 0x20}); // ENBDM BKPTEN
            }
        }
        a.t->run_cycles(kRun);
        EXPECT_EQ(a.t->idle_cycles_skipped() > 0, c.skips);
        const std::uint64_t end = a.t->cycle_count();
        while (b.t->cycle_count() < end)
            b.t->run_cycles(std::min<std::uint64_t>(end - b.t->cycle_count(), 1000));
        EXPECT_EQ(b.t->idle_cycles_skipped(), 0u);
        EXPECT_TRUE(state_of(*a.t) == state_of(*b.t));
    }
}

TEST(Target, BgndWithoutEnabledBdcIsAnIllegalOpcodeReset) {
    Fixture f;
    f.load(0x2000, {0x82});
    f.set_reset_vector(0x2000);
    f.t->power_on(false);
    const unsigned before = f.t->reset_count();
    f.t->run_cycles(3);
    EXPECT_EQ(f.t->reset_count(), before + 1);
    EXPECT_EQ(f.t->last_reset_cause(), ResetCause::IllegalOpcode);
    EXPECT_EQ(f.t->peek(f.t->profile().srs), 0x10);
    EXPECT_FALSE(f.t->in_active_background());
}

TEST(Target, FetchFromAHoleResetsTheTarget) {
    VirtualClock clock;
    auto t = Hcs08Target::create("small8k", clock);
    t->power_on(true);
    const B nops{0x9D, 0x9D}; // the last two RAM bytes; 0x0260 is unimplemented
    t->load(0x025E, nops);
    B reply;
    t->bdc_command(B{0x4B, 0x02, 0x5E}, reply);
    t->bdc_command(B{0x08}, reply);
    t->run_cycles(10);
    EXPECT_EQ(t->last_reset_cause(), ResetCause::IllegalAddress);
    EXPECT_EQ(t->peek(t->profile().srs), 0x08);
}

TEST(Target, ForcedResetThroughSbdfrOnlyFromTheBdc) {
    Fixture f;
    f.set_reset_vector(0x2000);
    f.load(0x2000, {0xA6, 0x01, 0xC7, 0x18, 0x01, 0x20, 0xFE}); // LDA #1; STA SBDFR; BRA *
    f.t->power_on(false);
    const unsigned before = f.t->reset_count();
    f.t->run_cycles(20);
    EXPECT_EQ(f.t->reset_count(), before) << "the CPU cannot force a BDC reset";
    f.t->set_bkgd_low(true);
    f.cmd({0xC0, 0x18, 0x01, 0x01});
    EXPECT_EQ(f.t->reset_count(), before + 1);
    EXPECT_EQ(f.t->last_reset_cause(), ResetCause::Bdc);
    EXPECT_TRUE(f.t->in_active_background());
}

TEST(Target, InjectedResetDropsTheDebugSession) {
    Fixture f;
    f.t->power_on(true);
    f.t->inject_reset();
    EXPECT_FALSE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x80, 0) << "ENBDM cleared";
    EXPECT_EQ(f.t->peek(f.t->profile().srs), 0x40);
}

TEST(Target, UnpoweredTargetGivesNoResponseAndNoSync) {
    Fixture f;
    B reply;
    const B cmd{0xE4};
    EXPECT_EQ(f.t->bdc_command(cmd, reply), BdcOutcome::NoResponse);
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(f.t->bdc_sync_pulse().has_value());
    EXPECT_EQ(f.t->supply_volts(), 0.0);
    f.t->power_on(true);
    EXPECT_TRUE(f.t->bdc_sync_pulse().has_value());
    f.t->power_off();
    EXPECT_EQ(f.t->bdc_command(cmd, reply), BdcOutcome::NoResponse);
}

TEST(Target, WaitShowsInStatusAndBackgroundWakesTheCpu) {
    Fixture f;
    f.load(0x2000, {0x8F, 0x20, 0xFE});
    f.set_reset_vector(0x2000);
    f.t->power_on(false);
    f.cmd({0xC4, 0x80});
    f.t->run_cycles(10);
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x04, 0x04);
    f.cmd({0x90});
    EXPECT_TRUE(f.t->in_active_background());
    EXPECT_EQ(f.cmd({0xE4})[0] & 0x04, 0);
    EXPECT_EQ(f.cmd({0x6B}), (B{0x20, 0x01}));
}

TEST(Target, SyncPulseFollowsTheBdcClockSourceAndTrim) {
    VirtualClock clock;
    auto t = Hcs08Target::create("small8k", clock);
    t->power_on(true);
    // Alternate clock: DCO / 2. The small part runs 6 % fast untrimmed.
    const double alt = t->bdc_clock_hz();
    EXPECT_NEAR(alt, 8'000'000 * 1.06, 1.0);
    EXPECT_EQ(t->bdc_sync_pulse()->count(), std::llround(128e9 / alt));
    t->bdc_write_control(0x88);
    EXPECT_NEAR(t->bdc_clock_hz(), 4'000'000 * 1.06, 1.0) << "CLKSW selects the bus clock";
    // Raising TRIM lengthens the period; a 9-bit value of 256 + 2n changes it by n steps.
    const double before = t->bdc_clock_hz();
    t->bdc_write_byte(0x003A, 0x80 + 50);
    EXPECT_NEAR(t->bdc_clock_hz(), before / (1 + 50 * 0.0012), 1.0);
    t->bdc_write_byte(0x003B, 0x01); // FTRIM adds half a step
    EXPECT_NEAR(t->bdc_clock_hz(), before / (1 + 50.5 * 0.0012), 1.0);
    // BDIV /1 doubles the bus clock.
    t->bdc_write_byte(0x0039, 0x00);
    EXPECT_NEAR(t->bus_hz(), 2 * before / (1 + 50.5 * 0.0012), 2.0);
}

TEST(Target, DebugModuleCapturesChangesOfFlowAndBreaksOnTrigger) {
    Fixture f;
    f.t->power_on(true);
    // 0x0100: BRA 0x0104; (0x0102: NOP NOP) 0x0104: JSR 0x0110; 0x0107: BRA 0x0107 ... 0x0110: RTS
    f.load(0x0100, {0x20, 0x02, 0x9D, 0x9D, 0xCD, 0x01, 0x10, 0x20, 0xFE});
    f.load(0x0110, {0x81});
    const std::uint16_t dbg = f.t->profile().dbg_regs;
    auto wr = [&](unsigned off, std::uint8_t v) {
        f.cmd({0xC0, static_cast<std::uint8_t>((dbg + off) >> 8), static_cast<std::uint8_t>(dbg + off), v});
    };
    auto rd = [&](unsigned off) {
        return f.cmd({0xE0, static_cast<std::uint8_t>((dbg + off) >> 8), static_cast<std::uint8_t>(dbg + off)})[0];
    };
    wr(dbg_reg::CAH, 0x01);
    wr(dbg_reg::CAL, 0x07); // trigger on the final loop
    wr(dbg_reg::T, 0x80);   // A only, trigger ends the capture
    wr(dbg_reg::C, 0x80 | 0x40 | 0x10); // DBGEN ARM BRKEN
    f.cmd({0x4B, 0x01, 0x00});
    f.cmd({0x4F, 0x02, 0x00});
    f.cmd({0x08});
    f.t->run_cycles(200);
    EXPECT_TRUE(f.t->in_active_background()) << "the trigger requested a break";
    EXPECT_EQ(f.cmd({0x6B}), (B{0x01, 0x07}));
    EXPECT_EQ(rd(dbg_reg::S), 0x80 | 3) << "A matched, disarmed, three entries";
    // As on the chip, the read end holds the five words nothing was captured into before the
    // three addresses, oldest first.
    std::vector<std::uint16_t> fifo;
    for (int i = 0; i < 8; ++i) {
        const std::uint16_t hi = rd(dbg_reg::FH);
        fifo.push_back(static_cast<std::uint16_t>(hi << 8 | rd(dbg_reg::FL)));
        if (i == 4) {
            EXPECT_EQ(rd(dbg_reg::S) & 0x0F, 3) << "empty words do not count";
        }
    }
    EXPECT_EQ(fifo, (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0x0100, 0x0104, 0x0110}));
    EXPECT_EQ(rd(dbg_reg::S) & 0x0F, 0);
}

// More changes of flow than the FIFO holds: the newest eight stay, oldest at the read end,
// with no empty word before them.
TEST(Target, DebugModuleFifoKeepsTheNewestEight) {
    DebugModule dbg;
    dbg.write_register(dbg_reg::T, 0x80);
    dbg.write_register(dbg_reg::C, dbgc::DBGEN | dbgc::ARM);
    for (std::uint16_t a = 1; a <= 11; ++a) dbg.change_of_flow(static_cast<std::uint16_t>(a * 0x10));
    EXPECT_EQ(dbg.fifo_count(), 8u);
    std::vector<std::uint16_t> fifo;
    for (int i = 0; i < 8; ++i) {
        const std::uint16_t hi = dbg.read_register(dbg_reg::FH);
        fifo.push_back(static_cast<std::uint16_t>(hi << 8 | dbg.read_register(dbg_reg::FL)));
    }
    EXPECT_EQ(fifo, (std::vector<std::uint16_t>{0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0}));
    EXPECT_EQ(dbg.fifo_count(), 0u);
}

// Enabled and not armed, the FIFO registers give the PC of the running program (the
// debugger's profiler samples it); the high byte's read takes the sample.
TEST(Target, DebugModuleSamplesThePcWhenNotArmed) {
    Fixture f;
    f.t->power_on(true);
    f.load(0x0100, {0x9D, 0x9D, 0x9D, 0x20, 0xFB}); // NOP NOP NOP BRA 0x0100
    const std::uint16_t dbg = f.t->profile().dbg_regs;
    auto rd = [&](unsigned off) {
        return f.cmd({0xE0, static_cast<std::uint8_t>((dbg + off) >> 8), static_cast<std::uint8_t>(dbg + off)})[0];
    };
    f.cmd({0xC0, static_cast<std::uint8_t>((dbg + dbg_reg::C) >> 8), static_cast<std::uint8_t>(dbg + dbg_reg::C), 0x80});
    f.cmd({0x4B, 0x01, 0x00});
    f.cmd({0x08});
    std::set<std::uint16_t> seen;
    for (int i = 0; i < 40; ++i) {
        f.t->run_cycles(3);
        const std::uint16_t hi = rd(dbg_reg::FH);
        seen.insert(static_cast<std::uint16_t>(hi << 8 | rd(dbg_reg::FL)));
    }
    for (std::uint16_t pc : seen) EXPECT_TRUE(pc >= 0x0100 && pc <= 0x0103) << std::hex << pc;
    EXPECT_GT(seen.size(), 1u) << "the samples follow the program";
    EXPECT_EQ(f.t->debug_module().fifo_count(), 0u) << "sampling captures nothing";
}

} // namespace
} // namespace varnok::sim::hcs08
