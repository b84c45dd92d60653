// Disassembly speed over a 60 KB flash image; reports listing lines per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "cpu/hcs08/disassembler.h"

namespace {

using varnok::hcs08::FlatMemory;
using varnok::hcs08::Hcs08Disassembler;

constexpr std::uint32_t kStart = 0x1000;
constexpr std::uint32_t kEnd = 0x10000;  // 60 KB of flash up to the vectors

// Random bytes make every opcode, the 0x9E page and its invalid second bytes appear.
FlatMemory& flash_image() {
    static FlatMemory mem = [] {
        FlatMemory m(0xFF);
        std::mt19937 rng(8);
        for (std::uint32_t a = kStart; a < kEnd; ++a) m.write_memory_byte(a, static_cast<std::uint8_t>(rng()));
        return m;
    }();
    return mem;
}

void BM_DisassembleFlashImage(benchmark::State& state) {
    FlatMemory& mem = flash_image();
    Hcs08Disassembler d(mem);
    std::string line;
    line.reserve(96);
    std::int64_t lines = 0;
    for (auto _ : state) {
        for (std::uint32_t a = kStart; a < kEnd;) {
            d.disassemble_at(a, line);
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
    }
    state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisassembleFlashImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
