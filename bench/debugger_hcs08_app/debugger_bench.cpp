// BrevikHCS08 on the simulated board (VARNOK_SIMULATOR=hcs08, its fast pace, no display),
// started as a user starts it and timed from outside, beside a peer in the same run. The
// start-up is timed to the echo of the macro file's first line; a command is timed as the
// run with it less the same run without it (the program's output reaches a pipe in chunks,
// so single lines do not tell a command's time):
//   BM_StartupToFirstMacroLine  start until the macro file's first line is echoed;
//                               shc08: start to exit with a one-line command file
//   BM_StepInProgram            one STEP (2000 in a row, so that a run's jitter is small beside
//                               them) without a display: the windows' repaints are dropped;
//                               shc08: one step command
//   BM_StepInProgramWithWindows the same with the windows on a virtual display (Xvfb)
//   BM_HloadSrecords            HLOAD of a 4.8 MB S-record file filling RAM-sized ranges
//                               again and again, load and download; srec_cat reading it
// Each limit is a ratio to the peer's figure from the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peer_process.h"
#include "testing/program_folder.h"

namespace {

namespace fs = std::filesystem;
using varnok::bench::TimedLine;

using Folder = varnok::test::ProgramFolder;

// One run of the program with a macro file; every status line with its arrival time.
std::optional<std::vector<TimedLine>> run_brevik(const Folder& f, const fs::path& script) {
    return varnok::bench::timed_output_lines(
        {BREVIK_PROGRAM, "-scriptfile", script.string()},
        {"VARNOK_SIMULATOR=hcs08", "VARNOK_SIM_PACE=", "VARNOK_CONFIG_DIR=" + (f.path() / "cfg").string(),
         "XDG_RUNTIME_DIR=" + (f.path() / "run").string(), "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
}

// The whole run of the program with a macro file, in seconds; nothing when it failed or
// its output lacks `expected`.
std::optional<double> run_seconds(const Folder& f, const fs::path& script, const std::string& expected = {}) {
    const auto start = std::chrono::steady_clock::now();
    const auto lines = run_brevik(f, script);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!lines) return std::nullopt;
    bool found = expected.empty();
    for (const auto& l : *lines) found = found || l.text.rfind(expected, 0) == 0;
    if (!found) return std::nullopt;
    return seconds;
}

// A virtual X display (Xvfb) for the benchmark's runs, ended with it.
struct VirtualDisplay {
    VirtualDisplay() {
        for (int n = 90 + ::getpid() % 50; n < 200 && pid <= 0; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
            const std::string name = ":" + std::to_string(n);
            char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>(name.c_str()), const_cast<char*>("-screen"),
                            const_cast<char*>("0"), const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"),
                            const_cast<char*>("tcp"), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ) != 0) pid = 0;
            posix_spawn_file_actions_destroy(&actions);
            if (pid <= 0) return;
            // Up to ten seconds for its socket (only a server that never comes waits that long).
            for (int i = 0; i < 1000 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) ::usleep(10000);
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) display = name;
        }
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    pid_t pid = 0;
    std::string display;  // empty: none
};

