// What the simulated cores need of the emulation engine, in a program of their own (the other
// tests of the simulator make a V1 core first): a V4 core made after a V2 core still decodes
// its ISA_B instructions (the engine builds its decoder once, from the first core it runs),
// and a program gives the same results however finely the host slices its run.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "reference_program.h"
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

TEST(ColdFireCoreEngine, AV4CoreAfterAV2CoreRunsItsIsaBInstructions) {
    VirtualClock clock;
    {
        Cfv234Target v2(*builtin_part("cfv2"), clock);
        v2.power_on();
        clock.advance(std::chrono::milliseconds(1));
        v2.sync();
    }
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

} // namespace
} // namespace varnok::sim::coldfire
