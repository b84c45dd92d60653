// The library's C functions against the simulated ColdFire V1 part behind the full-speed USB
// cable, on a virtual clock (the cable's own time per command is counted there, not here):
// what one call costs the host, and how many cable packets a block and a file load take.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "library.h"
#include "platform/clock.h"
#include "sim/coldfire/simulator.h"
#include "tavrin_cfz.h"

namespace {

using namespace varnok;
namespace fs = std::filesystem;

// The C functions take no handle, so a Board installs its simulated library for all of them and
// its destructor takes it away; two Boards must not live at once.
struct Board {
    VirtualClock clock;
    sim::coldfire::ColdFireSimulator* sim = nullptr;
    bool connected = false;

    Board() {
        auto config = sim::coldfire::coldfire_defaults(sim::cable::SimulatorFamily::cfv1);
        config.interfaces.usb_hs = false;
        auto simulator = std::make_unique<sim::coldfire::ColdFireSimulator>(config, clock);
        // Taken before the move: the library owns the simulator from then on and this pointer only
        // borrows it.
        sim = simulator.get();
        tavrin_cfz::LibraryOptions options;
        options.clock = &clock;
        options.settings_folder = fs::temp_directory_path();
        tavrin_cfz::replace_library(std::make_unique<tavrin_cfz::CfzLibrary>(options, std::move(simulator)));
        // A port that does not open ends the chain; the comma drops the reset's result, so
        // background mode decides the rest.
        connected = open_port(TAVRIN_CFZ_USB_CABLE, 1) == 1 && (reset_hardware_interface(), force_background_mode() == 1);
    }
    // The body runs before the members are destroyed, so the library goes while its clock still
    // exists.
    ~Board() { tavrin_cfz::replace_library(nullptr); }
    unsigned packets() const { return sim->usb_link().packets(); }
};

void BM_ReadLong(benchmark::State& state) {
    Board board;
    if (!board.connected) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read_data_long(0x800000));
}
BENCHMARK(BM_ReadLong);

void BM_Block4K(benchmark::State& state) {
    Board board;
    if (!board.connected) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<std::uint8_t> data(4096, 0x5A);
    const unsigned before = board.packets();
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        // A round is 4 KB written and 4 KB read back, so packets_per_round counts both directions.
        put_data_block(0x800000, 4096, 4, data.data());
        get_data_block(0x800000, 4096, 4, data.data(), nullptr);
        ++rounds;
    }
    state.counters["packets_per_round"] =
        static_cast<double>(board.packets() - before) / static_cast<double>(rounds);
}
BENCHMARK(BM_Block4K);

void BM_LoadSrec4K(benchmark::State& state) {
    Board board;
    if (!board.connected) {
        state.SkipWithError("no connection");
        return;
    }
    const fs::path file = fs::temp_directory_path() / "bench_tavrin_cfz_4k.s19";
    {
        // The inner scope closes the stream, which writes out the last records before the load
        // opens the file.
        std::ofstream out(file);
        for (std::uint32_t a = 0x800000; a < 0x801000; a += 16) {
            // 0x14 counts 3 address bytes, 16 data bytes and the checksum. At 0x800000 the sum is
            // 0x14 + 0x80 + 0x78 (data 0 to 15) = 0x10C, whose complement ends in F3.
            unsigned sum = 0x14 + (a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF);
            char line[64];
            int n = std::snprintf(line, sizeof line, "S214%06X", a);
            for (unsigned i = 0; i < 16; ++i) {
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X", i);
                sum += i;
            }
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X\n", ~sum & 0xFF);
            out << line;
        }
    }
    const unsigned before = board.packets();
    std::uint64_t loads = 0;
    for (auto _ : state) {
        if (load_srec_file(file.c_str(), 0) != 1) {
            state.SkipWithError("load failed");
            // A break, not a return, so that the file is still removed below.
            break;
        }
        ++loads;
    }
    // Zero when the first load failed.
    if (loads)
        state.counters["packets_per_load"] = static_cast<double>(board.packets() - before) / static_cast<double>(loads);
    fs::remove(file);
}
BENCHMARK(BM_LoadSrec4K);

} // namespace

BENCHMARK_MAIN();
