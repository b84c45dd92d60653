// A ColdFire program assembled by Quorvel32w at test time (examples/coldfire/sum), its
// S-records and MAP file loaded by BrevikCFW on the simulated V1 part, run to a label: the
// labels of the MAP file serve the commands, the code windows show the program's source line
// and its labels at the PC, and the result stands in the part's RAM.
#include <gtest/gtest.h>

#include "program_support.h"

namespace varnok::e2e {
namespace {

TEST(AssembledColdFireProgram, RunsToALabelWithItsSourceAndLabelsShown) {
    ProgramFolder dir;
    const fs::path work = dir.path() / "sum";
    fs::create_directories(work);
    fs::copy_file(source_dir() / "examples" / "coldfire" / "sum" / "sum.asm", work / "sum.asm");
    {
        Program assembler({(work / "sum.asm").string(), "S", "D", "^"},
                          {"VARNOK_HEADLESS=1", "VARNOK_CONFIG_DIR=" + (dir.path() / "cfg").string()},
                          QUORVEL32W_PROGRAM);
        ASSERT_EQ(assembler.wait_exit(), 0) << assembler.out << assembler.err;
        ASSERT_TRUE(fs::exists(work / "sum.s19"));
        ASSERT_TRUE(fs::exists(work / "sum.map"));
    }
    auto env = environment(dir, source_data(), "cfv1");
    const fs::path memory = dir.path() / "memory.bin";
    env.push_back("VARNOK_SIM_MEMORY=" + memory.string());

    // A first start writes the user's desktop; code window 1 is then set to show source.
    {
        const fs::path quit = dir.path() / "quit.mac";
        std::ofstream(quit) << "QUIT\n";
        Program first({"-scriptfile", quit.string()}, env);
        ASSERT_EQ(first.wait_exit(), 0) << first.out << first.err;
    }
    const fs::path desktop = dir.path() / "cfg" / "cfzsetup.dsk";
    std::string text = read_file(desktop);
    ASSERT_NE(text.find("CODE1_DATA3=0"), std::string::npos) << text;
    text.replace(text.find("CODE1_DATA3=0"), 13, "CODE1_DATA3=1");
    std::ofstream(desktop, std::ios::binary) << text;

    const fs::path log = dir.path() / "run.log";
    const fs::path mac = dir.path() / "run.mac";
    // START, LOOP, DONE and RESULT come from the MAP file only.
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "HLOAD " << (work / "sum").string() << "\n"
                       << "PC START\nBR DONE\nGO\nREG\nDUMP RESULT RESULT\nSNAPSHOT\n"
                       << "logfile\nQUIT\n";
    Program debugger({"-scriptfile", mac.string()}, env);
    ASSERT_EQ(debugger.wait_exit(), 0) << debugger.out << debugger.err;

    const std::string run = read_file(log);
    const std::vector<std::string> expected = {
        ">HLOAD ", "detected as file type 'S-RECORD/VNK-MAP'.", "symbols defined.", "46 object bytes loaded.",
        "File loaded properly.",
        ">PC START", ">BR DONE", "DONE : 0001",
        ">GO", "Preset breakpoint encountered.",
        ">REG", "PC 00800018   VB",
        ">DUMP RESULT RESULT", "0080002A 00",
        ">SNAPSHOT", "*D0 000000AA",
        // Code window 1: the source file, the PC on DONE's line with its breakpoint.
        // (The MAP file names the source by the path the assembler was given.)
        "Code Window 1 : Source (", "sum.asm) - SNAPSHOT", "START   LEA     TABLE.L,A0", "-B-> DONE    BRA.B   DONE",
        // Code window 2: the disassembly named by the MAP file's labels.
        "Code Window 2 : Disassembly - SNAPSHOT", "SSTART            LEA (TABLE).L,A0",
        "SLOOP             ADD.L (A0)+,D0", "BNE.B LOOP", "-B->SDONE             BRA.B DONE",
    };
    const std::string missing = first_missing(run, expected);
    EXPECT_TRUE(missing.empty()) << "missing in log: " << missing << "\n" << run;

    // The sum $AA of the table, in RESULT; the program as the S-records say (no HALT word).
    const std::string image = read_file(memory);
    ASSERT_EQ(image.size(), 0x24000u);
    const std::uint8_t result[] = {0x00, 0x00, 0x00, 0xAA};
    for (std::size_t i = 0; i < sizeof result; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(image[0x20000 + 0x2A + i]), result[i]) << i;
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x20000 + 0x18]), 0x60) << "BRA.B at DONE put back";
    EXPECT_EQ(static_cast<std::uint8_t>(image[0x20000 + 0x19]), 0xFE);
}

}  // namespace
}  // namespace varnok::e2e
