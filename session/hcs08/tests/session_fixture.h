/*
 * Builds a whole debugger session in memory for the command tests: typed lines go through the real
 * command loop and command set to a fake target, and the status lines come back as a list of
 * strings. The clock, event pump, keyboard, dialogs and debug information are fakes that a test
 * scripts through public fields before it types a command. The constructor connects the target and
 * clears the output, so a test starts with the reset vector at 0x0100 and an empty transcript.
 * Members depend on those declared before them, so their order matters.
 */
#pragma once
// A command loop with the HCS08 target command set over the fake target, a virtual clock,
// scripted keys and dialogs; transcripts compare the status lines a run of input lines gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "session/command/command_loop.h"
#include "session/hcs08/command_set.h"
#include "fake_target.h"
#include "testing/temp_dir.h"

namespace varnok::hcs08::testing {

using test::TempDir;

// A pump whose terminating() can be switched on (the program is being closed).
class SwitchPump final : public EventPump {
public:
    void process_events() override {
        ++steps;
        // Zero means never. Otherwise closing is set on the step with that number and stays set,
        // and it is set before on_step runs, so the hook already sees the new state.
        if (terminate_at != 0 && steps >= terminate_at) closing = true;
        if (on_step) on_step();
    }
    bool terminating() const override { return closing; }
    std::uint64_t steps = 0;
    std::uint64_t terminate_at = 0;
    bool closing = false;
    // What the program's timers would do between events.
    std::function<void()> on_step;
};

// The debug information of a loaded program: labels, lines and object records given by the test.
class FakeDebugInfo final : public TargetDebugInfo {
public:
    std::map<std::string, std::uint32_t> labels;
    std::map<std::uint32_t, SourceLineKey> lines;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> objects;
    bool loaded = false;
    bool load_ok = true;
    std::vector<std::string> loads;
    std::size_t next_ = 0;

    std::optional<std::uint32_t> label_address(std::string_view name) override {
        auto it = labels.find(std::string(name));
        if (it == labels.end()) return std::nullopt;
        return it->second;
    }
    // Searches by value, so when two labels share an address the first in name order is returned.
    // Without a match the low 16 bits are given as four hex digits: 0x10406 becomes 0406.
    std::string address_label(std::uint32_t address) override {
        for (const auto& [n, a] : labels)
            if (a == address) return n;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", address & 0xFFFF);
        return buf;
    }
    std::optional<SourceLineKey> source_line(std::uint32_t address) override {
        auto it = lines.find(address);
        if (it == lines.end()) return std::nullopt;
        return it->second;
    }
    bool debug_info_loaded() const override { return loaded; }
    // Lowers the flag alone; the labels, lines and object records a test has set can still be
    // looked up.
    void clear_all() override { loaded = false; }
    bool load(const std::string& name) override {
        // The name is kept even when load_ok makes the load fail, and a failed load also leaves
        // loaded false.
        loads.push_back(name);
        loaded = load_ok;
        return load_ok;
    }
    void first_object_record() override { next_ = 0; }
    // Walks the objects from the position next_ holds; first_object_record() rewinds it. The data
    // is a view into the objects vector, so a test must not change that vector while a caller is
    // still using a record. At the end the two outputs are left untouched.
    bool next_object_record(std::uint32_t& address, std::span<const std::uint8_t>& data) override {
        if (next_ >= objects.size()) return false;
        address = objects[next_].first;
        data = objects[next_].second;
        ++next_;
        return true;
    }
};

class RecordingUi final : public Hcs08SessionUi {
public:
    std::vector<ModalResult> answers;  // front first; empty answers Cancel
    int dialogs_shown = 0;
    std::vector<std::string> boxes;
    std::string voltage;
    std::function<void()> on_show;
    ModalResult show_connection_dialog(int&) override {
        ++dialogs_shown;
        // Runs after the count is raised and before an answer is taken, so a hook can tell which
        // dialog this is and can still add an answer or repair the target.
        if (on_show) on_show();
        if (answers.empty()) return ModalResult::closed;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void error_box(std::string_view text) override { boxes.emplace_back(text); }
    void show_target_voltage(std::string_view v) override { voltage = std::string(v); }

    // The program's services, when a test gives them.
    TerminalPort* terminal = nullptr;
    RemoteControl* remote = nullptr;
    std::function<bool(const std::function<bool()>&)> terminal_window;
    Hcs08LoadDialog* loader = nullptr;
    Hcs08LoadDialog* load_dialog() override { return loader; }
    TerminalPort* terminal_port() override { return terminal; }
    RemoteControl* remote_control() override { return remote; }
    // Returns false when a test has given no window function, which tells the caller that no
    // window was shown.
    bool show_terminal_window(const std::function<bool()>& poll) override {
        return terminal_window && terminal_window(poll);
    }
};

class Hcs08Fixture : public ::testing::Test {
protected:
    Hcs08Fixture()
        : state(clock, pump),
          sink([this](std::string_view line) {
              // Lines that begin with > are left out of the transcript; empty lines are kept.
              if (line.empty() || line[0] != '>') lines.emplace_back(line);
          }),
          status(state, &sink),
          tables(target_command_table()),
          loop(state, status, tables),
          target(&clock),
          cmds(loop, target, target, &ui, &info) {
        // The environment belongs to the whole process, so the final 1 is needed to replace the
        // directory left by an earlier test. Configuration then stays inside this test's own
        // folder.
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        state.set_program_directory(dir.path().string());
        state.program.title = "BREVIKHCS08 - HCS08 In-Circuit Debugger";
        state.program.version = "Version 1.46";
        state.working_directory = dir.path().string();
        state.set_keyboard(&keys);
        loop.set_dialogs(&dialogs);
        loop.messages().output_enabled = true;
        // Reset vector 0x0100; the program area is RAM so software breakpoints work.
        target.load(0xFFFE, {0x01, 0x00});
        target.connect();
        // Must follow the loading of the reset vector, because the reset takes the starting PC
        // from it.
        cmds.reset_and_connect();
        // Drops what connecting printed, so tests that read lines directly see their own output
        // alone.
        lines.clear();
    }

    std::vector<std::string> run(const std::vector<std::string>& input) {
        // The result covers the lines of this call and nothing earlier. It is a copy, so a later
        // run() does not change a transcript a test has kept.
        lines.clear();
        for (const auto& l : input) loop.type_line(l);
        return lines;
    }
    std::vector<std::string> run(const char* input) { return run(std::vector<std::string>{input}); }
    std::vector<std::string> run_line(const std::string& input) { return run(std::vector<std::string>{input}); }

    // Declared first and therefore destroyed last, after the objects that were given its path.
    TempDir dir;
    VirtualClock clock;
    SwitchPump pump;
    SessionState state;
    ScriptedKeyboard keys;
    std::vector<std::string> lines;
    CallbackStatusSink sink;
    StatusOutput status;
    CommandTables tables;
    ScriptedDialogs dialogs;
    CommandLoop loop;
    FakeHcs08 target;
    RecordingUi ui;
    FakeDebugInfo info;
    // Takes references or pointers to the loop, target, UI and debug information, so it has to
    // come after them.
    Hcs08CommandSet cmds;
};

}  // namespace varnok::hcs08::testing
