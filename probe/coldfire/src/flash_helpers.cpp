#include "probe/coldfire/flash_helpers.h"

namespace varnok::coldfire {

std::uint16_t compute_fcdiv(std::int32_t bus_hz) {
    const std::int32_t d = bus_hz / 175000;
    if (d <= 63)
        return static_cast<std::uint16_t>(d - 1);
    return static_cast<std::uint16_t>(((d - 1) / 8) | 0x40);
}

void init_flash_clock(FlashMemoryAccess& memory, const FlashRegisterMap& map, bool second_block, std::int32_t bus_hz) {
    if (bus_hz <= 0)
        return;
    memory.write_byte(map.fstat, static_cast<std::uint8_t>(memory.read_byte(map.fstat) | 0x30));
    if (second_block)
        memory.write_byte(map.second_fstat, static_cast<std::uint8_t>(memory.read_byte(map.second_fstat) | 0x30));
    memory.read_byte(map.fstat);
    memory.write_byte(map.fcdiv, static_cast<std::uint8_t>(compute_fcdiv(bus_hz)));
    memory.read_byte(map.fcdiv);
}

void run_flash_command(FlashMemoryAccess& memory, HiresTimer& timer, const FlashRegisterMap& map, bool second_block,
                       std::uint32_t address, std::uint8_t data, std::uint32_t timeout_ms, std::uint8_t command) {
    memory.security_stale();
    const std::uint32_t fstat = second_block ? map.second_fstat : map.fstat;
    memory.write_byte(fstat - 1, 0xFF); // nothing protected
    memory.write_byte(fstat, 0x30);     // clear access and protection errors
    memory.write_byte(address, data);
    memory.write_byte(fstat + 1, command);
    memory.write_byte(fstat, 0x80);     // launch
    timer.delay_microseconds(10);
    const std::uint64_t limit_us = std::uint64_t{timeout_ms == 0 ? 1u : timeout_ms} * 1000;
    const std::uint64_t start = timer.read_microseconds();
    while (!(memory.read_byte(fstat) & 0x40)) {
        if (timer.read_microseconds() - start > limit_us)
            return;
        timer.delay_microseconds(100);
    }
}

void flash_blank_check(FlashMemoryAccess& memory, HiresTimer& timer, const FlashRegisterMap& map, bool second_block) {
    if (second_block)
        run_flash_command(memory, timer, map, true, map.second_array_address, 0xFF, 500, flash_command::blank_check);
    run_flash_command(memory, timer, map, false, map.array_address, 0xFF, 500, flash_command::blank_check);
}

} // namespace varnok::coldfire
