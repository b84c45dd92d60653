// Lookups on a large program: 100,000 symbols and 200,000 line records.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "debuginfo/store.h"

namespace {

using namespace varnok::debuginfo;

constexpr int kSymbols = 100000;
constexpr int kLines = 200000;

// Builds the store on the first call and returns that same one afterwards. Each benchmark calls it
// before its timing loop, so the build stays out of the measured times. The benchmarks draw their
// keys from the ranges filled here, so a change to a range has to be made in both places.
DebugStore& big_store() {
    static DebugStore store = [] {
        DebugStore s;
        for (int f = 0; f < 500; ++f) s.PUT_DEBUG_FILE("src/file" + std::to_string(f) + ".c");
        std::mt19937 rng(7);
        // Lines arrive per compilation unit: sorted runs, units in random order.
        for (int i = 0; i < kLines; ++i) {
            std::uint32_t unit = static_cast<std::uint32_t>((i / 400) * 7919 % 500);
            s.PUT_DEBUG_LINE(0x10000 + unit * 0x1000 + static_cast<std::uint32_t>(i % 400) * 4, static_cast<int>(unit) + 1,
                             i % 400 + 1);
        }
        for (int i = 0; i < kSymbols; ++i) {
            SymbolSpec spec;
            spec.name = "sym_" + std::to_string(rng());
            spec.address = 0x20000000 + i * 4;
            spec.attribute = 8;
            s.PUT_DEBUG_SYMBOL(std::move(spec));
            s.PUT_DEBUG_ADDRESS(static_cast<std::uint32_t>(0x20000000 + i * 4));
        }
        for (int t = 0; t < 20000; ++t) s.PUT_DEBUG_TYPE_EXTENDED("", 1000 + t, 'S', {}, TypeSpec{});
        s.build_trees();
        return s;
    }();
    return store;
}

void BM_AddressToLine(benchmark::State& state) {
    auto& s = big_store();
    std::mt19937 rng(1);
    std::size_t found = 0;
    for (auto _ : state) {
        // Draws only addresses that were given a line record, so this times hits, not misses. The
        // two draws are timed with the lookup.
        std::uint32_t a = 0x10000 + (rng() % 500) * 0x1000 + (rng() % 400) * 4;
        found += s.find_line_by_address(a) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    state.counters["queries_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddressToLine);

void BM_NameToAddress(benchmark::State& state) {
    auto& s = big_store();
    // Collected before the loop, so that only the draw and the lookup by name are timed.
    auto names = s.symbol_heads_in_order();
    std::mt19937 rng(2);
    bool oos;
    std::int64_t sum = 0;
    for (auto _ : state) {
        const auto* sym = s.find_symbol_in_scope(names[rng() % names.size()]->name, 0x8000, LoadFileType::elf, oos);
        sum += sym ? sym->address : 0;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["queries_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NameToAddress);

void BM_AddressToLabel(benchmark::State& state) {
    auto& s = big_store();
    std::mt19937 rng(3);
    std::size_t found = 0;
    for (auto _ : state) found += s.find_address_entry(0x20000000u + (rng() % kSymbols) * 4) != nullptr;
    benchmark::DoNotOptimize(found);
    state.counters["queries_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddressToLabel);

void BM_TypeResolution(benchmark::State& state) {
    auto& s = big_store();
    std::mt19937 rng(4);
    std::size_t found = 0;
    // The numbers drawn, 1000 to 20999, are exactly those of the 20000 types put in the store.
    for (auto _ : state) found += s.find_type(1000 + static_cast<int>(rng() % 20000)) != nullptr;
    benchmark::DoNotOptimize(found);
    state.counters["queries_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypeResolution);

}  // namespace

BENCHMARK_MAIN();
