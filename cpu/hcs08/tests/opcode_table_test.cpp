/*
 * Checks the layout of the opcode table that the assembler searches by pattern and other code
 * reads by row number. Page-zero opcodes are their own row numbers; alias rows and rows for the
 * 0x9E page follow at higher numbers, and the meaning of some fields depends on the group. The
 * tests pin fixed positions, the links between groups, the operand width rule, the results for
 * rows out of range and the table's text form.
 */
#include "cpu/hcs08/opcode_table.h"

#include <gtest/gtest.h>

#include <set>

namespace varnok::hcs08 {
namespace {

TEST(OpcodeTable, FixedRowsHaveTheirPlaces) {
    EXPECT_EQ(opcode_table[0].pattern, "BRSET 0,^,^");
    EXPECT_EQ(opcode_mode(0), 24);
    EXPECT_EQ(opcode_length(0), 3);
    EXPECT_EQ(opcode_table[0x9E].pattern, "pre-byte");
    EXPECT_EQ(opcode_mode(0x9E), 99);
    EXPECT_EQ(opcode_table[0xAC].pattern, "CALL ^,^");
    EXPECT_EQ(opcode_mode(0xAC), 55);
    EXPECT_EQ(opcode_length(0xAC), 4);
    EXPECT_EQ(opcode_table[kRowUninitialized].pattern, "uninitialized");
    EXPECT_EQ(opcode_table[kRowUnimplemented].pattern, "unimplemented");
    for (int row : {kRowUninitialized, kRowUnimplemented}) {
        EXPECT_EQ(opcode_mode(row), 98);
        EXPECT_EQ(opcode_length(row), 1);
    }
    // The generic bit instructions stand in rows 364-367 and name their bit-0 opcodes.
    const std::pair<std::string_view, int> generic[] = {
        {"BCLR ^,^", 17}, {"BRCLR ^,^,^", 1}, {"BRSET ^,^,^", 0}, {"BSET ^,^", 16}};
    // In these rows the cycles field holds a base opcode, not a timing. The opcode for bit n is
    // the base plus 2*n, so BSET with base 16 gives 0x16 for bit 3.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(opcode_table[364 + k].pattern, generic[k].first);
        EXPECT_EQ(opcode_cycles(364 + k), generic[k].second);
    }
}

TEST(OpcodeTable, AliasRowsAreReachableAndPointAtPageZero) {
    std::set<std::string_view> earlier;
    for (int row = 0; row < kFirstAliasRow; ++row) earlier.insert(opcode_table[row].pattern);
    for (int row = kFirstAliasRow; row < kFirstPage9ERow; ++row) {
        const OpcodeRow& r = opcode_table[row];
        // The assembler takes the first matching row, so a repeated pattern would be dead.
        EXPECT_TRUE(earlier.insert(r.pattern).second) << row << " " << r.pattern;
        EXPECT_EQ(r.page_byte, 0) << row;
        // An alias row also keeps an opcode in its cycles field: the page-zero instruction it
        // stands for. Mode and length must match that row, or the alias would encode differently
        // from its target.
        const int target = r.cycles;
        EXPECT_NE(target, 0x9E) << row;
        EXPECT_EQ(r.mode, opcode_mode(target)) << row << " " << r.pattern;
        EXPECT_EQ(r.length, opcode_length(target)) << row << " " << r.pattern;
    }
}

TEST(OpcodeTable, Page9ERowsNameTheirSecondByte) {
    std::set<int> seen;
    for (int row = kFirstPage9ERow; row < kOpcodeRows; ++row) {
        const int b = opcode_page_byte(row);
        // Several rows may share a second byte; the lookup has to return the first of them, so
        // later repeats are only checked for length.
        if (seen.insert(b).second) {
            EXPECT_EQ(page9e_row(static_cast<std::uint16_t>(b)), row);
        }
        // The length includes the 0x9E prefix and the second byte, so it cannot be less than two.
        EXPECT_GE(opcode_length(row), 2) << row;
    }
    // Both ranges are contiguous: 0x60 to 0x6F fill rows 373 to 388, and 0xD0 to 0xEF continue at
    // 389 up to 420.
    for (int b = 0x60; b <= 0x6F; ++b) EXPECT_EQ(page9e_row(static_cast<std::uint16_t>(b)), 373 + b - 0x60);
    for (int b = 0xD0; b <= 0xEF; ++b) EXPECT_EQ(page9e_row(static_cast<std::uint16_t>(b)), 389 + b - 0xD0);
    EXPECT_EQ(page9e_row(0xBE), 423);
    EXPECT_EQ(page9e_row(0x00), -1);
    // 256 must not be cut down to a byte before the search.
    EXPECT_EQ(page9e_row(256), -1);
}

TEST(OpcodeTable, OperandWidthRules) {
    // Rows below 256 are plain opcodes, written in decimal or hex: 50 is 0x32, the LDHX form with
    // a 16-bit address, while 0x55 is its 8-bit form.
    struct Case { int row; bool word; };
    const Case cases[] = {{0xB6, false}, {0xC6, true}, {50, true}, {62, true}, {150, true}, {0x55, false},
                          {0x35, false}, {0xD6, true}, {0xE6, false}, {423, true}, {424, false},
                          {page9e_row(0xD6), true}, {page9e_row(0xE6), false}, {425, false}, {0xA6, false}};
    for (const Case& c : cases) EXPECT_EQ(row_has_word_operand(c.row), c.word) << c.row;
}

// A row number outside the table, negative ones included, yields blanks or zero, so callers need
// no range check of their own.
TEST(OpcodeTable, LookupsPastTheEndAreBlank) {
    EXPECT_EQ(opcode_template(kOpcodeRows), std::string(16, ' '));
    EXPECT_EQ(opcode_template(-1), std::string(16, ' '));
    EXPECT_EQ(opcode_mode(5000), 0);
    EXPECT_EQ(opcode_length(kOpcodeRows), 0);
    EXPECT_EQ(opcode_cycles(kOpcodeRows), 0);
    EXPECT_EQ(opcode_page_byte(kOpcodeRows), 0);
    EXPECT_EQ(opcode_template(0xA6), "LDA #^          ");
}

TEST(OpcodeTable, ConstantArrayTextHasFixedColumns) {
    const std::string text = opcode_table_constant_array();
    // An 11-character header, 428 rows of 28 characters and a closing caret make 11996 characters.
    ASSERT_EQ(text.size(), 11u + 428u * 28u + 1u);
    EXPECT_EQ(text.substr(0, 11), "^ 428^  28^");
    EXPECT_EQ(text.back(), '^');
    EXPECT_EQ(text.substr(11, 28), "BRSET 0,^,^     24   3  5  0");
    const std::string row_9ed6 = text.substr(11 + 28 * static_cast<std::size_t>(page9e_row(0xD6)), 28);
    // The last field is the page byte in decimal, three columns wide. 0xD6 is 214 and fills it, so
    // it runs straight on from the cycle count 5 as "5214"; split this text by column, not at
    // blanks.
    EXPECT_EQ(row_9ed6, "LDA ^,SP        33   4  5214");
}

} // namespace
} // namespace varnok::hcs08
