#pragma once
// The HCS08 background debug controller's command set as the target sees it.
#include <cstdint>
#include <optional>

namespace varnok::sim::hcs08 {

namespace bdc_cmd {
// Non-intrusive: accepted while the CPU runs.
inline constexpr std::uint8_t ACK_ENABLE = 0xD5;
inline constexpr std::uint8_t ACK_DISABLE = 0xD6;
inline constexpr std::uint8_t BACKGROUND = 0x90;
inline constexpr std::uint8_t READ_STATUS = 0xE4;
inline constexpr std::uint8_t WRITE_CONTROL = 0xC4;
inline constexpr std::uint8_t READ_BYTE = 0xE0;
inline constexpr std::uint8_t READ_BYTE_WS = 0xE1;
inline constexpr std::uint8_t READ_LAST = 0xE8;
inline constexpr std::uint8_t WRITE_BYTE = 0xC0;
inline constexpr std::uint8_t WRITE_BYTE_WS = 0xC1;
inline constexpr std::uint8_t READ_BKPT = 0xE2;
inline constexpr std::uint8_t WRITE_BKPT = 0xC2;
// Active background only.
inline constexpr std::uint8_t GO = 0x08;
inline constexpr std::uint8_t TRACE1 = 0x10;
inline constexpr std::uint8_t TAGGO = 0x18;
inline constexpr std::uint8_t READ_A = 0x68;
inline constexpr std::uint8_t READ_CCR = 0x69;
inline constexpr std::uint8_t READ_PC = 0x6B;
inline constexpr std::uint8_t READ_HX = 0x6C;
inline constexpr std::uint8_t READ_SP = 0x6F;
inline constexpr std::uint8_t READ_NEXT = 0x70;
inline constexpr std::uint8_t READ_NEXT_WS = 0x71;
inline constexpr std::uint8_t WRITE_A = 0x48;
inline constexpr std::uint8_t WRITE_CCR = 0x49;
inline constexpr std::uint8_t WRITE_PC = 0x4B;
inline constexpr std::uint8_t WRITE_HX = 0x4C;
inline constexpr std::uint8_t WRITE_SP = 0x4F;
inline constexpr std::uint8_t WRITE_NEXT = 0x50;
inline constexpr std::uint8_t WRITE_NEXT_WS = 0x51;
} // namespace bdc_cmd

namespace bdcscr {
inline constexpr std::uint8_t ENBDM = 0x80;
inline constexpr std::uint8_t BDMACT = 0x40;
inline constexpr std::uint8_t BKPTEN = 0x20;
inline constexpr std::uint8_t FTS = 0x10;
inline constexpr std::uint8_t CLKSW = 0x08;
inline constexpr std::uint8_t WS = 0x04;
inline constexpr std::uint8_t WSF = 0x02;
inline constexpr std::uint8_t DVF = 0x01;
inline constexpr std::uint8_t kWritable = ENBDM | BKPTEN | FTS | CLKSW;
} // namespace bdcscr

struct BdcCommandInfo {
    std::uint8_t code;
    const char* name;
    std::uint8_t argument_bytes; // bytes after the command byte
    std::uint8_t reply_bytes;    // bytes the target sends back
    bool needs_active_background;
};

std::optional<BdcCommandInfo> bdc_command_info(std::uint8_t code);

// The SYNC reply pulse lasts this many BDC clock cycles.
inline constexpr unsigned kSyncPulseCycles = 128;

} // namespace varnok::sim::hcs08
