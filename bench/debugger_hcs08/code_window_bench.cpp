// What the code windows cost. After a STEP that takes the PC out of view both windows list
// again: counted in cable transfers beside the 64-byte read-cache lines the shown rows span
// (at most one transfer per line). Building the rows of a 50-row window anywhere in a 60 KB
// image named by 10,000 MAP-file symbols: wall time per window (the aim is under 1 ms).
#include <benchmark/benchmark.h>

#include <random>

#include "debuginfo/map_writer.h"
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

// ---- transfers of a refresh after STEP ----

// The refresh fan-out's code windows, with the transfers each costs.
class CountingHub final : public ForwardingWindowHub {
public:
    // Handed on are two things: the next hub in the chain, to which each call is forwarded, and
    // the target whose transfer count is read around the call. The target must outlive the hub,
    // which keeps a reference to it.
    CountingHub(WindowHub& windows, testing::FakeHcs08& target) : ForwardingWindowHub(&windows), target_(target) {}
    void rebuild_code_window(int n) override {
        // Only the difference across the forwarded call is added, so the transfers STEP itself
        // makes to run the instruction stay out of the figure.
        const auto before = target_.transfers;
        ForwardingWindowHub::rebuild_code_window(n);
        transfers += target_.transfers - before;
    }
    std::uint64_t transfers = 0;

private:
    testing::FakeHcs08& target_;
};

// A whole debugger session on a fake part, with a program that jumps round three far-apart places:
// $C005 to $D00B to $E003 and back to $C005. Any number of STEPs therefore keeps moving the PC by
// about 4 KB or more, while 50 rows cover a few hundred bytes at most.
struct SteppedTarget {
    SteppedTarget() {
        // The command set needs a hub when it is built, and the windows need the command set, so
        // the hub chain starts without its end and gets the windows here, before anything can
        // refresh them.
        forward.set_next(&windows);
        loop.messages().output_enabled = true;
        // Flash of three-byte instructions; JMPs at unaligned places lead the PC out of view
        // at every step.
        std::vector<std::uint8_t> code;
        // 4096 copies of a three-byte extended-address LDA fill $C000-$EFFF; the JMPs below
        // overwrite parts of them.
        for (int i = 0; i < 0x3000 / 3; ++i) code.insert(code.end(), {0xC6, 0x12, 0x34});
        target.load(0xC000, code);
        target.load(0xC005, {0xCC, 0xD0, 0x0B});
        target.load(0xD00B, {0xCC, 0xE0, 0x03});
        target.load(0xE003, {0xCC, 0xC0, 0x05});
        // The reset vector, high byte first, points at the first JMP. It has to be in place before
        // the reset below.
        target.load(0xFFFE, {0xC0, 0x05});
        target.connect();
        commands.reset_and_connect();
        // 50 rows of 15 pixels, in both windows.
        for (int n = 1; n <= 2; ++n) windows.code_windows().window(n).set_client_size(40 + 1 + 60 * 8, 50 * 15);
        // One STEP outside the measurement, so the counted steps start with windows that were
        // already sized and listed. Its transfers are dropped when the benchmark clears the
        // counter.
        loop.type_line("STEP");
    }
    // The 64-byte cache lines (bases aligned to 16) the rows shown by window 1 span.
    std::uint64_t lines_shown() {
        // Counts from the aligned base to the last byte shown. With a first row at $C005 and a
        // last byte at $C09A the base is $C000, and $9A / 64 + 1 gives 3 lines.
        ui::CodeWindowModel& w = windows.code_windows().window(1);
        const auto first = *w.code_window_line_address(w.top_row());
        const auto last_row = w.top_row() + w.visible_rows() - 1;
        const auto last = *w.code_window_line_address(last_row) + 2;  // the last row's last byte
        const std::uint32_t base = first & ~0xFu;
        return (last - base) / 64 + 1;
    }

