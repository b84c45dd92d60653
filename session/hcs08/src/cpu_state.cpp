// The one-line CPU state of REG and STATUS and the CCR text of the CPU window.
#include "base/kstring.h"
#include "session/hcs08/command_set.h"

namespace varnok::hcs08 {

std::string ccr_text(std::uint8_t ccr) {
    std::string t;
    t += (ccr & 0x80) ? 'V' : '.';
    t += "11";
    t += (ccr & 0x10) ? 'H' : '.';
    t += (ccr & 0x08) ? 'I' : '.';
    t += (ccr & 0x04) ? 'N' : '.';
    t += (ccr & 0x02) ? 'Z' : '.';
    t += (ccr & 0x01) ? 'C' : '.';
    return t;
}

std::string cpu_state_text(const TMCURegisters& regs, Hcs08Disassembler& disassembler) {
    std::string t = "PC:" + word_to_hex(static_cast<std::uint16_t>(regs.pc)) + " A:" + byte_to_hex(regs.a) +
                    " HX:" + byte_to_hex(static_cast<std::uint8_t>(regs.h)) + byte_to_hex(regs.x) +
                    " SP:" + word_to_hex(static_cast<std::uint16_t>(regs.sp)) + " CCR:" + ccr_text(regs.GetCCR()) +
                    " [";
    std::uint32_t address = regs.pc & 0xFFFF;
    const std::string listing = disassembler.disassemble_at(address);
    std::string field = listing.size() >= kListingTextColumn ? listing.substr(kListingTextColumn - 1) : std::string();
    // The listing pads its text with blanks; the bracket closes right after the instruction.
    field = trim_trailing(field);
    constexpr std::size_t kMaxBeforeBracket = 75;
    if (t.size() + field.size() > kMaxBeforeBracket)
        field.resize(t.size() < kMaxBeforeBracket ? kMaxBeforeBracket - t.size() : 0);
    return t + field + "]";
}

}  // namespace varnok::hcs08
