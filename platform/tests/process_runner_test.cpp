/*
 * Starts a small helper program, shells and names that cannot be run, and checks what the process
 * layer reports about each. A start either yields a process handle or an error text with an errno;
 * the handle is then killed or waited for, and the wait ends in a ProcessExit whose kind says
 * which of its other fields count. Output goes to files in a temporary folder, which are read back
 * once the program has ended. The waits that take a clock and an event pump can return while the
 * program still runs, so those tests kill it and wait again.
 */
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Path of the helper program, set by the build. It works through its arguments in order, as the
// tests show: "out:" and "err:" write a line, "sleep:" takes milliseconds, "exit:" ends it with
// that code.
const std::string child = VARNOK_TEST_CHILD;

TEST(ProcessRunnerTest, ExitCodesAndSignals) {
    struct Case {
        std::vector<std::string> args;
        ProcessExit::Kind kind;
        int code;
    } cases[] = {
        {{child, "exit:0"}, ProcessExit::Kind::exited, 0},
        {{child, "exit:3"}, ProcessExit::Kind::exited, 3},
        {{child, "exit:259"}, ProcessExit::Kind::exited, 259 & 0xFF},  // POSIX keeps 8 bits
    };
    // 259 is 0x103, so the parent sees only the low byte, 3.
    for (const auto& c : cases) {
        ProcessExit e = ProcessRunner::run(c.args);
        EXPECT_EQ(e.kind, c.kind) << c.args[1];
        EXPECT_EQ(e.code, c.code) << c.args[1];
    }
    // A program killed by a signal reports it.
    StartResult s = ProcessRunner::start({child, "sleep:10000"});
    ASSERT_TRUE(s) << s.error;
    // true asks for the signal that cannot be caught, SIGKILL, which is why the wait below must
    // report 9.
    EXPECT_TRUE(s.process.kill(true));
    ProcessExit e = s.process.wait();
    EXPECT_EQ(e.kind, ProcessExit::Kind::signaled);
    EXPECT_EQ(e.signal, 9);
    // A signal is also folded into the code the way shells do it: 128 + 9 = 137.
    EXPECT_EQ(e.code, 137);
    // The wait has already collected the process, so its number may belong to a new one; kill must
    // refuse instead of sending a signal to it.
    EXPECT_FALSE(s.process.kill()); // already ended
}

TEST(ProcessRunnerTest, ProgramThatCannotStartGivesClearError) {
    struct Case {
        std::vector<std::string> args;
        int error_number;
    } cases[] = {
        {{"no-such-program-varnok"}, ENOENT},
        {{"/nonexistent/folder/prog"}, ENOENT},
        {{"/etc/hostname"}, 0},  // not a program: the loader's own reason
    };
    for (const auto& c : cases) {
        StartResult s = ProcessRunner::start(c.args);
        EXPECT_FALSE(s) << c.args[0];
        // Zero in the table means that the errno is left open: it must be set, but which one it is
        // does not matter.
        if (c.error_number) {
            EXPECT_EQ(s.error_number, c.error_number) << c.args[0];
        } else {
            EXPECT_NE(s.error_number, 0) << c.args[0];
        }
        EXPECT_NE(s.error.find("Cannot start " + c.args[0]), std::string::npos) << s.error;
    }
    EXPECT_EQ(ProcessRunner::start({""}).error, "No program named to start");
    EXPECT_FALSE(ProcessRunner::start({}));
    // run has no StartResult to hand back, so a failed start shows up as an exit of kind failed
    // that carries the error text.
    ProcessExit e = ProcessRunner::run({"no-such-program-varnok"});
    EXPECT_EQ(e.kind, ProcessExit::Kind::failed);
    EXPECT_FALSE(e.error.empty());
}

TEST(ProcessRunnerTest, ArgumentsReachTheProgramUnchanged) {
    TempDir dir;
    ProcessOptions o;
    o.stdout_to = {OutputMode::overwrite, dir / "out.txt"};
    // Shell metacharacters are plain text in an argument vector.
    ProcessExit e = ProcessRunner::run({child, "out:a b; echo $HOME `x` \"q\" *"}, o);
    ASSERT_EQ(e.kind, ProcessExit::Kind::exited);
    EXPECT_EQ(read_file(dir / "out.txt"), "a b; echo $HOME `x` \"q\" *\n");
}

TEST(ProcessRunnerTest, RedirectionModes) {
    TempDir dir;
    dir.write("out.txt", "old\n");
    dir.write("err.txt", "old\n");
    ProcessOptions o;
    // The two modes differ only in what happens to the "old" line: overwrite drops it, append
    // keeps it in front.
    o.stdout_to = {OutputMode::overwrite, dir / "out.txt"};
    o.stderr_to = {OutputMode::append, dir / "err.txt"};
    ASSERT_TRUE(ProcessRunner::run({child, "out:1", "err:2"}, o).finished());
    EXPECT_EQ(read_file(dir / "out.txt"), "1\n");
    EXPECT_EQ(read_file(dir / "err.txt"), "old\n2\n");

    // Both streams into one file: neither overwrites the other.
    o.stdout_to = {OutputMode::overwrite, dir / "both.txt"};
    // Two separate opens would each have their own write position starting at 0, and "second"
    // would land on top of "first". The expected text holds only if both streams share one
    // position or append.
    o.stderr_to = {OutputMode::overwrite, dir / "both.txt"};
    ASSERT_TRUE(ProcessRunner::run({child, "out:first", "err:second", "out:third"}, o).finished());
    EXPECT_EQ(read_file(dir / "both.txt"), "first\nsecond\nthird\n");

    // An output file that cannot be created stops the start and names the file.
    o.stdout_to = {OutputMode::overwrite, dir / "no" / "such" / "x.txt"};
    StartResult s = ProcessRunner::start({child, "out:x"}, o);
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("x.txt"), std::string::npos);
}

