// Programming and verifying 128 KB (PM then VM) through the real layers and cables with the
// shipped algorithm files: on the simulated V1 part, whose flash controller takes its real
// command time, and on the V2 board's NOR flash. Reports per run:
//   simulated_s   simulated time of PM and VM
//   program_s     of that, PM's
//   flash_s       V1: the flash's own time for the program commands it ran (9 flash clocks
//                 each at the divider the algorithm set): the physical limit
//   ratio         simulated_s / flash_s; the target is below 2. The one-wire link runs on
//                 the bus clock (16 debug clocks a bit, ten bits a byte), so the algorithm
//                 file raises the part's bus clock from its 4 MHz reset value to 24 MHz, and
//                 the programmer writes the next block into one half of the RAM buffer while
//                 the flash programs the other: what remains is the flash's own time and
//                 the read-back of the verify
//   host time     the benchmark's own time per run; the target is below 2 s
// Run from the build folder with VARNOK_SOURCE_DIR set to the source tree (or from the source
// tree itself).
#include <benchmark/benchmark.h>

#include <fstream>

#include "engine_rig.h"
#include "programmer/common/upload_records.h"

namespace varnok::programmer::coldfire::testing {
namespace {

struct Image {
    std::uint32_t first, last;  // inclusive, object addresses
};

// 128 KB of varied bytes in the module's ranges, as S-records of 16 bytes.
fs::path write_image(const fs::path& dir, std::initializer_list<Image> ranges) {
    const fs::path file = dir / "image128k.s19";
    std::ofstream out(file);
    std::uint32_t seed = 0x1234567;
    for (const Image& r : ranges) {
        for (std::uint64_t a = r.first; a <= r.last; a += 16) {
            std::uint8_t data[16];
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(16, r.last - a + 1));
            for (std::size_t i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                data[i] = static_cast<std::uint8_t>(seed >> 16);
            }
            out << upload_record(static_cast<std::uint32_t>(a), std::span(data, n)) << "\n";
        }
    }
    return file;
}

void program_and_verify(benchmark::State& state, const PartSetup& setup, const std::string& choice,
                        std::initializer_list<Image> ranges) {
    TempDir dir;
    const fs::path image = write_image(dir.path(), ranges);
    double simulated = 0, program = 0, flash = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<EngineRig>(setup);
        if (!rig->opened || rig->run(choice) != 0 || rig->run("EM") != 0 || rig->run("SS " + image.string()) != 0) {
            state.SkipWithError("the module could not be chosen (is VARNOK_SOURCE_DIR set?)");
            return;
        }
        const double start = rig->simulated_seconds();
        const unsigned programs = rig->v1() ? rig->part().flash().counters().programs : 0;
        state.ResumeTiming();

        const int pm = rig->run("PM");
        const double programmed = rig->simulated_seconds();
        const int vm = rig->run("VM");

        state.PauseTiming();
        if (pm != 0 || vm != 0) {
            state.SkipWithError("programming or verify failed");
            return;
        }
        simulated += rig->simulated_seconds() - start;
        program += programmed - start;
        if (rig->v1()) {
            const std::uint8_t fcdiv = rig->part().flash().peek_register(0) & 0x7F;
            const double flash_clock = rig->part().bus_hz() / ((fcdiv & 0x3F) + 1) / ((fcdiv & 0x40) ? 8 : 1);
            flash += (rig->part().flash().counters().programs - programs) * 9 / flash_clock;
        }
        rig.reset();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["simulated_s"] = simulated / runs;
    state.counters["program_s"] = program / runs;
    if (flash > 0) {
        state.counters["flash_s"] = flash / runs;
        state.counters["ratio"] = simulated / flash;
    }
}

void BM_Cfv1ProgramAndVerify128K(benchmark::State& state) {
    // The whole flash but the option bytes at $400-$40F and the preserved trim at $3FE-$3FF.
    program_and_verify(state, {.profile = "cfv1"}, choose("CFV1.CFP"), {{0x0, 0x3FD}, {0x410, 0x1FFFF}});
}

void BM_Cfv2ProgramAndVerify128K(benchmark::State& state) {
    program_and_verify(state, {.profile = "cfv2"}, choose("CFV2.CFP", "0"), {{0x0, 0x1FFFF}});
}

BENCHMARK(BM_Cfv1ProgramAndVerify128K)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cfv2ProgramAndVerify128K)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace varnok::programmer::coldfire::testing

BENCHMARK_MAIN();
