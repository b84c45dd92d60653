// Loads a generated ColdFire ELF with more than 2 MB of DWARF through the ELF reader and,
// for comparison, runs readelf --debug-dump=info,line over the same file (output to
// /dev/null). The file is compiled once per run with m68k-linux-gnu-gcc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "debuginfo/loader.h"
#include "debuginfo/readers/elf_reader.h"
#include "debuginfo/readers/reader_host.h"
#include "debuginfo/register_map.h"
#include "debuginfo/store.h"
#include "base/session_state.h"

namespace {

namespace fs = std::filesystem;
using namespace varnok::debuginfo;

// Many units' worth of structures, arrays, functions, locals and nested scopes.
std::string generated_source(int functions) {
    std::string s = "typedef unsigned char byte;\n";
    for (int i = 0; i < functions; ++i) {
        auto n = std::to_string(i);
        s += "struct s" + n + " { int a; short b[" + std::to_string(i % 7 + 1) + "]; byte c; struct s" + n +
             " *next; };\n";
        s += "union u" + n + " { long l; byte b[4]; };\n";
        s += "enum e" + n + " { e" + n + "_a, e" + n + "_b = " + n + ", e" + n + "_c };\n";
        s += "struct s" + n + " g" + n + "[3]; union u" + n + " h" + n + "; enum e" + n + " k" + n + ";\n";
        s += "int f" + n + "(struct s" + n + " *p, int x) { int t = x; { short q = (short)(t * 3); p->a += q; }" +
             " for (int j = 0; j < 3; j++) g" + n + "[j].c = (byte)(j + x); h" + n + ".l = t; k" + n + " = e" + n +
             "_c; return p->a + t; }\n";
    }
    s += "int main(void) { return f0(&g0[0], 1); }\n";
    return s;
}

const fs::path& big_elf() {
    static fs::path elf = [] {
        fs::path dir = fs::temp_directory_path() / "varnok_bench_readers";
        fs::create_directories(dir);
        fs::path c = dir / "big.c", e = dir / "big.elf";
        if (!fs::exists(e)) {
            std::ofstream(c) << generated_source(4000);
            std::string cmd = "m68k-linux-gnu-gcc -mcpu=5208 -O0 -gdwarf-2 -gstrict-dwarf -ffreestanding -nostdlib "
                              "-static -Wl,-e,main -o '" + e.string() + "' '" + c.string() + "'";
            if (std::system(cmd.c_str()) != 0) return fs::path{};
        }
        return e;
    }();
    return elf;
}

void BM_ElfReaderLoad(benchmark::State& state) {
    const fs::path& elf = big_elf();
    if (elf.empty()) {
        state.SkipWithError("m68k-linux-gnu-gcc could not build the test file");
        return;
    }
    varnok::SessionState session;
    SessionDebugContext context{session};
    auto registers = make_coldfire_register_map();
    DebugStore store;
    DebugInfoLoader loader(context, store, *registers);
    ReaderHost host;
    host.context = &context;
    host.registers = registers.get();
    install_reader_modules(loader, host, ElfReaderOptions::coldfire());
    loader.load_dialog_init();
    for (auto _ : state) {
        if (!loader.load_object_file(elf.string(), LoadMode::objects_and_debug)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(store.symbol_count());
    }
    state.counters["symbols"] = static_cast<double>(store.symbol_count());
    state.counters["lines"] = static_cast<double>(store.line_count());
    state.counters["types"] = static_cast<double>(store.types().size());
}
BENCHMARK(BM_ElfReaderLoad)->Unit(benchmark::kMillisecond);

void BM_ReadelfDebugDump(benchmark::State& state) {
    const fs::path& elf = big_elf();
    if (elf.empty()) {
        state.SkipWithError("m68k-linux-gnu-gcc could not build the test file");
        return;
    }
    const std::string cmd = "readelf --debug-dump=info,line '" + elf.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("readelf failed");
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(elf));
}
BENCHMARK(BM_ReadelfDebugDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
