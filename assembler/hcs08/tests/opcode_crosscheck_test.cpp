// Every instruction form the assembler encodes decodes in the debugger's opcode table as
// the same instruction with the same length.
#include <cstdlib>
#include <fstream>
#include <map>

#include "cpu/hcs08/disassembler.h"
#include "cpu/hcs08/target_memory.h"
#include "assembler/hcs08/expression.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

// Cuts at a blank or tab and raises the case, so " lda #1" gives "LDA"; a blank line gives an
// empty string.
std::string first_word(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const auto e = s.find_first_of(" \t", b);
    std::string w(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    for (char& c : w) c = upper(c);
    return w;
}

// Names that are one instruction under two spellings.
std::string canonical(const std::string& m) {
    // Both sides are mapped, so it does not matter which spelling is chosen as the common one.
    static const std::map<std::string, std::string> kSame = {
        {"CMPA", "CMP"}, {"CMPX", "CPX"}, {"CMPHX", "CPHX"}, {"LSL", "ASL"}, {"LSLA", "ASLA"},
        {"LSLX", "ASLX"}, {"BHS", "BCC"}, {"BLO", "BCS"},
        // 0x8D: the assembler's table calls it CMS2, the debugger's table RTC.
        {"CMS2", "RTC"}};
    auto it = kSame.find(m);
    return it == kSame.end() ? m : it->second;
}

TEST(OpcodeCrossCheck, DebuggerDecodesEveryForm) {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(root ? root : ".") / "assembler/hcs08/tests/fixtures/sdas_encodings.txt");
    ASSERT_TRUE(in);
    std::string source = " ORG $8000\n";
    std::string line;
    // Only the part before the tab is used; the expected bytes are left to the encoding test.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') source += " " + line.substr(0, line.find('\t')) + "\n";
    source += " CMS2\n";
    ScratchDir d;
    d.write("ALL.ASM", source);
    ASSERT_EQ(d.run({"ALL.ASM"}).outcome, RunResult::Outcome::success);
    hcs08::FlatMemory memory;
    hcs08::Hcs08Disassembler dis(memory);
    std::size_t checked = 0;
    for (const EncodedLine& l : d.lines) {
        // Lines such as ORG give no bytes, so there is nothing to decode.
        if (l.bytes.empty()) continue;
        memory.load(l.address, l.bytes);
        // disassemble_at moves this copy past the instruction, so the difference from l.address is
        // the decoded length.
        std::uint32_t address = l.address;
        const std::string text = dis.disassemble_at(address);
        EXPECT_EQ(address - l.address, l.bytes.size()) << l.text << " -> " << text;
        const std::string ours = canonical(first_word(l.text));
        // The column less one serves as a zero-based index. Text that ends before it becomes an
        // empty name, which fails the comparison below instead of making substr throw.
        const std::string theirs = text.size() > hcs08::kListingTextColumn - 1
                                       ? canonical(first_word(std::string_view(text).substr(hcs08::kListingTextColumn - 1)))
                                       : std::string();
        EXPECT_EQ(theirs, ours) << l.text << " -> " << text;
        ++checked;
    }
    // Guards against a run in which most lines were skipped as empty.
    EXPECT_GT(checked, 560u);
}

}  // namespace
}  // namespace varnok::asm08::test
