// The programs on the simulator (its fast pace, no display), started as a user starts them and
// timed from outside, each whole run from start to exit:
//   BM_BrevikHCS08StartQuit      BrevikHCS08 with a macro file holding QUIT
//   BM_BrevikCFWStartQuit        BrevikCFW on the V1 part, the same
//   BM_BrevikCFWV234StartQuit    BrevikCFW V234 on the V2/V3/V4 board, the same
//   BM_CTolvanHCS08StartQuit     CTolvanHCS08's window run (unseen) with a command file holding QU
//   BM_CTolvanCFZStartQuit       CTolvanCFZ on the V1 part with a command file holding QU
//   BM_CTolvanCFZProgramVerify60K  CTolvanCFZ on the V1 part: PM and VM of 60 KB, timed as the
//                                run with them less the same run without them
//   BM_CTolvanHCS08ProgramVerifyRealtime, BM_CTolvanCFZProgramVerify60KRealtime  the same
//                                programming at the realtime pace, with its CPU time beside
//                                its wall time (CTolvanCFZ's split into PM and VM too, and
//                                its VC beside them)
// shc08 (when installed) starting and ending with a one-line command file is the peer of the
// starts, run in turns with them, each side the median of 15 runs; each start is limited to
// five times shc08's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "peer_process.h"
#include "testing/program_folder.h"

namespace {

namespace fs = std::filesystem;
using Folder = varnok::test::ProgramFolder;

// One whole run in seconds; nothing when it failed or no output line starts with `expected`.
std::optional<double> run_seconds(const Folder& f, const std::vector<std::string>& argv, const std::string& simulator,
                                  const std::string& expected = {}, const std::string& pace = {}) {
    const auto start = std::chrono::steady_clock::now();
    const auto lines = varnok::bench::timed_output_lines(
        argv, {"VARNOK_SIMULATOR=" + simulator, "VARNOK_SIM_PACE=" + pace, "VARNOK_CONFIG_DIR=" + (f.path() / "cfg").string(),
               "XDG_RUNTIME_DIR=" + (f.path() / "run").string(), "VARNOK_DATA_DIR=" SOURCE_DIR "/data",
               "QT_QPA_PLATFORM=offscreen"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!lines) return std::nullopt;
    bool found = expected.empty();
    for (const auto& l : *lines) found = found || l.text.find(expected) != std::string::npos;
    if (!found) return std::nullopt;
    return seconds;
}

// Each start beside shc08's (a one-line command file): after one run of each that warms the
// file cache, the two run in turns, so that both meet the same load, and each side is the
// median of its runs. The limit is five times shc08's.
void start_and_quit(benchmark::State& state, std::vector<std::string> argv, const std::string& simulator,
                    const std::string& script_text, const std::string& name) {
    constexpr int kRounds = 15;
    Folder f;
    const auto script = f.write(name, script_text);
    argv.push_back(script.string());
    const std::vector<std::string> peer{"shc08", "-C", f.write("shc08.cmd", "quit\n").string()};
    const bool peer_installed = varnok::bench::run_process(peer).has_value();
    if (!run_seconds(f, argv, simulator)) return state.SkipWithError("the program did not start and end with exit code 0");
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int i = 0; i < kRounds; ++i) {
            const auto seconds = run_seconds(f, argv, simulator);
            if (!seconds) return state.SkipWithError("the program did not start and end with exit code 0");
            ours.push_back(*seconds);
            if (!peer_installed) continue;
            const auto run = varnok::bench::run_process(peer);
            if (!run) return state.SkipWithError("shc08 ran once and then could not be started");
            theirs.push_back(run->seconds);
        }
        state.SetIterationTime(varnok::bench::median(ours));
        if (!theirs.empty()) {
            state.counters["shc08_start_s"] = varnok::bench::median(theirs);
            state.counters["limit_ratio"] = 5.0;
        }
    }
}

void BM_BrevikHCS08StartQuit(benchmark::State& state) {
    start_and_quit(state, {BREVIK_HCS08, "-scriptfile"}, "hcs08", "QUIT\n", "quit.mac");
}

