// What the debugger's commands cost on the wire: STEP 1000 and a 4 KB download through the
// target command set, the packet layer and the simulated USB cable, counted in USB transfers
// per step and per KB beside the fewest the packet layer needs for the same work (measured
// on the same link: a step's TRACE1, clock re-measure and register reads; a download's
// write chunks). A step may cost one status poll more than that.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "debugger_rig.h"

namespace varnok::hcs08 {
namespace {

using bench::Debugger;

// One step as the packet layer does it, with what the command set shows after it: TRACE1,
// the re-measure of the clock while step sync is on, and the registers.
double packet_layer_step(Debugger& d, bool step_sync) {
    const auto before = d.transfers();
    for (int i = 0; i < 100; ++i) {
        d.rig.probe.target().begin_step();
        if (step_sync) d.link.set_clock(10);
        d.rig.bdm.bdc().bdm_read_registers();
    }
    return static_cast<double>(d.transfers() - before) / 100.0;
}

// Arguments: step sync (_STEPSYNC, on at start) and USB batching.
void BM_Step1000(benchmark::State& state) {
    Debugger d;
    const bool step_sync = state.range(0) != 0;
    d.rig.probe.set_batching(state.range(1) != 0);
    d.loop.type_line(step_sync ? "_STEPSYNC 1" : "_STEPSYNC 0");
    // An endless run of NOPs in RAM, closed by a jump back.
    std::vector<std::uint8_t> program(0x0C00, 0x9D);
    program[program.size() - 3] = 0xCC;  // JMP $0400
    program[program.size() - 2] = 0x04;
    program[program.size() - 1] = 0x00;
    d.rig.target().load(0x0400, program);
    d.loop.type_line("PC 400");
    const double minimum = packet_layer_step(d, step_sync);
    std::uint64_t transfers = 0;
    // Per step: STEP 1001 beside STEP 1, so the one link check after each command is left
    // out and only what every step costs remains.
    for (auto _ : state) {
        d.loop.type_line("PC 400");
        const auto one_start = d.transfers();
        d.loop.type_line("STEP !1");
        const auto one = d.transfers() - one_start;
        d.loop.type_line("PC 400");
        const auto start = d.transfers();
        d.loop.type_line("STEP !1001");
        transfers += d.transfers() - start - one;
    }
    const double per_step = static_cast<double>(transfers) / static_cast<double>(state.iterations()) / 1000.0;
    state.counters["transfers_per_step"] = per_step;
    state.counters["packet_layer_minimum"] = minimum;
    state.counters["allowed"] = minimum + 1;  // the minimum plus one status poll
    state.counters["within_allowed"] = per_step <= minimum + 1 ? 1 : 0;
    if (d.rig.state.abort_requested) state.SkipWithError("the link failed");
}

void BM_Download4K(benchmark::State& state) {
    Debugger d;
    // 4 KB of S-records for RAM at $0080.
    const auto file = std::filesystem::temp_directory_path() / "varnok_bench_4k.s19";
    {
        std::ofstream out(file);
        for (unsigned a = 0; a < 4096; a += 32) {
            const unsigned address = 0x0080 + a;
            unsigned sum = 32 + 3 + (address >> 8) + (address & 0xFF);
            char head[16];
            std::snprintf(head, sizeof head, "S123%04X", address);
            std::string line = head;
            for (unsigned i = 0; i < 32; ++i) {
                const unsigned b = (a + i) * 7 & 0xFF;
                sum += b;
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", b);
                line += hex;
            }
            char check[3];
            std::snprintf(check, sizeof check, "%02X", ~sum & 0xFF);
            out << line << check << "\n";
        }
        out << "S9030000FC\n";
    }
    std::uint64_t transfers = 0;
    for (auto _ : state) {
        const auto before = d.transfers();
        d.loop.type_line("LOADV " + file.string());
        transfers += d.transfers() - before;
    }
    std::filesystem::remove(file);
    const double per_kb = static_cast<double>(transfers) / static_cast<double>(state.iterations()) / 4.0;
    state.counters["transfers_per_KB"] = per_kb;
    state.counters["packet_layer_minimum_per_KB"] = 1024.0 / bdm::kUsbChunk.write;
    if (d.rig.target().peek(0x0081) != 7) state.SkipWithError("the download did not arrive");
}

BENCHMARK(BM_Step1000)->ArgsProduct({{1, 0}, {0, 1}})->ArgNames({"step_sync", "batching"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download4K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnok::hcs08

BENCHMARK_MAIN();
