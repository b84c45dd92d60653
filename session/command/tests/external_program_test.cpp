// Starting other programs with argument vectors and waiting for their exit codes.
#include "loop_fixture.h"
#include "session/command/external_program.h"

namespace varnok::testing {
namespace {

class RunnerTest : public LoopFixture {
protected:
    ExternalProgramRunner runner{state};
};

// A program ended by a signal gives 128 plus the signal number, so kill -9 yields 137. A failed
// start and an empty vector give 2, with or without waiting; a started program that is not waited
// for gives 0.
TEST_F(RunnerTest, ExitCodesAndStartFailures) {
    struct Case { std::vector<std::string> argv; bool wait; std::uint16_t result; };
    const std::vector<Case> cases = {
        {{"sh", "-c", "exit 3"}, true, 3},
        {{"sh", "-c", "exit 0"}, true, 0},
        {{"sh", "-c", "kill -9 $$"}, true, 128 + 9},
        {{"/no/such/program"}, true, 2},
        {{"/no/such/program"}, false, 2},
        {{}, true, 2},
        {{"true"}, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runner.run_external_program(c.argv, c.wait), c.result) << (c.argv.empty() ? "" : c.argv.back());
        EXPECT_EQ(runner.last_run_result, c.result);
    }
}

// The output path becomes $0 of the script and the rest become "$@", so a blank, percent signs or
// a semicolon would show up here if they were split or replaced.
TEST_F(RunnerTest, ArgumentsReachTheProgramWhole) {
    const auto out = dir.path() / "work" / "args out.txt";
    EXPECT_EQ(runner.run_external_program(
                  {"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.string(), "a b", "%FILE%", "x;y"}, true),
              0);
    EXPECT_EQ(dir.read("work/args out.txt"), "a b|%FILE%|x;y|");
}

TEST_F(RunnerTest, EndingTheSessionEndsTheWait) {
    // Ends the session on the third pump step, while the two-second sleep is still running.
    pump.actions[3] = [this] { state.request_terminate(); };
    EXPECT_EQ(runner.run_external_program({"sleep", "2"}, true), kStillActive);
    EXPECT_GE(pump.steps, 3u);
}

} // namespace
} // namespace varnok::testing
