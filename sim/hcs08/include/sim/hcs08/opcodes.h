#pragma once
// The simulator's own description of the HCS08 instruction set: mnemonic, addressing mode,
// length and bus cycles per opcode, for the first page and the 0x9E page. The executor takes its
// cycle counts from here; tests compare it with other decoders of the same instruction set.
#include <cstdint>
#include <optional>
#include <span>

namespace varnok::sim::hcs08 {

enum class AddrMode : std::uint8_t {
    Illegal,
    Inh,    // inherent
    Imm,    // #opr8
    Imm16,  // #opr16 (LDHX, CPHX)
    Dir,    // opr8a
    Ext,    // opr16a
    Ix,     // ,X
    Ix1,    // oprx8,X
    Ix2,    // oprx16,X
    Sp1,    // oprx8,SP
    Sp2,    // oprx16,SP
    Rel,    // rel
    DirRel, // opr8a,rel (CBEQ, DBNZ)
    ImmRel, // #opr8,rel (CBEQA, CBEQX)
    Ix1pRel,// oprx8,X+,rel (CBEQ)
    IxpRel, // ,X+,rel (CBEQ)
    IxRel,  // ,X,rel (DBNZ)
    Ix1Rel, // oprx8,X,rel (DBNZ)
    Sp1Rel, // oprx8,SP,rel (CBEQ, DBNZ)
    DirBitRel, // n,opr8a,rel (BRSET, BRCLR)
    DirBit, // n,opr8a (BSET, BCLR)
    DirDir, // MOV opr8a,opr8a
    DirIxp, // MOV opr8a,X+
    ImmDir, // MOV #opr8,opr8a
    IxpDir, // MOV ,X+,opr8a
};

struct OpcodeInfo {
    const char* mnemonic; // lower case; nullptr for an illegal opcode
    AddrMode mode;
    std::uint8_t length; // bytes including the 0x9E prefix
    std::uint8_t cycles; // bus cycles (minimum for BGND, STOP, WAIT)
};

inline constexpr std::uint8_t kPagePrefix = 0x9E;

// One entry per opcode byte; the 0x9E entry of the first page is the prefix itself.
std::span<const OpcodeInfo, 256> first_page_opcodes();
// Indexed by the byte after 0x9E.
std::span<const OpcodeInfo, 256> prefix_page_opcodes();

// The entry for the instruction starting with `first` (and `second` when first is 0x9E).
const OpcodeInfo& opcode_info(std::uint8_t first, std::uint8_t second);

} // namespace varnok::sim::hcs08
