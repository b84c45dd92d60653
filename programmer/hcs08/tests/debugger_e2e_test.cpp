// What the programmer leaves in flash is the program the debugger runs: the sdcc program is
// programmed and verified on the simulated flat60k part, the board's flash is handed to the
// real BrevikHCS08 (VARNOK_SIM_FLASH), which loads the same program's debug information,
// resets the part and runs it from flash to a breakpoint in a C function.
#include <gtest/gtest.h>

#include "engine_rig.h"
#include "program_support.h"

namespace varnok::programmer::hcs08::testing {
namespace {

// The sum over the table below the register block, from the programmed bytes themselves.
std::uint32_t low_table_sum(EngineRig& rig) {
    std::uint32_t sum = 0;
    for (std::uint32_t a = 0x1080; a < 0x1800; ++a) sum += rig.flash_byte(static_cast<std::uint16_t>(a));
    return sum;
}

TEST(DebuggerRunsTheProgrammedFlash, ToABreakpointInAFunction) {
    e2e::ProgramFolder dir;
    const fs::path flash = dir.path() / "flash.bin";
    const fs::path memory = dir.path() / "memory.bin";
    std::uint32_t low_sum = 0;
    {
        EngineRig rig;
        ASSERT_EQ(rig.run(choose("FLAT60K.S8P", "1080")), 0) << rig.all_text();
        ASSERT_EQ(rig.run("EM"), 0);
        ASSERT_EQ(rig.run("SS " + fixture("flash_demo.s19").string()), 0);
        ASSERT_EQ(rig.run("PM"), 0) << rig.all_text();
        ASSERT_EQ(rig.run("VM"), 0) << rig.all_text();
        low_sum = low_table_sum(rig);
        const auto held = rig.sim->lock();
        const auto image = rig.target().flash().image();
        std::ofstream(flash, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    ASSERT_GT(low_sum, 0u);

    const fs::path elf = dir.path() / "flash_demo.elf";
    fs::copy_file(fixture("flash_demo.elf"), elf);
    const fs::path log = dir.path() / "run.log";
    const fs::path mac = dir.path() / "run.mac";
    std::ofstream(mac) << "logfile " << log.string() << " R\n"
                       << "HLOAD " << elf.string() << "\n"
                       << "RESET\nBR reached_end\nGO\nREG\nlogfile\nQUIT\n";
    auto env = e2e::environment(dir, e2e::source_data());
    env.push_back("VARNOK_SIM_FLASH=" + flash.string());
    env.push_back("VARNOK_SIM_MEMORY=" + memory.string());
    e2e::Program debugger({"-scriptfile", mac.string()}, env);
    ASSERT_EQ(debugger.wait_exit(), 0) << debugger.out << debugger.err;

    const std::string text = e2e::read_file(log);
    const std::string missing = e2e::first_missing(
        text, {">HLOAD ", "detected as file type 'ELF/DWARF'.", "File loaded properly.", ">RESET", ">BR reached_end",
               "reached_end : 0001", ">GO", "Preset breakpoint encountered.", ">REG"});
    EXPECT_TRUE(missing.empty()) << "missing in log: " << missing << "\n" << text;

    // The program ran from flash: its result is in RAM, and the flash is untouched by the
    // debugger's download (flash is programmed only through the flash controller).
    const std::string image = e2e::read_file(memory);
    ASSERT_EQ(image.size(), 0x10000u);
    const std::string programmed = e2e::read_file(flash);
    for (std::uint32_t a = 0x1870; a < 0xFD74; ++a)
        ASSERT_EQ(image[a], programmed[a]) << std::hex << a;
    // The program's result: the 32-bit sum of its tables, big-endian, where the sdcc map put
    // table_sum (make_fixtures.sh wrote both down).
    std::istringstream expected(e2e::read_file(fixture("flash_demo.expected")));
    std::string name, address, sum;
    expected >> name >> address >> sum;
    ASSERT_EQ(name, "table_sum");
    const auto at = std::stoul(address, nullptr, 16);
    std::uint32_t computed = 0;
    for (std::size_t i = 0; i < 4; ++i) computed = computed << 8 | static_cast<std::uint8_t>(image[at + i]);
    EXPECT_EQ(computed, std::stoul(sum, nullptr, 16));
    EXPECT_GT(computed, low_sum);
}

} // namespace
} // namespace varnok::programmer::hcs08::testing