void BM_BrevikCFWStartQuit(benchmark::State& state) {
    start_and_quit(state, {BREVIK_CFW, "-scriptfile"}, "cfv1", "QUIT\n", "quit.mac");
}

void BM_BrevikCFWV234StartQuit(benchmark::State& state) {
    start_and_quit(state, {BREVIK_CFW, "V234", "-scriptfile"}, "cfv234", "QUIT\n", "quit.mac");
}

void BM_CTolvanHCS08StartQuit(benchmark::State& state) {
    start_and_quit(state, {CTOLVAN_HCS08}, "hcs08", "QU\n", "quit.txt");
}

void BM_CTolvanCFZStartQuit(benchmark::State& state) {
    start_and_quit(state, {CTOLVAN_CFZ}, "cfv1", "QU\n", "quit.txt");
}

// The V1 demo's records up to 60 KB of data, with its end record.
std::string first_60k(const fs::path& s19) {
    std::ifstream in(s19);
    std::string out, line, end;
    std::size_t bytes = 0;
    while (std::getline(in, line)) {
        if (line.size() < 4) continue;
        if (line[1] >= '7' && line[1] <= '9') {
            end = line;
            continue;
        }
        const std::size_t address_digits = line[1] == '1' ? 4 : line[1] == '2' ? 6 : line[1] == '3' ? 8 : 0;
        if (address_digits == 0 || bytes >= 60 * 1024) continue;
        bytes += std::stoul(line.substr(2, 2), nullptr, 16) - address_digits / 2 - 1;
        out += line + "\n";
    }
    return out + end + "\n";
}

void BM_CTolvanCFZProgramVerify60K(benchmark::State& state) {
    Folder f;
    const auto object = f.write("demo60k.s19", first_60k(SOURCE_DIR "/programmer/coldfire/tests/fixtures/cfv1_demo.s19"));
    const std::string setup = "CM CFV1.CFP\nEM\nSS " + object.string() + "\n";
    const auto with = f.write("with.txt", setup + "PM\nVM\n");
    const auto without = f.write("without.txt", setup);
    for (auto _ : state) {
        const auto a = run_seconds(f, {CTOLVAN_CFZ, "USB1", with.string()}, "cfv1", "Verified.");
        const auto b = run_seconds(f, {CTOLVAN_CFZ, "USB1", without.string()}, "cfv1", "Module has been erased.");
        if (!a || !b) return state.SkipWithError("CTolvanCFZ did not program and verify");
        if (*a <= *b) return state.SkipWithError("the run with PM and VM took no longer than the run without");
        state.SetIterationTime(*a - *b);
    }
}

