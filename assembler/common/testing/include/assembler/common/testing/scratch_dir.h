#pragma once
// Test helpers both assemblers' tests use: a scratch folder per test that is also the
// current folder while it lives, and a progress view that records what a run shows.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/common/listing.h"
#include "assembler/common/program.h"
#include "assembler/common/progress_view.h"

namespace varnok::assembler::testing {

class RecordingView : public ProgressView {
public:
    void show_status(std::string_view text, bool error) override {
        status = text;
        status_error = error;
    }
    void show_status_detail(std::string_view text) override { detail = text; }
    void show_current_file(std::string_view name) override { files.emplace_back(name); }
    void show_total_lines(std::uint32_t total) override { total_lines = total; }
    void enable_ok_button() override { ok_button = true; }
    void place_window(bool visible) override { shown = visible; }
    void process_events() override {
        if (abort_after > 0 && ++events >= abort_after) abort = true;
    }
    bool abort_requested() const override { return abort; }

    std::string status, detail;
    bool status_error = false, ok_button = false, shown = false, abort = false;
    std::vector<std::string> files;
    std::uint32_t total_lines = 0;
    int abort_after = 0;
    int events = 0;
};

class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "asm-test") {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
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
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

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

private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

inline std::string hex_bytes(const std::vector<std::uint8_t>& b);

// A scratch folder that runs an assembler in it (with a fixed clock) and keeps the lines
// its pass 2 encoded. `Hooks` and `Line` are the assembler's run hooks and encoded line.
template <class Hooks, class Line>
class AssemblerScratch : public ScratchDir {
public:
    using RunFunction = RunResult (*)(std::span<const std::string>, ProgressView&, const Hooks&);
    using Refusal = decltype(Hooks::refuse_memory);

    AssemblerScratch(const std::string& prefix, RunFunction run, std::string result_name)
        : ScratchDir(prefix), run_(run), result_name_(std::move(result_name)) {}

    RunResult run(std::vector<std::string> args, RecordingView* view = nullptr, Refusal refuse = {}) {
        RecordingView local;
        Hooks hooks;
        hooks.refuse_memory = std::move(refuse);
        hooks.clock = [] { return DateTime{2024, 5, 6, 7, 8, 9}; };
        lines.clear();
        hooks.on_line = [this](const Line& l) { lines.push_back(l); };
        return run_(args, view ? *view : local, hooks);
    }
    // Bytes of all pass-2 lines, in order.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        for (const auto& l : lines) out.insert(out.end(), l.bytes.begin(), l.bytes.end());
        return out;
    }
    // Assembles `source` as T.ASM with `opts` after the name and gives the bytes of pass 2
    // in hex; a run that fails is a test failure.
    std::string bytes_of(const std::string& source, const std::vector<std::string>& opts = {}) {
        write("T.ASM", source);
        std::vector<std::string> args = {"T.ASM"};
        args.insert(args.end(), opts.begin(), opts.end());
        const RunResult r = run(args);
        EXPECT_EQ(r.outcome, RunResult::Outcome::success) << source << "\n" << read(result_name_);
        return hex_bytes(bytes());
    }
    // Assembles `source` as T.ASM with "^" and `opts`: the exit code is the error number.
    int error_of(const std::string& source, const std::vector<std::string>& opts = {}) {
        write("T.ASM", source);
        std::vector<std::string> args = {"T.ASM", "^"};
        args.insert(args.end(), opts.begin(), opts.end());
        return run(args).exit_code;
    }

    std::vector<Line> lines;

private:
    RunFunction run_;
    std::string result_name_;
};

// Lets files grow to `bytes` and makes every later write fail (EFBIG) the way a full disk
// does, for this process only and until destroyed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previous_signal_)(int);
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

// Lines of a text file.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace varnok::assembler::testing
