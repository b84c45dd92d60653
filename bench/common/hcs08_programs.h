#pragma once
// The HCS08 program the run benchmarks use, and the Intel hex the reference simulator loads.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace varnok::bench {

// At $0100: LDHX #48544; outer: LDA #255; DBNZA *; AIX #-1; CPHX #0; BNE outer; then BRA *
// at $010E, where the breakpoint goes. 48544 passes of 1030 bus cycles: 50.0 M cycles.
inline constexpr std::uint16_t kLoopStart = 0x0100;
inline constexpr std::uint16_t kLoopEnd = 0x010E;
inline const std::vector<std::uint8_t> kLoopProgram = {0x45, 0xBD, 0xA0, 0xA6, 0xFF, 0x4B, 0xFE, 0xAF,
                                                        0xFF, 0x65, 0x00, 0x00, 0x26, 0xF5, 0x20, 0xFE};
inline constexpr double kLoopCycles = 48544.0 * 1030.0 + 3.0;

// Intel hex records of `bytes` at `address`, ending with the end record.
inline std::string intel_hex(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[16];
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
        const unsigned a = address + static_cast<unsigned>(at);
        unsigned sum = static_cast<unsigned>(n) + (a >> 8) + (a & 0xFF);
        std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(n), a);
        out += buf;
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", bytes[at + i]);
            out += buf;
            sum += bytes[at + i];
        }
        std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += buf;
    }
    return out + ":00000001FF\n";
}

}  // namespace varnok::bench
