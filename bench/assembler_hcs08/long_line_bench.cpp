// One very long line: a DB line of 10 million items (a 20 MB line) assembled with a listing
// and S-records, beside the same items written 16 to a line, in one run.
//   time            the long line's run
//   line_MB         the line's size
//   peak_MB         how far a fresh process's resident size rises while it assembles the line
//   peak_per_line   that peak over the line's size; limit 6
//   short_ms        the same bytes from 16-item lines (median of 3 runs)
//   long_per_short  the long line's time over that; limit 2
// A limit that is exceeded marks the benchmark as failed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/hcs08/assembler.h"
#include "peer_process.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kItems = 10'000'000;
constexpr std::size_t kShortItems = 16;
constexpr double kPeakPerLineLimit = 6.0;
constexpr double kLongPerShortLimit = 2.0;

fs::path g_made;  // the folder sources() made, removed at the end

struct Sources {
    fs::path dir;
    fs::path long_line;
    fs::path short_lines;
    double line_mb = 0;
};

const Sources& sources() {
    static Sources s = [] {
        Sources r;
        r.dir = fs::temp_directory_path() / ("asm08-long-bench-" + std::to_string(::getpid()));
        fs::create_directories(r.dir);
        g_made = r.dir;
        r.long_line = r.dir / "LONG.ASM";
        r.short_lines = r.dir / "SHORT.ASM";
        std::string line = " DB 1";
        line.reserve(2 * kItems + 8);
        for (std::size_t i = 1; i < kItems; ++i) line += ",1";
        r.line_mb = static_cast<double>(line.size()) / (1024.0 * 1024.0);
        // Room for every byte: the line assembles.
        std::ofstream(r.long_line) << " ORG $0,$FFFFFFF\n" << line << "\n";
        std::string row = " DB 1";
        for (std::size_t i = 1; i < kShortItems; ++i) row += ",1";
        std::ofstream out(r.short_lines);
        out << " ORG $0,$FFFFFFF\n";
        for (std::size_t i = 0; i < kItems / kShortItems; ++i) out << row << '\n';
        return r;
    }();
    return s;
}

bool assemble(const fs::path& source) {
    const std::vector<std::string> args = {source.string(), "L", "S", "Q"};
    varnok::asm08::ProgressView view;
    return varnok::asm08::run_assembly(args, view).outcome == varnok::asm08::RunResult::Outcome::success;
}

double seconds_of(const fs::path& source) {
    const auto start = std::chrono::steady_clock::now();
    if (!assemble(source)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_QuorvelwLongLine(benchmark::State& state) {
    const Sources& s = sources();
    const auto own = varnok::bench::own_peak_mb({s.long_line.string()});
    const std::optional<double> peak = own ? std::optional<double>(own->rise_mb) : std::nullopt;
    if (!peak) return state.SkipWithError("the long line did not assemble");
    std::vector<double> short_runs;
    for (int i = 0; i < 3; ++i) short_runs.push_back(seconds_of(s.short_lines));
    std::sort(short_runs.begin(), short_runs.end());
    if (short_runs.front() < 0) return state.SkipWithError("the short lines did not assemble");
    const double short_s = short_runs[1];
    double seconds = 0;
    for (auto _ : state) {
        const double t = seconds_of(s.long_line);
        if (t < 0) return state.SkipWithError("the long line did not assemble");
        seconds += t;
    }
    const double long_s = seconds / static_cast<double>(state.iterations());
    state.counters["line_MB"] = s.line_mb;
    state.counters["peak_MB"] = *peak;
    state.counters["peak_per_line"] = *peak / s.line_mb;
    state.counters["short_ms"] = short_s * 1e3;
    state.counters["long_per_short"] = long_s / short_s;
    if (*peak / s.line_mb > kPeakPerLineLimit) state.SkipWithError("peak memory over 6 times the line's size");
    if (long_s / short_s > kLongPerShortLimit)
        state.SkipWithError("the long line took over twice as long as the same items in short lines");
}
BENCHMARK(BM_QuorvelwLongLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const int code = varnok::bench::benchmark_main(argc, argv, [](const std::vector<std::string>& args) {
        return !args.empty() && assemble(args[0]);
    });
    std::error_code ec;
    if (!g_made.empty()) fs::remove_all(g_made, ec);
    return code;
}
