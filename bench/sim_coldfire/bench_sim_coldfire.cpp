// Instructions per second of the simulated ColdFire V1 core running the gcc-built loop of
// sim/coldfire/reference (loop.c, -mcpu=51qe), with no breakpoint, with a PC breakpoint that
// never matches, and with the loop's own code under a breakpoint hook that never stops it.
//   BM_GoLoop50M  the part's GO at the fast pace, as the debugger runs it: 50 million
//                 instructions of a SUBQ/BNE loop in RAM to a HALT, counted exactly, and the
//                 same loop under qemu-m68k -cpu cfv4e (a static user-mode program) where
//                 qemu-m68k and the m68k binutils are installed
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "peer_process.h"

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

// MOVE.L #passes,D0; loop: SUBQ.L #1,D0; BNE.B loop; HALT: 2 * passes + 2 instructions.
constexpr std::uint32_t kPasses = 25'000'000 - 1;
constexpr std::uint64_t kGoInstructions = 2ull * kPasses + 2;

// The same loop as a static user-mode program for qemu-m68k, built in a temporary folder;
// nothing when the tools are missing.
std::optional<std::string> qemu_loop_program() {
    namespace fs = std::filesystem;
    if (std::system("command -v qemu-m68k >/dev/null 2>&1 && command -v m68k-linux-gnu-as >/dev/null 2>&1 && "
                    "command -v m68k-linux-gnu-ld >/dev/null 2>&1") != 0)
        return std::nullopt;
    const fs::path dir = fs::temp_directory_path() / ("bench_sim_coldfire_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "loop.s") << "  .globl _start\n_start:\n  move.l #" << kPasses
                                  << ",%d0\n1: subq.l #1,%d0\n  bne.b 1b\n  moveq #1,%d0\n  moveq #0,%d1\n  trap #0\n";
    const std::string d = dir.string();
    const std::string build = "m68k-linux-gnu-as -mcpu=5407 -o " + d + "/loop.o " + d + "/loop.s && m68k-linux-gnu-ld -static -o " +
                              d + "/loop " + d + "/loop.o";
    if (std::system(build.c_str()) != 0)
        return std::nullopt;
    return d + "/loop";
}

void BM_GoLoop50M(benchmark::State& state) {
    const std::vector<std::uint8_t> code = {0x20, 0x3C, std::uint8_t(kPasses >> 24), std::uint8_t(kPasses >> 16),
                                            std::uint8_t(kPasses >> 8), std::uint8_t(kPasses), 0x53, 0x80,
                                            0x66, 0xFC, 0x4A, 0xC8};
    double seconds = 0;
    std::uint64_t counted = 0;
    for (auto _ : state) {
        VirtualClock clock;
        Cfv1Target target(*builtin_part("cfv1"), clock);
        target.set_fast_pace(true);
        target.set_bkgd_low(true);
        target.power_on();
        target.load(0x800000, code);
        target.core().set_pc(0x800000);
        std::vector<std::uint8_t> reply;
        const std::uint64_t before = target.instructions();
        const auto start = std::chrono::steady_clock::now();
        target.bdc_command(std::vector<std::uint8_t>{0x08}, reply); // GO
        while (!target.halted())
            target.sync();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        counted = target.instructions() - before;
        if (target.halt_cause() != HaltCause::halt_instruction)
            return state.SkipWithError("the loop did not end at its HALT");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["instructions"] = static_cast<double>(kGoInstructions);
    state.counters["counted"] = static_cast<double>(counted);
    state.counters["M_instr_per_s"] = static_cast<double>(kGoInstructions) * runs / seconds / 1e6;
    if (const auto program = qemu_loop_program()) {
        const auto run = varnok::bench::peer_run({"qemu-m68k", "-cpu", "cfv4e", *program}, 3);
        std::filesystem::remove_all(std::filesystem::path(*program).parent_path());
        if (run)
            state.counters["qemu_M_instr_per_s"] = static_cast<double>(kGoInstructions) / run->seconds / 1e6;
    }
}
BENCHMARK(BM_GoLoop50M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    int exit_code = 0;
    if (varnok::bench::handle_helper_mode(argc, argv, exit_code))
        return exit_code;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
