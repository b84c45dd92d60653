// ColdFire disassembly speed over a 256 KB image, as the code window and the trace dump list
// it: one line per instruction into a reused buffer. Two images: compiled code (the gcc-built
// V1 programs of the tests, repeated) and random words (every decoder path, many illegal
// words). Reports instructions per second; the target is at least 10 million.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "cpu/coldfire/disassembler.h"

namespace {

using varnok::coldfire::CfDisassembler;
using varnok::coldfire::ImageMemory;

constexpr std::uint32_t kBase = 0x800;
constexpr std::size_t kSize = 256 * 1024;

std::vector<std::uint16_t> compiled_code() {
    std::vector<std::uint16_t> words;
    for (const char* name : {"arith_51qe_O2", "structs_51qe_O2", "signal_51qe_O2", "misc_51qe_O2"}) {
        std::ifstream in(std::string(VARNOK_SOURCE_DIR) + "/cpu/coldfire/tests/fixtures/gcc/" + name + ".dis");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string address, hex;
            std::getline(fields, address, '\t');
            std::getline(fields, hex, '\t');
            std::istringstream ws(hex);
            std::string w;
            while (ws >> w) words.push_back(static_cast<std::uint16_t>(std::stoul(w, nullptr, 16)));
        }
    }
    return words;
}

ImageMemory& image(bool random) {
    static ImageMemory code = [] {
        ImageMemory m(kBase, kSize);
        const std::vector<std::uint16_t> words = compiled_code();
        if (!words.empty())
            for (std::size_t i = 0; i < kSize / 2; i += words.size())
                m.load_words(kBase + static_cast<std::uint32_t>(2 * i), words);
        return m;
    }();
    static ImageMemory noise = [] {
        ImageMemory m(kBase, kSize);
        std::mt19937 rng(27);
        for (std::uint32_t a = kBase; a < kBase + kSize; a += 2) m.write_code_word(a, static_cast<std::uint16_t>(rng()));
        return m;
    }();
    return random ? noise : code;
}

void disassemble_image(benchmark::State& state, bool random) {
    ImageMemory& memory = image(random);
    CfDisassembler d(memory);
    std::string line;
    line.reserve(96);
    std::int64_t instructions = 0;
    for (auto _ : state) {
        // Stop short of the end so the last instruction's extension words are inside the image.
        for (std::uint32_t a = kBase; a < kBase + kSize - 10;) {
            d.disassemble(a, line);
            benchmark::DoNotOptimize(line.data());
            ++instructions;
        }
    }
    state.counters["instructions_per_second"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void BM_DisassembleCompiledCode(benchmark::State& state) { disassemble_image(state, false); }
void BM_DisassembleRandomWords(benchmark::State& state) { disassemble_image(state, true); }
BENCHMARK(BM_DisassembleCompiledCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisassembleRandomWords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
