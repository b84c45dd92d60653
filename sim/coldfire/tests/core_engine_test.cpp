// What the simulated cores need of the emulation engine, in a program of their own (the other
// tests of the simulator make a V1 core first): a V4 core made after a V2 core, or after a V1
// core and a V2 core, still decodes its ISA_B instructions (the engine builds its decoder once,
// from the first engine the process sets up),
// a program gives the same results however finely the host slices its run, and a delay loop
// the core runs in one step leaves what its instructions would.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "reference_program.h"
#include "sim/coldfire/v1_target.h"
#include "sim/coldfire/v234_target.h"

namespace varnok::sim::coldfire {
namespace {

std::vector<std::uint32_t> results(Cfv234Target& t, const testing::ReferenceProgram& program) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < testing::host_workload_results().size(); ++i) {
        std::uint32_t v = 0;
        for (unsigned b = 0; b < 4; ++b)
            v = v << 8 | t.peek(program.at("results") + static_cast<std::uint32_t>(4 * i + b)).value_or(0);
        out.push_back(v);
    }
    return out;
}

// A V4 core runs the workload with its ISA_B instructions (MVZ among them) to its HALT.
void expect_v4_runs_its_workload(VirtualClock& clock) {
    Cfv234Target v4(*builtin_part("cfv4"), clock);
    v4.set_bkpt(true);
    v4.power_on();
    const auto program = testing::load_reference("cfv4_workload");
    ASSERT_EQ(v4.load(program.at("load"), program.image), 0u);
    v4.core().set_a(7, program.at("stack"));
    v4.core().set_pc(program.at("entry"));
    v4.set_bkpt(false);
    v4.exchange(0x0C00); // GO
    for (int i = 0; i < 500 && !v4.freeze(); ++i) {
        clock.advance(std::chrono::milliseconds(10));
        v4.sync();
    }
    ASSERT_TRUE(v4.freeze());
    EXPECT_EQ(v4.halt_cause(), HaltCause::halt_instruction) << "no illegal-instruction exception on MVZ";
    EXPECT_EQ(results(v4, program), testing::host_workload_results());
}

TEST(ColdFireCoreEngine, AV4CoreAfterAV2CoreRunsItsIsaBInstructions) {
    VirtualClock clock;
    {
        Cfv234Target v2(*builtin_part("cfv2"), clock);
        v2.power_on();
        clock.advance(std::chrono::milliseconds(1));
        v2.sync();
    }
    expect_v4_runs_its_workload(clock);
}

// Run alone (its own ctest entry), so that the V1 core's engine is the process's first: the
// decoder it sets up serves the V2 and V4 cores made after it.
TEST(ColdFireCoreEngine, AV4CoreAfterAV1CoreAndAV2CoreRunsItsIsaBInstructions) {
    VirtualClock clock;
    {
        Cfv1Target v1(*builtin_part("cfv1"), clock);
        v1.set_fast_pace(true);
        v1.power_on();
        v1.sync();
        Cfv234Target v2(*builtin_part("cfv2"), clock);
        v2.power_on();
        clock.advance(std::chrono::milliseconds(1));
        v2.sync();
    }
    expect_v4_runs_its_workload(clock);
}

TEST(ColdFireCoreEngine, ResultsDoNotDependOnHowTheRunIsSliced) {
    // A host polling the board every few microseconds runs the core a few hundred
    // instructions at a time: condition codes must survive every stop.
    // 0: the fast pace, where every look runs the core free (uncounted) for a while.
    for (int us : {1000, 12, 8, 3, 1, 0}) {
        VirtualClock clock;
        Cfv234Target v(*builtin_part("cfv2"), clock);
        v.set_fast_pace(us == 0);
        v.set_bkpt(true);
        v.power_on();
        const auto program = testing::load_reference("cfv2_workload");
        ASSERT_EQ(v.load(program.at("load"), program.image), 0u);
        v.core().set_a(7, program.at("stack"));
        v.core().set_pc(program.at("entry"));
        v.set_bkpt(false);
        v.exchange(0x0C00); // GO
        for (int i = 0; i < 1000000 && !v.freeze(); ++i) {
            clock.advance(std::chrono::microseconds(us));
            v.sync();
        }
        ASSERT_TRUE(v.freeze()) << us << " us";
        EXPECT_EQ(v.halt_cause(), HaltCause::halt_instruction) << us << " us";
        EXPECT_EQ(results(v, program), testing::host_workload_results()) << us << " us";
    }
}

// A delay loop at 0x40000400 in SDRAM: an optional store of a constant through an address
// register, SUBQ.L #1,Dn, BNE.S back; a HALT after it.
struct DelayLoop {
    const char* what;
    std::vector<std::uint8_t> code;
    unsigned counter;            // n of Dn
    std::optional<unsigned> an;  // the store's address register
};

constexpr std::uint32_t kLoop = 0x40000400;
constexpr std::uint32_t kStoreTarget = 0x40000420;  // on the loop's own 4 KB page

