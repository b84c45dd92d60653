// BrevikCFW on the simulated ColdFire V1 part (VARNOK_SIMULATOR=cfv1, its fast pace, no
// display), started as a user starts it and timed from outside. A command is timed as the run
// with it less the same run without it (the program's output reaches a pipe in chunks, so
// single lines do not tell a command's time):
//   BM_GoToBreakpoint10M  GO from the start of a loop in RAM to a breakpoint 10,000,001
//                         instructions later; it must return within a second (also given as
//                         millions of instructions a second)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/common/object_records.h"
#include "peer_process.h"
#include "program_folder.h"

namespace {

namespace fs = std::filesystem;

using Folder = varnok::bench::ProgramFolder;

// The whole run of the program with a macro file, in seconds; nothing when it failed or no
// line of its output starts with `expected`.
std::optional<double> run_seconds(const Folder& f, const fs::path& script, const std::string& expected) {
    const auto start = std::chrono::steady_clock::now();
    const auto lines = varnok::bench::timed_output_lines(
        {BREVIK_PROGRAM, "-scriptfile", script.string()},
        {"VARNOK_SIMULATOR=cfv1", "VARNOK_SIM_PACE=", "VARNOK_CONFIG_DIR=" + (f.path / "cfg").string(),
         "XDG_RUNTIME_DIR=" + (f.path / "run").string(), "QT_QPA_PLATFORM=offscreen"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!lines) return std::nullopt;
    for (const auto& l : *lines)
        if (l.text.rfind(expected, 0) == 0) return seconds;
    return std::nullopt;
}

void BM_GoToBreakpoint10M(benchmark::State& state) {
    Folder f;
    // In RAM at $800000: MOVE.L #5000000,D0; loop: SUBQ.L #1,D0; BNE.B loop; then at $80000A
    // NOP and BRA.B to itself. One instruction and 5,000,000 passes of two reach $80000A.
    const std::vector<std::uint8_t> code = {0x20, 0x3C, 0x00, 0x4C, 0x4B, 0x40, 0x53, 0x80,
                                            0x66, 0xFC, 0x4E, 0x71, 0x60, 0xFE};
    const auto program = f.write("loop.s19", varnok::assembler::format_s_record(0x800000, code) + "\nS804000000FB\n");
    const std::string setup = "HLOAD " + program.string() + "\nPC 800000\nBR 80000A\n";
    const auto go = f.write("go.mac", setup + "GO\nREG\nQUIT\n");
    const auto none = f.write("none.mac", setup + "REG\nQUIT\n");
    double worst = 0, total = 0;
    for (auto _ : state) {
        const auto with = run_seconds(f, go, "PC 0080000A");
        const auto without = run_seconds(f, none, "PC 00800000");
        if (!with || !without) return state.SkipWithError("BrevikCFW did not stop at the breakpoint");
        const double seconds = std::max(0.0, *with - *without);
        worst = std::max(worst, seconds);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["instructions"] = 10'000'001;
    state.counters["limit_s"] = 1.0;
    state.counters["worst_s"] = worst;
    if (total > 0)
        state.counters["M_instr_per_s"] = 10'000'001.0 * static_cast<double>(state.iterations()) / total / 1e6;
    if (worst > 1.0) state.SkipWithError("GO to the breakpoint took more than a second");
}

BENCHMARK(BM_GoToBreakpoint10M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return varnok::bench::benchmark_main(argc, argv); }
