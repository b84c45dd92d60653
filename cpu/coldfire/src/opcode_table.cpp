/*
 * Holds the instruction table that disassembler and assemblers share, and finds the row for a
 * given opcode word. A row pairs an opcode and mask with sets of addressing modes, sizes and
 * operand forms, so one entry serves decoding and encoding alike. Decoding takes the first row
 * that fits, which makes the row order part of the meaning: special encodings must stand above the
 * general rows that would also fit them. Answers are kept in a byte per opcode word, filled on
 * demand and shared by all threads. Row numbers are plain positions in the table, so they are
 * valid only for the table as built.
 */
#include "cpu/coldfire/opcode_table.h"

#include <array>
#include <atomic>

namespace varnok::coldfire {

namespace {

using K = CfKind;
using S = CfSuffix;

// Sets of effective-address field values (mode << 3 | register).
constexpr std::uint64_t mode(int m) { return 0xFFull << (8 * m); }
// One bit for a single field value, for mode 7, where the register number selects the mode itself.
// Immediate is mode 7, register 4, so 7 << 3 | 4 = 0x3C and the result has bit 60 set. The
// argument must lie in 0 to 63.
constexpr std::uint64_t ea(int e) { return 1ull << e; }
// Used as the matched set, this leaves the decision to opcode, mask and flags. Rows whose mask
// already fixes the low bits, such as NOP with 0xFFFF, have nothing left to restrict.
constexpr std::uint64_t kAll = ~0ull;
// Clears bits 8 to 15, the eight address registers. It keeps instructions from claiming words that
// have no meaning with An: 0xB108 fits the opcode and mask of EOR, but its field value is 8, so
// the row refuses it and the word decodes to no row at all.
constexpr std::uint64_t kNotAn = ~mode(1);
// Clears bits 0 to 7. The MOVEM row at 0x4800 uses it because the data register values under that
// opcode belong to NBCD, SWAP and EXT.
constexpr std::uint64_t kNotDn = ~mode(0);
// Mode 7, registers 0 and 1: abs.W and abs.L. The other mode 7 values, PC-relative and immediate,
// cannot be written to, so they are kept out of the alterable sets built from this one.
constexpr std::uint64_t kAbs = ea(0x38) | ea(0x39);
// Memory-alterable: (An), (An)+, -(An), (d16,An), (d8,An,Xi), abs.W, abs.L.
constexpr std::uint64_t kMemAlt = mode(2) | mode(3) | mode(4) | mode(5) | mode(6) | kAbs;
// Dn, (An), (An)+, -(An) and (d16,An), or 0x0000FFFFFFFF00FF as a number. The long multiply and
// divide rows and the word divides use it as their decodable set while matching kAll: 0x80FC is
// still found as DIVU, but its immediate operand, 0x3C, is outside this set.
constexpr std::uint64_t kModes02345 = mode(0) | mode(2) | mode(3) | mode(4) | mode(5);
// The argument is the first value left out, and it must stay below 64, since a shift by the full
// width is undefined. kBelow(0x3A) ends after abs.L (0x39), which leaves out both PC-relative
// forms and immediate. For BTST Dn that is the decodable set: 0x013C matches the row, yet its
// value 0x3C is not decodable.
constexpr std::uint64_t kBelow(int e) { return (1ull << e) - 1; }  // values 0..e-1
// Field values 0 to 0x2F: no indexed, absolute, PC-relative or immediate operand. An is still in
// this set; the static bit rows that use it exclude An through their matched set, kNotAn.
constexpr std::uint64_t kBelowMode6 = ~(mode(6) | mode(7));
// Dn and alterable memory. An must stay out because 0x4808 to 0x480F are LINK.L, whose row stands
// below NBCD and would otherwise never be reached. A PC-relative value such as 0x483A falls
// through to the MOVEM row at 0x4800.
constexpr std::uint64_t kNbcdEa = kNotAn & kBelow(0x3A);
// Values 0x10 to 0x3B: modes 2 to 6, the absolute forms and the PC-relative forms. The two
// register modes under 0x4840 are SWAP and BKPT, and immediate is no address, so 0x487C is passed
// on to the later MOVEM row. This set is wider than the f::kControl forms the assemblers accept,
// since it decides which row a word belongs to.
constexpr std::uint64_t kPeaEa = kBelow(0x3C) & ~kBelow(0x10);
// Here the low bits select the length of the operand instead of a location: for TRAPF, 0x51FA is
// followed by a word, 0x51FB by a long and 0x51FC by nothing. The values 0x38 and 0x39 must stay
// out, because 0x51F8 and 0x51F9 are SF with an absolute address and have to reach that row
// further down.
constexpr std::uint64_t kTrapccEa = ea(0x3A) | ea(0x3B) | ea(0x3C);
// The sources a move to a MAC register can have: Dn, An or an immediate. It is the decodable set
// of those rows, so 0xA13C, with field value 0x3C, reads as an immediate move, while a memory mode
// still matches the row but is not decodable.
constexpr std::uint64_t kRegImmEa = mode(0) | mode(1) | ea(0x3C);
// Equal to values 0 to 0x39, so An is allowed and PC-relative and immediate are not. As a matched
// set it makes 0xA17A, a PC-relative destination, decode to no row.
constexpr std::uint64_t kMov3qEa = mode(0) | mode(1) | kMemAlt;
// The memory operands of a MAC instruction that also loads a register: (An), (An)+, -(An) and
// (d16,An). The instruction has no room for an indexed or absolute address, so those stay out. The
// set limits decoding only; the row itself matches any field value.
constexpr std::uint64_t kMacLoadEa = mode(2) | mode(3) | mode(4) | mode(5);
// (An) and (d16,An), the operands of WDEBUG: 0xFBD0 is (A0) and 0xFBE8 is (d16,A0). The same pair
// appears as operand forms in fIndDisp, and the two must be changed together.
constexpr std::uint64_t kIndDispEa = mode(2) | mode(5);

// Members of a size set, combined with |. cf_assemble_line first joins the sets of all rows of a
// mnemonic, so CMPI.B is allowed although its first row has L alone, and then tests each row by
// itself. A line without a size starts from the largest in the joined set, L before W before B. An
// empty joined set refuses any written size, so NOP.W is an error.
constexpr std::uint8_t B = size_bit::kB, W = size_bit::kW, L = size_bit::kL;
// Direction flags. D lets the decoder find the row, A lets the line assembler use it. A row with A
// alone shares its opcode with a D row above it, as MULS.L does with MULU.L, or is no instruction
// at all: DW and DL have mask 0, which fits any word, so giving them D would make them swallow
// every opcode that no earlier row takes.
constexpr std::uint8_t D = row_flag::kDecode, A = row_flag::kAssemble;
// NS3 refuses words whose bits 7-6 are 3, a value that is no size and belongs to another
// instruction. Without it ORI would take 0x00C0, since 0x00C0 & 0xFF00 is 0, and BITREV below
// could not be reached. OR, AND, SUB and ADD do without NS3 because the rows just above them
// already take those words; moving those rows down would break that. NAB refuses An with byte
// size, which the processor does not have.
constexpr std::uint8_t DA = D | A, NS3 = row_flag::kNotSize3, NAB = row_flag::kNoAnByte;
// The cross assembler's rows: X where a form that fits none is a form error, XR where it is
// error 99 for an operand that is no effective address, XRN the same without An for .B.
constexpr std::uint8_t X = row_flag::kCross, XR = X | row_flag::kAsmOperandKind, XRN = XR | row_flag::kAsmNoAnByte;
// Values for the family column. In this table the I68 rows are decode-only with empty size sets,
// so neither assembler produces them, and the IC rows carry no cross assembler flag. A new row in
// either group should keep to that, or the assemblers will start to accept it.
constexpr std::uint8_t IA = isa::kA, IM = isa::kMac, IC = isa::kC, I68 = isa::k68k, I32 = isa::kCpu32;

namespace f = forms;
// From here on the sets hold operand forms as the assemblers parse them, not field values of an
// opcode word; the two kinds of set have different widths and must not be mixed. This one serves
// instructions that change or test a data register or memory, such as CLR, EOR and the bit
// operations.
constexpr std::uint32_t fDnMem = f::kDn | f::kMemory;
constexpr std::uint32_t fSrcNoAn = f::kSource & ~f::kAn;
// Includes An because ADDQ, SUBQ and MOV3Q may change an address register directly, unlike the
// instructions that use fDnMem.
constexpr std::uint32_t fAlt = f::kDn | f::kAn | f::kMemory;
// The two forms MOVEM takes here. There is no (An)+ or -(An), so the stack idiom of the 68000,
// MOVEM.L with -(A7), is refused by this set; WDEBUG has the same limit.
constexpr std::uint32_t fIndDisp = form_bit(CfForm::kIndirect) | form_bit(CfForm::kDisp);
// The long divides name their forms one by one and leave out -(An). The remainder rows share
// opcode 0x4C40 with them but use f::kMulDiv, so a change here does not reach REMU and REMS.
constexpr std::uint32_t fDivL = f::kDn | form_bit(CfForm::kIndirect) | form_bit(CfForm::kPostinc) |
                                form_bit(CfForm::kDisp);
// Adds the immediate to the source forms. MOVEA takes it in both assemblers; for TST, CMP, ADD,
// SUB and their address register variants it stands in the cross assembler's column only, because
// the line assembler's column has plain f::kSource.
constexpr std::uint32_t fSrcImm = f::kSource | f::kImm;
// The cross assembler's counterpart of fSrcNoAn, for OR, AND, MULU.W and MULS.W. The pair lets one
// row describe both assemblers although they differ about the immediate.
constexpr std::uint32_t fSrcNoAnImm = fSrcNoAn | f::kImm;
// Destinations of a move from a MAC register: a plain register, never memory.
constexpr std::uint32_t fReg = f::kDn | f::kAn;
// Sources of a move to a MAC register. It states for the assemblers what kRegImmEa states for the
// decoder, so the two should stay in step; otherwise a line could assemble into a word that does
// not read back.
constexpr std::uint32_t fRegImm = fReg | f::kImm;
// Sources for MOVE to CCR and to SR. Neither memory nor An is accepted, although the matched set
// of those rows is kAll and the decoder will find them for such words too.
constexpr std::uint32_t fDnImm = f::kDn | f::kImm;

// Columns: mnemonic, opcode, mask, kind, suffix, line assembler sizes, flags, family, parameter,
// matched EA values, decodable EA values, line assembler operand forms, cross assembler sizes,
// cross assembler operand forms. Where the assemblers take different forms or sizes for the
// same instruction, the last columns say so (TST, CMP, ADD, MULU.W take an immediate in the
// cross assembler; it wants MOVE.W for CCR and SR and a long MOVE MACSR,CCR).
constexpr CfOpcodeRow kRows[] = {
    // ---- line 0: immediate and bit operations ----
    {"ORI",     0x0000, 0xFF00, K::kImmediate,   S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kAll,      kAll,         f::kDn,      L,         f::kDn},
    {"BITREV",  0x00C0, 0xFFF8, K::kDn,          S::kL,        L,         DA,                   IC,  0,      kAll,      kAll,         0,           0,         0},
    {"BTST",    0x0100, 0xF1C0, K::kBitDynamic,  S::kNone,     B | L,     DA | XR,              IA,  0,      kNotAn,    kBelow(0x3A), fDnMem,      B | L,     fDnMem},
    {"BCHG",    0x0140, 0xF1C0, K::kBitDynamic,  S::kNone,     B | L,     DA | XR,              IA,  0,      kNotAn,    kBelow(0x3A), fDnMem,      B | L,     fDnMem},
    {"BCLR",    0x0180, 0xF1C0, K::kBitDynamic,  S::kNone,     B | L,     DA | XR,              IA,  0,      kNotAn,    kBelow(0x3A), fDnMem,      B | L,     fDnMem},
    {"BSET",    0x01C0, 0xF1C0, K::kBitDynamic,  S::kNone,     B | L,     DA | XR,              IA,  0,      kNotAn,    kBelow(0x3A), fDnMem,      B | L,     fDnMem},
    {"ANDI",    0x0200, 0xFF00, K::kImmediate,   S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kNotAn,    kAll,         f::kDn,      L,         f::kDn},
    {"BYTEREV", 0x02C0, 0xFFF8, K::kDn,          S::kL,        L,         DA,                   IC,  0,      kAll,      kAll,         0,           0,         0},
    {"SUBI",    0x0400, 0xFF00, K::kImmediate,   S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kNotAn,    kAll,         f::kDn,      L,         f::kDn},
    {"FF1",     0x04C0, 0xFFF8, K::kDn,          S::kL,        L,         DA,                   IC,  0,      kAll,      kAll,         0,           0,         0},
    {"ADDI",    0x0600, 0xFF00, K::kImmediate,   S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kNotAn,    kAll,         f::kDn,      L,         f::kDn},
    {"BTST",    0x0800, 0xFFC0, K::kBitStatic,   S::kNone,     0,         D,                    IA,  0,      kNotAn,    kBelowMode6,  0,           0,         0},
    {"BCHG",    0x0840, 0xFFC0, K::kBitStatic,   S::kNone,     0,         D,                    IA,  0,      kNotAn,    kBelowMode6,  0,           0,         0},
    {"BCLR",    0x0880, 0xFFC0, K::kBitStatic,   S::kNone,     0,         D,                    IA,  0,      kNotAn,    kBelowMode6,  0,           0,         0},
    {"BSET",    0x08C0, 0xFFC0, K::kBitStatic,   S::kNone,     0,         D,                    IA,  0,      kNotAn,    kBelowMode6,  0,           0,         0},
    {"EORI",    0x0A00, 0xFF00, K::kImmediate,   S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kNotAn,    kAll,         f::kDn,      L,         f::kDn},
    {"CMPI",    0x0C80, 0xFFF8, K::kImmediate,   S::kSize76,   L,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      L,         f::kDn},
    {"CMPI",    0x0C00, 0xFFB8, K::kImmediate,   S::kSize76,   B | W,     DA,                   IC,  0,      kAll,      kAll,         f::kDn,      0,         0},

    // ---- lines 1, 2, 3: MOVE ----
    {"MOVEA",   0x2040, 0xE1C0, K::kMoveA,       S::kMoveSize, W | L,     DA | XR,              IA,  0,      kAll,      kAll,         fSrcImm,     B | W | L, fSrcImm},
    {"MOVE",    0x1000, 0xF000, K::kMove,        S::kMoveSize, B | W | L, DA | XRN,             IA,  0,      kAll,      kAll,         0,           B | W | L, 0},
    {"MOVE",    0x2000, 0xE000, K::kMove,        S::kMoveSize, 0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},

    // ---- line 4 ----
    {"STLDSR",  0x40E7, 0xFFFF, K::kStldsr,      S::kNone,     W,         DA,                   IC,  0,      kAll,      kAll,         f::kImm,     0,         0},
    {"MOVE",    0x40C0, 0xFFC0, K::kFromSr,      S::kW,        W,         DA | X,               IA,  0,      kAll,      kAll,         f::kDn,      W,         f::kDn},
    {"NEGX",    0x4000, 0xFF00, K::kUnaryEa,     S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kAll,      kAll,         f::kDn,      L,         f::kDn},
    {"MOVE",    0x42C0, 0xFFC0, K::kFromCcr,     S::kNone,     W,         DA | X,               IA,  0,      kAll,      kAll,         f::kDn,      W,         f::kDn},
    {"CLR",     0x4200, 0xFF00, K::kUnaryEa,     S::kSize76,   B | W | L, DA | NS3 | XR,        IA,  0,      kAll,      kAll,         fDnMem,      B | W | L, fDnMem},
    {"MOVE",    0x44C0, 0xFFC0, K::kToCcr,       S::kW,        W,         DA | X,               IA,  0,      kAll,      kAll,         fDnImm,      W,         fDnImm},
    {"NEG",     0x4400, 0xFF00, K::kUnaryEa,     S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kAll,      kAll,         f::kDn,      L,         f::kDn},
    {"MOVE",    0x46C0, 0xFFC0, K::kToSr,        S::kW,        W,         DA | X,               IA,  0,      kAll,      kAll,         fDnImm,      W,         fDnImm},
    {"NOT",     0x4600, 0xFF00, K::kUnaryEa,     S::kSize76,   L,         DA | NS3 | XR,        IA,  0,      kAll,      kAll,         f::kDn,      L,         f::kDn},
    {"NBCD",    0x4800, 0xFFC0, K::kUnaryEa,     S::kNone,     0,         D,                    I68, 0,      kNbcdEa,   kAll,         0,           0,         0},
    {"LINK",    0x4808, 0xFFF8, K::kLinkL,       S::kL,        0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},
    {"SWAP",    0x4840, 0xFFF8, K::kDn,          S::kNone,     W,         DA | XR,              IA,  0,      kAll,      kAll,         0,           W,         0},
    {"BKPT",    0x4848, 0xFFF8, K::kBkpt,        S::kNone,     0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},
    {"PEA",     0x4840, 0xFFC0, K::kUnaryEa,     S::kNone,     L,         DA | XR,              IA,  0,      kPeaEa,    kAll,         f::kControl, L,         f::kControl},
    {"EXT",     0x4880, 0xFFB8, K::kDn,          S::kBit6,     W | L,     DA | XR,              IA,  0,      kAll,      kAll,         0,           W | L,     0},
    {"EXTB",    0x49C0, 0xFFF8, K::kDn,          S::kL,        L,         DA | XR,              IA,  0,      kAll,      kAll,         0,           L,         0},
    {"",        0x4940, 0xFFF8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"",        0x4900, 0xFF40, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"HALT",    0x4AC8, 0xFFFF, K::kNone,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"PULSE",   0x4ACC, 0xFFFF, K::kNone,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"ILLEGAL", 0x4AFC, 0xFFFF, K::kNone,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"TAS",     0x4AC0, 0xFFC0, K::kUnaryEa,     S::kB,        B,         DA,                   IC,  0,      kMemAlt,   kAll,         f::kMemory,  0,         0},
    {"TST",     0x4A00, 0xFF00, K::kUnaryEa,     S::kSize76,   B | W | L, DA | NS3 | NAB | XRN, IA,  0,      kAll,      kAll,         f::kSource,  B | W | L, fSrcImm},
    {"MULU",    0x4C00, 0xFFC0, K::kMulLong,     S::kL,        L,         DA | XR,              IA,  0x0000, kAll,      kModes02345,  f::kMulDiv,  L,         f::kMulDiv},
    {"MULS",    0x4C00, 0xFFC0, K::kMulLong,     S::kL,        L,         A | XR,               IA,  0x0800, kAll,      kModes02345,  f::kMulDiv,  L,         f::kMulDiv},
    {"DIVU",    0x4C40, 0xFFC0, K::kDivLong,     S::kL,        L,         DA | XR,              IA,  0x0000, kAll,      kModes02345,  fDivL,       L,         fDivL},
    {"DIVS",    0x4C40, 0xFFC0, K::kDivLong,     S::kL,        L,         A | XR,               IA,  0x0800, kAll,      kModes02345,  fDivL,       L,         fDivL},
    {"REMU",    0x4C40, 0xFFC0, K::kRemLong,     S::kL,        L,         A | X,                IA,  0x0000, kAll,      kModes02345,  f::kMulDiv,  L,         f::kMulDiv},
    {"REMS",    0x4C40, 0xFFC0, K::kRemLong,     S::kL,        L,         A | X,                IA,  0x0800, kAll,      kModes02345,  f::kMulDiv,  L,         f::kMulDiv},
    {"SATS",    0x4C80, 0xFFF8, K::kDn,          S::kL,        L,         DA,                   IC,  0,      kAll,      kAll,         0,           0,         0},
    {"MOVEM",   0x4880, 0xFB80, K::kMovem,       S::kBit6,     L,         DA | X,               IA,  0,      kAll,      kAll,         fIndDisp,    L,         fIndDisp},
    {"MOVEM",   0x4800, 0xFF00, K::kMovem,       S::kBit6,     0,         D,                    I68, 0,      kNotDn,    kAll,         0,           0,         0},
    {"TRAP",    0x4E40, 0xFFF0, K::kTrap,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"LINK",    0x4E50, 0xFFF8, K::kLinkW,       S::kW,        W,         DA | X,               IA,  0,      kAll,      kAll,         0,           W,         0},
    {"UNLK",    0x4E58, 0xFFF8, K::kAn,          S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"NOP",     0x4E71, 0xFFFF, K::kNone,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"STOP",    0x4E72, 0xFFFF, K::kStop,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"RTE",     0x4E73, 0xFFFF, K::kNone,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"RTS",     0x4E75, 0xFFFF, K::kNone,        S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"MOVEC",   0x4E7A, 0xFFFE, K::kMovec,       S::kNone,     L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"JSR",     0x4E80, 0xFFC0, K::kUnaryEa,     S::kNone,     0,         DA | XR,              IA,  0,      kAll,      kAll,         f::kControl, 0,         f::kControl},
    {"JMP",     0x4EC0, 0xFFC0, K::kUnaryEa,     S::kNone,     0,         DA | XR,              IA,  0,      kAll,      kAll,         f::kControl, 0,         f::kControl},
    {"LEA",     0x41C0, 0xF1C0, K::kEaAx,        S::kNone,     L,         DA | XR,              IA,  0,      kAll,      kAll,         f::kControl, L,         f::kControl},
    {"LEA",     0x4140, 0xF1C0, K::kEaAx,        S::kNone,     0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},
    {"CHK",     0x4100, 0xF140, K::kEaDx,        S::kBit7W,    0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},

    // ---- line 5 ----
    {"TRAPF",   0x51F8, 0xFFF8, K::kTrapcc,      S::kNone,     W | L,     DA | X,               IA,  0,      kTrapccEa, kAll,         f::kImm,     W | L,     0},
    {"TRAPT",   0x50F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPHI",  0x52F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPLS",  0x53F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPCC",  0x54F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPCS",  0x55F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPNE",  0x56F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPEQ",  0x57F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPVC",  0x58F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPVS",  0x59F8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPPL",  0x5AF8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPMI",  0x5BF8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPGE",  0x5CF8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPLT",  0x5DF8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPGT",  0x5EF8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"TRAPLE",  0x5FF8, 0xFFF8, K::kTrapcc,      S::kNone,     0,         D,                    I68, 0,      kTrapccEa, kAll,         0,           0,         0},
    {"",        0x50C8, 0xF0F8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"ST",      0x50C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SF",      0x51C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SHI",     0x52C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SLS",     0x53C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SCC",     0x54C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SCS",     0x55C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SNE",     0x56C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SEQ",     0x57C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SVC",     0x58C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SVS",     0x59C0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SPL",     0x5AC0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SMI",     0x5BC0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SGE",     0x5CC0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SLT",     0x5DC0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SGT",     0x5EC0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"SLE",     0x5FC0, 0xFFC0, K::kUnaryEa,     S::kNone,     B,         DA | XR,              IA,  0,      kAll,      kAll,         f::kDn,      B,         f::kDn},
    {"ADDQ",    0x5000, 0xF100, K::kQuick,       S::kSize76,   L,         DA | NS3 | NAB | XRN, IA,  0,      kAll,      kAll,         fAlt,        L,         fAlt},
    {"SUBQ",    0x5100, 0xF100, K::kQuick,       S::kSize76,   L,         DA | NS3 | NAB | XRN, IA,  0,      kAll,      kAll,         fAlt,        L,         fAlt},

    // ---- line 6: branches ----
    {"BRA",     0x6000, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BSR",     0x6100, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BHI",     0x6200, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BLS",     0x6300, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BCC",     0x6400, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BCS",     0x6500, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BNE",     0x6600, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BEQ",     0x6700, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BVC",     0x6800, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BVS",     0x6900, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BPL",     0x6A00, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BMI",     0x6B00, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BGE",     0x6C00, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BLT",     0x6D00, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BGT",     0x6E00, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},
    {"BLE",     0x6F00, 0xFF00, K::kBranch,      S::kNone,     B | W,     DA | X,               IA,  0,      kAll,      kAll,         0,           B | W,     0},

    // ---- line 7 ----
    {"MVS",     0x7100, 0xF1C0, K::kEaDx,        S::kB,        B,         DA,                   IC,  0,      kAll,      kAll,         f::kSource,  0,         0},
    {"MVS",     0x7140, 0xF1C0, K::kEaDx,        S::kW,        W,         DA,                   IC,  0,      kAll,      kAll,         f::kSource,  0,         0},
    {"MVZ",     0x7180, 0xF1C0, K::kEaDx,        S::kB,        B,         DA,                   IC,  0,      kAll,      kAll,         f::kSource,  0,         0},
    {"MVZ",     0x71C0, 0xF1C0, K::kEaDx,        S::kW,        W,         DA,                   IC,  0,      kAll,      kAll,         f::kSource,  0,         0},
    {"MOVEQ",   0x7000, 0xF100, K::kMoveq,       S::kNone,     L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},

    // ---- line 8 ----
    {"DIVU",    0x80C0, 0xF1C0, K::kEaDx,        S::kW,        W,         DA | XR,              IA,  0,      kAll,      kModes02345,  f::kMulDiv,  W,         f::kMulDiv},
    {"DIVS",    0x81C0, 0xF1C0, K::kEaDx,        S::kW,        W,         DA | XR,              IA,  0,      kAll,      kModes02345,  f::kMulDiv,  W,         f::kMulDiv},
    {"OR",      0x8000, 0xF000, K::kTwoOperand,  S::kSize76,   L,         DA | XR,              IA,  0,      kAll,      kAll,         fSrcNoAn,    L,         fSrcNoAnImm},

    // ---- line 9 ----
    {"SUBA",    0x90C0, 0xF0C0, K::kEaAx,        S::kBit8,     L,         DA | XR,              IA,  0,      kAll,      kAll,         f::kSource,  L,         fSrcImm},
    {"SUBX",    0x9100, 0xF130, K::kAddxSubx,    S::kSize76,   L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"SUB",     0x9000, 0xF000, K::kTwoOperand,  S::kSize76,   L,         DA | NAB | XRN,       IA,  0,      kAll,      kAll,         f::kSource,  L,         fSrcImm},

    // ---- line A: MAC unit, MOV3Q ----
    {"MOVE",    0xA9C0, 0xFFFF, K::kMacsrToCcr,  S::kB,        B,         DA | X,               IM,  0,      kAll,      kAll,         0,           L,         0},
    // The EMAC's further accumulators (bits 10-9) and their extensions; ACC0 is the MAC's ACC.
    {"MOVE",    0xA110, 0xF9FC, K::kAccToAcc,    S::kNone,     L,         D,                    IM,  0,      kAll,      kAll,         0,           0,         0},
    {"MOVCLR",  0xA1C0, 0xF9F0, K::kMovclr,      S::kL,        L,         D,                    IM,  0,      kAll,      kAll,         0,           0,         0},
    {"MOVE",    0xA380, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         D,                    IM,  3,      kAll,      kAll,         0,           0,         0},
    {"MOVE",    0xA580, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         D,                    IM,  4,      kAll,      kAll,         0,           0,         0},
    {"MOVE",    0xA780, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         D,                    IM,  5,      kAll,      kAll,         0,           0,         0},
    {"MOVE",    0xAB80, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         D,                    IM,  6,      kAll,      kAll,         0,           0,         0},
    {"MOVE",    0xAF80, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         D,                    IM,  7,      kAll,      kAll,         0,           0,         0},
    {"MOVE",    0xA300, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         D,                    IM,  3,      kAll,      kRegImmEa,    0,           0,         0},
    {"MOVE",    0xA500, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         D,                    IM,  4,      kAll,      kRegImmEa,    0,           0,         0},
    {"MOVE",    0xA700, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         D,                    IM,  5,      kAll,      kRegImmEa,    0,           0,         0},
    {"MOVE",    0xAB00, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         D,                    IM,  6,      kAll,      kRegImmEa,    0,           0,         0},
    {"MOVE",    0xAF00, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         D,                    IM,  7,      kAll,      kRegImmEa,    0,           0,         0},
    {"MOVE",    0xA180, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         DA | X,               IM,  0,      kAll,      kAll,         fReg,        L,         fReg},
    {"MOVE",    0xA980, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         DA | X,               IM,  1,      kAll,      kAll,         fReg,        L,         fReg},
    {"MOVE",    0xAD80, 0xFFF0, K::kMacMoveFrom, S::kNone,     L,         DA | X,               IM,  2,      kAll,      kAll,         fReg,        L,         fReg},
    {"MOVE",    0xA100, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         DA | X,               IM,  0,      kAll,      kRegImmEa,    fRegImm,     L,         fRegImm},
    {"MOVE",    0xA900, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         DA | X,               IM,  1,      kAll,      kRegImmEa,    fRegImm,     L,         fRegImm},
    {"MOVE",    0xAD00, 0xFFC0, K::kMacMoveTo,   S::kNone,     L,         DA | X,               IM,  2,      kAll,      kRegImmEa,    fRegImm,     L,         fRegImm},
    {"MOV3Q",   0xA140, 0xF1C0, K::kMov3q,       S::kL,        L,         DA,                   IC,  0,      kMov3qEa,  kAll,         fAlt,        0,         0},
    {"MAC",     0xA000, 0xF100, K::kMac,         S::kNone,     W | L,     DA | X,               IM,  0x0000, kAll,      kMacLoadEa,   0,           W | L,     0},
    {"MSAC",    0xA000, 0xF100, K::kMac,         S::kNone,     W | L,     A | X,                IM,  0x0100, kAll,      kAll,         0,           W | L,     0},
    {"MACL",    0xA080, 0xF180, K::kMacl,        S::kNone,     W | L,     A | X,                IM,  0x0000, kAll,      kAll,         0,           W | L,     0},
    {"MSACL",   0xA080, 0xF180, K::kMacl,        S::kNone,     W | L,     A | X,                IM,  0x0100, kAll,      kAll,         0,           W | L,     0},

    // ---- line B ----
    {"CMPA",    0xB0C0, 0xF0C0, K::kEaAx,        S::kBit8,     L,         DA | XR,              IA,  0,      kAll,      kAll,         f::kSource,  L,         fSrcImm},
    {"CMP",     0xB000, 0xF100, K::kEaDx,        S::kSize76,   L,         DA | NAB | XR,        IA,  0,      kAll,      kAll,         f::kSource,  L,         fSrcImm},
    {"EOR",     0xB100, 0xF100, K::kDxEa,        S::kSize76,   L,         DA | XR,              IA,  0,      kNotAn,    kAll,         fDnMem,      L,         fDnMem},

    // ---- line C ----
    {"MULU",    0xC0C0, 0xF1C0, K::kEaDx,        S::kW,        W,         DA | XR,              IA,  0,      kAll,      kAll,         fSrcNoAn,    W,         fSrcNoAnImm},
    {"MULS",    0xC1C0, 0xF1C0, K::kEaDx,        S::kW,        W,         DA | XR,              IA,  0,      kAll,      kAll,         fSrcNoAn,    W,         fSrcNoAnImm},
    {"",        0xC100, 0xF1F8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"",        0xC108, 0xF1F8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"",        0xC140, 0xF1F8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"",        0xC148, 0xF1F8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"",        0xC188, 0xF1F8, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"AND",     0xC000, 0xF000, K::kTwoOperand,  S::kSize76,   L,         DA | XR,              IA,  0,      kAll,      kAll,         fSrcNoAn,    L,         fSrcNoAnImm},

    // ---- line D ----
    {"ADDA",    0xD0C0, 0xF0C0, K::kEaAx,        S::kBit8,     L,         DA | XR,              IA,  0,      kAll,      kAll,         f::kSource,  L,         fSrcImm},
    {"ADDX",    0xD100, 0xF130, K::kAddxSubx,    S::kSize76,   L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"ADD",     0xD000, 0xF000, K::kTwoOperand,  S::kSize76,   L,         DA | NAB | XRN,       IA,  0,      kAll,      kAll,         f::kSource,  L,         fSrcImm},

    // ---- line E: shifts and rotates ----
    {"",        0xE0C0, 0xF0C0, K::kIllegal,     S::kNone,     0,         D,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"ASR",     0xE000, 0xF118, K::kShift,       S::kSize76,   L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"ASL",     0xE100, 0xF118, K::kShift,       S::kSize76,   L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"LSR",     0xE008, 0xF118, K::kShift,       S::kSize76,   L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"LSL",     0xE108, 0xF118, K::kShift,       S::kSize76,   L,         DA | X,               IA,  0,      kAll,      kAll,         0,           L,         0},
    {"ROXR",    0xE010, 0xF118, K::kShift,       S::kSize76,   0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},
    {"ROXL",    0xE110, 0xF118, K::kShift,       S::kSize76,   0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},
    {"ROR",     0xE018, 0xF118, K::kShift,       S::kSize76,   0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},
    {"ROL",     0xE118, 0xF118, K::kShift,       S::kSize76,   0,         D,                    I68, 0,      kAll,      kAll,         0,           0,         0},

    // ---- line F: cache and debug ----
    {"CPUSHL",  0xF4E8, 0xFFF8, K::kIndirectAn,  S::kNone,     0,         DA | X,               IA,  0,      kAll,      kAll,         0,           0,         0},
    {"WDDATA",  0xFB00, 0xFF00, K::kUnaryEa,     S::kSize76,   B | W | L, DA | NS3 | XR,        IA,  0,      kAll,      kMemAlt,      f::kMemory,  B | W | L, f::kMemory},
    {"WDEBUG",  0xFBC0, 0xFFC0, K::kWdebug,      S::kNone,     L,         DA | XR,              IA,  0,      kAll,      kIndDispEa,   fIndDisp,    L,         fIndDisp},

    // ---- the line assembler's data directives ----
    {"DW",      0x0000, 0x0000, K::kDw,          S::kNone,     0,         A,                    IA,  0,      kAll,      kAll,         0,           0,         0},
    {"DL",      0x0000, 0x0000, K::kDl,          S::kNone,     0,         A,                    IA,  0,      kAll,      kAll,         0,           0,         0},

    // ---- the CPU32's, for the cross assembler ----
    {"LPSTOP",  0xF800, 0xFFFF, K::kLpstop,      S::kNone,     0,         X,                    I32, 0,      kAll,      kAll,         0,           W,         0},
};

// Indexed by the four condition bits of an opcode, bits 11-8, so the order is fixed by the
// processor. It is the order of the Scc rows: 0x57C0 has condition 7, which is "EQ", and its row
// is SEQ. In the branch rows the first two places are taken by BRA and BSR, so "T" and "F" do not
// name branches.
constexpr std::array<std::string_view, 16> kConditions = {
    "T", "F", "HI", "LS", "CC", "CS", "NE", "EQ", "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

// Each word's row, found the first time it is asked for: a start that disassembles one
// window decodes a few hundred words, not all 65,536. 0 is "not yet", kNoRow "none", else
// the row plus one; words found twice at once (two threads) get the same answer.
constexpr std::uint8_t kNoRow = 0xFF;
// The index stores a row as its number plus one in a byte, so the highest stored value equals the
// number of rows and must not reach 0xFF. The test allows at most 253 rows. Beyond that a real row
// could be read as "none", and the entry type would have to be widened together with kNoRow.
static_assert(std::size(kRows) + 1 < kNoRow);

// Gives access to the shared index through a function-local static, so there is one copy for the
// whole program and it exists before the first use, even by code that runs during start-up. The
// pointer stays valid until the program ends.
std::atomic<std::uint8_t>* decode_index() {
    // One byte for each of the 65,536 possible words, so a 16-bit word can be used as a subscript
    // without a range check. The empty braces set all entries to 0, which is the "not yet" mark;
    // no other initial value would work.
    static std::array<std::atomic<std::uint8_t>, 0x10000> index{};
    return index.data();
}

// Searches the table from the top and returns the stored form of the answer, row number plus one
// or kNoRow, and never 0. It reads constant data only, so the same word gives the same result on
// any thread at any time.
std::uint8_t find_row(std::uint16_t word) {
    for (std::size_t r = 0; r < std::size(kRows); ++r)
        if (kRows[r].decodes() && kRows[r].matches(word)) return static_cast<std::uint8_t>(r + 1);
    // A word that fits nothing gets its own mark instead of 0, so that the failure is remembered
    // too and the full search is not repeated each time the word turns up in data.
    return kNoRow;
}

} // namespace

// A view of the constant table, valid for the life of the program and not to be freed. Positions
// in it are the numbers that cf_decode_row and cf_variant_row return and that cf_assemble_line
// stores as its row. It contains all rows, including decode-only and assembler-only ones, so a
// caller has to test the flags. cf_assemble_line tries rows in this order as well, so reordering
// can change which encoding a line gets.
std::span<const CfOpcodeRow> cf_opcode_table() { return kRows; }

// Returns the position of the row that decodes the word, or -1 if there is none. The first call
// for a word searches the table; later calls cost one byte load. A found row does not promise a
// decodable operand, because the row's decodable set is separate from the set used for matching.
int cf_decode_row(std::uint16_t word) {
    // A reference into the shared index, so the load and the store below act on the same entry.
    std::atomic<std::uint8_t>& entry = decode_index()[word];
    // Relaxed order is enough: the byte is the complete answer and announces no other data, since
    // the table it refers to is constant. Atomic access is still needed, because two threads may
    // read and write the entry at once, which would be a data race on a plain byte.
    std::uint8_t row = entry.load(std::memory_order_relaxed);
    // Two threads can both see 0 here and both search. That costs time but does no harm, so there
    // is no lock.
    if (row == 0) {
        row = find_row(word);
        // Stores failures as well as finds. Row 0, ORI, is stored as 1 for the word 0x0000;
        // without the added one it could not be told from an entry that was never filled.
        entry.store(row, std::memory_order_relaxed);
    }
    // Undoes the storage form: 1 becomes row 0, and kNoRow becomes -1. For example 0xFFFF fits no
    // row, so its entry is 0xFF and the result is -1. The mark has to be tested before
    // subtracting, or a missing row would come back as 254.
    return row == kNoRow ? -1 : row - 1;
}

int cf_variant_row(CfKind kind, std::uint16_t param) {
    // Flags are left out of the test on purpose of reach: the rows wanted here, such as MULS.L and
    // MSAC, have no D. The first fit is returned, so the pair should be unique for the kind asked
    // for. It is for the multiply, divide and MAC kinds, but kUnaryEa with parameter 0 is shared
    // by many rows and would give NEGX.
    for (std::size_t r = 0; r < std::size(kRows); ++r)
        if (kRows[r].kind == kind && kRows[r].param == param) return static_cast<int>(r);
    // No row has this pair, for instance kMulLong with a parameter other than 0 or 0x0800. The
    // caller must test for -1 before using the result as a subscript.
    return -1;
}

// The mask keeps the subscript within the 16 names whatever is passed, so the high byte of a
// branch can be given as it is: 0x67 & 15 is 7, "EQ". A value of 16 wraps to "T" and is not
// reported. The view points to a string literal and stays valid.
std::string_view cf_condition_text(unsigned condition) { return kConditions[condition & 15]; }

} // namespace varnok::coldfire