// CPU seconds (user and system) of the children waited for so far.
double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A programmer's PM and VM at the realtime pace, where the part runs at its bus clock in wall
// time: timed as the run with them less the run without them, with the CPU time the program
// burns beside the wall time (cpu_per_wall: near 1 means it spins while the part works).
// With `argv_program_only` (PM without VM) the wall time is split into program_s and verify_s.
void realtime_program_verify(benchmark::State& state, const std::vector<std::string>& argv_with,
                             const std::vector<std::string>& argv_without, const std::string& simulator,
                             const std::vector<std::string>& argv_program_only = {},
                             const std::vector<std::string>& argv_program_checksum = {}) {
    Folder f;
    double wall = 0, cpu = 0, program = 0, checksum = 0;
    for (auto _ : state) {
        const double cpu0 = children_cpu_seconds();
        const auto a = run_seconds(f, argv_with, simulator, "Verified.", "realtime");
        const double cpu1 = children_cpu_seconds();
        const auto b = run_seconds(f, argv_without, simulator, "Module has been erased.", "realtime");
        const double cpu2 = children_cpu_seconds();
        if (!a || !b) return state.SkipWithError("the programmer did not program and verify");
        if (*a <= *b) return state.SkipWithError("the run with PM and VM took no longer than the run without");
        const double seconds = *a - *b;
        wall += seconds;
        cpu += (cpu1 - cpu0) - (cpu2 - cpu1);
        state.SetIterationTime(seconds);
        if (!argv_program_only.empty()) {
            // The splits are differences of whole runs a second or more long: each run the best
            // of three, so that a busy machine does not swamp them.
            const auto p = varnok::bench::best_of(
                3, [&] { return run_seconds(f, argv_program_only, simulator, "Programmed.", "realtime"); });
            if (!p) return state.SkipWithError("the programmer did not program");
            if (*p <= *b) return state.SkipWithError("the run with PM took no longer than the run without");
            program += *p - *b;
            if (!argv_program_checksum.empty()) {
                const auto c = varnok::bench::best_of(
                    3, [&] { return run_seconds(f, argv_program_checksum, simulator, "Success.", "realtime"); });
                if (!c) return state.SkipWithError("the programmer did not verify the checksum on the part");
                if (*c <= *p) return state.SkipWithError("the run with VC took no longer than the run without");
                checksum += *c - *p;
            }
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["cpu_s"] = cpu / n;
    state.counters["wall_s"] = wall / n;
    if (wall > 0) state.counters["cpu_per_wall"] = cpu / wall;
    if (!argv_program_only.empty()) {
        state.counters["program_s"] = program / n;
        state.counters["verify_s"] = (wall - program) / n;
    }
    if (!argv_program_checksum.empty()) state.counters["checksum_s"] = checksum / n;
}

// The 60 KB sdcc program on the flat60k part, its flash timed (the realtime pace times it).
void BM_CTolvanHCS08ProgramVerifyRealtime(benchmark::State& state) {
    Folder f;
    const std::string setup = "CM " SOURCE_DIR "/data/FLAT60K.S8P 1080\nEM\nSS " SOURCE_DIR
                              "/programmer/hcs08/tests/fixtures/flash_demo.s19\n";
    const auto with = f.write("with.txt", setup + "PM\nVM\n");
    const auto without = f.write("without.txt", setup);
    realtime_program_verify(state, {CTOLVAN_HCS08, "HIDEAPP", with.string()},
                            {CTOLVAN_HCS08, "HIDEAPP", without.string()}, "hcs08");
}

// The V1 demo's first 60 KB. The floor by the simulated part's own model: the flash programs
// them in 0.83 s (flash_s), and the cable charges 160 debug clocks for every frame byte, six
// frame bytes for every long read back at the 24 MHz debug clock: 61,440 / 4 * 6 * 160 / 24e6 =
// 0.61 s (wire_s) for the verify. The limit is 1.2 times their sum. VC, the checksum the part
// computes itself (checksum_s), is timed beside them: it reads nothing over the wire, so it
// must take a small part of what reading the module takes (at most a sixth of wire_s).
void BM_CTolvanCFZProgramVerify60KRealtime(benchmark::State& state) {
    Folder f;
    const auto object = f.write("demo60k.s19", first_60k(SOURCE_DIR "/programmer/coldfire/tests/fixtures/cfv1_demo.s19"));
    const std::string setup = "CM CFV1.CFP\nEM\nSS " + object.string() + "\n";
    const auto with = f.write("with.txt", setup + "PM\nVM\n");
    const auto without = f.write("without.txt", setup);
    const auto program = f.write("program.txt", setup + "PM\n");
    const auto checksum = f.write("checksum.txt", setup + "PM\nVC\n");
    realtime_program_verify(state, {CTOLVAN_CFZ, "USB1", with.string()}, {CTOLVAN_CFZ, "USB1", without.string()},
                            "cfv1", {CTOLVAN_CFZ, "USB1", program.string()}, {CTOLVAN_CFZ, "USB1", checksum.string()});
    state.counters["flash_s"] = 0.83;
    state.counters["wire_s"] = 61440.0 / 4 * 6 * 160 / 24e6;
    state.counters["limit_ratio"] = 1.2;
}

BENCHMARK(BM_BrevikHCS08StartQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BrevikCFWStartQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BrevikCFWV234StartQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CTolvanHCS08StartQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CTolvanCFZStartQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CTolvanCFZProgramVerify60K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CTolvanHCS08ProgramVerifyRealtime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CTolvanCFZProgramVerify60KRealtime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return varnok::bench::benchmark_main(argc, argv); }
