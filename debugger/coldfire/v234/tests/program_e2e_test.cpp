// BrevikCFW234 started headless on the simulated V2 board (the -mcpu=5208 example) and V4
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

TEST(BrevikCfw234Program, LoadsRunsStopsAndVerifiesOnTheV2AndV4Boards) {
    for (const Board& b : {Board{"cfv2", "5208", "40100000"}, Board{"cfv4", "5407", "00100000"}}) {
        SCOPED_TRACE(b.profile);
        TempDir dir;
        const fs::path elf = source_dir() / "examples/coldfire_v234" / ("demo_" + b.cpu + ".elf");
        const fs::path s19 = source_dir() / "examples/coldfire_v234" / ("demo_" + b.cpu + ".s19");
        const fs::path ini = dir.path / "sim.ini";
        std::ofstream(ini) << "[simulator]\nfamily=cfv234\n[target]\nprofile=" << b.profile << "\n";
        const std::string after_halt = hex_at(b.ram, 0x26);
        const std::string fill = hex_at(b.ram, 0x8000), fill_end = hex_at(b.ram, 0x803C);
        const fs::path macro = dir.path / "run.mac";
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
        Program p({"LPT1", "-scriptfile", macro.string()}, environment(dir, source_data(), ini.string()));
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

TEST(BrevikCfw234Program, BadSwitchesEndTheStartWithTheirMessage) {
    TempDir dir;
    Program p({"IO_DELAY_CNT", "0"}, environment(dir, source_data(), "cfv234"));
    EXPECT_EQ(p.wait_exit(), 1) << p.out << p.err;
    EXPECT_NE((p.out + p.err).find("Error in io_delay_cnt number on command line."), std::string::npos)
        << p.out << p.err;
}

}  // namespace
}  // namespace varnok::e2e
