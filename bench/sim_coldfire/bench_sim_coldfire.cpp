// Instructions per second of the simulated ColdFire V1 core running the gcc-built loop of
// sim/coldfire/reference (loop.c, -mcpu=51qe), with no breakpoint, with a PC breakpoint that
// never matches, and with the loop's own code under a breakpoint hook that never stops it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/clock.h"
#include "reference_program.h"
#include "sim/coldfire/v1_target.h"

namespace {

using namespace varnok;
using namespace varnok::sim::coldfire;

struct LoopBoard {
    VirtualClock clock;
    Cfv1Target target{*builtin_part("cfv1"), clock};
    explicit LoopBoard() {
        if (!std::getenv("VARNOK_SOURCE_DIR"))
            ::setenv("VARNOK_SOURCE_DIR", VARNOK_SOURCE_DIR, 1);
        const auto program = testing::load_reference("cfv1_loop");
        if (program.image.empty())
            throw std::runtime_error("cfv1_loop.bin not found");
        target.load(0, program.image);
        target.set_bkgd_low(true);
        target.power_on();
        // The count is in RAM, cleared by the start-up code: set it after the copy by
        // running the start-up with a large count planted where main reads it.
        const std::uint32_t count_at = program.at("loop_count");
        ColdFireCore& core = target.core();
        core.run(2000); // start-up: data copied, bss cleared, main entered
        const std::uint8_t huge[4] = {0x7F, 0xFF, 0xFF, 0xFF};
        core.write_memory(count_at, huge);
    }
};

void BM_CoreLoop(benchmark::State& state) {
    LoopBoard board;
    ColdFireCore& core = board.target.core();
    if (state.range(0) == 1)
        core.set_breakpoints({{0x00000100, 0}}); // armed, never reached
    const std::uint64_t slice = 10'000'000;
    std::uint64_t total = 0;
    for (auto _ : state) {
        if (core.run(slice) != StopReason::budget)
            state.SkipWithError("the loop stopped");
        total += slice;
    }
    state.counters["instructions_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreLoop)->Arg(0)->ArgName("breakpoint")->Arg(1)->Unit(benchmark::kMillisecond);

// The workload program (memory-heavy: sort, sieve, CRC) from reset to HALT.
void BM_ReferenceWorkload(benchmark::State& state) {
    if (!std::getenv("VARNOK_SOURCE_DIR"))
        ::setenv("VARNOK_SOURCE_DIR", VARNOK_SOURCE_DIR, 1);
    const auto program = testing::load_reference("cfv1_workload");
    for (auto _ : state) {
        VirtualClock clock;
        Cfv1Target target(*builtin_part("cfv1"), clock);
        target.load(0, program.image);
        target.set_bkgd_low(true);
        target.power_on();
        if (target.core().run(50'000'000) != StopReason::halted)
            state.SkipWithError("no HALT");
    }
}
BENCHMARK(BM_ReferenceWorkload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
