// BrevikCFW V234 started headless on the simulated V2 board over its USB cable: a link lost in
// the middle of a run comes back through the connection dialog (headless: its scripted
// Connect answers), words on the command line that are no switch and name no file are taken
// as object file names that load nothing, and CONTROL and DEBUGREG without a value show what
// they read on the error stream with the question's safe answer.
#include "program_support.h"

namespace varnok::e2e {
namespace {

fs::path example(const char* name) { return source_dir() / "examples" / "coldfire_v234" / name; }

fs::path write_macro(const ProgramFolder& dir, const std::string& text) {
    const fs::path p = dir.path() / "run.mac";
    std::ofstream(p) << text;
    return p;
}

TEST(BrevikCfwV234Session, ALinkLostDuringARunIsRecoveredThroughTheConnectionDialog) {
    ProgramFolder dir;
    // The example's endless loop after its HALT never reaches the breakpoint: the run goes on
    // until the cable stops answering.
    const fs::path macro = write_macro(dir, "RESET\nHLOAD " + example("demo_5208.elf").string() +
                                                "\nPC 40100026\nBR 40100000\nG\nSTATUS\nQUIT\n");
    auto env = environment(dir, source_data(), "cfv234");
    env.push_back("VARNOK_SIM_FAULT=link_lost_while_running");
    Program p({"V234", "-scriptfile", macro.string()}, env);
    // The run the lost link cut short counts as a failed command.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;
    EXPECT_NE(p.err.find("no display to ask on - Connect"), std::string::npos) << p.err;
    const std::string missing =
        first_missing(p.out, {">G", "Waiting for keystroke or breakpoint ...",
                              "Command failed: the link to the target was lost while it ran", ">STATUS", "PC = ",
                              ">QUIT"});
    EXPECT_EQ(missing, "") << p.out << p.err;
}

TEST(BrevikCfwV234Session, AWordThatIsNoSwitchAndNoFileIsAcceptedAndLoadsNothing) {
    ProgramFolder dir;
    const fs::path macro = write_macro(dir, "STATUS\n");
    Program p({"V234", "LPT1", "no_such_program", "-scriptfile", macro.string()},
              environment(dir, source_data(), "cfv234"));
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const std::string missing = first_missing(
        p.out, {"No object file no_such_program.s19 - nothing loaded from the command line.", ">STATUS", "PC = "});
    EXPECT_EQ(missing, "") << p.out << p.err;
    EXPECT_EQ((p.out + p.err).find("invalid command line parameter"), std::string::npos) << p.out << p.err;
}

TEST(BrevikCfwV234Session, ControlAndDebugRegWithoutAValueShowTheValueRead) {
    ProgramFolder dir;
    const fs::path macro = write_macro(dir, "RESET\nCONTROL 801 40100000\nCONTROL 801\nDEBUGREG 8 40100010\n"
                                            "DEBUGREG 8\nCONTROL 801\n");
    Program p({"V234", "LPT1", "-scriptfile", macro.string()}, environment(dir, source_data(), "cfv234"));
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    // The question with the value read, and its safe answer: nothing is written.
    const std::string missing = first_missing(
        p.err, {"Change CONTROL Value: CONTROL[0801]=40100000- - no display to ask, cancelled.",
                "Change DEBUG MODULE Value: DEBUG[0008]=40100010- - no display to ask, cancelled.",
                "Change CONTROL Value: CONTROL[0801]=40100000- - no display to ask, cancelled."});
    EXPECT_EQ(missing, "") << p.out << p.err;
}

}  // namespace
}  // namespace varnok::e2e
