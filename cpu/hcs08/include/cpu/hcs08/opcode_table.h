#pragma once
// The HCS08 opcode table: one constant table that the disassembler, the line assembler and
// the next-instruction predictor all walk, derived from the instruction description
// (instruction_set.h) in the row order its constant-array form fixes. Row groups:
//   0-255    the opcode map, row = opcode byte
//   256      "uninitialized" (opcode byte unreadable), 257 "unimplemented"
//   258-372  spellings only the line assembler accepts; `cycles` holds the page-0 opcode
//   373-427  the 0x9E page; `page_byte` holds the second opcode byte, `length` counts 0x9E
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnok::hcs08 {

struct OpcodeRow {
    std::string_view pattern;  // mnemonic and operand shape, "^" per printed operand
    std::uint8_t mode;         // addressing-mode number (OpcodeMode)
    std::uint8_t length;       // bytes, including a 0x9E pre-byte
    std::uint8_t cycles;       // bus cycles; in alias rows the page-0 opcode they stand for
    std::uint8_t page_byte;    // 0x9E-page rows: the second opcode byte; else 0
};

// Addressing-mode numbers of the table.
namespace mode {
inline constexpr std::uint8_t kInherent = 0;      // inherent or ,X
inline constexpr std::uint8_t kRelative = 9;      // rel8
inline constexpr std::uint8_t kImmediate16 = 10;  // hi, lo
inline constexpr std::uint8_t kDirectRel = 20;    // dir8, rel8 (CBEQ, DBNZ)
inline constexpr std::uint8_t kDirect = 21;       // dir8
inline constexpr std::uint8_t kBitDirect = 22;    // BSET/BCLR: bit in the opcode, dir8
inline constexpr std::uint8_t kMoveDirDir = 23;   // dir8, dir8
inline constexpr std::uint8_t kBitBranch = 24;    // BRSET/BRCLR: dir8, rel8
inline constexpr std::uint8_t kByteRel = 25;      // imm8 or off8, rel8
inline constexpr std::uint8_t kMoveImmDir = 26;   // imm8, dir8
inline constexpr std::uint8_t kDirOrExt = 30;     // dir8 or hi, lo (by row)
inline constexpr std::uint8_t kIndexed = 31;      // off16 or off8 (by row)
inline constexpr std::uint8_t kStack8 = 32;       // off8 from SP
inline constexpr std::uint8_t kStack = 33;        // off16 or off8 from SP (by row)
inline constexpr std::uint8_t kStackRel = 34;     // off8 from SP, rel8
inline constexpr std::uint8_t kByte = 51;         // imm8 or off8
inline constexpr std::uint8_t kSigned = 52;       // signed imm8 (AIS, AIX)
inline constexpr std::uint8_t kSignedAlt1 = 53;   // printed like 52; no row uses it
inline constexpr std::uint8_t kSignedAlt2 = 54;
inline constexpr std::uint8_t kCall = 55;         // page, hi, lo
inline constexpr std::uint8_t kNone = 98;         // unreadable or unimplemented
inline constexpr std::uint8_t kPreByte = 99;      // the 0x9E pre-byte itself
} // namespace mode

inline constexpr int kOpcodeRows = 428;
inline constexpr int kRowUninitialized = 256;
inline constexpr int kRowUnimplemented = 257;
inline constexpr int kFirstAliasRow = 258;
inline constexpr int kFirstPage9ERow = 373;
inline constexpr int kFirstOwnModePage9ERow = 422;  // rows whose own mode drives the assembler

extern const std::array<OpcodeRow, kOpcodeRows> opcode_table;

// Row lookups; past the last row they give 16 blanks and 0, and never fail.
std::string opcode_template(int row);  // the pattern blank-padded to 16 characters
int opcode_mode(int row);
int opcode_length(int row);
int opcode_cycles(int row);
int opcode_page_byte(int row);

// Row of the 0x9E-page instruction with this second byte: the first row of 373-427 whose
// page byte matches, or -1.
int page9e_row(std::uint16_t second_byte);

// Whether a mode-30/31/33 row carries a 16-bit operand (the row rules of the table).
bool row_has_word_operand(int row);

// The table in its fixed-column text form (rows of 28 characters between "^" marks), for
// the session's constant-array loader.
std::string opcode_table_constant_array();

} // namespace varnok::hcs08
