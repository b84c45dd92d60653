#pragma once
// Command bytes of the HCS08 background-debug controller and of the cables, as constant
// tables the packet layer sends from.
#include <cstddef>
#include <cstdint>

#include "probe/hcs08/hcs08_register_numbers.h"

namespace varnok::hcs08::bdm {

// `BdcCommand`: the published HCS08 BDC command codes.
namespace BdcCommand {
inline constexpr std::uint8_t BACKGROUND = 0x90;
inline constexpr std::uint8_t GO = 0x08;
inline constexpr std::uint8_t TRACE1 = 0x10;
inline constexpr std::uint8_t READ_BYTE = 0xE0;
inline constexpr std::uint8_t WRITE_BYTE = 0xC0;
inline constexpr std::uint8_t READ_BKPT = 0xE2;
inline constexpr std::uint8_t WRITE_BKPT = 0xC2;
inline constexpr std::uint8_t READ_A = 0x68;
inline constexpr std::uint8_t READ_CCR = 0x69;
inline constexpr std::uint8_t READ_PC = 0x6B;
inline constexpr std::uint8_t READ_SP = 0x6F;
inline constexpr std::uint8_t READ_HX = 0x6C;
inline constexpr std::uint8_t WRITE_A = 0x48;
inline constexpr std::uint8_t WRITE_CCR = 0x49;
inline constexpr std::uint8_t WRITE_HX = 0x4C;
inline constexpr std::uint8_t WRITE_PC = 0x4B;
inline constexpr std::uint8_t WRITE_SP = 0x4F;
inline constexpr std::uint8_t READ_STATUS = 0xE4;
inline constexpr std::uint8_t WRITE_CONTROL = 0xC4;
} // namespace BdcCommand

// BDCSCR bits (the register as the target operation table numbers it).
namespace Bdcscr = ::varnok::hcs08::bdcscr;

// First bytes of the cables' own commands.
namespace CableCommand {
inline constexpr std::uint8_t RESET = 1;        // reset into background with the divider
inline constexpr std::uint8_t WRITE_WORD = 2;   // write a word of cable memory
inline constexpr std::uint8_t READ_BYTES = 4;   // read 2 or 4 bytes of cable memory
inline constexpr std::uint8_t ESCAPE = 7;
} // namespace CableCommand

// Escape sub-codes (sent after CableCommand::ESCAPE).
namespace Escape {
inline constexpr std::uint8_t SET_DIVIDER = 0;
inline constexpr std::uint8_t DELAY_AND_SYNC = 1;
inline constexpr std::uint8_t TARGET_VOLTAGE = 2;
inline constexpr std::uint8_t MODE = 3;
inline constexpr std::uint8_t BLOCK_WRITE = 4;
inline constexpr std::uint8_t BLOCK_READ = 5;
inline constexpr std::uint8_t RESET_FLAG = 6;
inline constexpr std::uint8_t BKGD_LINE = 7;
inline constexpr std::uint8_t CLEAR_RESET_FLAG = 9;
inline constexpr std::uint8_t START_FIRMWARE = 16;
inline constexpr std::uint8_t RESET_WITH_DELAY = 19;
inline constexpr std::uint8_t BATCH = 20;
inline constexpr std::uint8_t VERSION_BYTE = 21;
inline constexpr std::uint8_t TRIM_8BIT = 23;
inline constexpr std::uint8_t HS_RESET = 24;
inline constexpr std::uint8_t TRIM_9BIT = 25;
inline constexpr std::uint8_t EVAL_POWER_OFF = 32;
inline constexpr std::uint8_t EVAL_POWER_ON = 33;
inline constexpr std::uint8_t RELAY_POWER_OFF = 34;
inline constexpr std::uint8_t RELAY_POWER_ON = 35;
inline constexpr std::uint8_t EVAL_BOARD = 47;
inline constexpr std::uint8_t PROGRAMMER_LINK = 48;
inline constexpr std::uint8_t NUDGE = 0xFF;
} // namespace Escape

// Target addresses the layer itself uses.
namespace TargetAddress {
inline constexpr std::uint16_t FOPT = 0x1821;
inline constexpr std::uint16_t RESET_VECTOR = 0xFFFE;
} // namespace TargetAddress

// Bytes per block escape, by transport.
struct BlockChunk {
    std::size_t write;
    std::size_t read;
};
inline constexpr BlockChunk kParallelChunk{96, 96};
inline constexpr BlockChunk kUsbChunk{1040, 528};
inline constexpr BlockChunk kProgrammerChunk{240, 96};

// Time-outs of the last byte of a command.
inline constexpr std::uint32_t kNormalTimeoutMs = 1250;
inline constexpr std::uint32_t kLongTimeoutMs = 3000;
inline constexpr std::uint32_t kTrimTimeoutMs = 2500;

} // namespace varnok::hcs08::bdm
