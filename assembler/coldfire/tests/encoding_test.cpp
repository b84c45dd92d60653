// Instructions: the table, the operand forms and their encoding, and every form of the
// table checked against an independent assembler's bytes.
#include <fstream>
#include <map>
#include <sstream>

#include "assembler/coldfire/instruction_table.h"
#include "test_support.h"

namespace varnok::asmcf::test {
namespace {

TEST(Table, RowsAreUniqueAndFound) {
    EXPECT_EQ(opcode_table().size(), kOpcodeCount);
    for (const OpcodeEntry& e : opcode_table()) EXPECT_EQ(find_opcode(e.mnemonic), &e) << e.mnemonic;
    EXPECT_EQ(find_opcode("MOV3Q"), nullptr);
    EXPECT_EQ(find_opcode("nop"), nullptr);  // callers upper-case first
    std::size_t directives = 0;
    for (const OpcodeEntry& e : opcode_table()) directives += !e.is_instruction();
    EXPECT_EQ(directives, 34u);
}

struct Case {
    const char* source;
    const char* bytes;  // "" when `error` is expected
    int error;
};

// The examples the language's description gives, and the edges of each range.
const Case kCases[] = {
    {" MOVEQ #-1,D0", "", kErrNotByte},
    {" MOVEQ #$FF,D0", "70FF", 0},
    {" LINK A6,#-!32768", "", kErrWordBranch},
    {" LINK A6,#-!32767", "4E568001", 0},
    {" MOVE.L (8,A0),(16,A1)", "236800080016", 0},
    {" MOVE.L (8,A0),(4,A1,D0.L)", "", kErrForm},
    {" MOVE.L #1,(16,A1)", "", kErrForm},
    {" ADD.L D0,D1", "D280", 0},
    {" SUB.L D1,(A0)", "9390", 0},
    {" JSR $20000", "", kErrNotWord},
    {" JSR $20000.L", "4EB900020000", 0},
    {" SIZING_ON\n JSR $20000", "4EB900020000", 0},
    {" ORG $100\n BRA.B *", "60FE", 0},
    {" ORG $100\n BRA.B *+2", "", kErrByteBranch},
    {" ORG $100\n BRA.B *+1", "", kErrByteBranch},
    {" ORG $100\n BRA.B *+$82", "", kErrByteBranch},
    {" ORG $100\n BRA *+$8002", "", kErrWordBranch},
    {" REMS.L D1,D2:D2", "", kErrForm},
    {" EXT D0", "48C0", 0},
    // A byte immediate keeps the low 16 bits of its value.
    {" MOVE.B #-1,D0", "103CFFFF", 0},
    {" MOVE.W #$12345,D0", "303C2345", 0},
    {" MOVE.L -2.W,D0", "2038FFFE", 0},
    {" MOVE.L $FFFF,D0", "2038FFFF", 0},
    {" MOVE.L -!32769,D0", "", kErrNotWord},
    {" MOVE.L ($8000,A0),D0", "", kErrNotWord},
    {" MOVE.L (-$80,A0,D1.L),D0", "20301880", 0},
    {" MOVE.L ($80,A0,D1.L),D0", "", kErrNotByte},
    {" MOVE.L (4,A0,D1.W),D0", "", kErrForm},
    {" MOVE.L (4,,D1.W),D0", "20301804", 0},  // .W is ignored without a base register
    {" ADDQ.L #0,D0", "", kErrForm},
    {" ADDQ.L #9,D0", "", kErrForm},
    {" LSL.L #9,D0", "", kErrForm},
    {" BTST #$100,D0", "", kErrForm},
    {" BTST.B #1,D0", "", kErrSize},
    {" BTST.L #1,(A0)", "", kErrSize},
    {" BTST #1,(A0)", "08100001", 0},
    {" TRAP #16", "", kErrForm},
    {" STOP #$10000", "", kErrNotWord},
    {" MOVEC D0,$1000", "", kErrForm},
    {" NOP.L", "", kErrSize},
    {" MOVE.Q D0,D1", "", kErrSize},
    {" MOVEA.B D0,A0", "", kErrSize},
    {" MOVE.B A0,D0", "", kErrForm},
    {" CLR (D0)", "", kErrForm},
    {" CLR ACC", "", kErrOperandKind},
    {" TST D0-D3", "", kErrOperandKind},
    {" ADD.L D0,D1,D2", "", kErrForm},
    {" ADD.L D0,", "", kErrForm},
    {" ADD.L D0,D1)", "", kErrForm},
    {" MOVE.L D0,D1 a comment after a blank", "2200", 0},
    {" MOVE.W D0,CCR", "44C0", 0},
    {" MOVE D0,CCR", "", kErrForm},  // the default .L does not match
    {" MOVE.L ACC,D0", "A180", 0},
    {" MOVE.W ACC,D0", "", kErrForm},
    {" MAC.W D0,D1", "", kErrForm},
    {" MAC.L D0.U,D1.L", "", kErrForm},
    {" MACL D1,D2,(8,A0,D0.L),D3", "", kErrForm},
    {" MOVE.L D0,A8", "", kErrUnableToEvaluate},  // A8 is a name, not a register
    {" JMP D0", "", kErrForm},
    {" JMP (A0)+", "", kErrForm},
    {" BRA.L *", "", kErrSize},
    {" BRA D0", "", kErrForm},
};

TEST(Encoding, ExamplesAndRanges) {
    for (const Case& c : kCases) {
        ScratchDir d;
        d.write("T.ASM", std::string(c.source) + "\n");
        const RunResult r = d.run({"T.ASM", "^"});
        EXPECT_EQ(r.exit_code, c.error) << c.source << "\n" << d.read("T.ERR");
        if (c.error == 0 && !d.lines.empty()) {
            std::string bytes;
            for (const EncodedLine& l : d.lines) bytes += hex_bytes(l.bytes);
            EXPECT_EQ(bytes, c.bytes) << c.source;
        }
    }
}

TEST(Encoding, SizingChoosesByValueInPassOneAndKeepsItInPassTwo) {
    ScratchDir d;
    // With sizing on, a backward branch in reach is short, a forward one is a word; an
    // absolute address defined later is long even though its value would fit a word.
    EXPECT_EQ(bytes_of(d, " ORG $100\n SIZING_ON\nBACK NOP\n BRA BACK\n BRA AHEAD\n JMP LATER\nAHEAD NOP\n"
                          "LATER EQU $10\n"),
              "4E7160FC600000084EF9000000104E71");
    // Sizing off: a branch without suffix is a word, an absolute address a word.
    EXPECT_EQ(bytes_of(d, " ORG $100\nBACK NOP\n BRA BACK\n JMP $10\n"), "4E716000FFFC4EF80010");
    // A forward target beyond a word's reach is reported in pass 2.
    EXPECT_EQ(error_of(d, " SIZING_ON\n BRA FAR\n ORG $10000\nFAR NOP\n"), kErrWordBranch);
}

// The corpus: every form the table accepts, one per slot, as make_gas_fixture.py laid it
// out for the GNU assembler; the bytes must be the ones gas made.
TEST(Encoding, EveryFormMatchesTheGnuAssembler) {
    std::ifstream in(GAS_FIXTURE);
    ASSERT_TRUE(in) << GAS_FIXTURE;
    struct Form {
        std::string bytes, ours, gas;
        bool relaxed;  // gas makes another instruction of it: only the lengths agree
    };
    std::vector<Form> forms;
    std::string source;
    std::map<std::uint32_t, std::size_t> by_address;
    std::string line;
    auto hex = [](std::uint32_t v) {
        std::ostringstream s;
        s << std::hex << std::uppercase << v;
        return "$" + s.str();
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::istringstream ls(line);
        for (std::string col; std::getline(ls, col, '\t');) cols.push_back(col);
        ASSERT_EQ(cols.size(), 6u) << line;
        const std::uint32_t k = static_cast<std::uint32_t>(forms.size());
        forms.push_back({cols[1], cols[2], cols[3], cols[4] == "relaxed"});
        const bool sized = cols[5] == "S";
        source += " ORG " + hex(k * 0x40) + "\nP" + std::to_string(k) + " NOP\n ORG " + hex(k * 0x40 + 0x10) + "\n";
        if (sized) source += " SIZING_ON\n";
        source += " " + cols[2] + "\n";
        if (sized) source += " SIZING_OFF\n";
        source += " ORG " + hex(k * 0x40 + 0x30) + "\nT" + std::to_string(k) + " NOP\n";
        by_address[k * 0x40 + 0x10] = k;
    }
    ASSERT_GT(forms.size(), 1000u);
    ScratchDir d;
    d.write("CORPUS.ASM", source);
    const RunResult r = d.run({"CORPUS.ASM"});
    ASSERT_EQ(r.outcome, RunResult::Outcome::success) << d.read("CORPUS.ERR");
    std::size_t checked = 0;
    for (const EncodedLine& l : d.lines) {
        auto it = by_address.find(l.address);
        if (it == by_address.end() || l.bytes.empty()) continue;
        const Form& f = forms[it->second];
        if (f.relaxed) {
            EXPECT_EQ(hex_bytes(l.bytes).size(), f.bytes.size()) << f.ours << "   (gas: " << f.gas << ")";
        } else {
            EXPECT_EQ(hex_bytes(l.bytes), f.bytes) << f.ours << "   (gas: " << f.gas << ")";
        }
        ++checked;
    }
    EXPECT_EQ(checked, forms.size());
}

}  // namespace
}  // namespace varnok::asmcf::test
