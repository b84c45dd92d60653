#pragma once
// A status sink that keeps the lines a test's status output shows (the last one as it was
// last changed) and counts the beeps.
#include <string>
#include <string_view>
#include <vector>

#include "base/status_output.h"

namespace varnok::test {

class LineSink final : public StatusSink {
public:
    void line_added(std::string_view text, bool) override { lines.emplace_back(text); }
    void last_line_changed(std::string_view text, bool) override {
        if (!lines.empty()) lines.back() = std::string(text);
    }
    void beep() override { ++beeps; }
    std::vector<std::string> lines;
    int beeps = 0;
};

} // namespace varnok::test
