// Runs the real Wendle and Strelka programs on temporary files and processes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/process_runner.h"
#include "testing/temp_dir.h"

namespace varnok::tools {
namespace {

namespace fs = std::filesystem;

const std::string wendle = VARNOK_WENDLE;
const std::string strelka = VARNOK_STRELKA;
const std::string helper = VARNOK_TOOLS_HELPER;

using test::read_file;

class ToolsExecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The programs under test are separate executables: a missing or unrunnable one would
        // otherwise only show as every run failing with empty output.
        for (const std::string& program : {wendle, strelka, helper})
            ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program << ": " << std::strerror(errno);
    }

    fs::path write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
    // Run a program with its standard output and error captured.
    ProcessExit run(std::vector<std::string> argv) {
        ProcessOptions o;
        o.working_dir = dir;
        o.stdout_to = {OutputMode::overwrite, dir / "captured.out"};
        o.stderr_to = {OutputMode::overwrite, dir / "captured.err"};
        return ProcessRunner::run(argv, o);
    }
    std::string out() { return read_file(dir / "captured.out"); }
    std::string err() { return read_file(dir / "captured.err"); }

    // Start the helper holding a lock and wait (bounded) until it holds it.
    ChildProcess hold_lock(const std::string& kind, const fs::path& file, const std::string& ms) {
        const fs::path ready = dir / ("ready-" + kind);
        StartResult s = ProcessRunner::start({helper, "lock", kind, file.string(), ms, ready.string()});
        EXPECT_TRUE(s) << s.error;
        // The bound (a minute) is only reached by a hang.
        for (int i = 0; i < 6000 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(ready)) << "the helper never took the lock";
        return std::move(s.process);
    }

    test::TempDir temp;
    fs::path dir = temp.path();
};

TEST_F(ToolsExecTest, WendleArgumentsAndMissingFiles) {
    write("Build.ELF", "x");
    fs::create_directory(dir / "Folder.elf");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string output;
    } cases[] = {
        {{}, 2, "Error : No filename specified. Syntax:   WENDLE  FILENAME.ELF\n"},
        {{"  "}, 2, "Error : No filename specified. Syntax:   WENDLE  FILENAME.ELF\n"},
        {{"*.ELF"}, 3, "Error : File not found. \n"},
        {{"Build.?LF"}, 3, "Error : File not found. \n"},
        {{"missing.elf"}, 3, "Error : File not found. \n"},
        {{".\\build.elf"}, 0,
         "Waiting for .\\build.elf to exist and be available for reading... (5 seconds max)...\n"},
        // A folder never opens for writing: the wait ends after five seconds and says so.
        {{"Folder.elf"}, 1,
         "Waiting for Folder.elf to exist and be available for reading... (5 seconds max)...\n"
         "Timed out : Folder.elf could not be opened within 5 seconds.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{wendle};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessExit e = run(argv);
        ASSERT_EQ(e.kind, ProcessExit::Kind::exited) << e.error;
        EXPECT_EQ(e.code, c.code) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(out(), c.output);
    }
}

TEST_F(ToolsExecTest, WendleWaitsForALockReleasedWhileItWaits) {
    const fs::path file = write("out.s19", "S9030000FC\n");
    // The holder lets go once Wendle has looked at the file and found it locked.
    ChildProcess holder = hold_lock("flock", file, "probed");
    ProcessExit e = run({wendle, "out.s19"});
    EXPECT_EQ(e.code, 0);
    // The holder ended on Wendle's look, not on its own bound: the wait really followed the lock.
    ProcessExit h = holder.wait();
    EXPECT_EQ(h.code, 0);
}

TEST_F(ToolsExecTest, WendleGivesUpOnALockHeldPastTheLimit) {
    const fs::path file = write("err.log", "");
    ChildProcess holder = hold_lock("fcntl", file, "60000");
    ProcessExit e = run({wendle, file.string()});
    EXPECT_EQ(e.code, 1);
    EXPECT_FALSE(holder.poll()) << "the lock was released early";
    holder.kill(true);
    holder.wait();
}

