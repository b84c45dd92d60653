// What the memory windows cost. After a STEP a memory window of 16 rows of 16 bytes builds
// its rows again: counted in cable transfers beside the 64-byte read-cache lines its rows span
// (at most one transfer per line), for a base on a line, one inside a line and one over the
// direct-page registers. SNAPSHOT of every window of the program into the log: wall time per
// snapshot (the aim is under 10 ms). 50 watched variables of every size after a STEP: each
// distinct 64-byte line they lie on costs at most one transfer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/kstring.h"

#include "fake_target.h"
#include "window_fixture.h"
#include "platform/clock.h"
#include "platform/event_pump.h"

namespace varnok::hcs08 {
namespace {

class NoPump final : public EventPump {
public:
    void process_events() override {}
};

// The fan-out's memory windows, with the transfers each refresh costs.
class CountingHub final : public ForwardingWindowHub {
public:
    CountingHub(WindowHub& windows, testing::FakeHcs08& target) : ForwardingWindowHub(&windows), target_(target) {}
    // Adds only what this redraw costs; the reads of the code windows and of the STEP itself are
    // left out.
    void redraw_memory_windows() override {
        const auto before = target_.transfers;
        ForwardingWindowHub::redraw_memory_windows();
        transfers += target_.transfers - before;
    }
    // Kept in a counter of its own, so the variables can be judged apart from the memory windows.
    void reread_variables() override {
        const auto before = target_.transfers;
        ForwardingWindowHub::reread_variables();
        variable_transfers += target_.transfers - before;
    }
    std::uint64_t transfers = 0;
    std::uint64_t variable_transfers = 0;

private:
    testing::FakeHcs08& target_;
};

// A whole debugger session whose program writes no memory: 256 NOPs, then a branch to itself. A
// benchmark may STEP as often as it likes without running off the code.
struct Debugger {
    Debugger() {
        // Closes the circle between the hub, the command set and the windows: the hub had to exist
        // first, so it learns of the windows only now.
        forward.set_next(&windows);
        target.load(0xC000, std::vector<std::uint8_t>(0x100, 0x9D));  // NOPs
        // BRA with displacement -2, from $C102 back to $C100.
        target.load(0xC100, {0x20, 0xFE});
        // The reset vector, $C000, loaded before the reset that uses it.
        target.load(0xFFFE, {0xC0, 0x00});
        target.connect();
        commands.reset_and_connect();
        for (int n = 1; n <= 2; ++n) windows.code_windows().window(n).set_client_size(40 + 1 + 60 * 8, 30 * 15);
        for (int n = 1; n <= 2; ++n) {
            ui::MemoryWindowModel& m = windows.memory_windows().window(n);
            // 584 by 242 pixels, meant to give 16 columns and 16 rows; the refresh benchmark
            // checks that it did.
            m.set_client_size((4 + 5) * 8 + 16 * 4 * 8, 16 * 15 + 2);
            m.set_visible(true);
        }
        windows.memory_windows().stack().set_client_size(2 + 12 * 8, 16 * 15);
        windows.memory_windows().stack().set_visible(true);
    }
    // Declaration order is construction order here, and later members hold references or pointers
    // to earlier ones. Keep the windows last.
    VirtualClock clock;
    NoPump pump;
    SessionState state{clock, pump};
    StatusOutput status{state};
    CommandTables tables{target_command_table()};
    CommandLoop loop{state, status, tables};
    testing::FakeHcs08 target{&clock};
    debuginfo::SessionDebugContext context{state};
    debuginfo::DebugInformation info{context, testing::hcs08_debug_setup()};
    MapFacadeDebugInfo debug_info{info.map(), info.loader(), info.store()};
    ForwardingWindowHub forward;
    CountingHub hub{forward, target};
    Hcs08CommandSet commands{loop, target, target, nullptr, &debug_info, &hub};
    Hcs08WindowSet windows{commands, info.map(), info.loader()};
};

void BM_MemoryWindowRefreshAfterStep(benchmark::State& state) {
    Debugger d;
    const auto base = static_cast<std::uint32_t>(state.range(0));
    ui::MemoryWindowModel& m = d.windows.memory_windows().window(1);
    // Window 2 is hidden so that its rows do not enter a count that is compared with the lines of
    // window 1.
    d.windows.memory_windows().window(2).set_visible(false);
    m.set_base_address(base);
    // The line count below assumes exactly 256 bytes shown, so another size ends the benchmark
    // instead of giving a wrong ratio.
    if (m.visible_rows() != 16 || m.columns() != 16) {
        state.SkipWithError("the window is not 16 rows of 16 bytes");
        return;
    }
    const std::uint32_t last = base + 16 * 16 - 1;
    // Lines are counted from the base rounded down to 16. Base $0100 ends at $01FF and spans 4
    // lines; $0108 ends at $0207 and spans 5; $0040 ends at $013F and spans 4.
    const std::uint64_t lines = (last - (base & ~0xFu)) / 64 + 1;
    double worst = 0;
    std::uint64_t steps = 0, transfers = 0;
    for (auto _ : state) {
        // Starts each refresh from zero, so that worst is the ratio of one step.
        d.hub.transfers = 0;
        d.loop.type_line("STEP");
        worst = std::max(worst, static_cast<double>(d.hub.transfers) / static_cast<double>(lines));
        transfers += d.hub.transfers;
        ++steps;
    }
    state.counters["transfers_per_refresh"] = static_cast<double>(transfers) / static_cast<double>(steps);
    state.counters["cache_lines_shown"] = static_cast<double>(lines);
    state.counters["worst_transfers_per_line"] = worst;
    if (worst > 1.0) state.SkipWithError("a refresh cost more than one transfer per cache line shown");
    // Without this a window that never refreshed would pass the limit with a ratio of 0.
    if (transfers == 0) state.SkipWithError("the window read nothing");
}
// A base on a cache line, one inside a line, and one over the direct-page registers.
BENCHMARK(BM_MemoryWindowRefreshAfterStep)->Arg(0x0100)->Arg(0x0108)->Arg(0x0040)->Iterations(200);

void BM_VariablesRefreshAfterStep(benchmark::State& state) {
    Debugger d;
    // The memory and stack windows are hidden so that they do not fetch lines which the variables
    // would then find already in the cache.
    for (int n = 1; n <= 2; ++n) d.windows.memory_windows().window(n).set_visible(false);
    d.windows.memory_windows().stack().set_visible(false);
    // Bytes, words and longwords from 0100 on, some sharing a line, some straddling two.
    std::set<std::uint32_t> lines;
    ui::VariablesWindowModel& vars = d.windows.variables();
    vars.visible = true;
    for (int i = 0; i < 50; ++i) {
        // The three sizes take turns: i = 0 is a byte, 1 a word, 2 a longword, 3 a byte again.
        const int type = i % 3 == 0 ? ui::kUnsignedByte : i % 3 == 1 ? ui::kUnsignedWord : ui::kUnsignedLong;
        const std::uint32_t address = 0x100 + static_cast<std::uint32_t>(i) * 7;
        ui::WatchVariable v;
        v.expression = long_to_hex(address).substr(4);
        v.display_type = type;
        v.real_time = false;
        vars.select(vars.variable_count());
        vars.add_variable(v);
        const int size = ui::display_type_bytes(type);
        for (int b = 0; b < size; ++b) lines.insert((address + static_cast<std::uint32_t>(b)) / 64);
    }
    double worst = 0;
    std::uint64_t steps = 0, transfers = 0;
    for (auto _ : state) {
        d.hub.variable_transfers = 0;
        d.loop.type_line("STEP");
        // With 6 lines, 6 transfers give 1.0 and pass; 7 give about 1.17 and fail.
        worst = std::max(worst, static_cast<double>(d.hub.variable_transfers) / static_cast<double>(lines.size()));
        transfers += d.hub.variable_transfers;
        ++steps;
    }
    state.counters["transfers_per_refresh"] = static_cast<double>(transfers) / static_cast<double>(steps);
    state.counters["cache_lines_watched"] = static_cast<double>(lines.size());
    state.counters["worst_transfers_per_line"] = worst;
    if (worst > 1.0) state.SkipWithError("a refresh read a cache line more than once");
    if (transfers == 0) state.SkipWithError("the variables read nothing");
    // Checks that a value was really formatted into the first row; transfers alone would not show
    // that.
    if (vars.entries()[0].text.find(" : $") == std::string::npos) state.SkipWithError("the first row shows no value");
}
BENCHMARK(BM_VariablesRefreshAfterStep)->Iterations(200);

void BM_SnapshotOfAllWindows(benchmark::State& state) {
    Debugger d;
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/varnok_snap_XXXXXX";
    const std::filesystem::path dir = mkdtemp(templ);
    // The snapshots go to the log through this status object, so the log must be open before the
    // first one.
    if (!d.status.open_log_file((dir / "snap.log").string(), false)) {
        state.SkipWithError("no log file");
        return;
    }
    // Run outside the timing, so the windows are refreshed before the first snapshot.
    d.loop.type_line("STEP");
    double worst_ms = 0;
    for (auto _ : state) {
        // Timed by hand as well, because the library reports an average over the iterations while
        // the limit holds for the slowest single snapshot.
        const auto start = std::chrono::steady_clock::now();
        d.windows.snapshot_cpu_window(d.status);
        d.windows.snapshot_stack_window(d.status);
        d.windows.snapshot_code_windows(d.status);
        d.windows.snapshot_memory_windows(d.status);
        d.windows.snapshot_variables_window(d.status);
        // The closing line of 78 asterisks counts towards the time of the snapshot.
        d.status.write_log_banner(std::string(78, '*'));
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        worst_ms = std::max(worst_ms, took.count());
    }
    // Closed before its folder is removed.
    d.status.close_log_file(true);
    std::error_code ec;
    // The overload with an error code does not throw when removal fails, so leftovers in /tmp
    // cannot end the benchmark.
    std::filesystem::remove_all(dir, ec);
    state.counters["worst_ms"] = worst_ms;
    if (worst_ms >= 10.0) state.SkipWithError("a SNAPSHOT took 10 ms or more");
}
BENCHMARK(BM_SnapshotOfAllWindows)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace varnok::hcs08
