// A larger program (macros, include files, conditional assembly, segments, data
// directives) assembled by our assembler Quorvelw at test time, headless; its S19 and MAP
// loaded by the debugger against the simulated target, run to a label, and its results
// checked in target memory.
#include <gtest/gtest.h>

#include "program_support.h"

namespace varnok::e2e {
namespace {

TEST(AssembledProgram, RunsToALabelAndComputesItsResults) {
    ProgramFolder dir;
    const fs::path work = dir.path() / "checksum";
    fs::copy(source_dir() / "examples" / "hcs08" / "checksum", work, fs::copy_options::recursive);
    {
        Program assembler({(work / "checksum.asm").string(), "S", "D", "^"},
                          {"VARNOK_HEADLESS=1", "VARNOK_CONFIG_DIR=" + (dir.path() / "cfg").string()}, QUORVELW_PROGRAM);
        ASSERT_EQ(assembler.wait_exit(), 0) << assembler.out << assembler.err;
        ASSERT_TRUE(fs::exists(work / "checksum.s19"));
        ASSERT_TRUE(fs::exists(work / "checksum.map"));
    }

    const fs::path log = dir.path() / "run.log";
    const fs::path memory = dir.path() / "memory.bin";
    const fs::path mac = dir.path() / "run.mac";
    // Labels come from the MAP file: START, FINISH, SUMHI and PASSES are nowhere else.
    std::ofstream(mac) << "logfile " << log.string() << "\n"
                       << "HLOAD " << (work / "checksum").string() << "\n"
                       << "PC START\nBR FINISH\nGO\nREG\nDUMP SUMHI PASSES\n"
                       << "GO\nDUMP PASSES PASSES\n"
                       << "VERIFY " << (work / "checksum.s19").string() << "\n"
                       << "logfile\nQUIT\n";
    auto env = environment(dir, source_data());
    env.push_back("VARNOK_SIM_MEMORY=" + memory.string());
    Program debugger({"-scriptfile", mac.string()}, env);
    ASSERT_EQ(debugger.wait_exit(), 0) << debugger.out << debugger.err;

    const std::string text = read_file(log);
    const std::vector<std::string> expected = {
        ">HLOAD ", "detected as file type 'S-RECORD/VNK-MAP'.", "symbols defined.", "107 object bytes loaded.",
        "File loaded properly.",
        ">PC START", ">BR FINISH", "FINISH : 0001",
        ">GO", "Preset breakpoint encountered.",
        ">REG", "PC:013E ", "[BGND]",
        // 24-bit sum of the table $0540D2, XOR of the text $7D, one pass.
        ">DUMP SUMHI PASSES", "00000080 05 40 D2 7D 01",
        ">GO", "Preset breakpoint encountered.", ">DUMP PASSES PASSES", "00000084 02",
        ">VERIFY ", "Verifying ...  verified.",
    };
    const std::string missing = first_missing(text, expected);
    EXPECT_TRUE(missing.empty()) << "missing in log: " << missing << "\n" << text;

    std::string image = read_file(memory);
    ASSERT_EQ(image.size(), 0x10000u);
    const std::uint8_t results[] = {0x05, 0x40, 0xD2, 0x7D, 0x02};
    for (std::size_t i = 0; i < sizeof results; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(image[0x80 + i]), results[i]) << i;
    for (const auto& [address, value] : s19_bytes(work / "checksum.s19"))
        EXPECT_EQ(static_cast<std::uint8_t>(image[address]), value) << std::hex << address;
}

}  // namespace
}  // namespace varnok::e2e
