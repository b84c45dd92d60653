#pragma once
// Fixtures shared by the session core tests.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/status_output.h"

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

// A fresh temporary folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        static int serial = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("varnok_core_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(::getpid()) + "_" + std::to_string(++serial);
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path write(const std::string& relative, const std::string& content) const {
        const auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace varnok::testing
