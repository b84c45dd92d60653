// The line assembler against m68k-linux-gnu-as: every form of fixtures/gas/forms.txt encodes
// to gas's words (fixtures/gas/make_gas_reference.py), and disassembles back to the text it
// was assembled from.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cpu/coldfire/disassembler.h"
#include "cpu/coldfire/line_assembler.h"
#include "fixture_path.h"
#include "test_evaluator.h"

namespace varnok::coldfire::test {
namespace {

constexpr std::uint32_t kAddress = 0x1000;

struct Form {
    std::string text;
    std::vector<std::uint16_t> words;
};

std::vector<Form> read_reference() {
    std::ifstream in(fixture_path("gas/gas_reference.txt"));
    std::vector<Form> forms;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        Form f{line.substr(0, tab), {}};
        std::istringstream ws(line.substr(tab + 1));
        std::string w;
        while (ws >> w) f.words.push_back(static_cast<std::uint16_t>(std::stoul(w, nullptr, 16)));
        forms.push_back(std::move(f));
    }
    return forms;
}

TEST(GasReference, EveryFormEncodesAsGasDoesAndReadsBack) {
    const std::vector<Form> forms = read_reference();
    ASSERT_GT(forms.size(), 180u);
    TestEvaluator evaluator;
    for (const Form& f : forms) {
        const CfAsmResult r = cf_assemble_line(f.text, kAddress, evaluator);
        ASSERT_TRUE(r.ok()) << f.text;
        EXPECT_EQ(r.words, f.words) << f.text;
        // Data words are not instructions; everything else reads back as written.
        const CfKind kind = cf_opcode_table()[static_cast<std::size_t>(r.row)].kind;
        if (kind == CfKind::kDw || kind == CfKind::kDl) continue;
        ImageMemory memory(kAddress, 2 * r.words.size());
        memory.load_words(kAddress, r.words);
        CfDisassembler d(memory);
        std::uint32_t address = kAddress;
        EXPECT_EQ(cf_instruction_text(d.cf_disassemble_text(address)), f.text);
        EXPECT_EQ(address - kAddress, 2 * r.words.size()) << f.text;
    }
}

} // namespace
} // namespace varnok::coldfire::test

namespace varnok::coldfire::test {
namespace {

// Every first word with a few extension patterns: whenever the line assembler accepts the
// disassembler's text, what it writes disassembles to that same text. (Words the table decodes
// but ColdFire does not define, such as OR Dx,Dy with bit 8 set, come back in their defined
// encoding.)
TEST(RoundTrip, AcceptedDisassemblyReadsBackTheSame) {
    TestEvaluator evaluator;
    int accepted = 0, same_words = 0;
    for (std::uint16_t extension : {0x0000, 0x0808, 0x4E71, 0xFFFC, 0x8034}) {
        for (std::uint32_t w = 0; w < 0x10000; ++w) {
            ImageMemory memory(kAddress, 12, 0);
            const std::uint16_t words[5] = {static_cast<std::uint16_t>(w), extension, 0x1234, extension, 0x0003};
            memory.load_words(kAddress, words);
            CfDisassembler d(memory);
            std::uint32_t address = kAddress;
            const std::string text(cf_instruction_text(d.cf_disassemble_text(address)));
            if (d.last_decoded().illegal) continue;
            const CfAsmResult r = cf_assemble_line(text, kAddress, evaluator);
            if (!r.ok()) continue;
            ++accepted;
            if (r.words == std::vector<std::uint16_t>(words, words + (address - kAddress) / 2)) ++same_words;
            ImageMemory written(kAddress, 12, 0);
            written.load_words(kAddress, r.words);
            CfDisassembler again(written);
            address = kAddress;
            ASSERT_EQ(cf_instruction_text(again.cf_disassemble_text(address)), text);
            ASSERT_EQ(address - kAddress, 2 * r.words.size()) << text;
        }
    }
    EXPECT_GT(accepted, 30000);
    EXPECT_GT(same_words, accepted * 9 / 10);
}

} // namespace
} // namespace varnok::coldfire::test
