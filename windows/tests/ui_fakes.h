/*
 * Stands in for target memory, window actions and the event pump, so that model code can run in a
 * plain test process. Calls arrive through the overridden interfaces and end in public members,
 * which a test fills beforehand and checks afterwards. Memory accesses of every width share one
 * map of byte cells, with the high byte at the lower address. Nothing is reset between calls, so
 * counts and records grow for as long as the object lives.
 */
#pragma once
// Fakes of the window models' surroundings for the model tests: target memory in the host,
// window actions recorded, status lines collected, no event pump.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/event_pump.h"
#include "session/target_commands/target_session.h"
#include "windows/window_actions.h"
#include "testing/status_lines.h"

namespace varnok::ui::test {

// Target memory of any width: unwritten cells read 0; reads and writes are counted.
class FakeMemory final : public TargetMemoryAccess {
public:
    std::map<std::uint32_t, std::uint16_t> cells;
    std::uint64_t reads = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;  // address, value
    bool enabled = false;
    int invalidations = 0;

    bool cache_enabled() const override { return enabled; }
    void set_cache_enabled(bool on) override { enabled = on; }
    void invalidate_cache() override { ++invalidations; }
    // Returns the cell unmasked, so a test can load a value above 0xFF, such as 256, and the
    // caller sees it. The word and long reads mask each cell to its low byte and lose that mark.
    std::uint16_t read_memory_byte(std::uint32_t a) override {
        ++reads;
        const auto it = cells.find(a);
        return it == cells.end() ? 0 : it->second;
    }
    std::uint16_t read_memory_word(std::uint32_t a) override {
        return static_cast<std::uint16_t>((read_memory_byte(a) & 0xFF) << 8 | (read_memory_byte(a + 1) & 0xFF));
    }
    // Built from two word reads, so one call adds four to the read count.
    std::uint32_t read_memory_long(std::uint32_t a) override {
        return std::uint32_t{read_memory_word(a)} << 16 | read_memory_word(a + 2);
    }
    void write_memory_byte(std::uint32_t a, std::uint8_t v) override {
        cells[a] = v;
        writes.emplace_back(a, v);
    }
    void write_memory_word(std::uint32_t a, std::uint16_t v) override {
        cells[a] = v >> 8;
        cells[a + 1] = v & 0xFF;
        writes.emplace_back(a, v);
    }
    // Stores four byte cells but records a single write: 0x12345678 at 0x100 puts 0x12 in cell
    // 0x100 and 0x78 in cell 0x103.
    void write_memory_long(std::uint32_t a, std::uint32_t v) override {
        for (int i = 0; i < 4; ++i) cells[a + static_cast<std::uint32_t>(i)] = (v >> (24 - 8 * i)) & 0xFF;
        writes.emplace_back(a, v);
    }
    void load(std::uint32_t a, std::initializer_list<std::uint16_t> bytes) {
        for (auto b : bytes) cells[a++] = b;
    }
};

class RecordingActions final : public WindowActions {
public:
    void execute_command(std::string_view line) override { commands.emplace_back(line); }
    void status_line(std::string_view text) override { status.emplace_back(text); }
    void report_error(ErrorMessage m) override { errors.push_back(static_cast<int>(m)); }
    void focus_command_box(char key) override { keys.push_back(key); }
    std::optional<std::string> input_box(std::string_view, std::string_view) override {
        // An empty queue gives the same result as a queued nullopt: no answer.
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::size_t> pick(std::string_view, const std::vector<std::string>&) override { return std::nullopt; }
    std::vector<std::string> commands, status;
    std::vector<int> errors;
    std::string keys;
    std::deque<std::optional<std::string>> answers;
};

using LineSink = ::varnok::test::LineSink;

class NoPump final : public EventPump {
public:
    void process_events() override {}
};

}  // namespace varnok::ui::test
