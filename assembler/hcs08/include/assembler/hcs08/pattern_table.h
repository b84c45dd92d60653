#pragma once
// The assembler's operation table: every instruction form and directive is one row keyed
// by its pattern text (operation word plus operand shapes, e.g. "LDA #^" or "MOV X+,<^").
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cpu/hcs08/instruction_set.h"

namespace varnok::asm08 {

// Handler form codes. The numbers are the ones the table has always carried.
enum Form : std::uint8_t {
    kFormInherent = 0,       // no operand value
    kFormBranch = 9,         // offset from expression 1
    kFormBranchSlot2 = 10,   // offset from expression 2 (CBEQ ,X+ / DBNZ ,X)
    kFormFillMd = 19,        // FILL.x / MDx
    kFormMovTwo = 16,        // MOV with two operand bytes
    kFormCompareBranch = 17, // CBEQ/CBEQA/CBEQX/DBNZ operand + target
    kFormMovPostInc = 31,    // MOV ,X+,<^
    kFormAddImmediate = 32,  // AIS, AIX
    kFormValue = 33,         // immediate and forced-size operands
    kFormBitSetClear = 34,   // BSET, BCLR
    kFormPrefixedValue = 35, // 9E-prefixed fixed size
    kFormBitBranch = 36,     // BRSET, BRCLR
    kFormSizedPrefixed = 38, // "^,SP" and LDHX ^,X: short or long
    kFormMap = 39,
    kFormNoMap = 40,
    kFormCompareImmediate = 41,
    kFormSizedDirect = 48,   // "^": direct or extended
    kFormSizedIndexed = 49,  // "^,X": no offset, 8-bit or 16-bit
    kFormDataLong = 89,
    kFormCycleOn = 115,
    kFormCycleOff = 116,
    kFormMacro = 117,
    kFormMacroEnd = 118,
    kFormDefine = 119,
    kFormSetNot = 120,
    kFormIf = 121,
    kFormIfCond = 122,
    kFormIfNdef = 128,
    kFormElse = 129,
    kFormEndif = 130,
    kFormInclude = 131,
    kFormBase = 133,
    kFormPage = 134,
    kFormPageLength = 135,
    kFormPageWidth = 136,
    kFormDataWord = 137,
    kFormSubheader = 144,
    kFormHeader = 145,
    kFormSpace = 147,
    kFormEqu = 148,
    kFormEnd = 149,
    kFormDataByte = 150,
    kFormOrg = 151,
    kFormList = 152,
    kFormNoList = 153,
    kFormSpaceL = 154,
    kFormSpaceW = 155,
    kFormAlignWord = 157,
    kFormAlignLong = 158,
    kFormOrgLimit = 159,
    kFormSegment1 = 160,
    kFormSegment2 = 161,
    kFormSegment3 = 162,
};

struct PatternRow {
    std::array<char, 17> key{};          // NUL-padded pattern text
    std::uint8_t form = 0;
    std::uint8_t size = 0;               // bytes before any size choice; 0 for directives
    std::array<std::uint8_t, 5> op{};    // opcode bytes, or the alternatives of sized forms
    std::uint8_t op_count = 0;           // how many of op[] are meaningful
    // The instruction pattern of the HCS08 description this row is; null for directives.
    const hcs08::Spelling* spelling = nullptr;

    constexpr std::string_view pattern() const {
        std::size_t n = 0;
        while (n < key.size() && key[n] != '\0') ++n;
        return {key.data(), n};
    }
    constexpr bool is_instruction() const { return size != 0; }
};

inline constexpr std::size_t kPatternRowCount = 493;

// The whole table, sorted by pattern in byte order.
std::span<const PatternRow> pattern_table();
// Exact lookup of an upper-case pattern; nullptr when absent.
const PatternRow* find_pattern(std::string_view pattern);
// True when the word (upper case) starts at least one row.
bool is_operation_word(std::string_view upper_word);

// Cycles of an instruction from its first opcode bytes (two needed for the 9E prefix).
int cycle_count(std::uint8_t first, std::uint8_t second);
// The cycles the listing shows for an instruction: its own, or 0 for one the assembler knows
// only under another name (0x8D, written as CMS2).
int listed_cycles(const hcs08::Instruction& form);

}  // namespace varnok::asm08
