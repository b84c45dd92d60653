// What the ColdFire V1 debugger's STEP costs on the wire: STEP through the target command set,
// the V1 layer and the simulated USB cable, counted in USB transfers per step beside the
// fewest the layer's step sequence needs on the same link (GO from the PC with single-step set,
// one halt poll, the registers). A step costs no more than that. The V2/V3/V4 build's STEP and
// a 4 KB block read through its target table on the simulated V2 board are counted the same
// way, in transfers and bytes, so that a change of the command set shows on the wire.
#include <benchmark/benchmark.h>

#include <vector>

#include "probe/coldfire/cf_target_operations.h"
#include "session_fixture.h"
#include "v234_session_fixture.h"

namespace varnok::coldfire {
namespace {

using testing::Cfv1Session;
using testing::kRamLoop;

std::uint64_t transfers(Cfv1Session& s) {
    const CableStats& c = s.rig.cable.stats();
    return c.usb_packets + c.programmer_requests;
}

// One step as the layer does it, with the registers the command shows after it.
double layer_step(Cfv1Session& s) {
    s.rig.parts().run().cfv1_before_step();
    const auto before = transfers(s);
    for (int i = 0; i < 100; ++i) {
        s.rig.parts().run().cfv1_go_from_pc();
        s.rig.parts().run().cfv1_wait_for_halt();
        s.rig.parts().codec().cfv1_read_all_registers();
    }
    const double per_step = static_cast<double>(transfers(s) - before) / 100.0;
    s.rig.parts().run().cfv1_after_step();
    return per_step;
}

void BM_Step1000(benchmark::State& state) {
    Cfv1Session s;
    s.run({"PC " + long_to_hex(kRamLoop)});
    const double minimum = layer_step(s);
    std::uint64_t sent = 0;
    // Per step: STEP 1001 beside STEP 1, so what every command costs once (its link check)
    // is left out and only what every step costs remains.
    for (auto _ : state) {
        s.run({"PC " + long_to_hex(kRamLoop)});
        const auto one_start = transfers(s);
        s.run({"STEP !1"});
        const auto one = transfers(s) - one_start;
        s.run({"PC " + long_to_hex(kRamLoop)});
        const auto start = transfers(s);
        s.run({"STEP !1001"});
        sent += transfers(s) - start - one;
    }
    const double per_step = static_cast<double>(sent) / static_cast<double>(state.iterations()) / 1000.0;
    state.counters["transfers_per_step"] = per_step;
    state.counters["layer_minimum"] = minimum;
    state.counters["within_minimum"] = per_step <= minimum ? 1 : 0;
    if (s.state.abort_requested) return state.SkipWithError("the link failed");
    if (per_step > minimum) state.SkipWithError("a step costs more transfers than its sequence needs");
}

BENCHMARK(BM_Step1000)->Unit(benchmark::kMillisecond)->Iterations(3);

using testing::Cfv234Session;
using testing::V234Where;

// Packets (parallel cable) and cable transfers (USB, programmer), and the bytes the cable sent.
std::uint64_t v234_transfers(Cfv234Session& s) {
    const CableStats& c = s.rig.cable->stats();
    return s.rig.parts().packets().stats().packets + c.usb_packets + c.programmer_requests;
}

void BM_Step1000V234(benchmark::State& state) {
    Cfv234Session s(V234Where{.profile = "cfv2", .port = static_cast<int>(state.range(0))});
    const std::string pc = "PC " + long_to_hex(s.loop_start());
    std::uint64_t sent = 0;
    std::uint64_t bytes = 0;
    // As for V1: STEP 1001 beside STEP 1 leaves out what every command costs once.
    for (auto _ : state) {
        s.run(pc);
        const auto one_start = v234_transfers(s);
        const auto one_bytes = s.rig.cable->stats().bytes_sent;
        s.run("STEP !1");
        const auto one = v234_transfers(s) - one_start;
        const auto one_b = s.rig.cable->stats().bytes_sent - one_bytes;
        s.run(pc);
        const auto start = v234_transfers(s);
        const auto start_bytes = s.rig.cable->stats().bytes_sent;
        s.run("STEP !1001");
        sent += v234_transfers(s) - start - one;
        bytes += s.rig.cable->stats().bytes_sent - start_bytes - one_b;
    }
    const auto n = static_cast<double>(state.iterations()) * 1000.0;
    state.counters["transfers_per_step"] = static_cast<double>(sent) / n;
    state.counters["bytes_per_step"] = static_cast<double>(bytes) / n;
    if (s.state.abort_requested) state.SkipWithError("the link failed");
}
BENCHMARK(BM_Step1000V234)
    ->ArgName("port")
    ->Arg(testing::kParallelPort)
    ->Arg(testing::kUsbPort)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Read4KV234(benchmark::State& state) {
    Cfv234Session s(V234Where{.profile = "cfv2", .port = static_cast<int>(state.range(0))});
    auto& table = s.rig.parts().core();
    std::vector<std::uint8_t> data(4096);
    std::uint64_t sent = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const auto start = v234_transfers(s);
        const auto start_bytes = s.rig.cable->stats().bytes_sent;
        if (!table.read_block(s.rig.ram(), data)) return state.SkipWithError("the read failed");
        sent += v234_transfers(s) - start;
        bytes += s.rig.cable->stats().bytes_sent - start_bytes;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["transfers_per_4K"] = static_cast<double>(sent) / n;
    state.counters["bytes_per_4K"] = static_cast<double>(bytes) / n;
}
BENCHMARK(BM_Read4KV234)->ArgName("port")->Arg(testing::kParallelPort)->Arg(testing::kUsbPort)->Iterations(3);

}  // namespace
}  // namespace varnok::coldfire

BENCHMARK_MAIN();
