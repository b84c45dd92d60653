#include "assembler/coldfire/instruction_table.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace varnok::asmcf {
namespace {

constexpr std::uint8_t B = kSizeB;
constexpr std::uint8_t W = kSizeW;
constexpr std::uint8_t L = kSizeL;
constexpr std::uint8_t BW = kSizeB | kSizeW;
constexpr std::uint8_t BL = kSizeB | kSizeL;
constexpr std::uint8_t WL = kSizeW | kSizeL;
constexpr std::uint8_t BWL = kSizeB | kSizeW | kSizeL;

constexpr std::array<OpcodeEntry, kOpcodeCount> kRows = {{
    {"HALT", 0x4AC8, kInherent, 0},
    {"ILLEGAL", 0x4AFC, kInherent, 0},
    {"NOP", 0x4E71, kInherent, 0},
    {"PULSE", 0x4ACC, kInherent, 0},
    {"RTE", 0x4E73, kInherent, 0},
    {"RTS", 0x4E75, kInherent, 0},
    {"ADDX", 0xD100, kExtended, L},
    {"SUBX", 0x9100, kExtended, L},
    {"ADD", 0xD000, kAddSub, L},
    {"SUB", 0x9000, kAddSub, L},
    {"ADDA", 0xD0C0, kAddress, L},
    {"CMPA", 0xB0C0, kAddress, L},
    {"SUBA", 0x90C0, kAddress, L},
    {"BCC", 0x6400, kBranch, BW},
    {"BCS", 0x6500, kBranch, BW},
    {"BEQ", 0x6700, kBranch, BW},
    {"BGE", 0x6C00, kBranch, BW},
    {"BGT", 0x6E00, kBranch, BW},
    {"BHI", 0x6200, kBranch, BW},
    {"BLE", 0x6F00, kBranch, BW},
    {"BLS", 0x6300, kBranch, BW},
    {"BLT", 0x6D00, kBranch, BW},
    {"BMI", 0x6B00, kBranch, BW},
    {"BNE", 0x6600, kBranch, BW},
    {"BPL", 0x6A00, kBranch, BW},
    {"BVC", 0x6800, kBranch, BW},
    {"BVS", 0x6900, kBranch, BW},
    {"BRA", 0x6000, kBranch, BW},
    {"BSR", 0x6100, kBranch, BW},
    {"ADDI", 0x0600, kImmediate, L},
    {"ANDI", 0x0200, kImmediate, L},
    {"SUBI", 0x0400, kImmediate, L},
    {"ADDQ", 0x5000, kQuick, L},
    {"SUBQ", 0x5100, kQuick, L},
    {"AND", 0xC000, kLogical, L},
    {"OR", 0x8000, kLogical, L},
    {"EORI", 0x0A00, kImmediateLogic, L},
    {"ORI", 0x0000, kImmediateLogic, L},
    {"ASL", 0xE100, kShift, L},
    {"ASR", 0xE000, kShift, L},
    {"LSL", 0xE308, kShift, L},
    {"LSR", 0xE208, kShift, L},
    {"BCHG", 0x0040, kBit, BL},
    {"BCLR", 0x0080, kBit, BL},
    {"BSET", 0x00C0, kBit, BL},
    {"BTST", 0x0000, kBit, BL},
    {"CLR", 0x4200, kClear, BWL},
    {"CMP", 0xB000, kCompare, L},
    {"CMPI", 0x0C00, kCompareImmediate, L},
    {"DIVS", 0x81C0, kMultiplyDivide, WL},
    {"DIVU", 0x80C0, kMultiplyDivide, WL},
    {"MULS", 0xC1C0, kMultiplyDivide, WL},
    {"MULU", 0xC0C0, kMultiplyDivide, WL},
    {"EXT", 0x4880, kDataRegister, WL},
    {"EXTB", 0x4980, kDataRegister, L},
    {"NEG", 0x4480, kDataRegister, L},
    {"NEGX", 0x4080, kDataRegister, L},
    {"NOT", 0x4680, kDataRegister, L},
    {"SWAP", 0x4840, kDataRegister, W},
    {"SCC", 0x54C0, kDataRegister, B},
    {"SCS", 0x55C0, kDataRegister, B},
    {"SEQ", 0x57C0, kDataRegister, B},
    {"SF", 0x51C0, kDataRegister, B},
    {"SGE", 0x5CC0, kDataRegister, B},
    {"SGT", 0x5EC0, kDataRegister, B},
    {"SHI", 0x52C0, kDataRegister, B},
    {"SLE", 0x5FC0, kDataRegister, B},
    {"SLS", 0x53C0, kDataRegister, B},
    {"SLT", 0x5DC0, kDataRegister, B},
    {"SMI", 0x5BC0, kDataRegister, B},
    {"SNE", 0x56C0, kDataRegister, B},
    {"SPL", 0x5AC0, kDataRegister, B},
    {"ST", 0x50C0, kDataRegister, B},
    {"SVC", 0x58C0, kDataRegister, B},
    {"SVS", 0x59C0, kDataRegister, B},
    {"JMP", 0x4EC0, kControl, 0},
    {"JSR", 0x4E80, kControl, 0},
    {"PEA", 0x4840, kControl, L},
    {"LEA", 0x41C0, kLoadAddress, L},
    {"LINK", 0x4E50, kLink, W},
    {"LPSTOP", 0xF800, kLowPowerStop, W},
    {"MOVE", 0x0000, kMove, BWL},
    {"MOVEC", 0x4E7A, kMoveControl, L},
    {"MOVEM", 0x4880, kMoveMultiple, L},
    {"MOVEQ", 0x7000, kMoveQuick, L},
    {"STOP", 0x4E72, kStop, 0},
    {"TRAPF", 0x51F8, kTrapFalse, WL},
    {"TST", 0x4A00, kTest, BWL},
    {"UNLK", 0x4E58, kUnlink, 0},
    {"MOVEA", 0x0040, kMoveAddress, BWL},
    {"EOR", 0xB000, kExclusiveOr, L},
    {"TRAP", 0x4E40, kTrap, 0},
    {"WDDATA", 0xFB00, kDebugData, BWL},
    {"WDEBUG", 0xFBC0, kDebugControl, L},
    {"CPUSHL", 0xF4E8, kCachePush, 0},
    {"MAC", 0xA000, kMultiplyAccumulate, WL},
    {"MSAC", 0xA000, kMultiplyAccumulate, WL},
    {"MACL", 0xA080, kMultiplyAccumulateLoad, WL},
    {"MSACL", 0xA080, kMultiplyAccumulateLoad, WL},
    {"REMS", 0x4C40, kRemainder, L},
    {"REMU", 0x4C40, kRemainder, L},
    {"DL", 0, kDataLong, 0},
    {"SIZING_ON", 0, kSizingOn, 0},
    {"SIZING_OFF", 0, kSizingOff, 0},
    {"MACRO", 0, kMacroStart, 0},
    {"MACROEND", 0, kMacroEnd, 0},
    {"SET", 0, kSet, 0},
    {"SETNOT", 0, kSetNot, 0},
    {"IF", 0, kIf, 0},
    {"IFNOT", 0, kIfNot, 0},
    {"ELSEIF", 0, kElseIf, 0},
    {"ENDIF", 0, kEndIf, 0},
    {"INCLUDE", 0, kInclude, 0},
    {"BASE", 0, kBase, 0},
    {"EJECT", 0, kPage, 0},
    {"PAGE", 0, kPage, 0},
    {"PAGELENGTH", 0, kPageLength, 0},
    {"PAGEWIDTH", 0, kPageWidth, 0},
    {"DW", 0, kDataWord, 0},
    {"FDB", 0, kDataWord, 0},
    {"SUBHEADER", 0, kSubheader, 0},
    {"HEADER", 0, kHeader, 0},
    {"NOTRUNK", 0, kNoTrunk, 0},
    {"DS", 0, kSpace, 0},
    {"RMB", 0, kSpace, 0},
    {"EQU", 0, kEqu, 0},
    {"ALIGN", 0, kAlign, WL},
    {"ALIGN_LONG", 0, kAlign, L},
    {"ALIGN_WORD", 0, kAlign, W},
    {"DB", 0, kDataByte, 0},
    {"FCB", 0, kDataByte, 0},
    {"ORG", 0, kOrg, 0},
    {"LIST", 0, kList, 0},
    {"END", 0, kNoList, 0},
    {"NOLIST", 0, kNoList, 0},
}};

constexpr std::array<OpcodeEntry, kOpcodeCount> sorted() {
    std::array<OpcodeEntry, kOpcodeCount> rows = kRows;
    std::sort(rows.begin(), rows.end(), [](const OpcodeEntry& a, const OpcodeEntry& b) { return a.mnemonic < b.mnemonic; });
    return rows;
}

constexpr std::array<OpcodeEntry, kOpcodeCount> kTable = sorted();

constexpr bool unique_names() {
    for (std::size_t i = 1; i < kTable.size(); ++i)
        if (kTable[i - 1].mnemonic == kTable[i].mnemonic) return false;
    return true;
}
static_assert(unique_names(), "a mnemonic appears twice");

}  // namespace

std::span<const OpcodeEntry> opcode_table() { return kTable; }

const OpcodeEntry* find_opcode(std::string_view upper_mnemonic) {
    // Every line looks its mnemonic up: a hash of the table, made once.
    static const std::unordered_map<std::string_view, const OpcodeEntry*> index = [] {
        std::unordered_map<std::string_view, const OpcodeEntry*> m;
        m.reserve(kTable.size() * 2);
        for (const OpcodeEntry& e : kTable) m.emplace(e.mnemonic, &e);
        return m;
    }();
    auto it = index.find(upper_mnemonic);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace varnok::asmcf
