// Source-level steps of both ColdFire builds without a display, with the program's ELF file
// alone in a folder and with its C and assembly files beside it: HSTEP and SS stop at the next
// address of the line table either way (nothing runs to the end of the program or steps on
// for ever), and the run without the files says once that the source cannot be shown.
#include <gtest/gtest.h>

#include <regex>

#include "program_support.h"

namespace varnok::e2e {
namespace {

// The PC of the last register listing in `out` (REG: "PC 0000043C", STATUS: "PC = 4010003E").
std::string last_pc(const std::string& out) {
    static const std::regex pc(R"(PC(?: = | )([0-9A-F]{8}))");
    std::string found;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pc); it != std::sregex_iterator(); ++it)
        found = (*it)[1];
    return found;
}

struct Build {
    const char* name;
    std::vector<std::string> switches;
    std::string simulator;  // a preset or a settings file
    fs::path folder;        // the example's folder
    std::string elf;
    std::vector<std::string> sources;
    std::string load;       // the load command
    std::string show;       // the command that lists the PC
    std::string hstep_pc, ss_pc;  // where the steps stop (empty: as the run with the sources)
};

struct Stops {
    std::string after_hstep, after_ss, out;
};

Stops run_steps(const Build& b, bool with_sources) {
    ProgramFolder dir;
    fs::copy_file(b.folder / b.elf, dir.path() / b.elf);
    if (with_sources)
        for (const auto& s : b.sources) fs::copy_file(b.folder / s, dir.path() / s);
    const fs::path mac = dir.path() / "steps.mac";
    std::ofstream(mac) << b.load << " " << b.elf << "\nBR main\nG\nNOBR\nHSTEP\n" << b.show << "\nSS\n" << b.show
                       << "\nQUIT\n";
    std::vector<std::string> args = b.switches;
    args.insert(args.end(), {"-scriptfile", mac.string()});
    Program p(args, environment(dir, source_data(), b.simulator), BREVIK_PROGRAM, dir.path());
    Stops s;
    EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
    const auto ss = p.out.find(">SS");
    EXPECT_NE(ss, std::string::npos) << p.out;
    s.after_hstep = last_pc(p.out.substr(0, ss));
    s.after_ss = ss == std::string::npos ? std::string() : last_pc(p.out.substr(ss));
    s.out = p.out;
    return s;
}

TEST(BrevikCfwSourceSteps, StopAtTheNextLineWithOrWithoutTheSourceFiles) {
    const fs::path v1 = source_dir() / "examples" / "coldfire";
    const fs::path v234 = source_dir() / "examples" / "coldfire_v234";
    const Build builds[] = {
        {"V1", {}, (v1 / "demo_sim.ini").string(), v1, "demo.elf", {"demo.c", "crt0.S"}, "HLOAD", "REG", "", ""},
        {"V234", {"V234", "LPT1"}, "cfv234", v234, "demo_5208.elf", {"demo.c", "crt0.S"}, "LOAD", "STATUS",
         "4010003E", "40100040"},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.name);
        const Stops shown = run_steps(b, true);
        const Stops unshown = run_steps(b, false);
        ASSERT_FALSE(shown.after_hstep.empty()) << shown.out;
        EXPECT_NE(shown.after_hstep, shown.after_ss) << shown.out;
        if (!b.hstep_pc.empty()) {
            EXPECT_EQ(shown.after_hstep, b.hstep_pc) << shown.out;
            EXPECT_EQ(shown.after_ss, b.ss_pc) << shown.out;
        }
        EXPECT_EQ(unshown.after_hstep, shown.after_hstep) << unshown.out;
        EXPECT_EQ(unshown.after_ss, shown.after_ss) << unshown.out;
        const std::string note = "Source file demo.c cannot be shown";
        EXPECT_EQ(shown.out.find(note), std::string::npos) << shown.out;
        const auto first = unshown.out.find(note);
        EXPECT_NE(first, std::string::npos) << unshown.out;
        EXPECT_EQ(unshown.out.find(note, first + 1), std::string::npos) << unshown.out;
    }
}

}  // namespace
}  // namespace varnok::e2e