    // The order of these members matters: each is built from ones declared above it, and the
    // windows, which come last, are destroyed first.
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

// Sets the transfers of all code window rebuilds in a STEP against the lines of window 1 alone, so
// the limit also requires that window 2 adds no reads beyond that number.
void BM_RefreshAfterStep(benchmark::State& state) {
    SteppedTarget t;
    double worst = 0;
    std::uint64_t steps = 0, transfers = 0, lines = 0;
    for (auto _ : state) {
        // Cleared for each step, since the limit applies to a single refresh and not to the sum.
        t.hub.transfers = 0;
        t.loop.type_line("STEP");
        const auto shown = t.lines_shown();
        // Three transfers for three lines give 1.0, which passes; a fourth would give 1.33. The
        // worst step is kept because an average could hide it.
        worst = std::max(worst, static_cast<double>(t.hub.transfers) / static_cast<double>(shown));
        transfers += t.hub.transfers;
        lines += shown;
        ++steps;
    }
    state.counters["transfers_per_refresh"] = static_cast<double>(transfers) / static_cast<double>(steps);
    state.counters["cache_lines_shown"] = static_cast<double>(lines) / static_cast<double>(steps);
    state.counters["worst_transfers_per_line"] = worst;
    if (worst > 1.0) state.SkipWithError("a refresh cost more than one transfer per cache line shown");
}
// A fixed count, since transfers are measured and not time: 300 steps are 100 rounds of the three
// jumps.
BENCHMARK(BM_RefreshAfterStep)->Iterations(300);

// ---- rows of a window over a large image ----

class ImageHost final : public ui::CodeWindowHost {
public:
    // The disassembler is given the address of namer_, so namer_ must stay declared before it.
    ImageHost(TargetMemory& memory, debuginfo::MapFacade& map) : map_(map), namer_(map), disassembler_(memory, &namer_) {}
    std::uint32_t pc_value = 0x1000;
    bool target_running() const override { return false; }
    std::uint32_t pc() override { return pc_value; }
    // The address is passed by reference and moves on to the next instruction, which is how
    // successive rows are found.
    void disassemble(std::uint32_t& address, std::string& line) override { disassembler_.disassemble_at(address, line); }
    bool breakpoint_at(std::uint32_t) override { return false; }
    bool breakpoint_at_line(const ui::CodeLine&) override { return false; }
    bool counter_at(std::uint32_t) override { return false; }
    bool debug_info_loaded() override { return map_.map_loaded(); }
    std::optional<ui::CodeLine> source_line(std::uint32_t address) override {
        // A successful lookup leaves its answer in the facade's result, which is read at once,
        // before another lookup can replace it.
        if (!map_.map_find_line(address)) return std::nullopt;
        return ui::CodeLine{map_.result.file_index, map_.result.line};
    }
    std::optional<std::uint32_t> line_address(const ui::CodeLine& l) override {
        return map_.map_line_address(l.module, l.line);
    }
    std::string module_file_name(int) override { return {}; }
    // No module resolves to a file, so no source text is read from disk during the timing.
    std::optional<std::filesystem::path> find_module_file(int) override { return std::nullopt; }

private:
    // Labels of the map; the disassembler prints the address where there is none.
    class Namer final : public AddressNamer {
    public:
        explicit Namer(debuginfo::MapFacade& map) : map_(map) {}
        std::string_view label_at(std::uint32_t address) const override {
            // The map gives back the plain hex address when it has no label there; that case is
            // turned into an empty view. The view points into label_ and holds only until the next
            // call.
            label_ = map_.map_address_to_label(address);
            return label_ == map_.plain_hex(address) ? std::string_view() : std::string_view(label_);
        }

    private:
        debuginfo::MapFacade& map_;
        // Mutable because label_at is const, yet the text must outlive the call that returns a
        // view of it.
        mutable std::string label_;
    };
    debuginfo::MapFacade& map_;
    Namer namer_;
    Hcs08Disassembler disassembler_;
};

class NoActions final : public ui::WindowActions {
public:
    void execute_command(std::string_view) override {}
    void status_line(std::string_view) override {}
    void report_error(ErrorMessage) override {}
    void focus_command_box(char) override {}
    std::optional<std::string> input_box(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<std::size_t> pick(std::string_view, const std::vector<std::string>&) override { return std::nullopt; }
};

void BM_BuildRowsLargeImageManySymbols(benchmark::State& state) {
    FlatMemory memory(0xFF);
    std::mt19937 rng(5);
    // The fixed seed gives the same 60 KB of instructions on every run, so timings can be
    // compared.
    for (std::uint32_t a = 0x1000; a < 0x10000; ++a) memory.write_memory_byte(a, static_cast<std::uint8_t>(rng()));
    VirtualClock clock;
    NoPump pump;
    SessionState session{clock, pump};
    debuginfo::SessionDebugContext context{session};
    debuginfo::DebugInformation info{context, testing::hcs08_debug_setup()};
    std::vector<debuginfo::MapEntry> entries;
    // A label every 6 bytes: the last one, 9999, lies at $FA5A, still inside the image, and its
    // line number 10000 fits 16 bits.
    for (int i = 0; i < 10000; ++i)
        entries.push_back({0x1000 + static_cast<std::uint32_t>(i) * 6, 1, static_cast<std::uint16_t>(i + 1),
                           "LABEL_" + std::to_string(i)});
    info.map_file().load_map_bytes("big.map", debuginfo::build_map_file({"big.asm"}, entries));
    ImageHost host(memory, info.map());
    NoActions actions;
    ui::CodeWindowShared shared;
    ui::CodeWindowModel window(1, host, actions, shared);
    window.set_client_size(40 + 1 + 60 * 8, 50 * 15);
    std::uint32_t pc = 0x1000;
    for (auto _ : state) {
        // The result stays in $1000-$FDFF, leaving over 512 bytes above the PC for the rows. The
        // product stays below 2^32, so it does not wrap. From $1000 the first value is $6CCF.
        pc = 0x1000 + (pc * 7919 + 1231) % 0xEE00;  // somewhere new every time
        // Set before the refresh, because the window asks the host for the PC.
        host.pc_value = pc;
        window.RefreshForced();
        // Index 49 is the last of the 50 rows, so the window has to supply its full height.
        benchmark::DoNotOptimize(window.get_discode_Listbox_string(49));
    }
    state.counters["rows"] = static_cast<double>(window.visible_rows());
}
BENCHMARK(BM_BuildRowsLargeImageManySymbols)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnok::hcs08

BENCHMARK_MAIN();
