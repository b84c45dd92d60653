// Run control as a macro file drives it in the real program without a display: a breakpoint's
// pass count holds beside other breakpoints (the debug module's comparators fire once per
// arming), and source-level steps stop at the next line of the line table whether or not the
// source file is there to be shown.
#include <gtest/gtest.h>

#include <regex>

#include "program_support.h"

namespace varnok::e2e {
namespace {

// The PC of the last REG line in the output, or empty.
std::string last_pc(const std::string& out) {
    static const std::regex pc(R"(PC:([0-9A-F]{4}) )");
    std::string found;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), pc); it != std::sregex_iterator(); ++it)
        found = (*it)[1];
    return found;
}

struct Folder {
    ProgramFolder dir;
    Program run(const std::string& macro, const std::vector<std::string>& args = {}) {
        const fs::path m = dir.path() / "run.mac";
        std::ofstream(m, std::ios::binary) << macro;
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-scriptfile", m.string()});
        return Program(a, environment(dir, source_data()), BREVIK_PROGRAM, dir.path());
    }
};

TEST(RunControl, APassCountHoldsBesideOtherBreakpoints) {
    // demo.asm: START 0100, LOOP 010F (INC COUNT), ADDCOUNT 011D, DONE 011A; COUNT at $80
    // counts 1 to 10. The third pass at LOOP comes with COUNT at 2.
    struct Case {
        const char* breakpoints;
        const char* pc;
        const char* count;
    };
    const Case cases[] = {
        {"BR LOOP 3\n", "010F", "02"},
        {"BR DONE\nBR LOOP 3\n", "010F", "02"},
        {"BR 011A\nBR 10F 3\n", "010F", "02"},
        {"BR LOOP 3\nBR DONE\n", "010F", "02"},
        // Three breakpoints: the passes at LOOP do not lose the stop at ADDCOUNT.
        {"BR DONE\nBR LOOP 3\nBR ADDCOUNT\n", "011D", "01"},
        {"BR LOOP 2\nBR DONE\nBR ADDCOUNT 4\n", "010F", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.breakpoints);
        Folder r;
        const fs::path examples = source_dir() / "examples" / "hcs08";
        Program p = r.run("LOADV " + (examples / "demo.s19").string() + "\nLOADMAP " + (examples / "demo.map").string() +
                          "\nPC START\n" + c.breakpoints + "GO\nREG\nDUMP 80 80\nQUIT\n");
        EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
        EXPECT_TRUE(first_missing(p.out, {">GO", "Preset breakpoint encountered.", ">REG"}).empty()) << p.out;
        EXPECT_EQ(last_pc(p.out), c.pc) << p.out;
        EXPECT_NE(p.out.find("00000080 " + std::string(c.count)), std::string::npos) << p.out;
    }
}

TEST(RunControl, SourceStepsStopAtTheNextLineWithOrWithoutTheSourceFile) {
    // An sdcc program in RAM whose line table covers main; the .c file beside it or not.
    const fs::path fixtures = source_dir() / "debugger" / "hcs08" / "app" / "tests" / "fixtures";
    struct Stops {
        std::string after_hstep, after_ss;
        std::string out;
    };
    auto stops = [&](bool with_source) {
        Folder r;
        fs::copy_file(fixtures / "vars_prog.elf", r.dir.path() / "prog.elf");
        if (with_source) fs::copy_file(fixtures / "vars_prog.c", r.dir.path() / "vars_prog.c");
        Program p = r.run("HLOAD prog.elf\nPC main\nHSTEP\nREG\nSS\nREG\nHSTEP\nQUIT\n");
        Stops s;
        // The file's reset vector cannot be written into the part's flash: that load error
        // makes the exit code 2 either way; the run must end by itself.
        EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
        const auto second_reg = p.out.find(">SS");
        EXPECT_NE(second_reg, std::string::npos) << p.out;
        s.after_hstep = last_pc(p.out.substr(0, second_reg));
        s.after_ss = last_pc(p.out.substr(second_reg));
        s.out = p.out;
        return s;
    };
    const Stops shown = stops(true);
    const Stops unshown = stops(false);
    ASSERT_FALSE(shown.after_hstep.empty()) << shown.out;
    EXPECT_NE(shown.after_hstep, shown.after_ss) << shown.out;
    EXPECT_EQ(unshown.after_hstep, shown.after_hstep) << unshown.out;
    EXPECT_EQ(unshown.after_ss, shown.after_ss) << unshown.out;
    // Said once, and only where the file is missing.
    const std::string note = "Source file vars_prog.c cannot be shown";
    EXPECT_EQ(shown.out.find(note), std::string::npos) << shown.out;
    const auto first = unshown.out.find(note);
    EXPECT_NE(first, std::string::npos) << unshown.out;
    EXPECT_EQ(unshown.out.find(note, first + 1), std::string::npos) << unshown.out;
}

}  // namespace
}  // namespace varnok::e2e
