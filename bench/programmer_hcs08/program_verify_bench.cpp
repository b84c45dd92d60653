// Programming and verifying the 60 KB sdcc program (PM then VM) on the simulated flat60k part
// through the real packet layer and USB cable, with the flash's real command timing. Reports
// per run:
//   transfers     USB transfers of PM and VM
//   simulated_s   the part's own time through PM and VM (its bus cycles)
//   flash_s       the flash's own time for the bytes programmed (9 flash clocks per byte
//                 program command at the divider the algorithm set): the physical limit
//   ratio         simulated_s / flash_s; the target is below 2
//   host time     the benchmark's own time per run; the target is below 1 s
// Also the script programmers' loop around the same PM and VM (BM_ScriptOverhead60K).
// Run from the build folder with VARNOK_SOURCE_DIR set to the source tree (or from the source
// tree itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "engine_rig.h"
#include "probe/hcs08/hcs08_parts.h"
#include "programmer/common/script_engine.h"

namespace varnok::programmer::hcs08::testing {
namespace {

void BM_ProgramAndVerify60K(benchmark::State& state) {
    double transfers = 0, simulated = 0, flash = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<EngineRig>();
        if (rig->run(choose("FLAT60K.S8P", "1080")) != 0 || rig->run("EM") != 0 ||
            rig->run("SS " + fixture("flash_demo.s19").string()) != 0) {
            state.SkipWithError("the module could not be chosen (is VARNOK_SOURCE_DIR set?)");
            return;
        }
        const auto writes = rig->bdm.parts().codec().stats().usb_writes;
        // The part's own time: the host's clock does not move while the cable answers at
        // once, the part's bus cycles (running, or living through its commands' wire time and
        // the flash's waits) do.
        const std::uint64_t start = rig->target().cycle_count();
        const unsigned programs = rig->target().flash().counters().programs;
        state.ResumeTiming();

        const int pm = rig->run("PM");
        const int vm = rig->run("VM");

        state.PauseTiming();
        if (pm != 0 || vm != 0) {
            state.SkipWithError("programming or verify failed");
            return;
        }
        transfers += static_cast<double>(rig->bdm.parts().codec().stats().usb_writes - writes);
        simulated += static_cast<double>(rig->target().cycle_count() - start) / rig->target().bus_hz();
        const std::uint8_t fcdiv = rig->target().flash().peek_register(0) & 0x7F;
        const double flash_clock = rig->target().bus_hz() / ((fcdiv & 0x3F) + 1) / ((fcdiv & 0x40) ? 8 : 1);
        flash += (rig->target().flash().counters().programs - programs) * 9 / flash_clock;
        rig.reset();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["transfers"] = transfers / runs;
    state.counters["simulated_s"] = simulated / runs;
    state.counters["flash_s"] = flash / runs;
    state.counters["ratio"] = simulated / flash;
    if (!(simulated / flash < 2)) state.SkipWithError("the simulated time is not below twice the flash's own time");
}

BENCHMARK(BM_ProgramAndVerify60K)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same PM and VM read from a command file by the script programmers' loop (CMD echo,
// key lookup, parameters from the line) against the engine run directly, on fresh boards
// each time. The two take turns going first, and the fastest run of each counts, so the
// machine's other load and the order of the runs do not pass for overhead. Reports
//   direct_ms, script_ms   host time of PM and VM each way (fastest run)
//   overhead_pct           what the script loop adds; the target is below 5
std::unique_ptr<EngineRig> ready_rig() {
    auto rig = std::make_unique<EngineRig>();
    if (rig->run(choose("FLAT60K.S8P", "1080")) != 0 || rig->run("EM") != 0 ||
        rig->run("SS " + fixture("flash_demo.s19").string()) != 0)
        return nullptr;
    return rig;
}

void BM_ScriptOverhead60K(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    double direct = 1e9, script = 1e9;
    bool script_first = false;
    for (auto _ : state) {
        auto a = ready_rig();
        auto b = ready_rig();
        if (!a || !b) {
            state.SkipWithError("the module could not be chosen (is VARNOK_SOURCE_DIR set?)");
            return;
        }
        const auto run_direct = [&] {
            const auto t0 = clock::now();
            const bool ok = a->run("PM") == 0 && a->run("VM") == 0;
            direct = std::min(direct, std::chrono::duration<double>(clock::now() - t0).count());
            return ok;
        };
        const auto run_script = [&] {
            const auto t0 = clock::now();
            ScriptEngine loop(b->engine, b->line_answers);
            loop.set_text("; the module was chosen, erased and its file named before\nPM\nVM\n");
            const bool ok = loop.run_script() == 0;
            script = std::min(script, std::chrono::duration<double>(clock::now() - t0).count());
            return ok;
        };
        const bool ok = script_first ? (run_script() && run_direct()) : (run_direct() && run_script());
        script_first = !script_first;
        if (!ok) {
            state.SkipWithError("programming or verify failed");
            return;
        }
    }
    state.counters["direct_ms"] = 1000 * direct;
    state.counters["script_ms"] = 1000 * script;
    state.counters["overhead_pct"] = 100 * (script - direct) / direct;
}

BENCHMARK(BM_ScriptOverhead60K)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace varnok::programmer::hcs08::testing

BENCHMARK_MAIN();
