#pragma once
// The ColdFire/CPU32 assembler's operation table: one row per mnemonic and directive, with the
// handler class that reads its operands and the sizes a ".B", ".W" or ".L" suffix may name.
// The instruction mnemonics and their sizes come from the ColdFire instruction description.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnok::asmcf {

inline constexpr std::uint8_t kSizeB = 0x01;
inline constexpr std::uint8_t kSizeW = 0x02;
inline constexpr std::uint8_t kSizeL = 0x04;

// Handler classes. Below kClassFirstDirective the row is an instruction, encoded by the rows
// of the ColdFire instruction description (cpu/coldfire) for its mnemonic.
enum Class : std::uint8_t {
    kInstruction = 0,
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