const DelayLoop kLoops[] = {
    {"count", {0x53, 0x80, 0x66, 0xFC, 0x4A, 0xC8}, 0, std::nullopt},
    {"word store", {0x30, 0xBC, 0x12, 0x34, 0x53, 0x80, 0x66, 0xF8, 0x4A, 0xC8}, 0, 0},
    {"byte store", {0x12, 0xBC, 0x00, 0x5A, 0x53, 0x83, 0x66, 0xF8, 0x4A, 0xC8}, 3, 1},
    {"long store", {0x24, 0xBC, 0xDE, 0xAD, 0xBE, 0xEF, 0x53, 0x81, 0x66, 0xF6, 0x4A, 0xC8}, 1, 2},
};

struct LoopBoard {
    LoopBoard(const DelayLoop& loop, std::uint32_t count) : target(*builtin_part("cfv2"), clock) {
        target.power_on();
        EXPECT_EQ(target.load(kLoop, loop.code), 0u);
        ColdFireCore& core = target.core();
        core.set_pc(kLoop);
        core.set_d(loop.counter, count);
        if (loop.an) core.set_a(*loop.an, kStoreTarget);
    }
    // A run for `instructions` nanoseconds of a part at 1 GHz, one cycle an instruction: a
    // run for a span of time, which takes delay loops in one step.
    StopReason run(std::uint64_t instructions) {
        switch (target.core().advance(std::chrono::nanoseconds(instructions), 1e9, 1.0)) {
        case HaltCause::running: return StopReason::budget;
        case HaltCause::halt_instruction: return StopReason::halted;
        case HaltCause::breakpoint: return StopReason::breakpoint;
        default: return StopReason::faulted;
        }
    }
    std::vector<std::uint8_t> stored() {
        std::vector<std::uint8_t> out;
        for (std::uint32_t a = kStoreTarget; a < kStoreTarget + 4; ++a) out.push_back(target.peek(a).value_or(0));
        return out;
    }
    VirtualClock clock;
    Cfv234Target target;
};

// The reference: the same board stepped one instruction at a time (a step never takes the
// loop in one), up to the instruction count `ran`.
void step_to(LoopBoard& b, std::uint64_t ran) {
    while (b.target.core().instructions() < ran)
        if (b.target.core().step() != StopReason::budget) break;
}

TEST(ColdFireCoreEngine, DelayLoopsLeaveWhatTheirInstructionsWould) {
    struct Slicing {
        std::uint32_t count;
        std::vector<std::uint64_t> budgets;  // one run each, in turn
    };
    // Budgets that end a run right after the loop's passes taken in one step, and ones that
    // leave part of a pass; counts whose last SUBQ sets N, V, or X and C.
    const Slicing slicings[] = {
        {3000, {6, 7, 600, 601, 1}},
        {0x80000004u, {12}},
        {0x80000003u, {6, 6}},
        {0, {2, 3}},
        {1, {100}},
    };
    for (const DelayLoop& loop : kLoops) {
        for (const Slicing& s : slicings) {
            LoopBoard fast(loop, s.count), stepped(loop, s.count);
            for (std::uint64_t budget : s.budgets) {
                fast.run(budget);
                step_to(stepped, fast.target.core().instructions());
                ASSERT_EQ(stepped.target.core().instructions(), fast.target.core().instructions())
                    << loop.what << " " << s.count;
                EXPECT_EQ(fast.target.core().registers(), stepped.target.core().registers())
                    << loop.what << " " << s.count << " after " << fast.target.core().instructions();
                EXPECT_EQ(fast.stored(), stepped.stored()) << loop.what << " " << s.count;
            }
        }
    }
}

TEST(ColdFireCoreEngine, DelayLoopEndsAtItsHaltOrAtABreakpointInIt) {
    for (const DelayLoop& loop : kLoops) {
        LoopBoard fast(loop, 5000), stepped(loop, 5000);
        StopReason why = StopReason::budget;
        for (int i = 0; i < 100 && why == StopReason::budget; ++i) why = fast.run(4096);
        EXPECT_EQ(why, StopReason::halted) << loop.what;
        while (stepped.target.core().step() == StopReason::budget) {
        }
        EXPECT_EQ(fast.target.core().instructions(), stepped.target.core().instructions()) << loop.what;
        EXPECT_EQ(fast.target.core().registers(), stepped.target.core().registers()) << loop.what;
        EXPECT_EQ(fast.target.core().d(loop.counter), 0u) << loop.what;
        // All but a pass per run went in one step: a store into the loop's own page would
        // otherwise cost the engine a slow path per pass.
        EXPECT_GT(fast.target.core().instructions_in_one_step(), fast.target.core().instructions() * 99 / 100)
            << loop.what;
        EXPECT_EQ(stepped.target.core().instructions_in_one_step(), 0u) << loop.what;

        // A breakpoint on the branch stops the first pass there.
        const auto bne = kLoop + static_cast<std::uint32_t>(loop.code.size()) - 4;
        LoopBoard caught(loop, 5000);
        caught.target.core().set_breakpoints({{bne, 0}});
        EXPECT_EQ(caught.run(100000), StopReason::breakpoint) << loop.what;
        EXPECT_EQ(caught.target.core().pc(), bne) << loop.what;
        EXPECT_EQ(caught.target.core().d(loop.counter), 4999u) << loop.what;
        EXPECT_EQ(caught.target.core().instructions_in_one_step(), 0u) << loop.what;
    }
}

