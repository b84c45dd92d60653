// BrevikCFW without a display against the simulated ColdFire parts: the examples' loops end
// the same under breakpoints and steps as run freely. The inner loop of main counts D2 to 8
// (CMP.L D2,D1 with D1 = 8, then BNE): stopped on its BNE at every pass, the status register
// shows the comparison's flags and the loop ends after its eighth pass; after all those stops
// the program still reaches `finish` with the counter and the total a free run leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "program_support.h"

namespace varnok::e2e {
namespace {

fs::path example(const char* name) { return source_dir() / "examples" / "coldfire" / name; }

struct MacroRun {
    ProgramFolder dir;
    std::string out;
    int exit_code = -1;
    explicit MacroRun(const std::string& commands) {
        const fs::path mac = dir.path() / "loops.mac";
        std::ofstream(mac) << "LOAD " << example("demo.elf").string() << "\n" << commands << "QUIT\n";
        Program p({"-scriptfile", mac.string()}, environment(dir, source_data(), example("demo_sim.ini").string()));
        exit_code = p.wait_exit();
        out = p.out + p.err;
    }
};

// The counter and the total once `finish` is reached: 3 passes, samples summed to 0x8C.
const std::vector<std::string> kFinished = {">BR finish", ">GO", ">DUMP 800026 80002D",
                                            "00800026 00 00 00 8C 00 00 00 03"};

// D1 and D2 as the status line shows them (after D0, the running sum).
std::string d1_d2(std::uint32_t d1, std::uint32_t d2) {
    char text[32];
    std::snprintf(text, sizeof text, " %08X %08X ", d1, d2);
    return text;
}

TEST(BrevikCfwLoops, EndTheSameUnderBreakpointsAndStepsAsFreely) {
    // Freely.
    MacroRun free("BR finish\nGO\nDUMP 800026 80002D\n");
    ASSERT_EQ(free.exit_code, 0) << free.out;
    EXPECT_EQ(first_missing(free.out, kFinished), "") << free.out;

    // A breakpoint on the inner loop's BNE for nine passes: D2 counts 1 to 8 with Z set at 8
    // only, and the next pass of main starts D2 at 1 again.
    std::string commands = "BR 4EE\n";
    for (int i = 0; i < 9; ++i)
        commands += "GO\nSTATUS\n";
    commands += "NOBR\n";
    MacroRun stopped(commands + "BR finish\nGO\nDUMP 800026 80002D\n");
    ASSERT_EQ(stopped.exit_code, 0) << stopped.out;
    std::vector<std::string> want;
    for (int pass = 1; pass <= 9; ++pass) {
        const std::uint32_t d2 = pass <= 8 ? static_cast<std::uint32_t>(pass) : 1;
        // (The stop's message is shown for the first two only: repeats within half a second
        // are not.)
        want.insert(want.end(), {">GO", ">STATUS", "PC = 000004EE", d1_d2(8, d2),
                                 d2 == 8 ? "CCR= 2704" : "CCR= 2700"});
    }
    want.insert(want.end(), kFinished.begin(), kFinished.end());
    EXPECT_EQ(first_missing(stopped.out, want), "") << stopped.out;

    // By single steps from the start of the inner loop: 150 steps leave it after its eighth
    // pass, inside spin.
    commands = "BR 4D6\nGO\nNOBR\n";
    for (int i = 0; i < 150; ++i)
        commands += "STEP\n";
    MacroRun stepped(commands + "STATUS\nBR finish\nGO\nDUMP 800026 80002D\n");
    ASSERT_EQ(stepped.exit_code, 0) << stepped.out;
    want = {">STATUS", "PC = 00000494", d1_d2(0, 8)};
    want.insert(want.end(), kFinished.begin(), kFinished.end());
    EXPECT_EQ(first_missing(stepped.out, want), "") << stepped.out;

    // Traced instruction by instruction through fill_samples, then GOTIL past the inner loop:
    // the trace ends where asked and the loop leaves D2 at 8 with the samples' sum in D0.
    MacroRun traced("BR main\nGO\nNOBR\nTRACE 4A2 4D4\nSTATUS\nGOTIL 4F0\nSTATUS\n"
                    "BR finish\nGO\nDUMP 800026 80002D\n");
    ASSERT_EQ(traced.exit_code, 0) << traced.out;
    want = {">TRACE 4A2 4D4", ">STATUS", "PC = 000004D4", ">GOTIL 4F0", ">STATUS", "PC = 000004F0",
            "Dn = 0000005C 00000008 00000008 "};
    want.insert(want.end(), kFinished.begin(), kFinished.end());
    EXPECT_EQ(first_missing(traced.out, want), "") << traced.out;
}

// The V2 and V4 boards (BrevikCFW V234): main's loop counts D2 to 16 (CMP.L D2,D0 with
// D0 = 16, then BNE); stopped on the BNE at every pass, it ends after the sixteenth with Z set,
// and the program then runs to its HALT.
TEST(BrevikCfwLoops, TheV2AndV4LoopsEndAtSixteenUnderBreakpoints) {
    for (const auto& [profile, cpu, base] : {std::tuple{"cfv2", "5208", 0x40100000u}, std::tuple{"cfv4", "5407", 0x00100000u}}) {
        SCOPED_TRACE(profile);
        ProgramFolder dir;
        const fs::path ini = dir.path() / "sim.ini";
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << profile << "\n";
        char bne[16], after_halt[16];
        std::snprintf(bne, sizeof bne, "%08X", base + 0x6E);
        std::snprintf(after_halt, sizeof after_halt, "%08X", base + 0x26);
        std::string commands = "RESET\nHLOAD " +
                               (source_dir() / "examples" / "coldfire_v234" / ("demo_" + std::string(cpu) + ".elf")).string() +
                               "\nBR " + bne + "\n";
        for (int i = 0; i < 16; ++i)
            commands += "G\nSTATUS\n";
        commands += "NOBR\nG\nSTATUS\nQUIT\n";
        const fs::path mac = dir.path() / "loop.mac";
        std::ofstream(mac) << commands;
        Program p({"V234", "LPT1", "-scriptfile", mac.string()}, environment(dir, source_data(), ini.string()));
        ASSERT_EQ(p.wait_exit(), 0) << p.out << p.err;
        std::vector<std::string> want;
        for (std::uint32_t pass = 1; pass <= 16; ++pass) {
            char d2[16];
            std::snprintf(d2, sizeof d2, " %08X 00000000", pass);
            want.insert(want.end(), {">G", ">STATUS", std::string("PC = ") + bne, d2, pass == 16 ? "CCR= 2704" : "CCR= 2700"});
        }
        want.insert(want.end(), {">NOBR", ">G", ">STATUS", std::string("PC = ") + after_halt});
        EXPECT_EQ(first_missing(p.out, want), "") << p.out;
    }
}

} // namespace
} // namespace varnok::e2e
