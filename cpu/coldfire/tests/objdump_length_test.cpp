// Instruction lengths against m68k-linux-gnu-objdump for every first word, on the ColdFire
// architectures isa-a:mac and isa-c (fixtures/objdump/make_length_fixture.py). Where the
// lengths differ, the word must fall in one of the documented exceptions of
// fixtures/objdump/EXCEPTIONS.md; each exception is a rule below.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "cpu/coldfire/disassembler.h"
#include "cpu/coldfire/opcode_table.h"
#include "fixture_path.h"

namespace varnok::coldfire::test {
namespace {

constexpr std::array<std::uint16_t, 2> kPatterns = {0x4E71, 0x0000};

// Lengths in words per first word: [arch][pattern], arch 0 isa-a:mac, 1 isa-c, 2 68020;
// 0 where objdump shows no instruction.
using Lengths = std::array<std::array<int, 2>, 3>;

std::vector<Lengths> read_fixture() {
    std::vector<Lengths> out(0x10000);
    std::ifstream in(fixture_path("objdump/lengths.txt"));
    std::string line;
    std::size_t seen = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        std::uint32_t w = static_cast<std::uint32_t>(std::stoul(first, nullptr, 16));
        std::string group;
        while (fields >> group && w < 0x10000) {
            for (int c = 0; c < 6; ++c) out[w][static_cast<std::size_t>(c / 2)][static_cast<std::size_t>(c % 2)] = group[static_cast<std::size_t>(c)] - '0';
            ++w;
            ++seen;
        }
    }
    EXPECT_EQ(seen, 0x10000u);
    return out;
}

struct Ours {
    int length = 0;  // words
    CfDecoded decoded;
};

Ours disassemble(std::uint16_t word, std::uint16_t pattern) {
    ImageMemory memory(0x10000, 16);
    const std::uint16_t words[8] = {word, pattern, pattern, pattern, pattern, 0x4E71, 0x4E71, 0x4E71};
    memory.load_words(0x10000, words);
    CfDisassembler d(memory);
    std::uint32_t address = 0x10000;
    d.cf_disassemble(address);
    return {static_cast<int>((address - 0x10000) / 2), d.last_decoded()};
}

const CfOpcodeRow* row_of(const Ours& o) {
    return o.decoded.row < 0 ? nullptr : &cf_opcode_table()[static_cast<std::size_t>(o.decoded.row)];
}

std::string_view mnemonic_of(const Ours& o) {
    const CfOpcodeRow* r = row_of(o);
    return r ? r->mnemonic : std::string_view();
}

// The exceptions; names as in EXCEPTIONS.md.
enum class Category {
    kAgree,
    kOtherFamily,           // objdump's arch has no such instruction; the family's reference agrees
    kIgnoredMode,           // objdump reads a data-register-only form whatever the mode field holds
    kPcBitTest,             // the Part shows register bit tests with PC-relative/immediate operands as illegal
    kDivWordModes,          // the Part decodes DIVx.W only with Dn, (An), (An)+, -(An), (d16,An)
    kLongBranch,            // the Part reads a 32-bit displacement after 0xFF; isa-a has none
    kUndecodedByPart,       // coprocessor-interface words and SWBEG, which the Part does not decode
    kExtensionReadFirst,    // illegal after the extension word was read: the address grows by 4
    kReadAsOther68k,        // the 68000 reads the pattern as another instruction (to CCR/SR, PACK/UNPK)
    kPartOnly,              // nothing in objdump decodes it; the Part decodes it unchecked
    kUnexplained,
};

const char* name_of(Category c) {
    switch (c) {
    case Category::kAgree: return "agree";
    case Category::kOtherFamily: return "other family";
    case Category::kIgnoredMode: return "objdump ignores the mode field";
    case Category::kPcBitTest: return "PC-relative bit test";
    case Category::kDivWordModes: return "DIVx.W modes";
    case Category::kLongBranch: return "32-bit branch displacement";
    case Category::kUndecodedByPart: return "not decoded by the Part";
    case Category::kExtensionReadFirst: return "extension word read before refusing";
    case Category::kReadAsOther68k: return "68000 reads another instruction";
    case Category::kPartOnly: return "decoded only by the Part";
    case Category::kUnexplained: return "UNEXPLAINED";
    }
    return "";
}

bool dn_only_form(std::string_view m) {
    static const std::array<std::string_view, 9> kForms = {"ORI", "ANDI", "SUBI", "ADDI", "EORI", "CMPI", "NEG", "NEGX", "NOT"};
    for (std::string_view f : kForms)
        if (m == f) return true;
    return m.size() >= 2 && m.size() <= 3 && m[0] == 'S' && m != "SUB";  // Scc
}

Category classify(std::uint16_t w, int pattern_index, int arch, const Lengths& objdump, const Ours& ours) {
    const std::uint16_t pattern = kPatterns[static_cast<std::size_t>(pattern_index)];
    const int theirs = objdump[static_cast<std::size_t>(arch)][static_cast<std::size_t>(pattern_index)];
    const unsigned mode = (w >> 3) & 7, ea = w & 0x3F;
    if (theirs != 0) {
        if (ours.length == theirs) return Category::kAgree;
        if (mode != 0) {
            const Ours dn_form = disassemble(static_cast<std::uint16_t>(w & ~0x38), pattern);
            const bool to_ccr = (w & 0xFDC0) == 0x44C0;  // MOVE <ea>,CCR and MOVE <ea>,SR
            if (dn_form.length == theirs && !dn_form.decoded.illegal && (dn_only_form(mnemonic_of(dn_form)) || to_ccr))
                return Category::kIgnoredMode;
        }
        if ((w & 0xF1C0) == 0x0100 && ea >= 0x3A && ea <= 0x3C && ours.decoded.illegal) return Category::kPcBitTest;
        if ((w & 0xF0C0) == 0x80C0 && mode >= 6 && ours.decoded.illegal) return Category::kDivWordModes;
        if ((w & 0xF0FF) == 0x60FF && ours.length == 3 && theirs == 1) return Category::kLongBranch;
        if ((w >= 0xFC00 || w == 0x4AFD) && ours.decoded.illegal && ours.length == 1) return Category::kUndecodedByPart;
        return Category::kUnexplained;
    }
    if (ours.decoded.illegal) {
        if (ours.length == 1) return Category::kAgree;
        const CfOpcodeRow* r = row_of(ours);
        if (ours.length == 2 && r &&
            (r->kind == CfKind::kMac || r->kind == CfKind::kMulLong || r->kind == CfKind::kDivLong ||
             r->kind == CfKind::kWdebug))
            return Category::kExtensionReadFirst;
        return Category::kUnexplained;
    }
    // Objdump's arch has no instruction here; the reference of the row's family decides.
    const CfOpcodeRow* r = row_of(ours);
    const int family = (r->isa & isa::kC) ? 1 : (r->isa & isa::kMac) ? 0 : 2;
    const int reference = objdump[static_cast<std::size_t>(family)][static_cast<std::size_t>(pattern_index)];
    if (reference != 0 && reference == ours.length) return Category::kOtherFamily;
    if (reference != 0) {
        const bool to_status = (w & 0xF5BF) == 0x003C;  // ORI/ANDI/EORI.B/.W #,CCR/SR
        const bool pack_unpk = (w & 0xF1F0) == 0x8140 || (w & 0xF1F0) == 0x8180;
        return to_status || pack_unpk ? Category::kReadAsOther68k : Category::kUnexplained;
    }
    return Category::kPartOnly;
}

TEST(ObjdumpLengths, EveryFirstWordAgreesOrIsADocumentedException) {
    const std::vector<Lengths> fixture = read_fixture();
    std::map<std::pair<int, Category>, int> counts;
    int unexplained = 0;
    for (std::uint32_t w = 0; w < 0x10000; ++w) {
        for (int p = 0; p < 2; ++p) {
            const Ours ours = disassemble(static_cast<std::uint16_t>(w), kPatterns[static_cast<std::size_t>(p)]);
            for (int arch = 0; arch < 2; ++arch) {
                const Category c = classify(static_cast<std::uint16_t>(w), p, arch, fixture[w], ours);
                ++counts[{arch, c}];
                if (c == Category::kUnexplained && ++unexplained <= 20) {
                    ADD_FAILURE() << std::hex << "word " << w << " pattern " << kPatterns[static_cast<std::size_t>(p)]
                                  << (arch ? " isa-c" : " isa-a:mac") << ": ours " << std::dec << ours.length
                                  << " words, objdump " << fixture[w][static_cast<std::size_t>(arch)][static_cast<std::size_t>(p)];
                }
            }
        }
    }
    EXPECT_EQ(unexplained, 0);
    for (const auto& [key, n] : counts)
        std::printf("%-9s %-40s %6d\n", key.first ? "isa-c" : "isa-a:mac", name_of(key.second), n);
    // The words only this table decodes have no reference at all; their number is pinned so
    // a change to what the decoder accepts is seen (and EXCEPTIONS.md updated with it).
    EXPECT_EQ((counts[{0, Category::kPartOnly}]), 15998);
    EXPECT_EQ((counts[{1, Category::kPartOnly}]), 15854);
    // Each documented exception occurs: a rule that no longer matches anything is stale.
    for (Category c : {Category::kOtherFamily, Category::kIgnoredMode, Category::kPcBitTest, Category::kDivWordModes,
                       Category::kLongBranch, Category::kUndecodedByPart, Category::kExtensionReadFirst,
                       Category::kReadAsOther68k, Category::kPartOnly})
        EXPECT_GT((counts[{0, c}] + counts[{1, c}]), 0) << name_of(c);
}

} // namespace
} // namespace varnok::coldfire::test
