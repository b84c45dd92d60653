// The disassembler against m68k-linux-gnu-objdump on gcc-built programs for a V1 core
// (-mcpu=51qe) and a V2 core (-mcpu=5208): every instruction has objdump's length, and
// objdump's text turned into the debugger's syntax (fixtures/gcc/make_gcc_fixture.py).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cpu/coldfire/disassembler.h"
#include "fixture_path.h"

namespace varnok::coldfire::test {
namespace {

struct Instruction {
    std::uint32_t address = 0;
    std::vector<std::uint16_t> words;
    std::string objdump;
    std::string expected;
};

std::vector<Instruction> read_listing(const std::string& name) {
    std::ifstream in(fixture_path("gcc/" + name + ".dis"));
    std::vector<Instruction> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Instruction ins;
        std::string address, words;
        std::getline(fields, address, '\t');
        std::getline(fields, words, '\t');
        std::getline(fields, ins.objdump, '\t');
        std::getline(fields, ins.expected, '\t');
        ins.address = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
        std::istringstream ws(words);
        std::string w;
        while (ws >> w) ins.words.push_back(static_cast<std::uint16_t>(std::stoul(w, nullptr, 16)));
        out.push_back(std::move(ins));
    }
    return out;
}

class GccCode : public ::testing::TestWithParam<std::string> {};

TEST_P(GccCode, SameLengthAndTextAsObjdump) {
    const std::vector<Instruction> listing = read_listing(GetParam());
    ASSERT_GT(listing.size(), 100u) << GetParam();
    const std::uint32_t base = listing.front().address;
    const std::uint32_t end = listing.back().address + 2 * static_cast<std::uint32_t>(listing.back().words.size());
    ImageMemory memory(base, end - base);
    for (const Instruction& ins : listing) memory.load_words(ins.address, ins.words);
    CfDisassembler disassembler(memory);
    for (const Instruction& ins : listing) {
        if (ins.expected == "(data)") continue;  // a jump table between the instructions
        std::uint32_t address = ins.address;
        const std::string line = disassembler.cf_disassemble_text(address);
        EXPECT_EQ(address - ins.address, 2 * ins.words.size()) << ins.objdump << " -> " << line;
        EXPECT_EQ(cf_instruction_text(line), ins.expected) << "objdump: " << ins.objdump;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, GccCode,
                         ::testing::Values("arith_51qe_O2", "arith_51qe_Os", "arith_5208_O2", "arith_5208_Os",
                                           "structs_51qe_O2", "structs_51qe_Os", "structs_5208_O2",
                                           "structs_5208_Os", "signal_51qe_O2", "signal_51qe_Os",
                                           "signal_5208_O2", "signal_5208_Os", "misc_51qe_O2", "misc_51qe_Os",
                                           "misc_5208_O2", "misc_5208_Os"));

} // namespace
} // namespace varnok::coldfire::test
