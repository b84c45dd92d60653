// The Quorvelw program started the way scripts and the editor start it: it never waits
// for a user when there is no one to press OK, and "^" gives the error number.
#include <utility>

#include "assembler/common/testing/program_run.h"
#include "assembler/hcs08/messages.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

using assembler::testing::Environment;

int run_program(const ScratchDir& dir, const Environment& env, std::vector<std::string> args) {
    return assembler::testing::run_program(QUORVELW_PATH, dir.path(), env, std::move(args));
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
    // The console names a source that is not there.
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"NOWHERE", "^"}), 1);
    EXPECT_EQ(d.read("err.txt"), "Error in Assembly: NOWHERE: error  1 - Source file not found.\n");
    EXPECT_TRUE(d.exists("GOOD.s19"));
    EXPECT_FALSE(d.exists("BAD.s19"));
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {}), 0);
    EXPECT_NE(d.read("out.txt").find("QuorvelHCS08_Pro - Version 1.00"), std::string::npos);
}

// The layout rules sources written for this assembler rely on, through the program: DS.W n
// reserves 4n bytes and DS.L n 2n; -32768 is no word; pass 2 ends a definition only at a
// prefixed MACROEND in column 1.
TEST(Program, SpaceWordRangeAndMacroEndAsSourcesRelyOnThem) {
    ScratchDir d;
    d.write("LAYOUT.ASM", " ORG $0100\n DS.W 2\nW NOP\n DS.L 2\nL NOP\n DW W,L\n");
    ASSERT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"LAYOUT.ASM", "S", "^"}), 0) << d.read("err.txt");
    // W at $0108 (8 bytes after $0100), L at $010D (4 bytes after W's NOP at $0108).
    EXPECT_NE(d.read("LAYOUT.s19").find("0108010D"), std::string::npos) << d.read("LAYOUT.s19");
    struct Case {
        const char* source;
        int error;
    } cases[] = {
        {" ORG $8000\n DW -!32768\n", kErrWordData},
        {" ORG $8000\n DW -!32767\n", 0},
        {" ORG $8000\n MACRO M\n NOP\n MACROEND\n M\n", kErrMacroEndMissing},
        {" ORG $8000\n MACRO M\n NOP\n#MACROEND\n M\n", 0},
    };
    for (const Case& c : cases) {
        d.write("CASE.ASM", c.source);
        EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"CASE.ASM", "S", "^"}), c.error) << c.source;
    }
}

TEST(Program, HeadlessIoErrorIsReported) {
    ScratchDir d;
    d.write("INC.ASM", " NOP\n INCLUDE INC.INC\n");
    // Opens, but reading its start fails.
    std::filesystem::create_symlink("/proc/self/mem", d.path() / "INC.INC");
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"INC.ASM", "^"}), kIoErrorExit);
    // The console names the file, as the window's current-file field does.
    EXPECT_EQ(d.read("err.txt"), "I/O Error: Cannot read INC.INC: Problem accessing files.\n");
}

// With a display the program loads the window module and runs in the progress window; the
// VNC platform stands in for a display here.
TEST(Program, WithADisplayTheRunIsShownInTheWindow) {
#ifndef VARNOK_WINDOW_MODULE_BUILT
    GTEST_SKIP() << "built without windows";
#endif
    ScratchDir d;
    d.write("BAD.ASM", " ORG $8000\n LDA #$123\n");
    d.write("GOOD.ASM", " NOP\n");
    const Environment display = {{"QT_QPA_PLATFORM", "vnc:port=0"}, {"VARNOK_HEADLESS", ""}};
    EXPECT_EQ(run_program(d, display, {"BAD.ASM", "S", "^"}), 8);
    EXPECT_EQ(d.read("err.txt").find("Error in Assembly:"), std::string::npos) << d.read("err.txt");
    EXPECT_EQ(run_program(d, display, {"GOOD.ASM", "S", "Q"}), 0);
    EXPECT_TRUE(d.exists("GOOD.s19"));
}

}  // namespace
}  // namespace varnok::asm08::test
