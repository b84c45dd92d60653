// Instruction encoding: every form against bytes from an independent assembler, the size
// choice, range errors and the cycle table.
#include <cstdlib>
#include <fstream>

#include "assembler/hcs08/pattern_table.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

// Without the variable the path is relative to the current directory, so the tests must then run
// from the source root.
std::filesystem::path fixture(const std::string& name) {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "assembler/hcs08/tests/fixtures" / name;
}

TEST(Encoding, EveryFormMatchesSdas6808) {
    std::ifstream in(fixture("sdas_encodings.txt"));
    ASSERT_TRUE(in) << "fixture missing";
    std::vector<std::pair<std::string, std::string>> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        cases.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // An empty or cut-off fixture would otherwise pass with little or nothing compared.
    ASSERT_GT(cases.size(), 500u);
    std::string source = " ORG $8000\n";
    for (const auto& c : cases) source += " " + c.first + "\n";
    ScratchDir d;
    d.write("ALL.ASM", source);
    const RunResult r = d.run({"ALL.ASM"});
    ASSERT_EQ(r.outcome, RunResult::Outcome::success) << d.read("ALL.err");
    std::size_t checked = 0;
    for (const EncodedLine& l : d.lines) {
        if (l.line < 2) continue;
        const auto& c = cases.at(l.line - 2);
        EXPECT_EQ(hex_bytes(l.bytes), c.second) << c.first;
        ++checked;
    }
    // Catches cases that produced no entry in d.lines, which the loop alone would not notice.
    EXPECT_EQ(checked, cases.size());
}

TEST(Encoding, TableHasEveryRowOnce) {
    const auto table = pattern_table();
    EXPECT_EQ(table.size(), 493u);
    // Strictly ascending order also rules out duplicates, because two equal neighbours fail the
    // less-than check.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].pattern(), table[i].pattern());
    // Compares addresses, not contents: the lookup must return the very row of this table.
    for (const PatternRow& r : table) EXPECT_EQ(find_pattern(r.pattern()), &r) << r.pattern();
    EXPECT_EQ(find_pattern("LDA"), nullptr);
    EXPECT_TRUE(is_operation_word("LDHX"));
    EXPECT_TRUE(is_operation_word("DC.B"));
    // Only whole words count: LD is just the start of LDHX, and LDAX has a letter too many.
    EXPECT_FALSE(is_operation_word("LD"));
    EXPECT_FALSE(is_operation_word("LDAX"));
}

struct EncodeCase {
    const char* source;  // lines before the checked one, then the checked line last
    const char* expected;
};

// The last line of each source is checked; "R8" style defaults are base 16.
const EncodeCase kEncodeCases[] = {
    {" ORG $100\n LDA 5", "B605"},
    {" ORG $100\n LDA <5", "B605"},
    {" ORG $100\n LDA >5", "C60005"},
    {" ORG $100\n LDA LATER\nLATER EQU 5\n NOP", "9D"},
    {" ORG $100\n LDA 0,X", "F6"},
    {" ORG $100\n LDA 1,X", "E601"},
    {" ORG $100\n LDA !300,X", "D6012C"},
    {" ORG $100\n CMP #-1", "A1FF"},
    {" ORG $100\n AIS #-!128", "A780"},
    {"PORT EQU $10\n ORG $100\nHERE BRSET 3,PORT,HERE", "0610FD"},
    {" ORG $100\nLOOP NOP\n DBNZ X,LOOP", "7BFD"},
    {" ORG $100\nLOOP NOP\n DBNZ ,X,LOOP", "7BFD"},
    {" ORG $100\n lda #1", "A601"},
    {" ORG $100\n CMS2", "8D"},
    {" ORG $100\n LDHX 0,X", "9ECE00"},
    {" ORG $100\n STA 0,SP", "9EE700"},
    {"FAR EQU $12\n ORG $100\n JSR FAR", "BD12"},
    {"FAR EQU 0\n ORG $100\n LDA FAR,X", "F6"},
};

// Assembles each source on its own and compares the bytes of its last line. Branch offsets count
// from the next instruction: BRSET at $100 is three bytes long, so a branch to itself is $100 -
// $103 = -3, or FD. An offset of 0 vanishes in LDA 0,X (F6) but stays as a byte in LDHX 0,X and
// STA 0,SP.
TEST(Encoding, SizeChoiceAndExamples) {
    for (const EncodeCase& c : kEncodeCases) {
        ScratchDir d;
        d.write("T.ASM", c.source);
        ASSERT_EQ(d.run({"T.ASM"}).outcome, RunResult::Outcome::success) << c.source << d.read("T.err");
        std::vector<std::uint8_t> last;
        // Stays 0 if the wanted line never turns up; source lines count from 1, so the check below
        // then fails.
        std::uint32_t last_line = 0;
        const std::string src = c.source;
        // The sources have no newline at the end, so one newline means two lines.
        const auto total = static_cast<std::uint32_t>(std::count(src.begin(), src.end(), '\n') + 1);
        for (const auto& l : d.lines)
            if (l.line == total) last = l.bytes, last_line = l.line;
        EXPECT_EQ(last_line, total) << c.source;
        EXPECT_EQ(hex_bytes(last), c.expected) << c.source;
    }
}