TEST(ProcessRunnerTest, WorkingFolderAndEnvironment) {
    TempDir dir;
    ProcessOptions o;
    o.working_dir = dir.path();
    o.stdout_to = {OutputMode::overwrite, dir / "o.txt"};
    // The value itself holds an equals sign, so only the first one in "VARNOK_TEST_VALUE=v=1" may
    // separate name and value.
    o.environment = {{"VARNOK_TEST_VALUE", "v=1"}};
    ASSERT_TRUE(ProcessRunner::run({child, "cwd", "env:VARNOK_TEST_VALUE"}, o).finished());
    // The program reports its folder with links resolved, so the expected path must be made
    // canonical too, in case the temporary folder is reached through a link.
    EXPECT_EQ(read_file(dir / "o.txt"), fs::canonical(dir.path()).string() + "\nv=1\n");

    o.working_dir = dir / "missing";
    StartResult s = ProcessRunner::start({child}, o);
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("missing"), std::string::npos);
}

// Counts how often a wait lets events run and can ask it to give up: with stop_after at 5, the
// fifth call sets stop. At 0 it never asks.
class CountingPump final : public EventPump {
public:
    void process_events() override {
        ++calls;
        if (stop_after && calls >= stop_after) stop = true;
    }
    bool terminating() const override { return stop; }
    int calls = 0;
    int stop_after = 0;
    bool stop = false;
};

TEST(ProcessRunnerTest, WaitPumpsEventsAndIsBounded) {
    VirtualClock clock;
    CountingPump pump;
    {
        StartResult s = ProcessRunner::start({child, "sleep:20000"});
        ASSERT_TRUE(s);
        ProcessExit e = s.process.wait(clock, pump, std::chrono::seconds(2), std::chrono::milliseconds(10));
        EXPECT_EQ(e.kind, ProcessExit::Kind::timed_out);
        // The time-out is measured on the virtual clock, so the wait itself must move that clock
        // forward; the test does not sit through two real seconds.
        EXPECT_GE(clock.now(), std::chrono::seconds(2));
        // Two seconds in steps of 10 ms make 200 rounds, each of which must pump events at least
        // once.
        EXPECT_GE(pump.calls, 200);
        // A time-out leaves the program running. Without this kill, the plain wait below would
        // last the full 20 seconds.
        s.process.kill(true);
        EXPECT_EQ(s.process.wait().kind, ProcessExit::Kind::signaled);
    }
    {
        pump.calls = 0;
        pump.stop_after = 5;
        StartResult s = ProcessRunner::start({child, "sleep:20000"});
        ASSERT_TRUE(s);
        // No limit is given, so only the pump can end this wait; exactly five calls show that
        // terminating is looked at after each round.
        ProcessExit e = s.process.wait(clock, pump);
        EXPECT_EQ(e.kind, ProcessExit::Kind::abandoned);
        EXPECT_EQ(pump.calls, 5);
        s.process.kill(true);
        s.process.wait();
    }
    {
        // A program that ends is reported whatever the clock says (the clock is virtual, so
        // the wait must not time out while the real program still runs: no limit given).
        CountingPump quiet;
        StartResult s = ProcessRunner::start({child, "sleep:50", "exit:4"});
        ASSERT_TRUE(s);
        // The helper sleeps 50 real milliseconds, so this wait needs a clock that runs with real
        // time.
        SteadyClock steady;
        ProcessExit e = s.process.wait(steady, quiet, std::nullopt, std::chrono::milliseconds(1));
        EXPECT_EQ(e.kind, ProcessExit::Kind::exited);
        EXPECT_EQ(e.code, 4);
    }
}

// A script that started a long-running tool: ending the script's group ends the tool too,
// so a hung build leaves nothing running behind it.
TEST(ProcessRunnerTest, OwnProcessGroupIsEndedWhole) {
    TempDir dir;
    const auto pid_file = dir / "pid.txt";
    ProcessOptions o;
    o.own_process_group = true;
    // The shell starts the helper in the background, writes its number ($!) to the file and then
    // stays in "wait", so it is still alive as leader of the group when the group is checked.
    StartResult s = ProcessRunner::start(
        {"/bin/sh", "-c", "'" + child + "' sleep:20000 & echo $! > '" + pid_file.string() + "'; wait"}, o);
    ASSERT_TRUE(s) << s.error;
    std::string text;
    // Polls for up to 500 x 10 ms = 5 s. Waiting for the newline, not just for some text, avoids
    // reading a number that is only half written.
    for (int i = 0; i < 500 && text.find('\n') == std::string::npos; ++i) {
        ::usleep(10000);
        text = read_file(pid_file);
    }
    const pid_t tool = static_cast<pid_t>(std::stol(text));
    ASSERT_GT(tool, 0);
    // A shell run with -c has no job control, so its background job stays in the shell's own
    // group, whose id is the shell's process number.
    EXPECT_EQ(::getpgid(tool), s.process.pid());
    EXPECT_TRUE(s.process.kill(true));
    EXPECT_EQ(s.process.wait().kind, ProcessExit::Kind::signaled);
    // The tool was the shell's child: once killed it is gone, or a zombie until whoever
    // adopted it reaps it.
    auto ended = [tool] {
        // Signal 0 sends nothing and only asks whether the process exists.
        if (::kill(tool, 0) != 0) return true;
        const std::string stat = read_file("/proc/" + std::to_string(tool) + "/stat");
        // The name in parentheses may itself hold spaces or a parenthesis, so the search runs from
        // the end. In "4242 (tool) Z 1" the last ")" is at 10 and the state letter at 12.
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
    };
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = ended();
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

} // namespace
} // namespace varnok
