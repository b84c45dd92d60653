#pragma once
// The host's image of the HCS08 CPU registers. The packet layer fills it after a stop and
// writes it back before a run; windows only read it and change registers through commands.
#include <cstdint>

namespace varnok {

class TMCURegisters {
public:
    std::uint8_t a = 0;
    std::uint16_t h = 0;  // high byte of H:X, held in a 16-bit cell; only bits 7-0 count
    std::uint8_t x = 0;
    std::uint32_t sp = 0;  // 16-bit values in 32-bit cells
    std::uint32_t pc = 0;
    // The condition-code flags are kept one by one (0 or 1); the CCR byte exists only
    // through GetCCR/SetCCR. Reset state: everything 0 except the interrupt mask.
    std::uint8_t flag_v = 0;
    std::uint8_t flag_h = 0;
    std::uint8_t flag_i = 1;
    std::uint8_t flag_n = 0;
    std::uint8_t flag_z = 0;
    std::uint8_t flag_c = 0;

    // Bits 6 and 5 of the HCS08 CCR always read as 1.
    std::uint8_t GetCCR() const {
        return static_cast<std::uint8_t>((flag_v & 1) << 7 | 0x60 | (flag_h & 1) << 4 |
                                         (flag_i & 1) << 3 | (flag_n & 1) << 2 |
                                         (flag_z & 1) << 1 | (flag_c & 1));
    }
    void SetCCR(std::uint8_t ccr) {
        flag_c = ccr & 1;
        flag_z = (ccr >> 1) & 1;
        flag_n = (ccr >> 2) & 1;
        flag_i = (ccr >> 3) & 1;
        flag_h = (ccr >> 4) & 1;
        flag_v = (ccr >> 7) & 1;
    }
    std::uint16_t target_hx_value() const {
        return static_cast<std::uint16_t>((h & 0xFF) << 8 | x);
    }
    // The code window records listing addresses through this; the HCS08 has no paging to
    // translate.
    static std::uint32_t address_identity(std::uint32_t address) { return address; }
};

} // namespace varnok
