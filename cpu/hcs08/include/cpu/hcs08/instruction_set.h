#pragma once
// The HCS08 instruction set, described once: every machine instruction (mnemonic, addressing
// mode, opcode, cycles and the cores that have it) and the other spellings the assemblers
// take for them. The debugger's opcode table (opcode_table.h) and the cross assembler's
// patterns are derived from it, and one encoder turns a described instruction and its operand
// values into bytes for the line assembler and the cross assembler alike. The simulator keeps
// a decoder of its own; a test holds the two against each other.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnok::hcs08 {

// Where an instruction's operands come from and how they sit in its bytes.
enum class AddrMode : std::uint8_t {
    kInh,        // no operand (NOP, NEGA)
    kIx,         // ,X
    kImm,        // #opr8
    kImm16,      // #opr16 (LDHX, CPHX)
    kDir,        // opr8a
    kExt,        // opr16a
    kIx1,        // oprx8,X
    kIx2,        // oprx16,X
    kSp1,        // oprx8,SP
    kSp2,        // oprx16,SP
    kRel,        // rel
    kDirRel,     // opr8a,rel (CBEQ, DBNZ)
    kImmRel,     // #opr8,rel (CBEQA, CBEQX)
    kIx1pRel,    // oprx8,X+,rel (CBEQ)
    kIxpRel,     // ,X+,rel (CBEQ)
    kIx1Rel,     // oprx8,X,rel (DBNZ)
    kIxRel,      // ,X,rel (DBNZ)
    kSp1Rel,     // oprx8,SP,rel (CBEQ, DBNZ)
    kDirBit,     // n,opr8a: the bit number is in the opcode (BSET, BCLR)
    kDirBitRel,  // n,opr8a,rel (BRSET, BRCLR)
    kDirDir,     // opr8a,opr8a (MOV)
    kDirIxp,     // opr8a,X+ (MOV)
    kImmDir,     // #opr8,opr8a (MOV)
    kIxpDir,     // X+,opr8a (MOV)
    kCall,       // page,opr16a (CALL)
};

// One operand as the encoder fills it in.
enum class Field : std::uint8_t {
    kBit,          // bit number 0..7, added twice to the opcode
    kByte,         // 8-bit address, offset or immediate: 0..255
    kSignedByte,   // -128..127 (AIS, AIX)
    kCompareByte,  // compare immediate (CMP, CPX): 0..255; the cross assembler also takes -128..-1
    kWord,         // 16-bit address, offset or immediate: 0..65535
    kRelative,     // branch target, stored as an 8-bit offset from the next instruction
};

// The tools a spelling belongs to.
namespace tool {
inline constexpr std::uint8_t kDisassembler = 1;
inline constexpr std::uint8_t kLineAssembler = 2;
inline constexpr std::uint8_t kAssembler = 4;  // the cross assembler
inline constexpr std::uint8_t kAll = 7;
} // namespace tool

// The cores an instruction exists on.
namespace core {
inline constexpr std::uint8_t kHc08 = 1;        // the older core
inline constexpr std::uint8_t kHcs08 = 2;       // adds BGND and the extended and indexed LDHX/STHX/CPHX
inline constexpr std::uint8_t kHcs08Paged = 4;  // an HCS08 with the memory-paging unit (CALL, RTC)
} // namespace core

struct Instruction {
    std::string_view mnemonic;
    AddrMode mode;
    std::uint16_t opcode;  // 0x9Exx for the second page
    std::uint8_t cycles;   // bus cycles (the least for BGND, STOP, WAIT)
    std::uint8_t cores;
    std::uint8_t tools;    // the tools that spell it under its own mnemonic
    Field immediate;       // the field of an immediate byte: kByte, kSignedByte or kCompareByte

    constexpr bool prefixed() const { return opcode > 0xFF; }
    constexpr std::uint8_t opcode_byte() const { return static_cast<std::uint8_t>(opcode & 0xFF); }
    constexpr int length() const;
    // The bit number of a BSET/BCLR/BRSET/BRCLR opcode.
    constexpr int bit() const { return (opcode >> 1) & 7; }
    std::span<const Field> fields() const;
};

