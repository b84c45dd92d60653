// Every keyword of the program's two keyword tables (as SHOWCOMMANDS lists them) is run in
// the real program against the simulated target; none may still answer that it is not
// available in this program, except the rows of windows that are being built elsewhere.
#include <gtest/gtest.h>

#include <set>

#include "program_support.h"

namespace varnok::e2e {
namespace {

const std::string kNotAvailable = "Command not available in this program.";

// Rows of windows still being built: they answer kNotAvailable until they land.
const std::set<std::string> kWindowsBeingBuilt = {};

// Keywords that end the macro or the program, leave the target running, wait for a key or
// change the cable: run last, in this order (see the tail below), or on their own.
const std::set<std::string> kLast = {"QUIT", "EXIT", "MACROSTOP", "GOEXIT", "_GOBDCOFF", "LPT1", "LPT2", "LPT3",
                                     "LPT4", "LPT5", "BREAK_BASE", "/B"};

struct WalkRun {
    ProgramFolder dir;
    fs::path macro(const std::string& text) {
        const fs::path m = dir.path() / "walk.mac";
        std::ofstream(m) << text;
        return m;
    }
};

// The keywords of both tables, in table order, as the program lists them.
std::vector<std::string> program_keywords() {
    WalkRun r;
    Program p({"-scriptfile", r.macro("SHOWCOMMANDS\n").string()}, environment(r.dir, source_data()));
    EXPECT_EQ(p.wait_exit(), 0) << p.err;
    return listed_keywords(p.out);
}

TEST(BrevikTableWalk, EveryCommandRowRunsItsPart) {
    const std::vector<std::string> words = program_keywords();
    ASSERT_GT(words.size(), 200u) << "both tables listed";

    // The demo program with a breakpoint at its background instruction, so every run stops.
    std::string macro = "LOADV " + (source_dir() / "examples" / "hcs08" / "demo.s19").string() + "\nPC 100\nBR 011A\n";
    std::vector<std::string> walked;
    for (const auto& w : words) {
        if (kLast.count(w)) continue;
        macro += w + "\n";
        walked.push_back(w);
    }
    // The one that waits for a key, then the ports (LPT1 moves the session to the
    // parallel cable).
    for (const char* w : {"_GOBDCOFF", "LPT2", "LPT3", "LPT4", "LPT5", "BREAK_BASE", "/B", "LPT1"}) {
        macro += std::string(w) + "\n";
        walked.push_back(w);
    }
    macro += "EXIT\n";
    walked.push_back("EXIT");

    WalkRun r;
    Program p({"-scriptfile", r.macro(macro).string()}, environment(r.dir, source_data()));
    // _GOBDCOFF waits for a key before it connects again.
    ASSERT_TRUE(p.wait_for("(Clearing bit 7) ... Done.")) << p.out << p.err;
    p.type(" ");
    // Rows run without their parameters report errors: the run ends with 2.
    ASSERT_EQ(p.wait_exit(), 2) << p.out << p.err;

    const auto by_keyword = command_outputs(p.out);
    for (const auto& w : walked) {
        const auto it = by_keyword.find(w);
        ASSERT_NE(it, by_keyword.end()) << w << " was not run:\n" << p.out;
        if (kWindowsBeingBuilt.count(w)) continue;
        EXPECT_EQ(it->second.find(kNotAvailable), std::string::npos) << w << ":\n" << it->second;
    }

    // The commands that end the macro or the program, each in a run of its own.
    for (const char* w : {"MACROSTOP", "QUIT"}) {
        WalkRun alone;
        Program q({"-scriptfile", alone.macro(std::string(w) + "\nREM not reached\n").string()},
                  environment(alone.dir, source_data()));
        const int code = q.wait_exit();
        EXPECT_EQ(code, std::string_view(w) == "GOEXIT" ? 1 : 0) << w << q.err;
        EXPECT_NE(q.out.find(std::string(">") + w), std::string::npos) << w;
        EXPECT_EQ(q.out.find(kNotAvailable), std::string::npos) << w;
        EXPECT_EQ(q.out.find(">REM not reached"), std::string::npos) << w << " did not end the run";
    }
}

}  // namespace
}  // namespace varnok::e2e
