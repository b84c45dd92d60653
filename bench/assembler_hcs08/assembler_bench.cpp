// Assembles a generated 200,000-line source and reports lines per second; when sdas6808
// is installed, the same program in its syntax is assembled in the same run for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/hcs08/assembler.h"

namespace {

namespace fs = std::filesystem;
constexpr int kLines = 200000;

struct Sources {
    fs::path dir;
    fs::path ours;
    fs::path theirs;
};

// One block of 20 lines, repeated with fresh labels; both syntaxes encode the same bytes.
const Sources& sources() {
    static Sources s = [] {
        Sources r;
        // The process id keeps two runs at the same time from sharing a folder.
        r.dir = fs::temp_directory_path() / ("asm08-bench-" + std::to_string(::getpid()));
        fs::create_directories(r.dir);
        r.ours = r.dir / "BENCH.ASM";
        r.theirs = r.dir / "bench.s";
        // Both streams close when the lambda returns, so the files are complete before an
        // assembler opens them.
        std::ofstream a(r.ours), b(r.theirs);
        // One absolute run past 64 KB for us; sdas6808 has 16-bit addresses and starts over.
        a << "* generated\n ORG $1000,$FFFFFF\n";
        b << "\t.hcs08\n\t.area CODE (ABS)\n\t.org 0x1000\n";
        int written = 2;
        // Starting from 2 header lines, the loop writes 9999 blocks, which brings our file to
        // 199982 lines.
        for (int i = 0; written + 20 <= kLines; ++i, written += 20) {
                        a << "; block\n";
            // A block takes 43 bytes, so 1000 blocks from 0x1000 end at 47096, below 65536. The
            // .org stands in for the comment line, which keeps the block at 20 lines.
            b << (i % 1000 == 0 ? "\t.org 0x1000\n" : "; block\n");
            // Branches go back to the block's own label, close enough for their 8-bit offsets.
            a << "L" << i << " LDA #$12\n STA <$80\n LDX $1234\n LDA 5,X\n ADD $200,X\n"
              << " BRA L" << i << "\n BSET 3,$10\n BRSET 1,$20,L" << i << "\n MOV #1,$30\n LDHX #$1234\n"
              << " STHX $40\n CPHX 4,SP\n INCA\n CLRX\n AIS #-2\n CBEQA #3,L" << i << "\n DBNZX L" << i
              << "\n DB 1,2,3\n NOP ; comment\n";
            b << "L" << i << ": lda #0x12\n sta *0x80\n ldx 0x1234\n lda 5,x\n add 0x200,x\n"
              << " bra L" << i << "\n bset #3,*0x10\n brset #1,*0x20,L" << i << "\n mov #1,*0x30\n"
              << " ldhx #0x1234\n sthx *0x40\n cphx 4,s\n inca\n clrx\n ais #-2\n cbeqa #3,L" << i
              << "\n dbnzx L" << i << "\n .db 1,2,3\n nop ; comment\n";
        }
        return r;
    }();
    return s;
}

void BM_Quorvelw200k(benchmark::State& state) {
    const Sources& s = sources();
    const std::vector<std::string> args = {s.ours.string(), "S", "Q"};
    varnok::asm08::ProgressView view;
    for (auto _ : state) {
        const auto r = varnok::asm08::run_assembly(args, view);
        if (r.outcome != varnok::asm08::RunResult::Outcome::success) state.SkipWithError("assembly failed");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    // The rate counter multiplies by the iterations itself, so it is given the lines of one run.
    state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Quorvelw200k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

bool have_sdas() { return std::system("command -v sdas6808 >/dev/null 2>&1") == 0; }

void BM_Sdas6808_200k(benchmark::State& state) {
    if (!have_sdas()) {
        state.SkipWithError("sdas6808 not installed");
        return;
    }
    const Sources& s = sources();
    // Running inside the folder keeps the output files there, where main deletes them.
    const std::string cmd = "cd '" + s.dir.string() + "' && sdas6808 -o bench.s >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sdas6808 failed");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["lines_per_second"] = benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is needed here because the work happens in a child process, whose processor time is
// not counted as this one's.
BENCHMARK(BM_Sdas6808_200k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // If no benchmark has called sources() yet, this call makes the folder and then removes it.
    // With ec, a failed removal does not throw.
    fs::remove_all(sources().dir, ec);
    return 0;
}
