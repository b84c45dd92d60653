// The Quorvelw program started the way scripts and the editor start it: it never waits
// for a user when there is no one to press OK, and "^" gives the error number.
#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"

namespace varnok::asm08::test {
namespace {

// Exit status of the program (the shell's "timeout" turns a hang into 124).
int run_program(const std::string& env, const std::string& args) {
    const std::string cmd = env + " timeout 30 '" QUORVELW_PATH "' " + args + " >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, HeadlessRunsEndByThemselves) {
    ScratchDir d;
    d.write("GOOD.ASM", " ORG $8000\n NOP\n");
    d.write("BAD.ASM", " ORG $8000\n LDA #$123\n");
    // Offscreen or no display: no window, whatever the letters say.
    for (const char* env : {"QT_QPA_PLATFORM=offscreen", "VARNOK_HEADLESS=1", "env -u DISPLAY -u WAYLAND_DISPLAY"}) {
        EXPECT_EQ(run_program(env, "GOOD.ASM S Q"), 0) << env;
        EXPECT_EQ(run_program(env, "GOOD.ASM S"), 0) << env;
        EXPECT_EQ(run_program(env, "BAD.ASM S ^"), 8) << env;
        EXPECT_NE(d.read("err.txt").find("BAD.ASM(2): error  8"), std::string::npos) << env;
        EXPECT_EQ(run_program(env, "BAD.ASM S"), 0) << env;  // the editor reads BAD.err
        EXPECT_EQ(run_program(env, "GOOD.ASM BOGUS ^"), 68) << env;
    }
    EXPECT_TRUE(d.exists("GOOD.s19"));
    EXPECT_FALSE(d.exists("BAD.s19"));
    EXPECT_EQ(run_program("VARNOK_HEADLESS=1", ""), 0);
    EXPECT_NE(d.read("out.txt").find("QuorvelHCS08_Pro - Version 1.00"), std::string::npos);
}

}  // namespace
}  // namespace varnok::asm08::test
