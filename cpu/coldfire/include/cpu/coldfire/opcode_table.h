#pragma once
// The ColdFire instruction set, described once: one constant table that the disassembler, the
// line assembler and the cross assembler all walk. Each row is a first-word pattern (opcode
// under mask, plus the effective-address field values it matches) with a kind that says how
// its operands sit in the words, how they print and how they are encoded (encoder.h), the
// sizes and operand forms each assembler takes, and the instruction-set family that has it.
// Rows are in decode order: the first row that matches a word decodes it. The assemblers find
// rows by mnemonic, in the same order.
//
// Besides the ColdFire base set with the MAC unit and the debug instructions, the table
// decodes the ISA_C additions of V1 cores and a number of 68000-family forms ColdFire lacks
// (those rows are decode-only); the cross assembler also writes the CPU32's LPSTOP.
#include <cstdint>
#include <span>
#include <string_view>

namespace varnok::coldfire {

// How a row's operands are laid out, printed and encoded.
enum class CfKind : std::uint8_t {
    kIllegal,       // a word the decoder shows as illegal
    kNone,          // no operands (NOP, RTS, HALT, ...)
    kImmediate,     // MNEM.s #imm,<ea>          (ORI, ANDI, SUBI, ADDI, EORI, CMPI)
    kBitDynamic,    // MNEM Dx,<ea>; assembles #k,<ea> too (BTST, BCHG, BCLR, BSET)
    kBitStatic,     // MNEM #kk,<ea>             (decode only; assembled through kBitDynamic)
    kDn,            // MNEM Dn                   (SWAP, EXT, EXTB, SATS, BITREV, BYTEREV, FF1)
    kAn,            // MNEM An                   (UNLK)
    kIndirectAn,    // MNEM (An)                 (CPUSHL)
    kUnaryEa,       // MNEM.s <ea>               (CLR, TST, NEG, Scc, JMP, PEA, TAS, WDDATA, ...)
    kEaDx,          // MNEM.s <ea>,Dx            (CMP, MULS.W, DIVU.W, MVS, MVZ, CHK)
    kEaAx,          // MNEM.s <ea>,Ax            (ADDA, SUBA, CMPA, LEA)
    kDxEa,          // MNEM.s Dx,<ea>            (EOR)
    kTwoOperand,    // MNEM.s <ea>,Dx or Dx,<ea> by bit 8 (ADD, SUB, AND, OR)
    kAddxSubx,      // MNEM.s Dy,Dx or -(Ay),-(Ax)
    kMove,          // MOVE.s <ea>,<ea>
    kMoveA,         // MOVEA.s <ea>,Ax
    kMoveq,         // MOVEQ #kk,Dx
    kMov3q,         // MOV3Q.L #q,<ea>
    kFromSr,        // MOVE.W SR,<ea>
    kFromCcr,       // MOVE CCR,<ea>
    kToCcr,         // MOVE.W <ea>,CCR
    kToSr,          // MOVE.W <ea>,SR
    kStldsr,        // STLDSR #imm (0x40E7 0x46FC imm); otherwise MOVE.W SR,-(A7)
    kLinkW,         // LINK.W An,#d16
    kLinkL,         // LINK.L An,#d32 (decode only)
    kTrap,          // TRAP #kk
    kBkpt,          // BKPT #n (decode only)
    kStop,          // STOP #imm
    kMovec,         // MOVEC Rn,Rc / MOVEC Rc,Rn
    kMovem,         // MOVEM.s list,<ea> / <ea>,list
    kMulLong,       // MULU.L / MULS.L (decodes both by the extension word)
    kDivLong,       // DIVU.L / DIVS.L (decodes REMx.L too, by the extension word)
    kRemLong,       // REMU.L / REMS.L (assemble only)
    kQuick,         // ADDQ/SUBQ.s #q,<ea>
    kTrapcc,        // TRAPcc, TRAPcc.W #, TRAPcc.L #
    kBranch,        // Bcc.s target
    kShift,         // ASL..ROR.s Dx,Dy / #q,Dy
    kMacsrToCcr,    // MOVE.B MACSR,CCR
    kMacMoveFrom,   // MOVE ACC|MACSR|MASK,Rn   (param: 0 ACC, 1 MACSR, 2 MASK)
    kMacMoveTo,     // MOVE <ea>,ACC|MACSR|MASK (param as above; the EMAC's 3-5 ACC1-ACC3,
                    // 6-7 ACCEXT01, ACCEXT23: decode only)
    kMovclr,        // MOVCLR.L ACCn,Rx         (EMAC, decode only)
    kAccToAcc,      // MOVE ACCy,ACCx           (EMAC, decode only)
    kMac,           // MAC / MSAC (decodes the load forms and the EMAC's accumulators too)
    kMacl,          // MACL / MSACL (assemble only)
    kWdebug,        // WDEBUG <ea> (extension word 0x0003)
    kDw,            // DW value (line assembler only)
    kDl,            // DL value (line assembler only)
    kLpstop,        // LPSTOP #imm (the CPU32's; cross assembler only)
};

// Where the size suffix of a row comes from.
enum class CfSuffix : std::uint8_t {
    kNone,      // no suffix
    kB, kW, kL, // fixed
    kSize76,    // bits 7-6: .B .W .L
    kBit6,      // bit 6: .W (clear) or .L (set)
    kBit7W,     // bit 7: .W (set) or .L (clear) (CHK)
    kBit8,      // bit 8: .W (clear) or .L (set) (ADDA, SUBA, CMPA)
    kMoveSize,  // bits 13-12: 1 .B, 3 .W, 2 .L
};

// Assembler size sets.
namespace size_bit {
inline constexpr std::uint8_t kB = 1;
inline constexpr std::uint8_t kW = 2;
inline constexpr std::uint8_t kL = 4;
} // namespace size_bit

namespace row_flag {
inline constexpr std::uint8_t kDecode = 1;     // the disassembler uses the row
inline constexpr std::uint8_t kAssemble = 2;   // the line assembler uses the row
inline constexpr std::uint8_t kNotSize3 = 4;   // matches only when bits 7-6 are not 3
inline constexpr std::uint8_t kNoAnByte = 8;   // line assembler: no address register with .B
inline constexpr std::uint8_t kCross = 16;     // the cross assembler uses the row
// Cross assembler: operands that fit no row of the mnemonic are error 99 when one of them is
// no effective address (else, and for rows without the flag, a form error).
inline constexpr std::uint8_t kAsmOperandKind = 32;
inline constexpr std::uint8_t kAsmNoAnByte = 64;  // cross assembler: no address register with .B
} // namespace row_flag

// The instruction-set family of a row's instructions.
namespace isa {
inline constexpr std::uint8_t kA = 1;      // ColdFire base set (ISA_A), debug instructions
inline constexpr std::uint8_t kMac = 2;    // MAC unit
inline constexpr std::uint8_t kC = 4;      // ISA_C additions of V1 cores (also in ISA_B)
inline constexpr std::uint8_t k68k = 8;    // 68000-family form that ColdFire lacks
inline constexpr std::uint8_t kCpu32 = 16; // the CPU32's (LPSTOP)
} // namespace isa

// Operand forms of the line assembler (the order the scanner tries them).
enum class CfForm : std::uint8_t {
    kAbsent,
    kDn, kAn, kIndirect, kPostinc, kPredec, kDisp, kPcDisp, kIndexed, kPcIndexed,
    kAbsShort, kAbsLong, kImmediate,
    kHalf, kShift, kAcc, kMacsr, kMask, kPair, kCcr, kSr, kList,
    kUnknown,
};
constexpr std::uint32_t form_bit(CfForm f) { return 1u << static_cast<unsigned>(f); }

namespace forms {
inline constexpr std::uint32_t kDn = form_bit(CfForm::kDn);
inline constexpr std::uint32_t kAn = form_bit(CfForm::kAn);
inline constexpr std::uint32_t kImm = form_bit(CfForm::kImmediate);
inline constexpr std::uint32_t kMemory = form_bit(CfForm::kIndirect) | form_bit(CfForm::kPostinc) |
                                         form_bit(CfForm::kPredec) | form_bit(CfForm::kDisp) |
                                         form_bit(CfForm::kIndexed) | form_bit(CfForm::kAbsShort) |
                                         form_bit(CfForm::kAbsLong);
// The eleven forms data register to PC indexed (no immediate).
inline constexpr std::uint32_t kSource = kDn | kAn | kMemory | form_bit(CfForm::kPcDisp) |
                                         form_bit(CfForm::kPcIndexed);
inline constexpr std::uint32_t kControl = form_bit(CfForm::kIndirect) | form_bit(CfForm::kDisp) |
                                          form_bit(CfForm::kIndexed) | form_bit(CfForm::kAbsShort) |
                                          form_bit(CfForm::kAbsLong) | form_bit(CfForm::kPcDisp) |
                                          form_bit(CfForm::kPcIndexed);
inline constexpr std::uint32_t kMulDiv = kDn | form_bit(CfForm::kIndirect) | form_bit(CfForm::kPostinc) |
                                         form_bit(CfForm::kPredec) | form_bit(CfForm::kDisp);
} // namespace forms

struct CfOpcodeRow {
    std::string_view mnemonic;
    std::uint16_t opcode;     // first-word bits under `mask`; the assemblers' base opcode
    std::uint16_t mask;
    CfKind kind;
    CfSuffix suffix;
    std::uint8_t sizes;       // line assembler size set (size_bit); default size is the largest
    std::uint8_t flags;       // row_flag
    std::uint8_t isa;         // isa family
    std::uint16_t param;      // kind parameter: extension-word base, MAC register, ...
    std::uint64_t match_ea;   // effective-address field values (bits 5-0) the row matches
    std::uint64_t legal_ea;   // of those, the ones that decode; others give an illegal word
    std::uint32_t forms;      // line assembler: operand forms accepted for the effective address
    std::uint8_t asm_sizes;   // cross assembler: size set (0: no size is written)
    std::uint32_t asm_forms;  // cross assembler: operand forms accepted for the effective address

    bool decodes() const { return (flags & row_flag::kDecode) != 0; }
    bool assembles() const { return (flags & row_flag::kAssemble) != 0; }
    bool cross_assembles() const { return (flags & row_flag::kCross) != 0; }
    bool matches(std::uint16_t word) const {
        return (word & mask) == opcode && ((match_ea >> (word & 0x3F)) & 1) != 0 &&
               !((flags & row_flag::kNotSize3) && (word & 0xC0) == 0xC0);
    }
    bool legal(std::uint16_t word) const { return ((legal_ea >> (word & 0x3F)) & 1) != 0; }
};

std::span<const CfOpcodeRow> cf_opcode_table();

// Row that decodes `word` (the first matching decode row), or -1 when none matches.
int cf_decode_row(std::uint16_t word);

// The row of `kind` with parameter `param` (the variants a decoded row names by its extension
// word: MULS.L, DIVS.L, REMU.L, MSAC, MACL, ...), or -1.
int cf_variant_row(CfKind kind, std::uint16_t param);

// The 16 condition texts of bits 11-8.
std::string_view cf_condition_text(unsigned condition);

} // namespace varnok::coldfire
