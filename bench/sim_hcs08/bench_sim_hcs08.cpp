// Simulated bus cycles per second of the HCS08 core (target: at least 100 million on one core).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/clock.h"
#include "sim/hcs08/bus.h"
#include "sim/hcs08/cpu.h"
#include "sim/hcs08/target.h"

namespace {

using namespace varnok::sim::hcs08;

// A CRC-8 style inner loop over a RAM buffer: loads, shifts, logic, indexed stores, counted
// and conditional branches, a call and a return - a typical mix for flash and CRC routines.
const std::vector<std::uint8_t> kLoop = {
    // 0xC000: LDHX #0x0100; LDA #0
    0x45, 0x01, 0x00, 0xA6, 0x00,
    // outer: EOR ,X; LDX? keep H:X: PSHX; LDX #8
    0xF8, 0x89, 0xAE, 0x08,
    // bit: LSLA; BCC skip; EOR #0x07
    0x48, 0x24, 0x02, 0xA8, 0x07,
    // skip: DBNZX bit
    0x5B, 0xF8,
    // PULX; STA ,X; AIX #1; JSR sub; CPHX #0x0180; BNE outer; BRA start
    0x88, 0xF7, 0xAF, 0x01, 0xCD, 0xC0, 0x30, 0x65, 0x01, 0x80, 0x26, 0xE7, 0x20, 0xDA,
};
const std::vector<std::uint8_t> kSub = {0x9D, 0x81}; // 0xC030: NOP; RTS

void BM_CoreOnFlatMemory(benchmark::State& state) {
    std::vector<std::uint8_t> mem(0x10000, 0);
    Bus bus;
    bus.map_ram(0, 0x10000, mem.data());
    std::copy(kLoop.begin(), kLoop.end(), mem.begin() + 0xC000);
    std::copy(kSub.begin(), kSub.end(), mem.begin() + 0xC030);
    Cpu cpu(bus);
    cpu.regs().pc = 0xC000;
    cpu.regs().sp = 0x00FF;
    const std::uint64_t slice = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t total = 0;
    for (auto _ : state)
        total += cpu.run(slice).cycles;
    state.counters["bus_cycles_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    state.counters["MHz_equivalent"] =
        benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreOnFlatMemory)->Arg(1'000'000);

// The same loop in a full target: code in flash, data in RAM, registers on the slow path.
void BM_TargetRunningFromFlash(benchmark::State& state) {
    varnok::VirtualClock clock;
    auto target = Hcs08Target::create("flat60k", clock);
    target->flash().load(0xC000, kLoop);
    target->flash().load(0xC030, kSub);
    const std::vector<std::uint8_t> vec{0xC0, 0x00};
    target->flash().load(0xFFFE, vec);
    target->power_on(false);
    std::uint64_t total = 0;
    for (auto _ : state) {
        const auto before = target->cycle_count();
        target->run_cycles(1'000'000);
        total += target->cycle_count() - before;
    }
    state.counters["bus_cycles_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TargetRunningFromFlash);

} // namespace

BENCHMARK_MAIN();
