// BrevikCFW V234 started headless on the simulated V2 board (the -mcpu=5208 example) and V4
// board (the -mcpu=5407 example) over the parallel-port cable: a macro file resets into
// background, loads the gcc-built ELF, stops at a breakpoint, runs to the program's HALT,
// steps, writes registers including a control register, fills and verifies memory.
#include "program_support.h"

namespace varnok::e2e {
namespace {

struct Board {
    std::string profile;
    std::string cpu;
    std::string ram;  // the example's first address, hex
};

std::string hex_at(const std::string& base, unsigned offset) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX", std::stoul(base, nullptr, 16) + offset);
    return buf;
}

TEST(BrevikCfwV234Program, LoadsRunsStopsAndVerifiesOnTheV2AndV4Boards) {
    for (const Board& b : {Board{"cfv2", "5208", "40100000"}, Board{"cfv4", "5407", "00100000"}}) {
        SCOPED_TRACE(b.profile);
        ProgramFolder dir;
        const fs::path elf = source_dir() / "examples/coldfire_v234" / ("demo_" + b.cpu + ".elf");
        const fs::path s19 = source_dir() / "examples/coldfire_v234" / ("demo_" + b.cpu + ".s19");
        const fs::path ini = dir.path() / "sim.ini";
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << b.profile << "\n";
        const std::string after_halt = hex_at(b.ram, 0x26);
        const std::string fill = hex_at(b.ram, 0x8000), fill_end = hex_at(b.ram, 0x803C);
        const fs::path macro = dir.path() / "run.mac";
        std::ofstream(macro) << "RESET\n"
                             << "HLOAD " << elf.string() << "\n"
                             << "BR scale\n"  // a label of the C program
                             << "G\n"
                             << "STEP\n"
                             << "NOBR\n"
                             << "G\n"
                             << "STATUS\n"
                             << "D5 12345678\n"
                             << "CONTROL 801 " << hex_at(b.ram, 0) << "\n"
                             << "STATUS\n"
                             << "BF.L " << fill << " " << fill_end << " A5A5A5A5\n"
                             << "VERIFY " << s19.string() << "\n"
                             << "BF " << hex_at(b.ram, 0x24) << " " << hex_at(b.ram, 0x24) << " 0\n"
                             << "VERIFY " << s19.string() << "\n";
        Program p({"V234", "LPT1", "-scriptfile", macro.string()}, environment(dir, source_data(), ini.string()));
        const int code = p.wait_exit();
        const std::string missing = first_missing(
            p.out, {"ColdFire Core type detected as " + std::string(b.profile == "cfv4" ? "54xx." : "52xx."),
                    "CPU reset by debugger.", "Downloading object data ... Done.", "Preset breakpoint encountered.",
                    "PC = " + after_halt, "Dn = 00000000 00000178", "00000000 00000000 12345678",
                    "VBR= " + hex_at(b.ram, 0), "Filling . done", "Verifying ...  verified.",
                    "Verify error at address " + hex_at(b.ram, 0x24) + ".", "Data was read as 00 and should be 4A."});
        EXPECT_EQ(missing, "") << p.out << p.err;
        EXPECT_EQ(code, 2) << "the verify error is a command error: " << p.out << p.err;
    }
}

// An S-record at an address neither board decodes: the board's bus error reaches the user as a
// failed load naming the range, over either cable, and the run ends with the error code; the
// example's good load beside it still says "Done.".
void a_load_where_no_memory_is_decoded(const Board& b) {
    for (const char* cable : {"LPT1", "USB1"}) {
        SCOPED_TRACE(b.profile + " " + cable);
        ProgramFolder dir;
        const fs::path elf = source_dir() / "examples/coldfire_v234" / ("demo_" + b.cpu + ".elf");
        const fs::path ini = dir.path() / "sim.ini";
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << b.profile << "\n";
        const fs::path nowhere = dir.path() / "nowhere.s19";
        std::ofstream(nowhere) << "S3092000000001020304CC\n";
        const fs::path macro = dir.path() / "run.mac";
        std::ofstream(macro) << "RESET\nHLOAD " << elf.string() << "\nLOADV " << nowhere.string() << "\nQUIT\n";
        Program p({"V234", cable, "-scriptfile", macro.string()},
                  environment(dir, source_data(), ini.string()));
        EXPECT_EQ(p.wait_exit(), 2) << p.out << p.err;
        const std::string missing = first_missing(
            p.out, {"Downloading object data ... Done.", ">LOADV", "Loading ...",
                    "Load failed - the target refused the data at $20000000-$20000003 (bus error: no memory "
                    "there takes data)."});
        EXPECT_EQ(missing, "") << p.out << p.err;
    }
}

TEST(BrevikCfwV234Program, ALoadWhereNoMemoryIsDecodedFailsWithItsRangeOnTheV2Board) {
    a_load_where_no_memory_is_decoded(Board{"cfv2", "5208", "40100000"});
}
TEST(BrevikCfwV234Program, ALoadWhereNoMemoryIsDecodedFailsWithItsRangeOnTheV4Board) {
    a_load_where_no_memory_is_decoded(Board{"cfv4", "5407", "00100000"});
}

// A fresh config folder and no interface on the command line: the USB cable. The V2 board's
// flash is erased, so its reset vector puts the PC at FFFFFFFF and the code window's first read
// runs past the top of the address space; each start must still connect at its first try, with
// no trip through the connection dialog.
TEST(BrevikCfwV234Program, TheDefaultInterfaceConnectsAtTheFirstTryOnAFreshStart) {
    struct Case {
        const char* profile;
        const char* pc;
    };
    for (const Case& c : {Case{"cfv2", "PC = FFFFFFFF"}, Case{"cfv4", "PC = 00000000"}}) {
        const std::string profile = c.profile;
        SCOPED_TRACE(profile);
        ProgramFolder dir;
        const fs::path ini = dir.path() / "sim.ini";
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << profile << "\n";
        const fs::path macro = dir.path() / "run.mac";
        std::ofstream(macro) << "STATUS\nQUIT\n";
        Program p({"V234", "-scriptfile", macro.string()}, environment(dir, source_data(), ini.string()));
        EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
        const std::string all = p.out + p.err;
        EXPECT_NE(all.find("USB-OV-CF detected - Flash Version 5.10"), std::string::npos) << all;
        EXPECT_EQ(all.find("Can't communicate with the target processor"), std::string::npos) << all;
        EXPECT_EQ(all.find("no display to ask on"), std::string::npos) << all;
        EXPECT_EQ(first_missing(p.out, {">STATUS", c.pc, ">QUIT"}), "") << all;
    }
}

TEST(BrevikCfwV234Program, BadSwitchesEndTheStartWithTheirMessage) {
    ProgramFolder dir;
    Program p({"V234", "IO_DELAY_CNT", "0"}, environment(dir, source_data(), "cfv234"));
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    EXPECT_NE((p.out + p.err).find("Error in io_delay_cnt number on command line."), std::string::npos)
        << p.out << p.err;
}

// V234 anywhere, in any letter case, picks the V2/V3/V4 build and leaves the command line
// before the switches are read; without it the program is the V1 build.
TEST(BrevikCfwV234Program, TheV234SwitchPicksTheBuild) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string simulator;
        int code;
        std::string shown;
    };
    for (const Case& c : {
             Case{"V1 version", {"--version"}, "", 0, "Version 1.01"},
             Case{"V2/V3/V4 version", {"V234", "--version"}, "", 0, "Version 1.70"},
             Case{"lower case after --version", {"--version", "v234"}, "", 0, "Version 1.70"},
             Case{"one usage names the switch", {"V234", "--help"}, "", 0, "BrevikCFW [V234] [OBJECT-FILE]"},
             Case{"last switch, lower case", {"LPT1", "-scriptfile", "{macro}", "v234"}, "cfv234", 0,
                  "ColdFire Core type detected as 52xx."},
             Case{"V1 build on a V2 board", {"LPT1", "-scriptfile", "{macro}"}, "cfv234", 1,
                  "V234 on the command line debugs those"},
             Case{"not the switch", {"V2345"}, "cfv1", 1, "V2345"},
         }) {
        SCOPED_TRACE(c.name);
        ProgramFolder dir;
        const fs::path macro = dir.path() / "run.mac";
        std::ofstream(macro) << "RESET\nSTATUS\n";
        std::vector<std::string> args = c.args;
        for (auto& a : args)
            if (a == "{macro}") a = macro.string();
        Program p(args, environment(dir, source_data(), c.simulator));
        EXPECT_EQ(p.wait_exit(), c.code) << p.out << p.err;
        EXPECT_NE((p.out + p.err).find(c.shown), std::string::npos) << p.out << p.err;
    }
}

