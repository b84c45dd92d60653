/*
 * Follows one line of assembler text through each stage: cutting it into a pattern and operand
 * texts, reading numbers, encoding to bytes, and finally the stateful line assembler. The encoding
 * and error tests share encode(), which chains the cutter and the encoder over a small fixed
 * symbol table. The LineAssemblerModel tests start with set_address(), pass lines to
 * AssembleString(), and then compare the echo, the memory and the advanced address. A failing line
 * must leave both the memory and the address as they were.
 */
#include "cpu/hcs08/line_assembler.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace varnok::hcs08 {
namespace {

// The pattern is the lookup key for the instruction: upper case, single-spaced, with ^ for each
// operand. Addressing marks such as #, <, > and the index registers stay in the pattern, while
// operand text keeps its case, so "sta 2,x" gives "STA ^,X" and "2".
TEST(CutAssemblerLine, PatternsAndOperands) {
    struct Case { const char* line; const char* pattern; std::vector<std::string> operands; };
    const Case cases[] = {
        {"lda #$20", "LDA #^", {"$20"}},
        {"sta 2,x", "STA ^,X", {"2"}},
        {"brset 3,porta,loop", "BRSET ^,^,^", {"3", "porta", "loop"}},
        {"cbeq $80,x+,done", "CBEQ ^,X+,^", {"$80", "x+", "done"}},
        {"  LDA    >$10 ; comment", "LDA >^", {"$10"}},
        {"lda <$10", "LDA <^", {"$10"}},
        {"mov x+,$80", "MOV X+,^", {"$80"}},
        {"lda 5,sp", "LDA ^,SP", {"5"}},
        {"ldx @17", "LDX ^", {"@17"}},
        {"jsr _start", "JSR ^", {"_start"}},
        {"ais #-4", "AIS #^", {"-4"}},
        {"nop", "NOP", {}},
        {"\tinca\t", "INCA", {}},
        {"   ", "", {}},
        {";nop", "NOP", {}},  // a ";" in column 1 is no comment
    };
    for (const Case& c : cases) {
        const AssemblerLine cut = cut_assembler_line(c.line);
        EXPECT_EQ(cut.pattern, c.pattern) << c.line;
        // The cbeq row checks only its pattern here; its operands are compared after the loop
        // against a list of two.
        if (std::string(c.line) != "cbeq $80,x+,done") {
            EXPECT_EQ(cut.operands, c.operands) << c.line;
        }
    }
    // "X+" in an operand position is part of the pattern, not an operand.
    EXPECT_EQ(cut_assembler_line("cbeq $80,x+,done").operands, (std::vector<std::string>{"$80", "done"}));
}

// Bare digits are hexadecimal by default, so "10" is 16. A prefix or suffix overrides that: "!10"
// and "10T" are ten, and "17O" is 1*8+7 = 15. FFFFFFFF is the largest magnitude accepted here; one
// more yields nullopt instead of wrapping.
TEST(CommandNumbers, Syntax) {
    struct Case { const char* text; std::optional<std::int64_t> value; };
    const Case cases[] = {
        {"10", 0x10}, {"$10", 0x10}, {"0x1F", 0x1F}, {"!10", 10}, {"%101", 5}, {"@17", 15},
        {"10T", 10}, {"17O", 15}, {"17Q", 15}, {"1FH", 0x1F}, {"-4", -4}, {"+$FF", 0xFF},
        {"FFFFFFFF", 0xFFFFFFFFLL}, {"100000000", std::nullopt}, {"G1", std::nullopt},
        {"$", std::nullopt}, {"%102", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_command_number(c.text), c.value) << c.text;
    // The second argument changes the radix of undecorated digits only for this call.
    EXPECT_EQ(parse_command_number("10", 10), 10);
}

// Only the first r.length bytes are returned, so a rejected line shows up as an empty vector. The
// symbol loop equals the default address, which makes it a branch to the instruction itself.
std::vector<std::uint8_t> encode(const char* text, std::uint16_t address = 0x8000, AsmError* error = nullptr) {
    NumberEvaluator eval(16, [](std::string_view s) -> std::optional<std::int64_t> {
        static const std::map<std::string, std::int64_t> symbols = {{"porta", 0x00}, {"loop", 0x8000}, {"far", 0x1234}};
        auto it = symbols.find(std::string(s));
        if (it == symbols.end()) return std::nullopt;
        return it->second;
    });
    const AssembledInstruction r = assemble_instruction(cut_assembler_line(text), address, eval);
    if (error) *error = r.error;
    return {r.bytes.begin(), r.bytes.begin() + r.length};
}

// An address up to 0xFF takes the short form where one exists, and a larger one the 16-bit form:
// $10 gives B6 10, $100 gives C6 01 00. A > forces the wide form even for a small value.
TEST(AssembleInstruction, Encodings) {
    struct Case { const char* text; std::vector<std::uint8_t> bytes; };
    // Branch offsets count from the end of the instruction. BRA at 0x8000 ends at 0x8002, so $8081
    // is +127 (7F) and $7F82 is -128 (80), the two limits; the three-byte BRSET back to 0x8000
    // needs -3 (FD). Bit numbers are folded into the opcode in steps of two, so BSET 3 is 0x10 +
    // 2*3 = 0x16.
    const Case cases[] = {
        {"LDA $10", {0xB6, 0x10}},
        {"LDA $100", {0xC6, 0x01, 0x00}},
        {"LDA >$10", {0xC6, 0x00, 0x10}},
        {"LDA <$10", {0xB6, 0x10}},
        {"LDHX $80", {0x55, 0x80}},
        {"LDHX $1234", {0x32, 0x12, 0x34}},
        {"STHX $1234", {0x96, 0x12, 0x34}},
        {"STHX $12", {0x35, 0x12}},
        {"CPHX $12", {0x75, 0x12}},
        {"CPHX >$12", {0x3E, 0x00, 0x12}},
        {"LDA 5,SP", {0x9E, 0xE6, 0x05}},
        {"LDA $120,SP", {0x9E, 0xD6, 0x01, 0x20}},
        {"LDHX 5,SP", {0x9E, 0xFE, 0x05}},
        {"LDHX ,X", {0x9E, 0xAE}},
        {"LDHX $10,X", {0x9E, 0xCE, 0x10}},
        {"LDHX $1234,X", {0x9E, 0xBE, 0x12, 0x34}},
        {"LDA >$10,X", {0xD6, 0x00, 0x10}},
        {"LDA <$10,X", {0xE6, 0x10}},
        {"LDA 0,X", {0xE6, 0x00}},
        {"BSET 3,$80", {0x16, 0x80}},
        {"BCLR 7,porta", {0x1F, 0x00}},
        {"BRSET 3,porta,loop", {0x06, 0x00, 0xFD}},
        {"BRCLR 0,$10,$8003", {0x01, 0x10, 0x00}},
        {"BRA loop", {0x20, 0xFE}},
        {"BRA $8081", {0x20, 0x7F}},
        {"BRA $7F82", {0x20, 0x80}},
        {"DBNZ 5,SP,loop", {0x9E, 0x6B, 0x05, 0xFC}},
        {"CBEQ $80,X+,loop", {0x61, 0x80, 0xFD}},
        {"CBEQ ,X+,loop", {0x71, 0xFE}},
        {"CMPA #1", {0xA1, 0x01}},
        {"CMPX far", {0xC3, 0x12, 0x34}},
        {"INX", {0x5C}},
        {"DEX", {0x5A}},
        {"LSL 5,X", {0x68, 0x05}},
        {"AIS #-4", {0xA7, 0xFC}},
        {"AIX #7F", {0xAF, 0x7F}},
        {"LDHX #far", {0x45, 0x12, 0x34}},
        {"MOV #$12,$80", {0x6E, 0x12, 0x80}},
        {"CALL 2,$8000", {0xAC, 0x02, 0x80, 0x00}},
        {"ldx @17", {0xBE, 0x0F}},
    };
    for (const Case& c : cases) {
        AsmError e;
        EXPECT_EQ(encode(c.text, 0x8000, &e), c.bytes) << c.text << " " << asm_error_text(e);
    }
}

// Several rows sit just past a limit: BRA $7F81 needs -129, and AIS #$80 is one above the signed
// maximum of 127. LDA #-1 fails although AIS #-4 encodes, because only the latter takes a signed
// immediate. A missing operand alters the pattern, so BSET 1 is reported as an unknown instruction
// and not as a bad operand.
TEST(AssembleInstruction, ErrorsWriteNothing) {
    struct Case { const char* text; AsmError error; };
    const Case cases[] = {
        {"", AsmError::kEmpty},
        {"FOO $10", AsmError::kUnknownInstruction},
        {"LDA $10,Y", AsmError::kUnknownInstruction},
        {"LDHX $120,SP", AsmError::kValueRange},
        {"BRA $80C8", AsmError::kBranchRange},  // 200 bytes ahead
        {"BRA $7F81", AsmError::kBranchRange},
        {"BSET 8,$80", AsmError::kBitNumber},
        {"LDA #$100", AsmError::kValueRange},
        {"LDA #-1", AsmError::kValueRange},
        {"LDHX #$10000", AsmError::kValueRange},
        {"LDA <$1234", AsmError::kValueRange},
        {"LDA $10000", AsmError::kValueRange},
        {"AIS #$80", AsmError::kValueRange},
        {"NEG $1234", AsmError::kValueRange},
        {"LDA #nosuch", AsmError::kBadOperand},
        {"BSET 1", AsmError::kUnknownInstruction},
        {"LDA #G1", AsmError::kBadOperand},
    };
    for (const Case& c : cases) {
        AsmError e = AsmError::kNone;
        EXPECT_TRUE(encode(c.text, 0x8000, &e).empty()) << c.text;
        EXPECT_EQ(e, c.error) << c.text;
    }
}

// asm_ is constructed from mem and eval, and members are initialised in declaration order, so it
// has to stay last.
class LineAssemblerModel : public ::testing::Test {
protected:
    // 0x9D is the NOP opcode, so untouched cells decode as one-byte instructions and are easy to
    // tell from written ones.
    FlatMemory mem{0x9D};
    NumberEvaluator eval;
    Hcs08LineAssembler asm_{mem, eval};
};

TEST_F(LineAssemblerModel, AssemblesWritesAndEchoes) {
    asm_.set_address(0x8000);
    EXPECT_EQ(asm_.address_text(), "$8000");
    EXPECT_EQ(asm_.current_instruction(), "NOP");
    bool ok = false;
    const AsmEcho echo = asm_.AssembleString("  lda #$12 ; load  ", ok);
    EXPECT_TRUE(ok);
    // The instruction text is padded to 19 columns: NOP plus 16 blanks here, "LDA #12" plus 12
    // blanks in the listing line below.
    const std::string before = "8000        9D       NOP" + std::string(13 + 3, ' ');
    // The status text shows what stood at the address before the write, hence NOP and not the new
    // LDA.
    EXPECT_EQ(echo.status_text, ">" + before + ">");
    ASSERT_EQ(echo.status_lines.size(), 2u);
    // The hex escape ends at the l, which is no hex digit, so the line starts with a single byte
    // of value 1. Outer blanks are trimmed but the source comment is kept.
    EXPECT_EQ(echo.status_lines[0], "\x01lda #$12 ; load");
    EXPECT_EQ(echo.status_lines[1], " 8000        A612     LDA #12" + std::string(12, ' '));
    EXPECT_EQ(echo.macro_line, "lda #$12 ; load");
    EXPECT_TRUE(echo.refresh_code_windows);
    EXPECT_EQ(mem.read_memory_byte(0x8000), 0xA6);
    EXPECT_EQ(mem.read_memory_byte(0x8001), 0x12);
    EXPECT_EQ(asm_.address(), 0x8002);
}

TEST_F(LineAssemblerModel, FailedLineKeepsMemoryAndReportsError53) {
    asm_.set_address(0x8000);
    // Starts as true so that the check proves the call itself cleared it.
    bool ok = true;
    const AsmEcho echo = asm_.AssembleString("LDHX $120,SP", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(echo.error_number, 53);
    EXPECT_FALSE(echo.refresh_code_windows);
    EXPECT_EQ(mem.read_memory_byte(0x8000), 0x9D);  // no 0x9E left behind
    EXPECT_EQ(asm_.address(), 0x8000);
}

// An empty line steps over the instruction already in memory without replacing it; C6 12 34 is
// three bytes long, so the address moves to 0x8003.
TEST_F(LineAssemblerModel, EmptyLineStepsAndDotCloses) {
    mem.load(0x8000, std::vector<std::uint8_t>{0xC6, 0x12, 0x34});
    asm_.set_address(0x8000);
    bool ok = false;
    AsmEcho echo = asm_.AssembleString("", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(asm_.address(), 0x8003);
    EXPECT_EQ(echo.status_lines.back().substr(0, 30), " 8000        C61234   LDA 1234");
    echo = asm_.AssembleString(" . ", ok);
    // Closing also returns ok as false, with error number 0, so a caller has to look at close to
    // tell it from a failed line.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(echo.close);
    EXPECT_EQ(echo.error_number, 0);
    EXPECT_EQ(echo.macro_line, ".");
    const AsmEcho exit = asm_.exit_echo();
    EXPECT_EQ(exit.status_text, ">8003>");
    EXPECT_EQ(exit.status_lines, (std::vector<std::string>{"\x01."}));
    EXPECT_EQ(exit.macro_line, ".");
}

// Assembling over unimplemented cells still succeeds and advances by the instruction length, but
// the cell keeps reading as unimplemented.
TEST_F(LineAssemblerModel, UnimplementedMemoryIsReadOnly) {
    FlatMemory empty;  // every cell unimplemented
    Hcs08LineAssembler a(empty, eval);
    a.set_address(0x4000);
    EXPECT_TRUE(a.current_is_unimplemented());
    EXPECT_EQ(a.current_instruction(), "unimplemented");
    bool ok = false;
    a.AssembleString("NOP", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(a.address(), 0x4001);
    EXPECT_EQ(empty.read_memory_byte(0x4000), kUnimplemented);
}

// Addresses are 16 bits wide: the opcode lands at 0xFFFF, its operand at 0x0000, and the next
// address is 0xFFFF + 2 = 0x0001.
TEST_F(LineAssemblerModel, AddressWrapsAtTheTop) {
    asm_.set_address(0xFFFF);
    bool ok = false;
    asm_.AssembleString("LDA #1", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mem.read_memory_byte(0xFFFF), 0xA6);
    EXPECT_EQ(mem.read_memory_byte(0x0000), 0x01);
    EXPECT_EQ(asm_.address(), 0x0001);
}

} // namespace
} // namespace varnok::hcs08