// LATER is unknown when pass 1 reaches its uses, so both take a 16-bit operand although 5 would
// fit in a byte. Two three-byte instructions put HERE at $100 + 6 = $106; short forms in pass 2
// would move it to $104 and break every address fixed in pass 1.
TEST(Encoding, ForwardReferenceKeepsLongFormInBothPasses) {
    ScratchDir d;
    d.write("T.ASM", " ORG $100\n LDA LATER\n STA LATER,X\nLATER EQU 5\nHERE NOP\n");
    ASSERT_EQ(d.run({"T.ASM"}).outcome, RunResult::Outcome::success);
    ASSERT_GE(d.lines.size(), 5u);
    EXPECT_EQ(hex_bytes(d.lines[1].bytes), "C60005");
    EXPECT_EQ(hex_bytes(d.lines[2].bytes), "D70005");
    EXPECT_EQ(d.lines[4].address, 0x106u);  // sizes of pass 1 and pass 2 agree
}

struct ErrorCase {
    const char* line;
    int error;
};

// Limits differ by instruction: LDA #-1 is refused here, while CMP #-1 encodes as A1FF above and
// CMP fails only below -128. Branches are judged by their offset: BRA *+$200 needs $200 - 2 = 510,
// far beyond the +127 a signed byte holds.
const ErrorCase kRangeErrors[] = {
    {" LDA #-1", 8},
    {" MOV #!300,$80", 8},
    {" MOV $80,#1", 29},
    {" ASL $1234", 8},
    {" LDA >$12345", 16},
    {" BRA *+$200", 9},
    {" BRA NOWHERE", 7},
    {" MOV $12,NOWHERE", 11},
    {" BRSET 3,$12,NOWHERE", 12},
    {" BRSET 8,$12,*", 18},
    {" BSET 3,$123", 10},
    {" BRSET 1,$12,*+$100", 15},
    {" CBEQ $12,*+$100", 13},
    {" CMP #-!129", 72},
    {" AIX #!128", 9},
    {" LDA $12,Y", 29},
    {" FOO 1", 29},
    {" LDA #1,", 29},
};

TEST(Encoding, RangeAndDefinitionErrors) {
    for (const ErrorCase& c : kRangeErrors) {
        ScratchDir d;
        d.write("T.ASM", std::string(" ORG $1000\n") + c.line + "\n");
        // The "^" option makes the exit code carry the error number; without it the code stays 0
        // even for a failed run.
        const RunResult r = d.run({"T.ASM", "^"});
        EXPECT_EQ(r.outcome, RunResult::Outcome::failed) << c.line;
        EXPECT_EQ(r.exit_code, c.error) << c.line << "\n" << d.read("T.err");
        const std::string err = d.read("T.err");
        EXPECT_NE(err.find("T.ASM(2): error"), std::string::npos) << err;
    }
}

// The value $123 does not fit the one-byte operand, so its low byte $23 follows opcode A6. The
// run's result is not checked, only the bytes.
TEST(Encoding, ErrorUnderEStillEmitsTheBitsThatFit) {
    ScratchDir d;
    d.write("T.ASM", " ORG $1000\n LDA #$123\n");
    d.run({"T.ASM", "E"});
    ASSERT_GE(d.lines.size(), 2u);
    EXPECT_EQ(hex_bytes(d.lines[1].bytes), "A623");
}

// The second argument is the byte after the opcode. It selects the instruction when the first is
// 0x9E; the one-byte opcodes here pass 0.
TEST(Encoding, CycleCounts) {
    EXPECT_EQ(cycle_count(0xA6, 0), 2);
    EXPECT_EQ(cycle_count(0x83, 0), 11);
    EXPECT_EQ(cycle_count(0x9E, 0xE6), 4);   // table entry of E6 plus one
    EXPECT_EQ(cycle_count(0x9E, 0xAE), 5);
    EXPECT_EQ(cycle_count(0x9E, 0xFE), 5);
    EXPECT_EQ(cycle_count(0x9E, 0xFF), 5);
    EXPECT_EQ(cycle_count(0x9E, 0xBE), 6);
    EXPECT_EQ(cycle_count(0x9E, 0xF3), 6);
    EXPECT_EQ(cycle_count(0x9E, 0x6B), 8);
}

}  // namespace
}  // namespace varnok::asm08::test
