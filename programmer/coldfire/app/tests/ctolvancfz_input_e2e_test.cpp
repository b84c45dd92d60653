// CTolvanCFZ given its command file from a pipe and with comments after the commands, and a
// module erase that a lost link cuts short: the factory trim it preserves is shown and kept
// beside the settings before the erase starts.
#include <gtest/gtest.h>

#include <regex>

#ifndef BREVIK_PROGRAM
#define BREVIK_PROGRAM ""  // these tests name their program
#endif
#include "program_support.h"
#include "programmer/common/testing/e2e_files.h"

namespace varnok::e2e {
namespace {

const std::string kScriptProgram = CTOLVANCFZ_PROGRAM;

std::string expand(std::string text) { return expand_folders(std::move(text), programmer_fixtures("coldfire")); }

std::vector<std::string> console(const ProgramFolder& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> env = environment(dir, source_data(), "cfv1");
    env.push_back("QT_QPA_PLATFORM=");
    for (auto& e : extra) env.push_back(std::move(e));
    return env;
}

// Read once from standard input, and ";" after a command word starts its comment.
TEST(CTolvanCFZInput, ACommandFileFromAPipeWithCommentsRunsEveryCommand) {
    ProgramFolder dir;
    Program p({"USB1", "HIDEAPP", "/dev/stdin"}, console(dir), kScriptProgram);
    p.type(expand("CM CFV1.CFP\nEM;erase\nSS {fixtures}/cfv1_demo.s19\nPM;program it\nVM;check\n"));
    p.close_stdin();
    ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
    EXPECT_EQ(first_missing(p.out, {"CMD>EM;erase", "Module has been erased.", "CMD>PM;program it", "Programmed.", "CMD>VM;check",
                                    "Verified.", "All programming steps completed."}),
              "")
        << p.out;
}

TEST(CTolvanCFZInput, AnEraseCutShortKeepsTheFactoryTrimItPreserves) {
    ProgramFolder dir;
    const fs::path kept = dir.path() / "cfg" / "preserved.s19";
    {
        Program p({"USB1", "/dev/stdin"},
                  console(dir, {"VARNOK_SIM_FAULT=link_lost_while_erasing"}),
                  kScriptProgram);
        p.type("CM CFV1.CFP\nEM\n");
        p.close_stdin();
        ASSERT_EQ(p.wait_exit(), 45) << p.out << p.err;
        // The bytes are in the log and in the file before the erase starts.
        EXPECT_EQ(first_missing(p.out, {"Preserved $000003FE:", "Preserved data kept in " + kept.string(),
                                        "Erasing", "ERROR 45 during script!"}),
                  "")
            << p.out;
        const std::string file = read_file(kept);
        EXPECT_EQ(file.rfind("S1", 0), 0u) << file;
        const auto at = p.out.find("Preserved $000003FE:");
        ASSERT_NE(at, std::string::npos);
        // "Preserved $000003FE: FF 98" as "S10503FEFF98..".
        const std::string shown = p.out.substr(at + 20, 6);
        std::string bytes;
        for (char c : shown)
            if (c != ' ') bytes += c;
        EXPECT_NE(file.find("03FE" + bytes), std::string::npos) << file << " / " << shown;
    }
    {
        // The next erase that finishes puts the preserved bytes back and the file goes.
        Program p({"USB1", "/dev/stdin"}, console(dir), kScriptProgram);
        p.type("CM CFV1.CFP\nEM\n");
        p.close_stdin();
        ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
        EXPECT_EQ(first_missing(p.out, {"Preserved $000003FE:", "Re-programming preserved data", "Done."}), "")
            << p.out;
        EXPECT_FALSE(fs::exists(kept));
    }
}

TEST(CTolvanCFZInput, TheSimulatorNamesOnlyFaultsItKnows) {
    ProgramFolder dir;
    Program p({"USB1", "/dev/stdin"}, console(dir, {"VARNOK_SIM_FAULT=link_lost_while_programming"}), kScriptProgram);
    p.close_stdin();
    p.wait_exit();
    const std::string all = p.out + p.err;
    EXPECT_NE(all.find("(known: none, link_lost_while_running, link_lost_while_erasing, cable_dead)"), std::string::npos)
        << all;
}

} // namespace
} // namespace varnok::e2e
