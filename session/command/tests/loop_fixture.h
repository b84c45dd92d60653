#pragma once
// A command loop wired to a recording status sink, a virtual clock and a temporary
// working folder; transcripts compare the status lines a run of input lines produces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "session/command/command_loop.h"
#include "base/session_state.h"
#include "base/status_output.h"
#include "test_table.h"
#include "testing/temp_dir.h"

namespace varnok::testing {

// Runs an action on a given pump step (e.g. ESC typed while a macro plays).
class ScriptedPump final : public EventPump {
public:
    void process_events() override {
        ++steps;
        auto it = actions.find(steps);
        if (it != actions.end()) it->second();
    }
    std::uint64_t steps = 0;
    std::map<std::uint64_t, std::function<void()>> actions;
};

// Records every target command it is given; an optional action runs inside it.
class RecordingTarget final : public TargetCommandSet {
public:
    void execute_target_command(CommandContext& context) override {
        codes.push_back(context.command.command_code);
        values.push_back(context.parameters.result.not_evaluated ? std::nullopt
                                                                : std::optional(context.parameters.result.value));
        if (action) action(context);
    }
    void invalidate_read_cache() override { ++invalidations; }
    std::vector<int> codes;
    std::vector<std::optional<std::int32_t>> values;
    int invalidations = 0;
    std::function<void(CommandContext&)> action;
};

using test::TempDir;

class LoopFixture : public ::testing::Test {
protected:
    LoopFixture()
        : state(clock, pump),
          sink([this](std::string_view line) { lines.emplace_back(line); }),
          status(state, &sink),
          tables(kTestTable),
          loop(state, status, tables) {
        setenv("VARNOK_CONFIG_DIR", dir.path().c_str(), 1);
        std::filesystem::create_directories(dir.path() / "prog");
        std::filesystem::create_directories(dir.path() / "work");
        state.set_program_directory((dir.path() / "prog").string());
        state.working_directory = (dir.path() / "work").string();
        loop.set_dialogs(&dialogs);
        loop.messages().output_enabled = true;
    }

    // Types each line and returns the status lines they produced.
    std::vector<std::string> run(const std::vector<std::string>& input) {
        lines.clear();
        for (const auto& l : input) loop.type_line(l);
        return lines;
    }

    TempDir dir;
    VirtualClock clock;
    ScriptedPump pump;
    SessionState state;
    std::vector<std::string> lines;
    CallbackStatusSink sink;
    StatusOutput status;
    CommandTables tables;
    ScriptedDialogs dialogs;
    CommandLoop loop;
};

} // namespace varnok::testing
