// The Quorvelw program started the way scripts and the editor start it: it never waits
// for a user when there is no one to press OK, and "^" gives the error number.
#include <chrono>
#include <utility>

#include "assembler/hcs08/messages.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/process_runner.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Exit code of the program run in `dir` with its output in out.txt and err.txt; -1 when
// it did not end by itself (a window waiting for OK), which fails the test.
int run_program(const ScratchDir& dir, const Environment& env, std::vector<std::string> args) {
    ProcessOptions options;
    options.working_dir = dir.path();
    options.stdout_to = {OutputMode::overwrite, dir.path() / "out.txt"};
    options.stderr_to = {OutputMode::overwrite, dir.path() / "err.txt"};
    options.stdin_null = true;
    options.environment = env;
    args.insert(args.begin(), QUORVELW_PATH);
    StartResult started = ProcessRunner::start(args, options);
    if (!started) {
        ADD_FAILURE() << started.error;
        return -1;
    }
    NullEventPump pump;
    // Only a bound for a program that hangs; a run takes milliseconds.
    const ProcessExit exit = started.process.wait(system_clock(), pump, std::chrono::seconds(30));
    if (exit.kind != ProcessExit::Kind::exited) {
        started.process.kill(true);
        started.process.wait();
        return -1;
    }
    return exit.code;
}

TEST(Program, HeadlessRunsEndByThemselves) {
    ScratchDir d;
    d.write("GOOD.ASM", " ORG $8000\n NOP\n");
    d.write("BAD.ASM", " ORG $8000\n LDA #$123\n");
    // Offscreen or no display: no window, whatever the letters say. An empty variable
    // counts as unset.
    const Environment environments[] = {
        {{"QT_QPA_PLATFORM", "offscreen"}, {"VARNOK_HEADLESS", ""}},
        {{"VARNOK_HEADLESS", "1"}},
        {{"QT_QPA_PLATFORM", ""}, {"VARNOK_HEADLESS", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
    };
    for (const Environment& env : environments) {
        const std::string shown = env.front().first + "=" + env.front().second;
        EXPECT_EQ(run_program(d, env, {"GOOD.ASM", "S", "Q"}), 0) << shown;
        EXPECT_EQ(run_program(d, env, {"GOOD.ASM", "S"}), 0) << shown;
        EXPECT_EQ(run_program(d, env, {"BAD.ASM", "S", "^"}), 8) << shown;
        EXPECT_NE(d.read("err.txt").find("BAD.ASM(2): error  8"), std::string::npos) << shown;
        EXPECT_EQ(run_program(d, env, {"BAD.ASM", "S"}), 0) << shown;  // the editor reads BAD.err
        EXPECT_EQ(run_program(d, env, {"GOOD.ASM", "BOGUS", "^"}), 68) << shown;
    }
    EXPECT_TRUE(d.exists("GOOD.s19"));
    EXPECT_FALSE(d.exists("BAD.s19"));
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {}), 0);
    EXPECT_NE(d.read("out.txt").find("QuorvelHCS08_Pro - Version 1.00"), std::string::npos);
}

TEST(Program, HeadlessIoErrorIsReported) {
    ScratchDir d;
    d.write("INC.ASM", " NOP\n INCLUDE INC.INC\n");
    // Opens, but reading its start fails.
    std::filesystem::create_symlink("/proc/self/mem", d.path() / "INC.INC");
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"INC.ASM", "^"}), kIoErrorExit);
    EXPECT_EQ(d.read("err.txt"), "I/O Error: Problem accessing files.\n");
}

}  // namespace
}  // namespace varnok::asm08::test
