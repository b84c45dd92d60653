// Every program answers --help with its usage and --version with its version on standard
// output and ends with 0 at once: nothing else is read, written or started (no display is
// needed, no window opens, no file appears).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/process_runner.h"
#include "testing/program_folder.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;

// One program under test: the name its answers have to show and the path it is started by.
struct ProgramFile {
    std::string name;
    std::string path;
};

// Splits VARNOK_PROGRAMS at commas, then each entry at its first `=`, so `a=/bin/a,b=/bin/b` gives
// two programs. An entry without `=` becomes both name and path, because npos + 1 wraps to 0. An
// empty list gives no programs, which the test refuses.
std::vector<ProgramFile> programs() {
    std::vector<ProgramFile> out;
    std::stringstream list(VARNOK_PROGRAMS);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const auto eq = entry.find('=');
        out.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    return out;
}

using Scratch = test::ProgramFolder;

// Bytes come back unchanged; a file that cannot be opened gives an empty string.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The code stays -1 when the program did not start or did not end by itself, so the check for 0
// fails in both cases.
struct Result {
    int code = -1;
    std::string out, err;
};

// The program run in `dir` without a display, its streams in files there.
Result run(const ProgramFile& program, const fs::path& dir, const fs::path& streams, std::vector<std::string> args) {
    ProcessOptions options;
    options.working_dir = dir;
    options.stdout_to = {OutputMode::overwrite, streams / "out.txt"};
    options.stderr_to = {OutputMode::overwrite, streams / "err.txt"};
    options.stdin_null = true;
    // The empty display variables name no screen to open, and the configuration folder lies inside
    // `dir`, so a settings file written there would show up in entries().
    options.environment = {{"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""},
                           {"QT_QPA_PLATFORM", ""}, {"VARNOK_CONFIG_DIR", (dir / "cfg").string()},
                           {"VARNOK_SIMULATOR", ""}};
    args.insert(args.begin(), program.path);
    StartResult started = ProcessRunner::start(args, options);
    if (!started) {
        ADD_FAILURE() << started.error;
        return {};
    }
    NullEventPump pump;
    // A program that opened a window instead of answering would not end, so the wait is limited to
    // 60 seconds.
    const ProcessExit exit = started.process.wait(system_clock(), pump, std::chrono::seconds(60));
    if (exit.kind != ProcessExit::Kind::exited) {
        // Killed and then waited for, so that no child is still running when the next case starts.
        started.process.kill(true);
        started.process.wait();
        return {};
    }
    return {exit.code, read(streams / "out.txt"), read(streams / "err.txt")};
}

// Collects path names at all depths: comparing two lists shows files added or removed, but not
// changed contents.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    return names;
}

TEST(EveryProgram, AnswersHelpAndVersion) {
    const auto list = programs();
    ASSERT_FALSE(list.empty());
    for (const ProgramFile& p : list) {
        // The option under test stands last in each case, because args.back() picks the checks
        // that apply below.
        struct Case {
            std::vector<std::string> args;
            std::string starts;
        };
        const Case cases[] = {
            {{"--help"}, "Usage: " + p.name},
            {{"--version"}, p.name},
            // Wherever it stands among the other arguments.
            {{"something.asm", "--help"}, "Usage: " + p.name},
            {{"-x", "--version"}, p.name},
        };
        for (const Case& c : cases) {
            // Two folders per case: out.txt and err.txt inside the work folder would themselves
            // count as files that appeared.
            Scratch work, streams;
            const auto before = entries(work.path());
            const Result r = run(p, work.path(), streams.path(), c.args);
            const std::string shown = p.name + " " + c.args.back();
            EXPECT_EQ(r.code, 0) << shown << "\n" << r.out << r.err;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << shown << "\n" << r.out;
            EXPECT_EQ(r.out.back(), '\n') << shown;
            EXPECT_TRUE(r.err.empty()) << shown << "\n" << r.err;
            EXPECT_EQ(entries(work.path()), before) << shown << ": files appeared";
            if (c.args.back() == "--version") {
                EXPECT_NE(r.out.find("(Varnok tools "), std::string::npos) << shown << "\n" << r.out;
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << shown << "\n" << r.out;
            } else {
                EXPECT_NE(r.out.find("Exit code"), std::string::npos) << shown << ": the usage says nothing of exit codes";
            }
        }
    }
}

}  // namespace
}  // namespace varnok
