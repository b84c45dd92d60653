// Counts what goes over the USB link: every block transfer must come within 10 % of the
// fewest transfers the chunk and batching rules allow.
#include <benchmark/benchmark.h>

#include <numeric>

#include "sim_rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::SimRig;
using testing::Transport;

constexpr std::size_t kBytes = 4096;
constexpr std::uint16_t kRam = 0x0080;

// The same firmware on both cables, so only the transport differs. A transfer failure
// aborts: the benchmark counts transfers of a healthy link.
std::unique_ptr<SimRig> connected(Transport t) {
    auto rig = std::make_unique<SimRig>(testing::SimSetup{.transport = t, .major = 4, .minor = 8});
    rig->dialog.otherwise = ModalResult::abort;
    if (!rig->usb_ok || !rig->bdm.connection().init_interface_after_open()) return nullptr;
    rig->bdm.bdc().target_is_secured();  // the security test belongs to the connection, not the transfer
    return rig;
}

void report(benchmark::State& state, std::uint64_t transfers, std::uint64_t minimum) {
    const double per = static_cast<double>(transfers) / static_cast<double>(state.iterations());
    state.counters["transfers"] = per;
    state.counters["minimum"] = static_cast<double>(minimum);
    state.counters["ratio"] = per / static_cast<double>(minimum);
}

void BM_Read4K(benchmark::State& state) {
    const auto t = static_cast<Transport>(state.range(0));
    auto rig = connected(t);
    if (!rig) return state.SkipWithError("the simulated target did not connect");
    std::vector<std::uint8_t> buffer(kBytes);
    const auto before = rig->bdm.codec().stats().usb_writes;
    for (auto _ : state) {
        rig->bdm.bdc().bdm_read_block(kRam, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    report(state, rig->bdm.codec().stats().usb_writes - before, (kBytes + kUsbChunk.read - 1) / kUsbChunk.read);
}

void BM_Write4K(benchmark::State& state) {
    const auto t = static_cast<Transport>(state.range(0));
    auto rig = connected(t);
    if (!rig) return state.SkipWithError("the simulated target did not connect");
    std::vector<std::uint8_t> data(kBytes);
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    const auto before = rig->bdm.codec().stats().usb_writes;
    for (auto _ : state) rig->bdm.bdc().bdm_write_block(kRam, data);
    report(state, rig->bdm.codec().stats().usb_writes - before, (kBytes + kUsbChunk.write - 1) / kUsbChunk.write);
}

// A single step is TRACE1 and the status read that sees the target stopped again: with
// batching the two share one transfer.
void BM_Step100(benchmark::State& state) {
    const auto t = static_cast<Transport>(state.range(0));
    const bool batching = state.range(1) != 0;
    auto rig = connected(t);
    if (!rig) return state.SkipWithError("the simulated target did not connect");
    const std::uint8_t nops[64] = {};
    std::vector<std::uint8_t> program(std::begin(nops), std::end(nops));
    std::fill(program.begin(), program.end(), 0x9D);  // NOP
    rig->bdm.run().set_resync_after_go(false);
    rig->bdm.codec().set_batching(batching);
    std::uint64_t transfers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig->bdm.bdc().bdm_write_block(0x0400, program);
        change_registers(rig->bdm, [](BdmRegisters& r) { r.pc = 0x0400; });
        rig->bdm.bdc().bdm_write_pc_sp();
        rig->bdm.codec().bdm_flush_packets();
        const auto before = rig->bdm.codec().stats().usb_writes;
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            if (i % 60 == 59) {  // stay on the NOP run
                change_registers(rig->bdm, [](BdmRegisters& r) { r.pc = 0x0400; });
                rig->bdm.bdc().bdm_write_pc_sp();
            }
            rig->bdm.run().bdm_trace_one();
            if (!rig->bdm.run().bdm_wait_active()) return state.SkipWithError("the target did not stop after TRACE1");
        }
        transfers += rig->bdm.codec().stats().usb_writes - before;
    }
    report(state, transfers, 100);
}

const auto kTransports = {static_cast<long>(Transport::ftdi), static_cast<long>(Transport::bulk)};

BENCHMARK(BM_Read4K)->ArgsProduct({kTransports})->ArgNames({"bulk"});
BENCHMARK(BM_Write4K)->ArgsProduct({kTransports})->ArgNames({"bulk"});
BENCHMARK(BM_Step100)->ArgsProduct({kTransports, {0, 1}})->ArgNames({"bulk", "batching"});

} // namespace
} // namespace varnok::hcs08::bdm

BENCHMARK_MAIN();