// The start names the USB cable once (the parallel cable has nothing to name), and VER names
// the program only: this build shows no firmware line, over either cable.
TEST(BrevikCfwV234Program, TheStartNamesTheCableOnceAndVerNamesTheSoftwareOnly) {
    struct Cable {
        std::vector<std::string> switches;
        std::size_t named;
    };
    for (const Cable& c : {Cable{{"LPT1"}, 0}, Cable{{}, 1}}) {
        SCOPED_TRACE(c.switches.empty() ? "USB" : "LPT1");
        ProgramFolder dir;
        const fs::path macro = dir.path() / "run.mac";
        std::ofstream(macro) << "VER\nQUIT\n";
        std::vector<std::string> args{"V234"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        args.insert(args.end(), {"-scriptfile", macro.string()});
        Program p(args, environment(dir, source_data(), "cfv234"));
        EXPECT_EQ(p.wait_exit(), 0) << p.out << p.err;
        std::size_t named = 0;
        for (std::size_t at = p.out.find("detected - Flash Version"); at != std::string::npos;
             at = p.out.find("detected - Flash Version", at + 1))
            ++named;
        EXPECT_EQ(named, c.named) << p.out;
        EXPECT_NE(p.out.find("SOFTWARE  ColdFire(R) Debugger Version 1.70"), std::string::npos) << p.out;
        EXPECT_EQ(p.out.find("HARDWARE"), std::string::npos) << p.out;
    }
}

// A USB cable that answers nothing: each try ends at its unanswered identification, with no
// core behind it to report or to force into background (each of those waited for the cable
// again), and without a display the start ends after the dialog's few Connects.
TEST(BrevikCfwV234Program, ASilentCableEndsEachTryAtItsIdentification) {
    ProgramFolder dir;
    const fs::path macro = dir.path() / "run.mac";
    std::ofstream(macro) << "REG\nQUIT\n";
    auto env = environment(dir, source_data(), "cfv234");
    env.push_back("VARNOK_SIM_FAULT=cable_dead");
    Program p({"V234", "-scriptfile", macro.string()}, env);
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    EXPECT_NE(p.out.find("Could not contact VNK Hardware Interface."), std::string::npos) << p.out;
    EXPECT_NE(p.err.find("no display to ask on - Abort."), std::string::npos) << p.err;
    for (const char* text : {"ColdFire Core type detected", "Debugger retrying force to background mode.", ">REG"})
        EXPECT_EQ(p.out.find(text), std::string::npos) << text << "\n" << p.out;
}

}  // namespace
}  // namespace varnok::e2e
