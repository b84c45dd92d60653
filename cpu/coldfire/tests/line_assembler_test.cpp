// The line assembler: the Part's examples, every error message, and the window model's
// status echo, address and writes.
#include <gtest/gtest.h>

#include "cpu/coldfire/line_assembler.h"
#include "test_evaluator.h"

namespace varnok::coldfire::test {
namespace {

using Kind = CfStatusItem::Kind;

// Numbered messages carry their number and an empty text. The `kText` and `kLine` items built
// further down do the reverse, with number 0 and a text.
CfStatusItem message(int n) { return {Kind::kDebuggerMessage, n, {}}; }

// One table row. An empty `words` list doubles as the expectation that the line is refused, so a
// row cannot describe an accepted line that produces no words.
struct Encoding {
    const char* line;
    std::uint32_t address;
    std::vector<std::uint16_t> words;  // empty: refused
    std::vector<CfStatusItem> messages;
};

// Runs one row through the free function, without target memory or a window model. The message
// list is compared as a whole, so a missing, extra or reordered message fails the row. The input
// line is streamed into each expectation because all rows of a table share these three statements.
void check(const Encoding& c, TestEvaluator& evaluator) {
    const CfAsmResult r = cf_assemble_line(c.line, c.address, evaluator);
    EXPECT_EQ(r.words, c.words) << c.line;
    EXPECT_EQ(r.messages, c.messages) << c.line;
    // Ties `ok()` to the words: it must be true exactly when the row expects an encoding.
    EXPECT_EQ(r.ok(), !c.words.empty()) << c.line;
}

TEST(CfLineAssembler, PartExamples) {
    TestEvaluator hex;
    // Numbers are read in radix 16, so `#-8000` is -32768 and encodes as 0x8000. Branch
    // displacements count from the address after the opcode word: `BRA *` gives 0x1000 - 0x1002 =
    // -2, or 0xFFFE. `BRA.B 1002` would need displacement 0, which the byte form cannot hold
    // because a zero byte announces a word displacement. The MOVEM mask 0x4007 is bits 0 to 2 for
    // D0-D2 and bit 14 for A6.
    const Encoding cases[] = {
        {"NOP", 0x1000, {0x4E71}, {}},
        {"nop", 0x1000, {0x4E71}, {}},
        {"MOVE.L #1,D0", 0x1000, {0x203C, 0x0000, 0x0001}, {}},
        {"MOVEQ #1,D0", 0x1000, {0x7001}, {}},
        {"MOVEQ #-1,D0", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"ADD D0,D1", 0x1000, {0xD280}, {}},
        {"ADD.W D0,D1", 0x1000, {}, {message(asm_message::kSizeNotAllowed)}},
        {"BRA *", 0x1000, {0x6000, 0xFFFE}, {}},
        {"BRA.B *", 0x1000, {0x60FE}, {}},
        {"BRA.B 1002", 0x1000, {}, {message(asm_message::kDisplacementByte)}},
        {"MOVEM.L D0-D2/A6,-(A7)", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVEM.L D0-D2/A6,(A7)", 0x1000, {0x48D7, 0x4007}, {}},
        {"LINK A6,#-8000", 0x1000, {0x4E56, 0x8000}, {}},
    };
    for (const Encoding& c : cases) check(c, hex);
    // The Part writes the LINK example in decimal: the same with the evaluator in radix 10.
    TestEvaluator decimal;
    // The evaluator strips the sign and looks up labels before it parses digits, so a label named
    // "32768" makes that text decimal. Without it the digits would be read as hex 0x32768, which
    // does not fit a word.
    decimal.labels["32768"] = 32768;
    check({"LINK A6,#-32768", 0x1000, {0x4E56, 0x8000}, {}}, decimal);
}

TEST(CfLineAssembler, EveryErrorMessage) {
    TestEvaluator ev;
    // Operands are hex, and many rows sit just past a limit: `#10000` is 65536, `#100` is 256 and
    // `TRAP #10` is vector 16 where 15 is the highest. `BRA.W 10000` needs 0x10000 - 0x1002 =
    // 0xEFFE, beyond the signed word limit of 0x7FFF. An unknown opcode is the one case here
    // reported as a text line instead of a numbered message.
    const Encoding cases[] = {
        {"FROB D0", 0x1000, {}, {{Kind::kLine, 0, "No such opcode"}}},
        {"ADD.L D0,", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"ADD.Q D0,D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"NOP D0", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"ADD.L D0,D1,D2", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MAC.L D0,D1,<<,D2,D3,D4", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"RTS.L", 0x1000, {}, {message(asm_message::kSizeNotAllowed)}},
        {"TRAPF.W", 0x1000, {}, {message(asm_message::kSizeNotAllowed)}},
        {"STOP #10000", 0x1000, {}, {message(asm_message::kWordRange)}},
        {"DW 10000", 0x1000, {}, {message(asm_message::kWordRange)}},
        {"MOVE.L (12345),D0", 0x1000, {}, {message(asm_message::kWordRange)}},
        {"MOVEM.L #10000,(A0)", 0x1000, {}, {message(asm_message::kWordRange)}},
        {"TRAPF.W #10000", 0x1000, {}, {message(asm_message::kWordRange)}},
        {"BRA.W 10000", 0x1000, {}, {message(asm_message::kRelativeRange)}},
        {"LINK A6,#10000", 0x1000, {}, {message(asm_message::kDisplacementWord)}},
        {"MOVEQ #100,D0", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"BTST #100,D0", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"LEA (100,A0,D1),A2", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"LEA (,A0,D1),A2", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"LEA (4,,D1),A2", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"LEA (12345,A0),A2", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"LEA (4,ZPC,D1),A2", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"ASL.L #9,D0", 0x1000, {}, {message(asm_message::kOneToEight)}},
        {"LSR.L #0,D0", 0x1000, {}, {message(asm_message::kOneToEight)}},
        {"BRA.B 1001", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"BRA (1010)", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"ADDQ.L #9,D0", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"TRAP #10", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"REMS.L D1,D2:D2", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"DIVS.L -(A0),D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"BTST.B D0,D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"BTST.L D0,(A1)", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"TST.B A0", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE.B D0,A1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE.L (4,A0),(1000).W", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE.L #1,(4,A0)", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE SR,D0", 0x1000, {}, {message(asm_message::kBadOperand)}},
        // A refused size stops the line before its operands are looked at.
        {"NOP.W D0,", 0x1000, {}, {message(asm_message::kBadOperand), message(asm_message::kSizeNotAllowed)}},
    };
    for (const Encoding& c : cases) check(c, ev);
}

TEST(CfLineAssembler, EvaluatorErrorsWriteNothing) {
    TestEvaluator ev;
    // "main" is not a hex number, so it can only evaluate through this table.
    ev.labels["main"] = 0x800;
    const CfAsmResult good = cf_assemble_line("JSR (main).L", 0x1000, ev);
    EXPECT_EQ(good.words, (std::vector<std::uint16_t>{0x4EB9, 0x0000, 0x0800}));
    // The misspelt name is not in the table and its first letter is not a hex digit, so the
    // evaluator returns nothing and records the text in `refused`.
    const CfAsmResult bad = cf_assemble_line("JSR (mian).L", 0x1000, ev);
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.evaluation_failed);
    EXPECT_TRUE(bad.messages.empty());  // the evaluator reports its own error
    // The exact list also shows that the failing text was evaluated once and that the `good` line
    // before it left no refusal.
    EXPECT_EQ(ev.refused, (std::vector<std::string>{"mian"}));
    // Symbols keep their case on the way to the evaluator.
    EXPECT_TRUE(cf_assemble_line("bsr.w main", 0x0F00, ev).ok());
}

// Where the Part's literal rules would write something else than the line says.
TEST(CfLineAssembler, NoSilentlyDifferentInstruction) {
    TestEvaluator ev;
    // Accepted rows pin the bits as well as the acceptance. In 0x1CFC, D1 gives 0x1000, the long
    // index 0x0800, scale 4 gives 0x0400 and the displacement byte is FC. A byte immediate may be
    // written signed or unsigned, so `#-80` and `#0FF` both fit. MOV3Q encodes -1 as field value
    // 0, which is why `#FFFFFFFF` gives 0xA150 while `#0` has no encoding.
    const Encoding cases[] = {
        // A blank at an operand's edge would make " D1" the absolute address $D1.
        {"MOVE.L D0, D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"ADD.L D0 ,D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE.L ( 4,A0),D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE.L D0,D1", 0x1000, {0x2200}, {}},
        // Immediates that do not fit the size are refused, not cut.
        {"MOVE.B #100,D0", 0x1000, {}, {message(asm_message::kByteRange)}},
        {"MOVE.W #12345,D0", 0x1000, {}, {message(asm_message::kWordRange)}},
        {"CMPI.B #0FF,D0", 0x1000, {0x0C00, 0x00FF}, {}},
        {"CMPI.B #-80,D0", 0x1000, {0x0C00, 0x0080}, {}},
        // A word-sized index does not exist on ColdFire; it is refused, not made long.
        {"MOVE.L (0,A0,D0.W),D1", 0x1000, {}, {message(asm_message::kBadOperand)}},
        {"MOVE.L (0,A0,D0.L),D1", 0x1000, {0x2230, 0x0800}, {}},
        {"MOVE.L (0,A0,D0),D1", 0x1000, {0x2230, 0x0800}, {}},
        // MOVEA.B does not exist.
        {"MOVEA.B D0,A1", 0x1000, {}, {message(asm_message::kSizeNotAllowed)}},
        // What the disassembler shows reads back: FFFC and FC are -4, FFFF8000 is a short address.
        {"MOVE.L (FFFC,A6),D0", 0x1000, {0x202E, 0xFFFC}, {}},
        {"MOVE.L (-4,A6),D0", 0x1000, {0x202E, 0xFFFC}, {}},
        {"LEA (FC,A0,D1.l*4),A1", 0x1000, {0x43F0, 0x1CFC}, {}},
        {"MOVE.B (FFFF8021).W,D0", 0x1000, {0x1038, 0x8021}, {}},
        {"LINK.W A6,#FFF8", 0x1000, {0x4E56, 0xFFF8}, {}},
        {"MOVE CCR,D3", 0x1000, {0x42C3}, {}},
        {"MOVE.W CCR,D3", 0x1000, {0x42C3}, {}},
        {"MOV3Q.L #FFFFFFFF,(A0)", 0x1000, {0xA150}, {}},
        {"MOV3Q #0,D0", 0x1000, {}, {message(asm_message::kBadOperand)}},
    };
    for (const Encoding& c : cases) check(c, ev);
}

// Target memory for the model tests: an image that can refuse a write at one chosen address and
// counts cache invalidations.
class FailingMemory final : public WritableCodeMemory {
public:
    ImageMemory image{0x1000, 0x100, 0};
    // The default is an odd address, which no word-aligned instruction write reaches, so nothing
    // is refused until a test sets it.
    std::uint32_t refuse_at = 0xFFFFFFFF;
    int invalidations = 0;
    std::uint32_t read_code_word(std::uint32_t a) override { return image.read_code_word(a); }
    bool write_code_word(std::uint32_t a, std::uint16_t v) override {
        // The address test comes first, so a refused write never reaches the image and the old
        // word stays there.
        return a != refuse_at && image.write_code_word(a, v);
    }
    void invalidate_cache() override { ++invalidations; }
};

CfStatusItem text(std::string t) { return {Kind::kText, 0, std::move(t)}; }
CfStatusItem line(std::string t) { return {Kind::kLine, 0, std::move(t)}; }
// Pads with blanks to the 40-column instruction field of the echo; a longer text would be cut to
// 40.
std::string padded40(std::string s) {
    s.resize(40, ' ');
    return s;
}

TEST(CfLineAssemblerModel, AssembledLineIsEchoedWrittenAndPassed) {
    FailingMemory memory;
    // Three RTS words cover the full length of the instruction assembled below, so each checked
    // word is a real change from 0x4E75.
    memory.image.load_words(0x1000, std::vector<std::uint16_t>{0x4E75, 0x4E75, 0x4E75});
    TestEvaluator ev;
    CfLineAssembler assembler(memory, ev);
    assembler.set_address(0x1000);
    EXPECT_EQ(assembler.address_text(), "$00001000");
    EXPECT_EQ(assembler.current_instruction(), "RTS");

    // Outer blanks are trimmed, while the `;` comment stays in the macro line and the echo but
    // adds nothing to the encoding.
    const CfAsmEcho echo = assembler.AssembleString("  move.l #1,d0   ; load one ");
    EXPECT_TRUE(echo.accepted);
    EXPECT_TRUE(echo.memory_changed);
    EXPECT_FALSE(echo.close);
    EXPECT_EQ(echo.macro_line, "move.l #1,d0   ; load one");
    // The order matters: the old instruction, which must be read before the write replaces it,
    // then the typed line behind a \x01 mark, then the new instruction as the disassembler shows
    // it. The \x01 escape ends properly only because the next character is not a hex digit; a line
    // starting with "a" to "f" would need a split literal.
    EXPECT_EQ(echo.status, (std::vector<CfStatusItem>{
                               text(">" + padded40("00001000         RTS") + ">"),
                               line("\x01move.l #1,d0   ; load one"),
                               line(" " + padded40("00001000         MOVE.L #1,D0")),
                           }));
    EXPECT_EQ(assembler.address(), 0x1006u);
    // One invalidation for the whole line, not one for each of its three words.
    EXPECT_EQ(memory.invalidations, 1);
    EXPECT_EQ(memory.image.read_code_word(0x1000), 0x203Cu);
    EXPECT_EQ(memory.image.read_code_word(0x1004), 0x0001u);
}

TEST(CfLineAssemblerModel, EmptyInputShowsTheInstructionAndMovesOn) {
    FailingMemory memory;
    memory.image.load_words(0x1000, std::vector<std::uint16_t>{0x203C, 0x0000, 0x0001, 0x4E75});
    TestEvaluator ev;
    CfLineAssembler assembler(memory, ev);
    assembler.set_address(0x1000);
    const CfAsmEcho echo = assembler.AssembleString("   ");
    EXPECT_TRUE(echo.accepted);
    EXPECT_FALSE(echo.memory_changed);
    EXPECT_EQ(echo.status.back(), line(" " + padded40("00001000         MOVE.L #1,D0")));
    // The step is the length of the instruction found in memory, here three words or 6 bytes,
    // although nothing was assembled.
    EXPECT_EQ(assembler.address(), 0x1006u);
    EXPECT_EQ(memory.invalidations, 0);
}

TEST(CfLineAssemblerModel, RefusedInputWritesNothingAndKeepsTheAddress) {
    FailingMemory memory;
    memory.image.load_words(0x1000, std::vector<std::uint16_t>{0x4E75});
    TestEvaluator ev;
    CfLineAssembler assembler(memory, ev);
    assembler.set_address(0x1000);
    // All inputs share one assembler, so each starts at 0x1000 only if the one before left the
    // address alone. A line holding only a comment is refused, unlike a blank line, which moves
    // on.
    for (const char* input : {"; comment", "MOVEQ #-1,D0", "FROB", "MOVE.L D0, D1"}) {
        const CfAsmEcho echo = assembler.AssembleString(input);
        EXPECT_FALSE(echo.accepted) << input;
        EXPECT_FALSE(echo.memory_changed) << input;
        // The general input error comes last, after any more specific message.
        EXPECT_EQ(echo.status.back(), (CfStatusItem{Kind::kErrorMessage, kUnknownInputError, {}})) << input;
        EXPECT_EQ(assembler.address(), 0x1000u) << input;
        EXPECT_EQ(memory.image.read_code_word(0x1000), 0x4E75u) << input;
    }
    EXPECT_EQ(memory.invalidations, 0);
}

TEST(CfLineAssemblerModel, DotClosesWithoutAnError) {
    FailingMemory memory;
    TestEvaluator ev;
    CfLineAssembler assembler(memory, ev);
    assembler.set_address(0x1000);
    const CfAsmEcho echo = assembler.enter(" . ");
    EXPECT_TRUE(echo.close);
    EXPECT_FALSE(echo.accepted);
    EXPECT_EQ(echo.status.size(), 2u);  // the echo only
    EXPECT_EQ(echo.macro_line, ".");
    // This NOP also moves the address on by 2, which is why the exit echo below shows 00001002.
    EXPECT_FALSE(assembler.enter("NOP").close);

    const CfAsmEcho exit = assembler.exit_echo();
    EXPECT_TRUE(exit.close);
    EXPECT_EQ(exit.macro_line, ".");
    // The exit echo holds the bare address, with no instruction and no padding.
    EXPECT_EQ(exit.status, (std::vector<CfStatusItem>{text(">00001002>"), line("\x01.")}));
}

TEST(CfLineAssemblerModel, RefusedTargetWriteIsReported) {
    FailingMemory memory;
    TestEvaluator ev;
    CfLineAssembler assembler(memory, ev);
    assembler.set_address(0x1000);
    // The instruction takes three words at 0x1000, 0x1002 and 0x1004, so the refusal falls after
    // one successful write.
    memory.refuse_at = 0x1002;  // the second word of the instruction
    const CfAsmEcho echo = assembler.AssembleString("MOVE.L #12345678,D0");
    EXPECT_FALSE(echo.accepted);
    EXPECT_TRUE(echo.memory_changed);  // the first word did change target memory
    // Items 0 and 1 are the usual echo; the bus message comes before the general input error.
    EXPECT_EQ(echo.status[2], message(asm_message::kBusCycle));
    EXPECT_EQ(echo.status[3], (CfStatusItem{Kind::kErrorMessage, kUnknownInputError, {}}));
    // The address stays at the start of the line even though its first word was already written.
    EXPECT_EQ(assembler.address(), 0x1000u);
}

TEST(CfLineAssemblerModel, AddressWrapsUnderTheMask) {
    FailingMemory memory;
    // The default image starts at 0x1000, so it is replaced by one that holds the last word below
    // 0x10000.
    memory.image = ImageMemory(0xFFFE, 4, 0);
    TestEvaluator ev;
    CfLineAssembler assembler(memory, ev, nullptr, 0xFFFF);
    assembler.set_address(0xFFFE);
    EXPECT_TRUE(assembler.AssembleString("NOP").accepted);
    // 0xFFFE + 2 = 0x10000, and the mask 0xFFFF reduces that to 0.
    EXPECT_EQ(assembler.address(), 0u);
}

} // namespace
} // namespace varnok::coldfire::test