// Writes a parameter file and runs Strelka on it.
TEST_F(ToolsExecTest, StrelkaModes) {
    write("out.txt", "old out\n");
    write("err.txt", "old err\n");
    struct Case {
        const char* what;
        std::string out_line, err_line, mode, chars;
        std::string expect_out, expect_err;
    } cases[] = {
        {"overwrite, win98 chars", "out.txt", "err.txt", "OVERWRITE", "WIN98CHAR", "-DBOARD=2\nx.c\n", "E=1\n"},
        {"append, normal chars", "OUT.TXT", "Err.txt", "APPEND", "NORMALCHAR",
         "-DBOARD=2\nx.c\n-DBOARD$$EQ$$2\nx.c\n", "E=1\nE$$EQ$$1\n"},
        {"any other mode appends", "out.txt", "err.txt", "whatever", "normalchar",
         "-DBOARD=2\nx.c\n-DBOARD$$EQ$$2\nx.c\n-DBOARD$$EQ$$2\nx.c\n", "E=1\nE$$EQ$$1\nE$$EQ$$1\n"},
        {"both streams to one file", "both.txt", "both.txt", "OVERWRITE", "WIN98CHAR",
         "-DBOARD=2\nx.c\n", "E=1\n"},
    };
    for (const auto& c : cases) {
        const fs::path params = write("params.txt", helper + "\nprint -DBOARD$$EQ$$2\nx.c err:E$$EQ$$1\nNUL\n" +
                                                        c.out_line + "\n" + c.err_line + "\n" + c.mode +
                                                        "\n" + c.chars + "\n");
        ProcessExit e = run({strelka, params.string()});
        ASSERT_EQ(e.kind, ProcessExit::Kind::exited) << c.what << ": " << e.error;
        EXPECT_EQ(e.code, 0) << c.what;
        EXPECT_EQ(err(), "") << c.what;
        if (c.out_line == c.err_line) {
            EXPECT_EQ(read_file(dir / "both.txt"), "-DBOARD=2\nx.c\nE=1\n") << c.what;
        } else {
            EXPECT_EQ(read_file(dir / "out.txt"), c.expect_out) << c.what;
            EXPECT_EQ(read_file(dir / "err.txt"), c.expect_err) << c.what;
        }
    }
}

TEST_F(ToolsExecTest, StrelkaKeepsInheritedStreamsForNul) {
    const fs::path params = write("p.txt", helper + " print \"two words\" err:e\nNUL\nNUL\nNUL\nOVERWRITE\nNORMALCHAR\n");
    ProcessExit e = run({strelka, params.string()});
    EXPECT_EQ(e.code, 0) << e.error;
    EXPECT_EQ(out(), "two words\n");
    EXPECT_EQ(err(), "e\n");
}

TEST_F(ToolsExecTest, StrelkaProblemsRunNothingAndSaySo) {
    write("keep.txt", "keep\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string params;   // written to p.txt when not empty
        std::string message;  // expected in Strelka's error output
    } cases[] = {
        {"no argument", {}, "", "no parameter file"},
        {"missing parameter file", {"nothere.txt"}, "", "not found"},
        {"no NUL line", {"p.txt"}, helper + " print x\n", "no \"NUL\" line"},
        {"output folder missing", {"p.txt"}, helper + " print x\nNUL\nnofolder/o.txt\nNUL\nOVERWRITE\nNORMALCHAR\n",
         "nofolder/o.txt"},
        {"program missing", {"p.txt"}, "no-such-tool-varnok -c\nNUL\nkeep.txt\nNUL\nOVERWRITE\nNORMALCHAR\n",
         "Cannot start no-such-tool-varnok"},
        {"unbalanced quote", {"p.txt"}, helper + " print \"x\nNUL\nNUL\nNUL\nOVERWRITE\nNORMALCHAR\n", "unbalanced"},
    };
    for (const auto& c : cases) {
        if (!c.params.empty()) write("p.txt", c.params);
        std::vector<std::string> argv{strelka};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessExit e = run(argv);
        ASSERT_EQ(e.kind, ProcessExit::Kind::exited) << c.what << ": " << e.error;
        EXPECT_EQ(e.code, 0) << c.what;
        EXPECT_NE(err().find(c.message), std::string::npos) << c.what << ": " << err();
        EXPECT_EQ(out(), "") << c.what;
    }
    // The output file of the unstartable program was truncated as OVERWRITE asks, nothing more.
    EXPECT_EQ(read_file(dir / "keep.txt"), "");
}

} // namespace
} // namespace varnok::tools