// Operand fields of each mode, in written order (the immediate byte as kByte).
std::span<const Field> mode_fields(AddrMode mode);

constexpr int mode_operand_bytes(AddrMode mode) {
    switch (mode) {
    case AddrMode::kInh:
    case AddrMode::kIx: return 0;
    case AddrMode::kImm:
    case AddrMode::kDir:
    case AddrMode::kIx1:
    case AddrMode::kSp1:
    case AddrMode::kRel:
    case AddrMode::kIxpRel:
    case AddrMode::kIxRel:
    case AddrMode::kDirBit:
    case AddrMode::kDirIxp:
    case AddrMode::kIxpDir: return 1;
    case AddrMode::kImm16:
    case AddrMode::kExt:
    case AddrMode::kIx2:
    case AddrMode::kSp2:
    case AddrMode::kDirRel:
    case AddrMode::kImmRel:
    case AddrMode::kIx1pRel:
    case AddrMode::kIx1Rel:
    case AddrMode::kSp1Rel:
    case AddrMode::kDirBitRel:
    case AddrMode::kDirDir:
    case AddrMode::kImmDir: return 2;
    case AddrMode::kCall: return 3;
    }
    return 0;
}

constexpr int Instruction::length() const { return (prefixed() ? 2 : 1) + mode_operand_bytes(mode); }

// Every machine instruction: the first page in opcode order, then the 0x9E page.
std::span<const Instruction> instruction_set();
// The instruction that starts with `first` (and `second` after the 0x9E prefix), or null.
const Instruction* find_instruction(std::uint8_t first, std::uint8_t second);
// The instruction of `mnemonic` in `mode`, or null.
const Instruction* find_instruction(std::string_view mnemonic, AddrMode mode);

// Another name for a mnemonic, and the tools that take it.
struct Alias {
    std::string_view spelling;
    std::string_view mnemonic;
    std::uint8_t tools;
    bool immediate_and_direct_only;  // only "#^" and the direct "^", without size marks
};
std::span<const Alias> aliases();

// How a cross-assembler spelling picks among its instructions.
enum class SizeChoice : std::uint8_t {
    kFixed,        // one instruction
    kShortOrLong,  // 8-bit or 16-bit address or offset
    kOffset,       // no offset, 8-bit or 16-bit offset
};

// One operand pattern of the cross assembler ("LDA ^,X", "MOV X+,<^") and the instructions it
// stands for, shortest first.
struct Spelling {
    std::array<char, 17> text{};  // NUL-padded
    SizeChoice choice = SizeChoice::kFixed;
    std::uint8_t first_slot = 0;  // expression slots before the first field (an empty operand)
    std::uint8_t count = 0;
    std::array<std::int16_t, 3> forms{};  // rows of instruction_set()

    constexpr std::string_view pattern() const {
        std::size_t n = 0;
        while (n < text.size() && text[n] != '\0') ++n;
        return {text.data(), n};
    }
    const Instruction& form(int i) const { return instruction_set()[static_cast<std::size_t>(forms[static_cast<std::size_t>(i)])]; }
};
std::span<const Spelling> assembler_spellings();

// The register words of operand patterns: "X", "X+" and "SP" (upper case).
bool is_register_word(std::string_view upper_word);

// What a tool supplies while an instruction is encoded.
class OperandValues {
public:
    virtual ~OperandValues() = default;
    // The value for field `index` (0 = the first written) of kind `kind`; false ends the
    // encoding (the tool has said why).
    virtual bool value(int index, Field kind, std::int64_t& v) = 0;
    // `v` does not fit field `index` (for kRelative: the offset); true goes on with the value
    // cut to the field, false ends the encoding.
    virtual bool out_of_range(int index, Field kind, std::int64_t v) = 0;
};

struct EncodedBytes {
    std::array<std::uint8_t, 5> bytes{};
    int length = 0;
};

// The bytes of `form` at `address`. Relative targets count from the address after the
// instruction, masked by `address_mask`. False when the tool ended the encoding.
bool encode(const Instruction& form, std::int64_t address, OperandValues& values, EncodedBytes& out,
            std::int64_t address_mask = -1);

} // namespace varnok::hcs08
