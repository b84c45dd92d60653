// Loading an ELF file through the debugger's loader (every reader's probe, then the ELF/DWARF
// reader), beside readelf --debug-dump=info,decodedline over the same file, in one run:
//   BM_LoadColdFireElf   a 15.7 MB ColdFire ELF of generated C (40 units, gcc -g)
//   BM_LoadSdccElf       a 1 MB HCS08 ELF from sdcc
// The time column is the load's; counters give readelf's median time, the ratio of the two,
// the peak memory a load adds in a fresh process and that peak over the file's size, and
// readelf's own peak. make_elfs.sh builds the files once (into $VARNOK_BENCH_ELFS or the
// temporary folder).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/session_state.h"
#include "debuginfo/loader.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/readers/reader_host.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok::debuginfo;

const fs::path& elf_folder() {
    static const fs::path folder = [] {
        const char* given = std::getenv("VARNOK_BENCH_ELFS");
        fs::path dir = given && *given ? fs::path(given) : fs::temp_directory_path() / "varnok_bench_elfs";
        const std::string cmd = "sh '" MAKE_ELFS_SCRIPT "' '" + dir.string() + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0) return fs::path{};
        return dir;
    }();
    return folder;
}

// The debugger's loader with every reader module, as the programs set it up.
struct Loader {
    explicit Loader(bool coldfire)
        : registers(coldfire ? make_coldfire_register_map() : make_hcs08_register_map()),
          loader(context, store, *registers) {
        host.context = &context;
        host.registers = registers.get();
        install_reader_modules(loader, host, coldfire ? ElfReaderOptions::coldfire() : ElfReaderOptions::hcs08());
        loader.load_dialog_init();
    }
    bool load(const fs::path& file) { return loader.load_object_file(file.string(), LoadMode::objects_and_debug); }

    varnok::SessionState session;
    SessionDebugContext context{session};
    std::unique_ptr<RegisterMap> registers;
    DebugStore store;
    DebugInfoLoader loader;
    ReaderHost host;
};

void load_beside_readelf(benchmark::State& state, const char* name, bool coldfire) {
    if (elf_folder().empty()) return state.SkipWithError("make_elfs.sh failed");
    const fs::path file = elf_folder() / name;
    if (!fs::exists(file)) return state.SkipWithError("the compiler for this file is not installed");
    const auto readelf = varnok::bench::peer_run({"readelf", "--debug-dump=info,decodedline", file.string()});
    if (!readelf) return state.SkipWithError("readelf could not be run");
    const auto peak = varnok::bench::own_peak_mb({file.string(), coldfire ? "coldfire" : "hcs08"});
    Loader l(coldfire);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!l.load(file)) return state.SkipWithError("the load failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(l.store.symbol_count());
    }
    const double ours_ms = seconds * 1e3 / static_cast<double>(state.iterations());
    const double file_mb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    state.counters["file_MB"] = file_mb;
    state.counters["readelf_ms"] = readelf->seconds * 1e3;
    state.counters["load_per_readelf"] = ours_ms / (readelf->seconds * 1e3);
    state.counters["readelf_peak_MB"] = readelf->peak_mb;
    if (peak) {
        state.counters["peak_MB"] = peak->rise_mb;
        state.counters["peak_per_file_size"] = peak->rise_mb / file_mb;
        state.counters["process_peak_MB"] = peak->process_mb;
    }
    state.counters["symbols"] = static_cast<double>(l.store.symbol_count());
    state.counters["lines"] = static_cast<double>(l.store.line_count());
}

void BM_LoadColdFireElf(benchmark::State& state) { load_beside_readelf(state, "coldfire_16mb.elf", true); }
void BM_LoadSdccElf(benchmark::State& state) { load_beside_readelf(state, "sdcc_1mb.elf", false); }

BENCHMARK(BM_LoadColdFireElf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadSdccElf)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    // --own-peak FILE coldfire|hcs08: one load in this fresh process.
    return varnok::bench::benchmark_main(argc, argv, [](const std::vector<std::string>& a) {
        return a.size() == 2 && Loader(a[1] == "coldfire").load(a[0]);
    });
}
