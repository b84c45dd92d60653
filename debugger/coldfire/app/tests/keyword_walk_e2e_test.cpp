// BrevikCFW (the ColdFire V1 build) on the simulated V1 part holding the gcc example: every
// keyword of its two tables typed alone answers as its command does; none says that it is not
// available in this program.
#include <set>

#include "program_support.h"

namespace varnok::e2e {
namespace {

const std::string kNotAvailable = "Command not available in this program.";

fs::path example(const char* name) { return source_dir() / "examples" / "coldfire" / name; }

struct WalkRun {
    ProgramFolder dir;
    fs::path macro(const std::string& text) const {
        const fs::path m = dir.path() / "walk.mac";
        std::ofstream(m) << text;
        return m;
    }
    std::vector<std::string> env() const { return environment(dir, source_data(), example("demo_sim.ini").string()); }
};

TEST(BrevikCfwKeywordWalk, EveryKeywordAnswersAsItsCommandDoes) {
    std::vector<std::string> words;
    {
        WalkRun r;
        Program p({"-scriptfile", r.macro("SHOWCOMMANDS\n").string()}, r.env());
        ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
        words = listed_keywords(p.out);
    }
    ASSERT_GT(words.size(), 200u) << "both tables listed";
    // Words that end the macro or the program or move the session to another cable.
    const std::set<std::string> last = {"QUIT", "EXIT", "MACROSTOP", "GOEXIT", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5"};
    const std::string load = "LOAD " + example("demo.elf").string() + "\n";
    const std::string breakpoints = "BR main\nBR finish\n";
    std::string macro = load + breakpoints;
    std::vector<std::string> walked;
    for (const auto& w : words) {
        if (last.count(w)) continue;
        macro += w + "\n";
        walked.push_back(w);
        // A load without a file drops the debug information, a reset moves the PC: the
        // example and its breakpoints come back.
        if (w == "HLOAD" || w == "LOAD" || w == "LOADALL" || w == "RESET") macro += load;
        if (w == "NOBR") macro += breakpoints;
    }
    macro += "EXIT\n";
    walked.push_back("EXIT");

    WalkRun r;
    Program p({"-scriptfile", r.macro(macro).string()}, r.env());
    expect_walk_answers(p, walked);
    // The load dialog without a display says so, and where flash programming is done.
    const auto outputs = command_outputs(p.out);
    const auto dialog = outputs.find("HLOADDIALOG");
    ASSERT_NE(dialog, outputs.end());
    EXPECT_TRUE(first_missing(dialog->second, {"program the part with CTolvanCFZ",
                                               "The load dialog needs a display: use HLOAD or HLOADMAP"})
                    .empty())
        << dialog->second;
    // DASM lists from where it is told and goes on from where it stopped.
    WalkRun d;
    Program q({"-scriptfile", d.macro(load + "DASM main\nDASM\nSHOWTRACE\nQUIT\n").string()}, d.env());
    EXPECT_EQ(q.wait_exit(), 0) << q.out << q.err;
    const std::string missing =
        first_missing(q.out, {">DASM main", "main             LEA (FFE4,A7),A7", ">DASM", "000004A6         MOVEM.L",
                              ">SHOWTRACE", ">QUIT"});
    EXPECT_EQ(missing, "") << q.out;
    EXPECT_EQ(q.out.find(kNotAvailable), std::string::npos) << q.out;
}

}  // namespace
}  // namespace varnok::e2e
