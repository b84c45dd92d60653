/*
 * Gives each test its own temporary directory tree and a session state pointed at it, and collects
 * status lines in a vector the test can compare.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "base/session_state.h"
#include "base/status_output.h"
#include "testing/temp_dir.h"

namespace varnok::testing {

class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
        : state(clock, pump), sink([this](std::string_view l) { lines.emplace_back(l); }),
          status(state, &sink) {
        // The variable is process-wide and outlives the fixture; the final 1 lets each new fixture
        // replace the previous one's path.
        setenv("VARNOK_CONFIG_DIR", (root / "prog").c_str(), 1);
        std::filesystem::create_directories(root / "prog");
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "work");
        state.set_program_directory((root / "prog").string());
        state.data_directory = (root / "data").string();
        state.working_directory = (root / "work").string();
    }
    void write(const std::string& rel, const std::string& text) { dir.write(rel, text); }
    std::string read(const std::string& rel) { return dir.read(rel); }

    // Members initialise in declaration order, so keep it: root needs dir, state takes clock and
    // pump, and status takes state and sink.
    test::TempDir dir;
    std::filesystem::path root = dir.path();
    VirtualClock clock;
    NullEventPump pump;
    SessionState state;
    std::vector<std::string> lines;
    CallbackStatusSink sink;
    StatusOutput status;
};

} // namespace varnok::testing
