#pragma once
// HCS08 listing lines at fixed columns:
//   1-11 location (label or address), 12 blank, 13-21 instruction bytes in hex,
//   22... the instruction text, then 14 blanks.
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/hcs08/target_memory.h"

namespace varnok::hcs08 {

// Column (1-based) where the instruction text starts in a listing line.
inline constexpr std::size_t kListingTextColumn = 22;

class Hcs08Disassembler {
public:
    // `namer` may be null (addresses print as hex). `address_digits` is the configured width
    // of printed addresses (4 for the 16-bit HCS08 space).
    explicit Hcs08Disassembler(TargetMemory& memory, const AddressNamer* namer = nullptr,
                               int address_digits = 4);

    // The listing line of the instruction at `address` into `line` (its capacity is reused);
    // `address` is advanced past the instruction, always by at least one.
    void disassemble_at(std::uint32_t& address, std::string& line);
    std::string disassemble_at(std::uint32_t& address);

    // As disassemble_at; the line (cut to 80 characters) is also kept as the last listing
    // line, which the trace dump and the interpreter read back.
    const std::string& disassemble_line(std::uint32_t& address);
    const std::string& last_line() const { return last_line_; }

    void set_namer(const AddressNamer* namer) { namer_ = namer; }

private:
    std::uint16_t read(std::uint32_t address) { return memory_.read_memory_byte(address & 0xFFFF); }
    void append_location(std::string& out, std::uint32_t address) const;
    void append_address(std::string& out, std::uint32_t value) const;
    void format_instruction(std::string& line, int row, std::uint32_t opcode_address,
                            std::uint16_t opcode_byte, bool page9e);

    TargetMemory& memory_;
    const AddressNamer* namer_;
    int digits_;
    std::string last_line_;
};

// The number form of operands: upper-case hex, leading zeros removed, and a "0" in front when
// nothing is left or the text starts with a letter (0, 12, 0A, 0FF, 1234).
std::string number_operand_text(std::string_view hex);
std::string number_operand_text(std::uint32_t value);
// Two hex digits for 0..255, "UU" for kUnimplemented, "XX" for any other unreadable value.
std::string byte_hex_or_unknown(std::uint16_t value);

} // namespace varnok::hcs08
