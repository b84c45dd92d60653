// The Quorvel32w program started the way scripts and the editor start it: headless it
// never waits for a user, writes its result file, and "^" gives the error code.
#include <filesystem>
#include <utility>

#include "assembler/common/testing/program_run.h"
#include "test_support.h"

namespace varnok::asmcf::test {
namespace {

using assembler::testing::Environment;

int run_program(const ScratchDir& dir, const Environment& env, std::vector<std::string> args) {
    return assembler::testing::run_program(QUORVEL32W_PATH, dir.path(), env, std::move(args));
}

TEST(Program, HeadlessRunsEndByThemselves) {
    ScratchDir d;
    d.write("GOOD.ASM", " ORG $400\n NOP\n");
    d.write("BAD.ASM", " ORG $400\n MOVEQ #$100,D0\n");
    const Environment environments[] = {
        {{"QT_QPA_PLATFORM", "offscreen"}, {"VARNOK_HEADLESS", ""}},
        {{"VARNOK_HEADLESS", "1"}},
        {{"QT_QPA_PLATFORM", ""}, {"VARNOK_HEADLESS", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
    };
    for (const Environment& env : environments) {
        const std::string shown = env.front().first + "=" + env.front().second;
        EXPECT_EQ(run_program(d, env, {"GOOD.ASM", "S", "Q"}), 0) << shown;
        EXPECT_EQ(run_program(d, env, {"GOOD", "S", "L", "D"}), 0) << shown;
        EXPECT_NE(d.read("out.txt").find("Successful assembly - 3 lines"), std::string::npos) << shown;
        EXPECT_EQ(run_program(d, env, {"BAD.ASM", "S", "^"}), kErrNotByte) << shown;
        // The console has no window fields: its line names the file and line of the error.
        EXPECT_EQ(d.read("err.txt"), "Error in Assembly: BAD.ASM(2): error Parameter does not fit in a byte.\n")
            << shown;
        EXPECT_EQ(run_program(d, env, {"BAD.ASM", "S"}), 0) << shown;  // the editor reads BAD.ERR
        EXPECT_EQ(run_program(d, env, {"MISSING", "^"}), assembler::kIoErrorExit) << shown;
        EXPECT_EQ(d.read("err.txt"), "Error in Assembly: File MISSING.ASM Not Found\n") << shown;
    }
    EXPECT_TRUE(d.exists("GOOD.s19"));
    EXPECT_TRUE(d.exists("GOOD.lst"));
    EXPECT_TRUE(d.exists("GOOD.map"));
    EXPECT_FALSE(d.exists("BAD.s19"));
    EXPECT_NE(d.read("BAD.ERR").find("BAD.ASM(2): error Parameter does not fit in a byte.\r\n"), std::string::npos);
    EXPECT_FALSE(d.exists("MISSING.ERR"));
    // A result file that cannot be written, or a source that cannot be read: the console
    // names the file and why.
    d.write("RO.ASM", " NOP\n");
    std::filesystem::create_directory(d.path() / "RO.ERR");
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"RO.ASM", "S", "^"}), assembler::kIoErrorExit);
    EXPECT_NE(d.read("err.txt").find("I/O Error: Cannot create "), std::string::npos) << d.read("err.txt");
    EXPECT_NE(d.read("err.txt").find("RO.ERR: Is a directory: Problem accessing files.\n"), std::string::npos)
        << d.read("err.txt");
    d.write("UNREAD.ASM", " NOP\n INCLUDE UNREAD.INC\n");
    std::filesystem::create_symlink("/proc/self/mem", d.path() / "UNREAD.INC");
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"UNREAD.ASM", "^"}), assembler::kIoErrorExit);
    EXPECT_NE(d.read("err.txt").find("I/O Error: Cannot read "), std::string::npos) << d.read("err.txt");
    // An error in an include file is placed in that file.
    d.write("OUTER.ASM", " ORG $400\n NOP\n INCLUDE INNER.INC\n");
    d.write("INNER.INC", " NOP\n FROB\n");
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {"OUTER.ASM", "^"}), kErrUnrecognizedOperation);
    EXPECT_NE(d.read("err.txt").find("INNER.INC(2): error "), std::string::npos) << d.read("err.txt");
    EXPECT_EQ(run_program(d, {{"VARNOK_HEADLESS", "1"}}, {}), 0);
    EXPECT_NE(d.read("out.txt").find("QUORVELCFZ - Version 3.12"), std::string::npos);
    EXPECT_NE(d.read("out.txt").find("H - optional parameter to generate Intel HEX object file"), std::string::npos);
}

// With a display the program loads the window module and runs in the progress window; the
// VNC platform stands in for a display here. "^" and a quiet success end by themselves.
TEST(Program, WithADisplayTheRunIsShownInTheWindow) {
#ifndef VARNOK_WINDOW_MODULE_BUILT
    GTEST_SKIP() << "built without windows";
#endif
    ScratchDir d;
    d.write("GOOD.ASM", " NOP\n");
    d.write("BAD.ASM", " FROB\n");
    const Environment display = {{"QT_QPA_PLATFORM", "vnc:port=0"}, {"VARNOK_HEADLESS", ""}};
    EXPECT_EQ(run_program(d, display, {"BAD.ASM", "^"}), kErrUnrecognizedOperation);
    EXPECT_EQ(d.read("err.txt").find("Error in Assembly:"), std::string::npos) << d.read("err.txt");
    EXPECT_EQ(d.read("err.txt").find("not available"), std::string::npos) << d.read("err.txt");
    EXPECT_EQ(run_program(d, display, {"GOOD.ASM", "S", "Q"}), 0);
    EXPECT_EQ(d.read("out.txt"), "");
    EXPECT_TRUE(d.exists("GOOD.s19"));
    // Without the module the program says so and runs headless.
    const Environment no_module = {{"QT_QPA_PLATFORM", "vnc:port=0"}, {"VARNOK_HEADLESS", ""},
                                   {"VARNOK_WINDOW_MODULE_DIR", d.path().string()}};
    d.write("libvarnok_quorvel_window.so", "not a library");
    EXPECT_EQ(run_program(d, no_module, {"BAD.ASM", "^"}), kErrUnrecognizedOperation);
    EXPECT_NE(d.read("err.txt").find("The progress window is not available"), std::string::npos);
}

}  // namespace
}  // namespace varnok::asmcf::test
