#pragma once
// What the benchmarks need to put a peer program beside our own figure in one run: the
// peer's wall time and peak memory, and the peak memory of a piece of our own work. Peaks
// are taken in fresh processes (the benchmark started again as a helper), so that nothing
// the benchmark itself holds, or once held, counts.
//
// A benchmark program that uses the peaks calls handle_helper_mode() first thing in main:
//   <program> --peak-of CMD ARGS...   runs CMD and prints "<seconds> <peak KB>"
//   <program> --own-peak ARGS...      runs the program's own work on ARGS and prints how far
//                                     its resident size rose above where it started, and the
//                                     whole process's peak, in KB
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace varnok::bench {

struct ProcessRun {
    double seconds = 0;  // wall time from start to exit
    double peak_mb = 0;  // largest resident size (of the helper and the command it ran)
    int exit_code = -1;
    std::string output;  // what it wrote on its standard output, when asked to keep it
};

// Runs `argv` (argv[0] found on PATH) with standard input from `input` (empty: /dev/null)
// and its error stream thrown away; its standard output is kept when `keep_output`, else
// thrown away. Nothing when it could not be started.
inline std::optional<ProcessRun> run_process(const std::vector<std::string>& argv, const std::string& input = {},
                                             bool keep_output = false) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2] = {-1, -1};
    if (keep_output && ::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    if (keep_output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProcessRun run;
    if (keep_output) {
        ::close(out[1]);
        char buffer[4096];
        for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
        ::close(out[0]);
    }
    if (rc != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.exit_code == 127) return std::nullopt;
    return run;
}

struct TimedLine {
    double seconds = 0;  // since the start
    std::string text;
};

// Runs `argv` with the environment changed as `env` says ("NAME=value" sets, "NAME=" removes)
// and returns every line of its standard output with the time it arrived; nothing when it
// could not be started or did not end with exit code 0.
inline std::optional<std::vector<TimedLine>> timed_output_lines(const std::vector<std::string>& argv,
                                                                const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& change : env) replaced = replaced || change.substr(0, change.find('=')) == name;
        if (!replaced) environment.push_back(entry);
    }
    for (const auto& change : env)
        if (change.find('=') + 1 < change.size()) environment.push_back(change);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::vector<TimedLine> lines;
    std::string pending;
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            lines.push_back({t, pending.substr(0, nl)});
    }
    ::close(out[0]);
    if (rc != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return lines;
}

// The shortest of `runs` runs of `run` (a callable returning optional seconds): a busy
// machine only ever adds time, so the shortest is the nearest to the work's own. Nothing when
// a run failed.
template <class Run>
std::optional<double> best_of(int runs, Run run) {
    std::optional<double> best;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> seconds = run();
        if (!seconds) return std::nullopt;
        if (!best || *seconds < *best) best = seconds;
    }
    return best;
}

inline std::string self_program() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The middle value of `values` (the upper middle for an even count); `values` is not empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of `runs` runs of a command (after one run that warms the file cache),
// with the peak memory of the command measured through a fresh helper process.
inline std::optional<ProcessRun> peer_run(const std::vector<std::string>& argv, int runs = 5,
                                          const std::string& input = {}) {
    if (!run_process(argv, input)) return std::nullopt;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto r = run_process(argv, input);
        if (!r) return std::nullopt;
        times.push_back(r->seconds);
    }
    ProcessRun result;
    result.seconds = median(times);
    std::vector<std::string> helper{self_program(), "--peak-of"};
    helper.insert(helper.end(), argv.begin(), argv.end());
    if (auto measured = run_process(helper, input, true)) {
        double seconds = 0, kb = 0;
        std::istringstream(measured->output) >> seconds >> kb;
        result.peak_mb = kb / 1024.0;
    }
    return result;
}

struct OwnPeak {
    double rise_mb = 0;     // how far the resident size rose during the work
    double process_mb = 0;  // the whole process's peak resident size
};

// The peaks of a fresh process doing our own work on `args` (the program's --own-peak mode);
// nothing when the work failed.
inline std::optional<OwnPeak> own_peak_mb(const std::vector<std::string>& args) {
    std::vector<std::string> helper{self_program(), "--own-peak"};
    helper.insert(helper.end(), args.begin(), args.end());
    const auto run = run_process(helper, {}, true);
    if (!run || run->exit_code != 0) return std::nullopt;
    double rise = -1, process = -1;
    std::istringstream(run->output) >> rise >> process;
    if (rise < 0 || process < 0) return std::nullopt;
    return OwnPeak{rise / 1024.0, process / 1024.0};
}

inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// The helper modes; true when argv asked for one (main then returns `exit_code`).
inline bool handle_helper_mode(int argc, char** argv, int& exit_code,
                               const std::function<bool(const std::vector<std::string>&)>& own_work = {}) {
    if (argc < 2) return false;
    const std::string mode = argv[1];
    std::vector<std::string> rest(argv + 2, argv + argc);
    if (mode == "--peak-of" && !rest.empty()) {
        const auto run = run_process(rest);
        exit_code = run ? 0 : 1;
        if (run) std::printf("%.6f %.0f\n", run->seconds, run->peak_mb * 1024.0);
        return true;
    }
    if (mode == "--own-peak" && own_work) {
        const long before = status_kb("VmRSS:");
        const bool ok = own_work(rest);
        const long peak = status_kb("VmHWM:");
        exit_code = ok && before >= 0 && peak >= 0 ? 0 : 1;
        if (exit_code == 0) std::printf("%ld %ld\n", peak - before, peak);
        return true;
    }
    return false;
}

// The main of a benchmark program that uses the peaks: the helper modes, else the benchmarks.
inline int benchmark_main(int argc, char** argv,
                          const std::function<bool(const std::vector<std::string>&)>& own_work = {}) {
    int code = 0;
    if (handle_helper_mode(argc, argv, code, own_work)) return code;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace varnok::bench
