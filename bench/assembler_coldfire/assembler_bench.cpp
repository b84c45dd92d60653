// Quorvel32w against the GNU assembler (m68k-linux-gnu-as -mcpu=5407) on the same
// generated 200,000-line program, one syntax each, measured side by side: both as
// programs started from the shell (wall-clock time, and the processor time each program
// took, which a busy machine does not stretch), and Quorvel32w's run alone inside this
// process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/coldfire/assembler.h"

namespace {

namespace fs = std::filesystem;
constexpr int kLines = 200000;
constexpr int kBlock = 20;

struct Sources {
    fs::path dir;
    fs::path ours;
    fs::path theirs;
};

// One block of 20 lines, repeated with fresh labels; both syntaxes encode the same bytes
// (branches and absolute addresses with their sizes written, so neither side relaxes).
const Sources& sources() {
    static Sources s = [] {
        Sources r;
        r.dir = fs::temp_directory_path() / ("asmcf-bench-" + std::to_string(::getpid()));
        fs::create_directories(r.dir);
        r.ours = r.dir / "BENCH.ASM";
        r.theirs = r.dir / "bench.s";
        std::ofstream a(r.ours), b(r.theirs);
        a << "* generated\n";
        b << "\t.text\n";
        for (int i = 0; i < kLines / kBlock; ++i) {
            const std::string l = "L" + std::to_string(i);
            a << l << ": MOVE.L D0,D1\n ADDI.L #$1234,D2\n LEA (8,A0),A1\n MOVE.L (A0)+,(A1)+\n BNE.W " << l
              << "\n MOVEQ #5,D3\n JSR $1234.L\n MOVE.W (4,A0,D1.L*4),D2\n MAC.L D2,D1\n NOP ; comment\n"
              << " CLR.L -(A7)\n SUBQ.L #1,D0\n LSL.L #2,D0\n MOVEM.L D0-D3/A0-A2,(A7)\n CMPI.L #$64,D4\n"
              << " BTST #3,D0\n LINK A6,#-8\n UNLK A6\n DW $1234,$5678\n RTS\n";
            b << l << ":\tmove.l %d0,%d1\n\taddi.l #0x1234,%d2\n\tlea (8,%a0),%a1\n\tmove.l (%a0)+,(%a1)+\n\tbne.w "
              << l << "\n\tmoveq #5,%d3\n\tjsr 0x1234.l\n\tmove.w (4,%a0,%d1.l*4),%d2\n\tmac.l %d1,%d2\n"
              << "\tnop | comment\n\tclr.l -(%a7)\n\tsubq.l #1,%d0\n\tlsl.l #2,%d0\n"
              << "\tmovem.l %d0-%d3/%a0-%a2,(%a7)\n\tcmpi.l #0x64,%d4\n\tbtst #3,%d0\n\tlink %a6,#-8\n"
              << "\tunlk %a6\n\t.short 0x1234,0x5678\n\trts\n";
        }
        return r;
    }();
    return s;
}

void count_lines(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}

// Processor time (user and system) of the programs this process has waited for, in ms.
double children_cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs `cmd` per iteration; besides the wall-clock time (which a busy machine stretches)
// reports the processor time the program itself took per run.
void run_program(benchmark::State& state, const std::string& cmd, const char* what) {
    const double before = children_cpu_ms();
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(what);
    }
    if (state.iterations() > 0)
        state.counters["program_cpu_ms"] = (children_cpu_ms() - before) / static_cast<double>(state.iterations());
    count_lines(state);
}

void BM_Quorvel32w_Program(benchmark::State& state) {
    const Sources& s = sources();
    const std::string cmd = "cd '" + s.dir.string() + "' && VARNOK_HEADLESS=1 '" + QUORVEL32W_PATH +
                            "' BENCH.ASM S Q >/dev/null 2>&1";
    run_program(state, cmd, "Quorvel32w failed");
}
BENCHMARK(BM_Quorvel32w_Program)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

bool have_gas() { return std::system("command -v m68k-linux-gnu-as >/dev/null 2>&1") == 0; }

void BM_GnuAs_Program(benchmark::State& state) {
    if (!have_gas()) {
        state.SkipWithError("m68k-linux-gnu-as not installed");
        return;
    }
    const Sources& s = sources();
    const std::string cmd = "cd '" + s.dir.string() + "' && m68k-linux-gnu-as -mcpu=5407 -o bench.o bench.s >/dev/null 2>&1";
    run_program(state, cmd, "m68k-linux-gnu-as failed");
}
BENCHMARK(BM_GnuAs_Program)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Quorvel32w_InProcess(benchmark::State& state) {
    const Sources& s = sources();
    const std::vector<std::string> args = {s.ours.string(), "S", "Q"};
    varnok::assembler::ProgressView view;
    for (auto _ : state) {
        const auto r = varnok::asmcf::run_assembly(args, view);
        if (r.outcome != varnok::asmcf::RunResult::Outcome::success) state.SkipWithError("assembly failed");
    }
    count_lines(state);
}
BENCHMARK(BM_Quorvel32w_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(sources().dir, ec);
    return 0;
}
