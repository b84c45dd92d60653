#pragma once
// The ColdFire/CPU32 assembler's operation table: one row per mnemonic and directive, with
// the operation word before operand fields are added, the handler class that reads and
// encodes the operands, and the sizes a ".B", ".W" or ".L" suffix may name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnok::asmcf {

inline constexpr std::uint8_t kSizeB = 0x01;
inline constexpr std::uint8_t kSizeW = 0x02;
inline constexpr std::uint8_t kSizeL = 0x04;

// Handler classes. Below kClassFirstDirective the row is an instruction.
enum Class : std::uint8_t {
    kInherent = 0,        // no operand
    kExtended = 1,        // ADDX, SUBX: Dy,Dx
    kAddSub = 2,          // ADD, SUB: ea,Dn / Dn,ea
    kAddress = 3,         // ADDA, CMPA, SUBA: ea,An
    kBranch = 4,          // Bcc, BRA, BSR
    kImmediate = 5,       // ADDI, ANDI, SUBI: #imm,Dn
    kQuick = 6,           // ADDQ, SUBQ: #1..8,ea
    kLogical = 7,         // AND, OR
    kImmediateLogic = 8,  // EORI, ORI
    kShift = 9,           // ASL, ASR, LSL, LSR
    kBit = 10,            // BCHG, BCLR, BSET, BTST
    kClear = 14,          // CLR
    kCompare = 15,        // CMP
    kCompareImmediate = 16,  // CMPI
    kMultiplyDivide = 19, // DIVS, DIVU, MULS, MULU
    kDataRegister = 21,   // EXT, EXTB, NEG, NEGX, NOT, SWAP, Scc
    kControl = 22,        // JMP, JSR, PEA
    kLoadAddress = 23,    // LEA
    kLink = 24,           // LINK
    kLowPowerStop = 25,   // LPSTOP
    kMove = 26,           // MOVE
    kMoveControl = 27,    // MOVEC
    kMoveMultiple = 28,   // MOVEM
    kMoveQuick = 30,      // MOVEQ
    kStop = 32,           // STOP
    kTrapFalse = 35,      // TRAPF
    kTest = 36,           // TST
    kUnlink = 37,         // UNLK
    kMoveAddress = 38,    // MOVEA
    kExclusiveOr = 39,    // EOR
    kTrap = 40,           // TRAP
    kDebugData = 41,      // WDDATA
    kDebugControl = 42,   // WDEBUG
    kCachePush = 43,      // CPUSHL
    kMultiplyAccumulate = 44,      // MAC, MSAC
    kMultiplyAccumulateLoad = 45,  // MACL, MSACL
    kRemainder = 46,      // REMS, REMU
    kClassFirstDirective = 59,
    kDataLong = 59,
    kSizingOn = 70,
    kSizingOff = 71,
    kMacroStart = 75,
    kMacroEnd = 76,
    kSet = 77,
    kSetNot = 78,
    kIf = 79,
    kIfNot = 80,
    kElseIf = 81,
    kEndIf = 82,
    kInclude = 83,
    kBase = 85,
    kPage = 86,
    kPageLength = 87,
    kPageWidth = 88,
    kDataWord = 89,
    kSubheader = 90,
    kHeader = 91,
    kNoTrunk = 92,
    kSpace = 93,
    kEqu = 94,
    kAlign = 95,
    kDataByte = 96,
    kOrg = 97,
    kList = 98,
    kNoList = 99,
    // Lines of these classes and below get a MAP entry even without a label.
    kClassMapBound = 73,
};

struct OpcodeEntry {
    std::string_view mnemonic;  // upper case
    std::uint16_t base = 0;     // operation word before operand fields
    std::uint8_t handler = 0;   // Class
    std::uint8_t sizes = 0;     // kSizeB | kSizeW | kSizeL; 0: no suffix allowed

    constexpr bool is_instruction() const { return handler < kClassFirstDirective; }
};

inline constexpr std::size_t kOpcodeCount = 135;

// The whole table, sorted by mnemonic.
std::span<const OpcodeEntry> opcode_table();
// Exact lookup of an upper-case mnemonic; nullptr when absent.
const OpcodeEntry* find_opcode(std::string_view upper_mnemonic);

}  // namespace varnok::asmcf
