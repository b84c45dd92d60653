// What a user waits for in the HCS08 debugger's commands on the simulated board (in this
// process, the simulator at its fast pace), beside the reference simulator shc08 running the
// same program where it can do the same thing:
//   BM_GoToBreakpoint   GO to a breakpoint 50 M bus cycles away; shc08: break and run
//   BM_Step             one STEP with everything after it (link check); shc08: one step
//   BM_Dump4K           DUMP of 4 KB: time and USB transfers, beside the 8 block transfers
//                       the packet layer needs for 4 KB
// Time the host would have spent in waits shows as `host_waits_ms` (the rig's clock is a
// virtual one that moves when slept on) and is part of each figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hcs08_programs.h"
#include "peer_process.h"
#include "debugger_rig.h"

namespace varnok::hcs08 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The debugger with the loop program in RAM.
struct Debugger : bench::Debugger {
    Debugger() { rig.target().load(varnok::bench::kLoopStart, varnok::bench::kLoopProgram); }
    // Wall time of the lines plus what the host slept on the rig's clock meanwhile.
    double seconds(const std::vector<std::string>& lines) {
        const auto virtual_before = rig.clock.now();
        const auto start = Clock::now();
        for (const auto& l : lines) loop.type_line(l);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double waited = std::chrono::duration<double>(rig.clock.now() - virtual_before).count();
        waits += waited;
        return wall + waited;
    }
    double waits = 0;
};

// shc08 on the same program: the commands, after loading it, in one run.
std::optional<double> shc08_seconds(const std::vector<std::string>& commands) {
    const fs::path dir = fs::temp_directory_path() / "varnok_bench_shc08";
    fs::create_directories(dir);
    // The program and the reset vector, so that `reset` starts it.
    std::string hex = varnok::bench::intel_hex(varnok::bench::kLoopStart, varnok::bench::kLoopProgram);
    hex.resize(hex.size() - std::string(":00000001FF\n").size());
    hex += varnok::bench::intel_hex(0xFFFE, {0x01, 0x00});
    std::ofstream(dir / "loop.ihx") << hex;
    std::ofstream script(dir / "commands");
    script << "file \"" << (dir / "loop.ihx").string() << "\"\nreset\n";
    for (const auto& c : commands) script << c << "\n";
    script << "quit\n";
    script.close();
    const auto run = varnok::bench::peer_run({"shc08", "-C", (dir / "commands").string()}, 3);
    if (!run) return std::nullopt;
    return run->seconds;
}

void BM_GoToBreakpoint(benchmark::State& state) {
    Debugger d;
    char stop[16];
    std::snprintf(stop, sizeof stop, "BR %X", varnok::bench::kLoopEnd);
    d.seconds({stop});
    const auto sleeps = d.rig.clock.sleep_calls();
    const auto cycles = d.rig.target().cycle_count();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.seconds({"PC 100"});
        state.ResumeTiming();
        total += d.seconds({"GO"});
        if (d.commands.pc() != varnok::bench::kLoopEnd) return state.SkipWithError("GO did not stop at the breakpoint");
    }
    const double ours = total / static_cast<double>(state.iterations());
    state.counters["go_s"] = ours;
    state.counters["bus_cycles"] =
        static_cast<double>(d.rig.target().cycle_count() - cycles) / static_cast<double>(state.iterations());
    state.counters["host_waits_ms"] = d.waits * 1e3;
    state.counters["sleeps"] = static_cast<double>(d.rig.clock.sleep_calls() - sleeps);
    std::snprintf(stop, sizeof stop, "break 0x%X", varnok::bench::kLoopEnd);
    if (const auto peer = shc08_seconds({stop, "run"})) {
        state.counters["shc08_s"] = *peer;
        state.counters["shc08_per_go"] = *peer / ours;
    }
}

void BM_Step(benchmark::State& state) {
    Debugger d;
    d.seconds({"PC 100", "_STEPSYNC 1"});
    double total = 0;
    const auto traced = d.rig.target().cycle_count();
    for (auto _ : state) total += d.seconds({"STEP"});
    if (d.commands.pc() == varnok::bench::kLoopStart || d.rig.target().cycle_count() == traced)
        return state.SkipWithError("STEP did not step");
    const double ours = total / static_cast<double>(state.iterations());
    state.counters["step_ms"] = ours * 1e3;
    state.counters["host_waits_ms"] = d.waits * 1e3 / static_cast<double>(state.iterations());
    const auto one = shc08_seconds({"step"});
    const auto many = shc08_seconds(std::vector<std::string>(2001, "step"));
    if (one && many) state.counters["shc08_step_ms"] = (*many - *one) / 2000.0 * 1e3;
}

void BM_Dump4K(benchmark::State& state) {
    Debugger d;
    std::uint64_t transfers = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The command's own overhead (the link check after it) from a DUMP of one byte.
        const auto one_start = d.transfers();
        d.seconds({"DUMP 2000 2000"});
        const auto overhead = d.transfers() - one_start - 1;
        state.ResumeTiming();
        const auto start = d.transfers();
        total += d.seconds({"DUMP 2000 2FFF"});
        transfers += d.transfers() - start - overhead;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["dump_ms"] = total / n * 1e3;
    state.counters["transfers"] = static_cast<double>(transfers) / n;
    state.counters["allowed"] = 64;
    // The packet layer's own block reads of the same 4 KB: the fewest transfers possible.
    const auto before = d.transfers();
    std::vector<std::uint8_t> block(4096);
    d.rig.bdm.bdc().bdm_read_block(0x2000, block);
    state.counters["block_read_transfers"] = static_cast<double>(d.transfers() - before);
}

BENCHMARK(BM_GoToBreakpoint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Step)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_Dump4K)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace varnok::hcs08

int main(int argc, char** argv) { return varnok::bench::benchmark_main(argc, argv); }
