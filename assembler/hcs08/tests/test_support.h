#pragma once
// A scratch folder per test and a way to run the assembler in it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/hcs08/assembler.h"

namespace varnok::asm08::test {

class RecordingView : public ProgressView {
public:
    void show_status(std::string_view text, bool error) override {
        status = text;
        status_error = error;
    }
    void show_status_detail(std::string_view text) override { detail = text; }
    void show_current_file(std::string_view name) override { files.emplace_back(name); }
    void enable_ok_button() override { ok_button = true; }
    void place_window(bool visible) override { shown = visible; }
    void process_events() override {
        if (abort_after > 0 && ++events >= abort_after) abort = true;
    }
    bool abort_requested() const override { return abort; }

    std::string status, detail;
    bool status_error = false, ok_button = false, shown = false, abort = false;
    std::vector<std::string> files;
    int abort_after = 0;
    int events = 0;
};

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("asm08-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

    void write(const std::string& name, const std::string& text) const {
        const auto p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
    // Names of the folder's entries, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    RunResult run(std::vector<std::string> args, RecordingView* view = nullptr, MemoryRefusal refuse = {}) {
        RecordingView local;
        RunHooks hooks;
        hooks.refuse_memory = std::move(refuse);
        hooks.clock = [] { return DateTime{2024, 5, 6, 7, 8, 9}; };
        lines.clear();
        hooks.on_line = [this](const EncodedLine& l) { lines.push_back(l); };
        return run_assembly(args, view ? *view : local, hooks);
    }
    // Bytes of all pass-2 lines, in order.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        for (const auto& l : lines) out.insert(out.end(), l.bytes.begin(), l.bytes.end());
        return out;
    }

    std::vector<EncodedLine> lines;

private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

inline std::string hex_bytes(const std::vector<std::uint8_t>& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (auto v : b) {
        s += d[v >> 4];
        s += d[v & 15];
    }
    return s;
}

// Assembles `source` as T.ASM with `opts` after the name and gives the bytes of pass 2 in
// hex; a run that fails is a test failure.
inline std::string bytes_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    d.write("T.ASM", source);
    std::vector<std::string> args = {"T.ASM"};
    args.insert(args.end(), opts.begin(), opts.end());
    const RunResult r = d.run(args);
    EXPECT_EQ(r.outcome, RunResult::Outcome::success) << source << "\n" << d.read("T.err");
    return hex_bytes(d.bytes());
}

// Assembles `source` as T.ASM with "^" and `opts`: the exit code is the error number.
inline int error_of(ScratchDir& d, const std::string& source, const std::vector<std::string>& opts = {}) {
    d.write("T.ASM", source);
    std::vector<std::string> args = {"T.ASM", "^"};
    args.insert(args.end(), opts.begin(), opts.end());
    return d.run(args).exit_code;
}

// Lines of a text file.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace varnok::asm08::test
