#pragma once
// ColdFire disassembly lines: a 17-character label field (the label or 8-digit address,
// blank-padded to 16, then one blank) followed by the instruction in 68000-family syntax,
// at most 80 characters. Decoding walks the opcode table (opcode_table.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/coldfire/code_memory.h"

namespace varnok::coldfire {

// Column (1-based) where the instruction text starts in a disassembly line.
inline constexpr std::size_t kCfTextColumn = 18;
inline constexpr std::size_t kCfLineMax = 80;

// What one call decoded.
struct CfDecoded {
    int row = -1;            // opcode-table row, -1 when no row matched
    std::uint16_t opcode = 0;
    bool illegal = false;    // shown as "DW $xxxx Illegal Instruction"
    bool bus_error = false;  // the opcode word could not be read
};

class CfDisassembler {
public:
    // `namer` may be null (addresses print as hex).
    explicit CfDisassembler(CodeMemory& memory, const AddressNamer* namer = nullptr)
        : memory_(memory), namer_(namer) {}

    void set_namer(const AddressNamer* namer) { namer_ = namer; }

    // The disassembly line of the instruction at `address` into `line` (its capacity is
    // reused); `address` grows by 2 for every word read.
    void disassemble(std::uint32_t& address, std::string& line);

    // cf_disassemble: as above, keeping the line as the disassembly line.
    const std::string& cf_disassemble(std::uint32_t& address);
    // cf_disassemble_text: cf_disassemble, then a copy of the line.
    std::string cf_disassemble_text(std::uint32_t& address);

    const std::string& disassembly_line() const { return line_; }
    const CfDecoded& last_decoded() const { return decoded_; }

private:
    CodeMemory& memory_;
    const AddressNamer* namer_;
    std::string line_;
    CfDecoded decoded_;
};

// The instruction part of a disassembly line (from column 18), without surrounding blanks.
std::string_view cf_instruction_text(std::string_view line);

// The leading-zero rule of number texts: leading zeros dropped, the last digit kept, and one
// "0" put back in front when a zero was dropped and the text now starts with A-F
// (0000 gives 0, 00A0 gives 0A0, A000 stays A000).
std::string cf_strip_zeros(std::string_view hex);
// The same on hex text that may end in blanks (a padded label field); the blanks are dropped.
std::string trim_hex_text(std::string_view text);

} // namespace varnok::coldfire
