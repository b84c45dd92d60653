/*
 * Keeps what a status source reports to its sink as a list of events in call order, so a test can
 * compare the whole sequence afterwards.
 */
#pragma once
// Fixtures shared by the session core tests.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/status_output.h"
#include "testing/temp_dir.h"

namespace varnok::testing {

// Records every sink event.
class RecordingSink final : public StatusSink {
public:
    struct Event {
        char kind;  // 'A' added, 'C' changed
        std::string text;
        bool open;
    };
    void line_added(std::string_view text, bool open) override {
        // The text is copied because a string_view may not outlive the call. The hook runs after
        // the push, so it finds this event in events.back().
        events.push_back({'A', std::string(text), open});
        if (on_event) on_event();
    }
    void last_line_changed(std::string_view text, bool open) override {
        events.push_back({'C', std::string(text), open});
        if (on_event) on_event();
    }
    void beep() override { ++beeps; }
    std::vector<Event> events;
    int beeps = 0;
    std::function<void()> on_event;
};

using test::TempDir;

using test::read_file;

} // namespace varnok::testing
