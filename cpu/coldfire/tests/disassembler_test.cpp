// The disassembly lines of the Part's examples, the number rules, labels, bus errors and the
// V1 (ISA_C) instructions.
#include <gtest/gtest.h>

#include <map>

#include "cpu/coldfire/disassembler.h"
#include "cpu/coldfire/opcode_table.h"

namespace varnok::coldfire::test {
namespace {

struct Case {
    std::uint32_t address = 0;
    std::vector<std::uint16_t> words;
    const char* text = "";
    std::uint32_t length = 0;  // bytes the address grows by
};

class Labels final : public AddressNamer {
public:
    std::map<std::uint32_t, std::string> names;
    std::string_view label_at(std::uint32_t address) const override {
        auto it = names.find(address);
        return it == names.end() ? std::string_view() : std::string_view(it->second);
    }
};

std::pair<std::string, std::uint32_t> run(const Case& c, const AddressNamer* namer = nullptr) {
    ImageMemory memory(c.address, 2 * c.words.size());
    memory.load_words(c.address, c.words);
    CfDisassembler d(memory, namer);
    std::uint32_t address = c.address;
    std::string line = d.cf_disassemble_text(address);
    return {line, address - c.address};
}

TEST(CfDisassembler, PartExamples) {
    const Case cases[] = {
        {0x1000, {0x4E75}, "RTS", 2},
        {0x1000, {0x7080}, "MOVEQ #80,D0", 2},
        {0x1000, {0x4E4F}, "TRAP #0F", 2},
        {0x1000, {0x5080}, "ADDQ.L #8,D0", 2},
        {0x1000, {0x2F00}, "MOVE.L D0,-(A7)", 2},
        {0x1000, {0x48E7, 0xC0C0}, "MOVEM.L D0-D1/A0-A1,-(A7)", 4},
        {0x1000, {0x203C, 0x0000, 0x00FF}, "MOVE.L #0FF,D0", 6},
        {0x1000, {0x103C, 0x0005}, "MOVE.B #5,D0", 4},
        {0x1000, {0x6000, 0xFFFE}, "BRA.W 1000", 4},
        {0x1000, {0x4C41, 0x2000}, "REMU.L D1,D0:D2", 4},
        {0x1000, {0x4C41, 0x0800}, "DIVS.L D1,D0", 4},
        {0x1000, {0x4C61, 0x0800}, "DW $4C61 Illegal Instruction", 4},
        {0x1000, {0xA9C0}, "MOVE.B MACSR,CCR", 2},
        {0x1000, {0xA000, 0x0400}, "DW $A000 Illegal Instruction", 4},  // MAC scale field 2
        {0x1000, {0x4910}, "DW $4910 Illegal Instruction", 2},
        {0x1000, {0x013C}, "DW $013C Illegal Instruction", 2},
        {0x1000, {0x4808, 0x0001, 0x0010}, "LINK.L A0,#10010", 6},
    };
    for (const Case& c : cases) {
        const auto [line, grown] = run(c);
        EXPECT_EQ(line.substr(0, kCfTextColumn - 1), "00001000         ") << c.text;
        EXPECT_EQ(cf_instruction_text(line), c.text);
        EXPECT_EQ(grown, c.length) << c.text;
    }
}

TEST(CfDisassembler, OperandTexts) {
    const Case cases[] = {
        // Leading-zero rule: d16 as an unsigned word, immediates by size, raw bytes for d8.
        {0x2000, {0x202E, 0xFFFC}, "MOVE.L (FFFC,A6),D0", 4},
        {0x2000, {0x2030, 0x18FC}, "MOVE.L (FC,A0,D1.l*1),D0", 4},
        {0x2000, {0x2030, 0x1000}, "MOVE.L (00,A0,D1.w*1),D0", 4},
        {0x2000, {0x2030, 0x1100}, "MOVE.L  address error,D0", 4},
        {0x2000, {0x303C, 0x00A0}, "MOVE.W #0A0,D0", 4},
        {0x2000, {0x0000, 0x0005}, "ORI.B #05,D0", 4},
        {0x2000, {0x0800, 0x0003}, "BTST #03,D0", 4},
        {0x2000, {0x4E72, 0x2700}, "STOP #2700", 4},
        {0x2000, {0x51FB, 0x0000, 0x0010}, "TRAPF.L #00010", 6},
        {0x2000, {0x51FA, 0x1234}, "TRAPF.W #1234", 4},
        {0x2000, {0x51FC}, "TRAPF", 2},
        // Absolute and PC-relative addresses; a short address is sign-extended.
        {0x2000, {0x2038, 0x1000}, "MOVE.L (1000).W,D0", 4},
        {0x2000, {0x1038, 0x8021}, "MOVE.B (FFFF8021).W,D0", 4},
        {0x2000, {0x2039, 0x0080, 0x0000}, "MOVE.L (800000).L,D0", 6},
        {0x2000, {0x41FA, 0x000E}, "LEA (2010,PC),A0", 4},
        {0x2000, {0x41FB, 0x08FE}, "LEA (2000,PC,D0.l*1),A0", 4},
        {0x2000, {0x6100, 0x0010}, "BSR.W 2012", 4},
        {0x2000, {0x66FE}, "BNE.B 2000", 2},
        {0x2000, {0x61FF, 0x0000, 0x0100}, "BSR.L 2102", 6},
        // Both operands of a MOVE, source words first.
        {0x2000, {0x217C, 0x1234, 0x5678, 0x0008}, "MOVE.L #12345678,(8,A0)", 8},
        {0x2000, {0x4CD7, 0x40FF}, "MOVEM.L (A7),D0-D7/A6", 4},
        {0x2000, {0x48D7, 0x00A5}, "MOVEM.L D0/D2/D5/D7,(A7)", 4},
        {0x2000, {0x4E7B, 0x0801}, "MOVEC D0,801", 4},
        {0x2000, {0x4E7A, 0x9C05}, "MOVEC 0C05,A1", 4},
        // MAC unit.
        {0x2000, {0xA202, 0x0280}, "MAC.W D1.U,D2.L,<<", 4},
        {0x2000, {0xA690, 0x2F21}, "MSACL.L D1,D2,>>,(A0)&,D3", 4},
        {0x2000, {0xA18B}, "MOVE ACC,A3", 2},
        {0x2000, {0xA93C, 0x0000, 0x00FF}, "MOVE #0FF,MACSR", 6},
        // Debug instructions.
        {0x2000, {0xFBE8, 0x0003, 0x0004}, "WDEBUG (4,A0)", 6},
        {0x2000, {0xFBE8, 0x0004, 0x0004}, "DW $FBE8 Illegal Instruction", 4},
        {0x2000, {0xF4EA}, "CPUSHL (A2)", 2},
        {0x2000, {0x4AC8}, "HALT", 2},
        {0x2000, {0x4ACC}, "PULSE", 2},
        // Left open by the Part: shown as illegal words.
        {0x2000, {0x4940}, "DW $4940 Illegal Instruction", 2},
        {0x2000, {0x203B, 0x0100}, "MOVE.L  address error,D0", 4},
        {0x2000, {0x203D}, "MOVE.L *???*,D0", 2},
    };
    for (const Case& c : cases) {
        const auto [line, grown] = run(c);
        EXPECT_EQ(cf_instruction_text(line), c.text);
        EXPECT_EQ(grown, c.length) << c.text;
    }
}

TEST(CfDisassembler, V1InstructionsDecodeWithTheirLengths) {
    const Case cases[] = {
        {0x800, {0x752F, 0x000B}, "MVS.B (0B,A7),D2", 4},
        {0x800, {0x71F9, 0x0000, 0x0000}, "MVZ.W (0).L,D0", 6},
        {0x800, {0x7140}, "MVS.W D0,D0", 2},
        {0x800, {0x7381}, "MVZ.B D1,D1", 2},
        {0x800, {0xA140}, "MOV3Q.L #FFFFFFFF,D0", 2},
        {0x800, {0xA368, 0x0010}, "MOV3Q.L #1,(10,A0)", 4},
        {0x800, {0x4C82}, "SATS.L D2", 2},
        {0x800, {0x4AD0}, "TAS.B (A0)", 2},
        {0x800, {0x00C3}, "BITREV.L D3", 2},
        {0x800, {0x02C4}, "BYTEREV.L D4", 2},
        {0x800, {0x04C5}, "FF1.L D5", 2},
        {0x800, {0x0C01, 0x0080}, "CMPI.B #80,D1", 4},
        {0x800, {0x0C42, 0x8000}, "CMPI.W #8000,D2", 4},
        {0x800, {0x40E7, 0x46FC, 0x2700}, "STLDSR #2700", 6},
        {0x800, {0x40E7, 0x4E71}, "MOVE.W SR,-(A7)", 2},
    };
    for (const Case& c : cases) {
        const auto [line, grown] = run(c);
        EXPECT_EQ(cf_instruction_text(line), c.text);
        EXPECT_EQ(grown, c.length) << c.text;
    }
}

TEST(CfDisassembler, LabelsNameTheLineAndTheOperands) {
    Labels labels;
    labels.names = {{0x1000, "main"}, {0x1010, "loop"}, {0x800000, "counter"}, {0x2000, "a_label_longer_than_16"}};
    EXPECT_EQ(run({0x1000, {0x4E75}}, &labels).first, "main             RTS");
    EXPECT_EQ(run({0x2000, {0x4E75}}, &labels).first, "a_label_longer_t RTS");
    EXPECT_EQ(cf_instruction_text(run({0x1000, {0x6000, 0x000E}}, &labels).first), "BRA.W loop");
    EXPECT_EQ(cf_instruction_text(run({0x1000, {0x23C0, 0x0080, 0x0000}}, &labels).first), "MOVE.L D0,(counter).L");
    EXPECT_EQ(cf_instruction_text(run({0x1000, {0x41FA, 0x000E}}, &labels).first), "LEA (loop,PC),A0");
}

TEST(CfDisassembler, UnreadableWords) {
    // The opcode word cannot be read: one word and the bus-error text.
    ImageMemory memory(0x1000, 4);
    CfDisassembler d(memory);
    std::uint32_t address = 0x0FFE;
    EXPECT_EQ(d.cf_disassemble_text(address), "00000FFE         Bus Error occurred - No Instruction");
    EXPECT_EQ(address, 0x1000u);
    EXPECT_TRUE(d.last_decoded().bus_error);
    // An extension word that cannot be read counts as 0 and decoding goes on.
    memory.load_words(0x1002, std::vector<std::uint16_t>{0x303C});
    address = 0x1002;
    EXPECT_EQ(cf_instruction_text(d.cf_disassemble_text(address)), "MOVE.W #0,D0");
    EXPECT_EQ(address, 0x1006u);
}

TEST(CfDisassembler, LongTextsAreCutAtEightyCharacters) {
    Labels labels;
    const std::string long_name(70, 'x');
    labels.names = {{0x12345678, long_name}};
    const auto [line, grown] = run({0x1000, {0x23F9, 0x1234, 0x5678, 0x1234, 0x5678}}, &labels);
    EXPECT_EQ(line.size(), kCfLineMax);
    EXPECT_EQ(line, "00001000         MOVE.L (" + long_name.substr(0, 55));
    EXPECT_EQ(grown, 10u);
}

TEST(CfDisassembler, NumberRules) {
    EXPECT_EQ(cf_strip_zeros("0000"), "0");
    EXPECT_EQ(cf_strip_zeros("00A0"), "0A0");
    EXPECT_EQ(cf_strip_zeros("000000FF"), "0FF");
    EXPECT_EQ(cf_strip_zeros("A000"), "A000");
    EXPECT_EQ(cf_strip_zeros("0012"), "12");
    EXPECT_EQ(trim_hex_text("000A1 "), "0A1");
    EXPECT_EQ(trim_hex_text("0000"), "0");
    EXPECT_EQ(trim_hex_text("12"), "12");
}

// Every first word, with extension words of both polarities: the line stays within 80
// characters and the address grows by one to five words.
TEST(CfDisassembler, EveryFirstWordGivesABoundedLine) {
    for (std::uint16_t extension : {0x0000, 0xFFFF, 0x0003}) {
        for (std::uint32_t w = 0; w < 0x10000; ++w) {
            ImageMemory memory(0x00FFFFF0, 16, 0);
            const std::uint16_t words[5] = {static_cast<std::uint16_t>(w), extension, extension, extension, extension};
            memory.load_words(0x00FFFFF0, words);
            CfDisassembler d(memory);
            std::uint32_t address = 0x00FFFFF0;
            const std::string& line = d.cf_disassemble(address);
            ASSERT_LE(line.size(), kCfLineMax) << std::hex << w;
            ASSERT_GT(line.size(), kCfTextColumn) << std::hex << w;
            const std::uint32_t grown = address - 0x00FFFFF0;
            ASSERT_TRUE(grown >= 2 && grown <= 10 && grown % 2 == 0) << std::hex << w << " grew " << grown;
        }
    }
}

} // namespace
} // namespace varnok::coldfire::test
