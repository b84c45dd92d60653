// The disassembler against m68k-linux-gnu-objdump on gcc-built programs for a V1 core
// (-mcpu=51qe) and a V2 core (-mcpu=5208): every instruction has objdump's length, and
// objdump's text turned into the debugger's syntax (fixtures/gcc/make_gcc_fixture.py).
// The same on a generated corpus of every instruction form of the V2, V3 and V4 cores
// (ISA_A, ISA_A+, ISA_B, hardware divide, MAC and EMAC; fixtures/corpus/make_corpus.py).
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

// `name`: the listing's path under fixtures/, without ".dis".
std::vector<Instruction> read_listing(const std::string& name) {
    std::ifstream in(fixture_path(name + ".dis"));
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
        if (ins.expected.starts_with("(illegal: ")) {
            // A form objdump decodes that the decoder shows as an illegal word by design
            // (fixtures/objdump/EXCEPTIONS.md): it must still be refused, not misread.
            EXPECT_TRUE(disassembler.last_decoded().illegal) << ins.expected << " " << ins.objdump << " -> " << line;
            continue;
        }
        EXPECT_EQ(address - ins.address, 2 * ins.words.size()) << ins.objdump << " -> " << line;
        EXPECT_EQ(cf_instruction_text(line), ins.expected) << "objdump: " << ins.objdump;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, GccCode,
                         ::testing::Values("gcc/arith_51qe_O2", "gcc/arith_51qe_Os", "gcc/arith_5208_O2",
                                           "gcc/arith_5208_Os", "gcc/structs_51qe_O2", "gcc/structs_51qe_Os",
                                           "gcc/structs_5208_O2", "gcc/structs_5208_Os", "gcc/signal_51qe_O2",
                                           "gcc/signal_51qe_Os", "gcc/signal_5208_O2", "gcc/signal_5208_Os",
                                           "gcc/misc_51qe_O2", "gcc/misc_51qe_Os", "gcc/misc_5208_O2",
                                           "gcc/misc_5208_Os"));
// V2 (5208: ISA_A+, divide, EMAC), V4 (5407: ISA_B, divide, MAC), V3 (5307: ISA_A, divide, MAC).
INSTANTIATE_TEST_SUITE_P(V234Forms, GccCode,
                         ::testing::Values("corpus/forms_5208", "corpus/forms_5407", "corpus/forms_5307"));

} // namespace
} // namespace varnok::coldfire::test
