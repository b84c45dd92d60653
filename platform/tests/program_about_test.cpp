// --help and --version as every program answers them, and SIGINT/SIGTERM taken from the
// self-pipe instead of ending the process.
#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/program_about.h"
#include "platform/stop_signals.h"

namespace varnok {
namespace {

constexpr ProgramAbout kAbout{"Tester", "Version 2.5", "Tester [FILE]\n  FILE  the file to test\n"};

TEST(ProgramAbout, HelpAndVersionAnswerOnlyWhereTheyAreOptions) {
    struct Case {
        std::vector<const char*> args;
        std::optional<int> code;
        std::string out;
    };
    const std::string version = "Tester Version 2.5 (Varnok tools " + std::string(tool_set_version()) + ")\n";
    const std::string usage = "Usage: Tester [FILE]\n  FILE  the file to test\n";
    const Case cases[] = {
        {{}, std::nullopt, ""},
        {{"file.txt"}, std::nullopt, ""},
        {{"--help"}, 0, usage},
        {{"--version"}, 0, version},
        {{"file.txt", "--version", "--help"}, 0, version},
        {{"-scriptfile", "m.mac", "--help"}, 0, usage},
        // After "--" the words are names, even "--help".
        {{"--", "--help"}, std::nullopt, ""},
        {{"-help", "help", "--HELP", "--helpx"}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"Tester"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::ostringstream out;
        EXPECT_EQ(answer_help_or_version(static_cast<int>(argv.size()), argv.data(), kAbout, out), c.code)
            << ::testing::PrintToString(c.args);
        EXPECT_EQ(out.str(), c.out) << ::testing::PrintToString(c.args);
    }
}

TEST(ProgramAbout, VersionWithoutAProgramVersionNamesTheToolSet) {
    std::ostringstream out;
    print_version(out, ProgramAbout{"Wendle", "", ""});
    EXPECT_EQ(out.str(), "Wendle (Varnok tools " + std::string(tool_set_version()) + ")\n");
    EXPECT_FALSE(tool_set_version().empty());
}

TEST(StopSignals, SignalsWaitInThePipeUntilTaken) {
    {
        StopSignals signals;
        ASSERT_TRUE(signals.installed());
        EXPECT_GE(signals.fd(), 0);
        EXPECT_EQ(signals.take(), std::nullopt);
        // The process lives on: the handler only notes the signal.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(signals.take(), SIGTERM);
        EXPECT_EQ(signals.take(), SIGINT);
        EXPECT_EQ(signals.take(), std::nullopt);
        // Only one at a time: a second one stays uninstalled and leaves the first working.
        StopSignals second;
        EXPECT_FALSE(second.installed());
        EXPECT_EQ(second.take(), std::nullopt);
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(signals.take(), SIGINT);
    }
    // Gone: the earlier action (the default) is back.
    struct sigaction now{};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    EXPECT_EQ(StopSignals::name(SIGTERM), "SIGTERM");
    EXPECT_EQ(StopSignals::name(SIGINT), "SIGINT");
}

// The first signal waits for the program; after a second one, or one during the start (also
// one that came before the start began), a program that does not end by itself (busy where
// it does not look) is ended within a second, with 128 + its number.
TEST(StopSignals, ABusyProcessIsEndedAfterASecondSignalOrOneAroundItsStart) {
    struct Case {
        const char* name;
        std::function<void()> signals;
        int code;
    };
    const Case cases[] = {
        {"two signals", [] { ::raise(SIGTERM); ::raise(SIGINT); }, 128 + SIGINT},
        {"one during the start", [] { StopSignals::set_starting(true); ::raise(SIGTERM); }, 128 + SIGTERM},
        {"one before the start began", [] { ::raise(SIGINT); StopSignals::set_starting(true); }, 128 + SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StopSignals signals;
            if (!signals.installed()) ::_exit(1);
            c.signals();
            // Busy, never taking the signals, for longer than any wait of the deadline.
            for (int i = 0; i < 600; ++i) ::usleep(100000);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
    }
}

}  // namespace
}  // namespace varnok
