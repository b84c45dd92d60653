#pragma once
// The on-chip flash controller driven directly through debug memory accesses, without an
// algorithm in target RAM: clock divider, one command, blank check. The HCS08 parts and the
// ColdFire V1 parts carry the same controller at other addresses, so the routines take the
// register addresses and a memory accessor.
#include <cstdint>

#include "base/timer.h"

namespace varnok::coldfire {

struct FlashRegisterMap {
    std::uint32_t fcdiv = 0;
    std::uint32_t fstat = 0;          // FPROT one below, FCMD one above
    std::uint32_t second_fstat = 0;   // the second block's status register
    std::uint32_t array_address = 0;  // latched for erase and blank check
    std::uint32_t second_array_address = 0;
};

// The ColdFire V1 parts.
inline constexpr FlashRegisterMap kCfv1FlashRegisters{0xFF9820, 0xFF9825, 0xFF982D, 0xFFFE, 0x1000};

class FlashMemoryAccess {
public:
    virtual ~FlashMemoryAccess() = default;
    virtual std::uint8_t read_byte(std::uint32_t address) = 0;
    virtual void write_byte(std::uint32_t address, std::uint8_t value) = 0;
    // Every flash command may change the security state: read it again next time.
    virtual void security_stale() = 0;
};

namespace flash_command {
inline constexpr std::uint8_t blank_check = 0x05;
inline constexpr std::uint8_t byte_program = 0x20;
inline constexpr std::uint8_t mass_erase = 0x41;
} // namespace flash_command

// The divider for a flash clock near 175 kHz: d = f div 175000; d - 1 up to 63, otherwise
// ((d - 1) div 8) OR 0x40. Below 175 kHz the result is 0xFFFF (its low byte 0xFF).
std::uint16_t compute_fcdiv(std::int32_t bus_hz);

// Clear stale error flags and load the divider for `bus_hz` (the controller takes the divider
// once per reset; no command runs without it). Nothing is written for a clock of 0.
void init_flash_clock(FlashMemoryAccess& memory, const FlashRegisterMap& map, bool second_block, std::int32_t bus_hz);

// Latch the data byte at the array address, write the command, launch it, and wait for
// command complete (a time-out of 0 counts as 1 ms). A time-out ends the wait silently.
void run_flash_command(FlashMemoryAccess& memory, HiresTimer& timer, const FlashRegisterMap& map, bool second_block,
                       std::uint32_t address, std::uint8_t data, std::uint32_t timeout_ms, std::uint8_t command);

// Blank check of the second block (when the part has one) and then the first.
void flash_blank_check(FlashMemoryAccess& memory, HiresTimer& timer, const FlashRegisterMap& map, bool second_block);

} // namespace varnok::coldfire