TEST(ColdFireCoreEngine, BoardPolledLikeATimingRunTakesItsStoreLoopInOneStepPerPoll) {
    // A host polling every 20 us runs the board a few hundred instructions at a time.
    const DelayLoop& loop = kLoops[1];
    LoopBoard b(loop, 100000);
    b.target.exchange(0x0C00);  // GO
    for (int i = 0; i < 100000 && !b.target.freeze(); ++i) {
        b.clock.advance(std::chrono::microseconds(20));
        b.target.sync();
    }
    ASSERT_TRUE(b.target.freeze());
    EXPECT_EQ(b.target.halt_cause(), HaltCause::halt_instruction);
    const std::uint64_t ran = b.target.core().instructions();
    EXPECT_EQ(ran, 3u * 100000 + 1);
    EXPECT_GT(b.target.core().instructions_in_one_step(), ran * 99 / 100);
    EXPECT_EQ(b.stored(), (std::vector<std::uint8_t>{0x12, 0x34, 0, 0}));
}

TEST(ColdFireCoreEngine, ARunAsFastAsTheHostGoesTakesEveryPass) {
    // The fast pace: a host that times the loop by its own clock sees it take time.
    LoopBoard b(kLoops[1], 3000);
    EXPECT_EQ(b.target.core().run(100000), StopReason::halted);
    EXPECT_EQ(b.target.core().instructions(), 3u * 3000 + 1);
    EXPECT_EQ(b.target.core().instructions_in_one_step(), 0u);
}

TEST(ColdFireCoreEngine, StatusRegisterReadsBackWhatWasWrittenAndLeavesTheCoreAsItWas) {
    // The condition codes are read by running code of the core's own: in user mode as in
    // supervisor mode, between steps, and with D0 and the PC put back.
    VirtualClock clock;
    Cfv234Target t(*builtin_part("cfv2"), clock);
    t.power_on();
    ColdFireCore& core = t.core();
    const std::uint8_t nops[] = {0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71};
    ASSERT_EQ(t.load(kLoop, nops), 0u);
    for (std::uint16_t sr : {std::uint16_t{0x2700}, std::uint16_t{0x271F}, std::uint16_t{0x2015},
                             std::uint16_t{0x000A}, std::uint16_t{0x0011}, std::uint16_t{0x0000}}) {
        core.set_pc(kLoop);
        core.set_a(7, 0x40001000);
        core.set_d(0, 0x12345678);
        core.set_sr(sr);
        EXPECT_EQ(core.sr(), sr) << std::hex << sr;
        EXPECT_EQ(core.sr(), sr) << std::hex << sr << " read twice";
        EXPECT_EQ(core.d(0), 0x12345678u) << std::hex << sr;
        EXPECT_EQ(core.pc(), kLoop) << std::hex << sr;
        // A NOP leaves the flags alone: read between steps, they are still there.
        EXPECT_EQ(core.step(), StopReason::budget) << std::hex << sr;
        EXPECT_EQ(core.sr(), sr) << std::hex << sr << " after a step";
        EXPECT_EQ(core.step(), StopReason::budget) << std::hex << sr;
        EXPECT_EQ(core.pc(), kLoop + 4) << std::hex << sr;
        EXPECT_EQ(core.sr(), sr) << std::hex << sr << " after two steps";
    }
}

// A core sets its engine up with the process's huge pages off and gives the process its own
// setting back, whichever that was: a board's flash taken afterwards still gets huge pages
// where the process allows them, and a process that turned them off keeps them off.
TEST(ColdFireCoreEngine, SettingUpACoreLeavesTheProcesssHugePageSettingAsItWas) {
    const int before = ::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    ASSERT_GE(before, 0);
    for (const char* part : {"cfv1", "cfv2", "cfv4"}) {
        for (int setting : {0, 1}) {
            SCOPED_TRACE(std::string(part) + " huge pages off: " + std::to_string(setting));
            ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, setting, 0, 0, 0), 0);
            VirtualClock clock;
            if (std::string(part) == "cfv1")
                Cfv1Target t(*builtin_part(part), clock);
            else
                Cfv234Target t(*builtin_part(part), clock);
            EXPECT_EQ(::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), setting);
        }
    }
    ::prctl(PR_SET_THP_DISABLE, before, 0, 0, 0);
}

} // namespace
} // namespace varnok::sim::coldfire