// The whole run of the program with its windows on `display`, in seconds; the macro logs to
// `log`, which must then hold `expected`.
std::optional<double> run_seconds_on_display(const Folder& f, const std::string& display, const fs::path& script,
                                             const fs::path& log, const std::string& expected) {
    std::error_code ignored;
    fs::remove(log, ignored);
    const auto start = std::chrono::steady_clock::now();
    const auto lines = varnok::bench::timed_output_lines(
        {BREVIK_PROGRAM, "-scriptfile", script.string()},
        {"VARNOK_SIMULATOR=hcs08", "VARNOK_SIM_PACE=", "VARNOK_CONFIG_DIR=" + (f.path() / "cfg").string(),
         "XDG_RUNTIME_DIR=" + (f.path() / "run").string(), "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "DISPLAY=" + display});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!lines) return std::nullopt;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.find(expected) != std::string::npos) return seconds;
    return std::nullopt;
}

// When the echo of macro line `n` (0-based) came, or nothing.
std::optional<double> echo_time(const std::vector<TimedLine>& lines, std::size_t n) {
    for (const auto& l : lines)
        if (!l.text.empty() && l.text[0] == '>' && n-- == 0) return l.seconds;
    return std::nullopt;
}

std::optional<double> shc08_seconds(const Folder& f, const std::vector<std::string>& commands) {
    std::string text;
    for (const auto& c : commands) text += c + "\n";
    const auto file = f.write("shc08.cmd", text + "quit\n");
    const auto run = varnok::bench::peer_run({"shc08", "-C", file.string()}, 5);
    if (!run) return std::nullopt;
    return run->seconds;
}

void BM_StartupToFirstMacroLine(benchmark::State& state) {
    Folder f;
    const auto script = f.write("quit.brevik", "QUIT\n");
    for (auto _ : state) {
        const auto lines = run_brevik(f, script);
        const auto first = lines ? echo_time(*lines, 0) : std::nullopt;
        if (!first) return state.SkipWithError("BrevikHCS08 did not run its macro file");
        state.SetIterationTime(*first);
    }
    if (const auto peer = shc08_seconds(f, {})) {
        state.counters["shc08_start_s"] = *peer;
        state.counters["limit_ratio"] = 5.0;
    }
}

// kSteps STEPs from $0100 over a blank part (BRSET 0 of 3 bytes over RAM's zeros, then what
// lies beyond, the registers of the SCI among it) end at $1325.
constexpr int kSteps = 2000;
constexpr const char* kStepsEnd = "PC:1325";

// shc08 on a blank part: one step as a command, from kSteps steps less one; the limit is
// `limit` times it.
void step_peer(benchmark::State& state, const Folder& f, double limit) {
    const auto one = shc08_seconds(f, {"step"});
    const auto many = shc08_seconds(f, std::vector<std::string>(kSteps + 1, "step"));
    if (one && many && *many > *one) {
        state.counters["shc08_step_s"] = (*many - *one) / kSteps;
        state.counters["limit_ratio"] = limit;
    }
}

void BM_StepInProgram(benchmark::State& state) {
    Folder f;
    std::string text = "PC 0100\n";
    for (int i = 0; i < kSteps; ++i) text += "STEP\n";
    const auto steps = f.write("step.brevik", text + "REG\nQUIT\n");
    const auto none = f.write("none.brevik", "PC 0100\nREG\nQUIT\n");
    for (auto _ : state) {
        // Each side the best of three runs, so that a busy machine does not swamp the difference.
        const auto with = varnok::bench::best_of(3, [&] { return run_seconds(f, steps, kStepsEnd); });
        const auto without = varnok::bench::best_of(3, [&] { return run_seconds(f, none, "PC:0100"); });
        if (!with || !without) return state.SkipWithError("BrevikHCS08 did not step as expected");
        if (*with <= *without) return state.SkipWithError("the run with the steps took no longer than the run without");
        state.SetIterationTime((*with - *without) / kSteps);
    }
    step_peer(state, f, 1.5);
}


// The same with the windows shown on a virtual display and repainted as in front of a person
// (their status lines go to a log file, as a display takes them off standard output).
void BM_StepInProgramWithWindows(benchmark::State& state) {
    Folder f;
    const fs::path log = f.path() / "steps.log";
    std::string text = "LOGFILE " + log.string() + "\nPC 0100\n";
    for (int i = 0; i < kSteps; ++i) text += "STEP\n";
    const auto steps = f.write("step.brevik", text + "REG\nQUIT\n");
    const auto none = f.write("none.brevik", "LOGFILE " + log.string() + "\nPC 0100\nREG\nQUIT\n");
    VirtualDisplay x;
    if (x.display.empty()) return state.SkipWithError("no virtual display (Xvfb) could be started");
    // The first start on a display writes the desktop for it; the timed runs find it there.
    if (!run_seconds_on_display(f, x.display, none, log, "PC:0100"))
        return state.SkipWithError("BrevikHCS08 did not run on the virtual display");
    for (auto _ : state) {
        // Best of five: a start on a display varies more than the steps it is taken from cost.
        const auto with = varnok::bench::best_of(5, [&] { return run_seconds_on_display(f, x.display, steps, log, kStepsEnd); });
        const auto without =
            varnok::bench::best_of(5, [&] { return run_seconds_on_display(f, x.display, none, log, "PC:0100"); });
        if (!with || !without) return state.SkipWithError("BrevikHCS08 did not step as expected on the display");
        if (*with <= *without) return state.SkipWithError("the run with the steps took no longer than the run without");
        state.SetIterationTime((*with - *without) / kSteps);
    }
    step_peer(state, f, 2.0);
}

// S1 records of 32 bytes over $0080-$107F (the board's RAM), again and again, to 1.2 MB.
std::string ram_srecords(std::size_t bytes) {
    std::string out;
    unsigned address = 0x80;
    for (unsigned i = 0; out.size() < bytes; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "S123%04X", address);
        std::string line = head;
        unsigned sum = 0x23 + (address >> 8) + (address & 0xFF);
        for (unsigned k = 0; k < 32; ++k) {
            const unsigned b = (i * 7 + k) & 0xFF;
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", b);
            line += hex;
            sum += b;
        }
        char check[8];
        std::snprintf(check, sizeof check, "%02X\n", ~sum & 0xFF);
        out += line + check;
        address = address + 64 > 0x1080 ? 0x80 : address + 32;
    }
    return out + "S9030000FC\n";
}

void BM_HloadSrecords(benchmark::State& state) {
    Folder f;
    const auto file = f.write("ram.s19", ram_srecords(4800 * 1000));
    const auto script = f.write("hload.brevik", "HLOAD " + file.string() + "\nQUIT\n");
    const auto none = f.write("none.brevik", "QUIT\n");
    for (auto _ : state) {
        const auto with = varnok::bench::best_of(3, [&] { return run_seconds(f, script, "Download time was"); });
        const auto without = varnok::bench::best_of(3, [&] { return run_seconds(f, none); });
        if (!with || !without) return state.SkipWithError("HLOAD did not download the file");
        if (*with <= *without) return state.SkipWithError("the run with HLOAD took no longer than the run without");
        state.SetIterationTime(*with - *without);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    if (const auto peer = varnok::bench::peer_run({"srec_cat", "-multiple", file.string(), "-o", "/dev/null"})) {
        state.counters["srec_cat_s"] = peer->seconds;
        state.counters["limit_ratio"] = 1.5;
    }
}

BENCHMARK(BM_StartupToFirstMacroLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StepInProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepInProgramWithWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HloadSrecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return varnok::bench::benchmark_main(argc, argv); }
