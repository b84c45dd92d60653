// What a 4 KB read costs on the wire through the library (get_data_byte_block) beside the
// debugger's read path (the packet layer's block read, which the debugger's memory reads go
// through), both on the simulated full-speed USB cable with the same firmware, the target
// halted in background. Counted in USB transfers per 4 KB; "same_as_debugger" is 1 when the
// library needs no more than the debugger.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rig.h"
#include "sim_rig.h"

namespace {

constexpr std::uint32_t kBytes = 4096;
constexpr std::uint16_t kRam = 0x0080;

// The debugger's path: the packet layer of the debugger build on its own board.
double debugger_transfers_per_read(int reads) {
    using namespace varnok::hcs08::bdm;
    testing::SimRig rig(testing::SimSetup{.transport = testing::Transport::ftdi, .major = 4, .minor = 8});
    rig.dialog.otherwise = varnok::ModalResult::abort;
    DebuggerHooks hooks;
    rig.probe.set_debugger_hooks(&hooks);
    if (!rig.usb_ok || !rig.bdm.connection().debugger_connect_target()) return -1;
    rig.bdm.bdc().target_is_secured();  // the security test belongs to the connection
    std::vector<std::uint8_t> buffer(kBytes);
    const auto before = rig.bdm.codec().stats().usb_writes;
    for (int i = 0; i < reads; ++i) rig.bdm.bdc().bdm_read_block(kRam, buffer);
    return static_cast<double>(rig.bdm.codec().stats().usb_writes - before) / reads;
}

void BM_Read4KThroughTheLibrary(benchmark::State& state) {
    varnok::tavrin::testing::LibraryRig rig(varnok::tavrin::testing::board(4, 8));
    if (!rig.connect_usb()) return state.SkipWithError("the simulated target did not connect");
    rig.bdm().extension().target_is_secured();
    std::vector<std::uint8_t> buffer(kBytes);
    std::uint64_t transfers = 0;
    for (auto _ : state) {
        const auto before = rig.traffic();
        get_data_byte_block(kRam, kBytes, buffer.data());
        transfers += rig.traffic() - before;
        benchmark::DoNotOptimize(buffer.data());
    }
    if (check_cable_error()) state.SkipWithError("the link failed");
    const double library = static_cast<double>(transfers) / static_cast<double>(state.iterations());
    const double debugger = debugger_transfers_per_read(4);
    state.counters["transfers_per_4KB"] = library;
    state.counters["debugger_transfers_per_4KB"] = debugger;
    state.counters["same_as_debugger"] = library <= debugger ? 1 : 0;
}

// The first read after the target may have run (a step): the one status read the block rules
// take to see it halted.
void BM_Read4KAfterAStep(benchmark::State& state) {
    varnok::tavrin::testing::LibraryRig rig(varnok::tavrin::testing::board(4, 8));
    if (!rig.connect_usb()) return state.SkipWithError("the simulated target did not connect");
    std::vector<std::uint8_t> buffer(kBytes);
    std::uint64_t transfers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        single_step();
        rig.bdm().extension().target_is_secured();
        state.ResumeTiming();
        const auto before = rig.traffic();
        get_data_byte_block(kRam, kBytes, buffer.data());
        transfers += rig.traffic() - before;
    }
    if (check_cable_error()) state.SkipWithError("the link failed");
    state.counters["transfers_per_4KB"] = static_cast<double>(transfers) / static_cast<double>(state.iterations());
    state.counters["debugger_transfers_per_4KB"] = debugger_transfers_per_read(1);
}

BENCHMARK(BM_Read4KThroughTheLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read4KAfterAStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
