/*
 * Gives byte, word and long access to target memory, with a cache in front of reads. Cached reads
 * all come down to read_byte, which has the cache call fill for lines it lacks; wider reads go
 * straight to the target when the cache is off or the address lies below uncached_below. Writes go
 * to the target and then drop the cache.
 */
#include "programmer/common/programmer_memory.h"

namespace varnok::programmer {

ProgrammerMemory::ProgrammerMemory(ModuleTarget& target, ModuleAccess& access,
                                   std::function<bool(std::uint32_t)> in_module, ProgrammerMemoryOptions options)
    : target_(target), access_(access), in_module_(std::move(in_module)), options_(options) {}

std::size_t ProgrammerMemory::fill(std::uint32_t base, std::span<std::uint16_t> line) {
    // The prepare and finish calls must bracket the target read, and read_address is asked only
    // once access is prepared.
    access_.prepare_target_access(base);
    const std::size_t n = target_.target_read_cells(access_.read_address(base), line);
    access_.finish_target_access();
    return n;
}

std::uint16_t ProgrammerMemory::read_byte(std::uint32_t address) {
    const std::uint32_t a = wrapped(address);
    error_ = false;
    // An address outside the module is answered without touching the target and is not an error:
    // error_ stays false, unlike for an unreadable cell.
    if (in_module_ && !in_module_(a)) return kOutsideModule;
    if (!enabled) return access_.read_chip_byte(a);
    const auto cell = cache_.read(a, [this](std::uint32_t base, std::span<std::uint16_t> line) { return fill(base, line); });
    if (!cell || *cell == kUnreadable) {
        error_ = true;
        return kUnreadable;
    }
    return *cell;
}

std::uint16_t ProgrammerMemory::read_word(std::uint32_t address) {
    const std::uint32_t a = wrapped(address);
    // Odd addresses are put together from bytes, high byte first: 0x12 at 0x1001 and 0x34 at
    // 0x1002 give 0x1234.
    if (a & 1) return static_cast<std::uint16_t>((read_byte(a) & 0xFF) << 8 | (read_byte(a + 1) & 0xFF));
    if (!enabled || a < options_.uncached_below) {
        error_ = false;
        access_.prepare_target_access(a);
        const std::uint16_t value = target_.target_read_word(access_.read_address(a));
        access_.finish_target_access();
        return value;
    }
    return static_cast<std::uint16_t>((read_byte(a) & 0xFF) << 8 | (read_byte(a + 1) & 0xFF));
}

std::uint32_t ProgrammerMemory::read_long(std::uint32_t address) {
    const std::uint32_t a = wrapped(address);
    // The word at the lower address is the high half: 0x1234 then 0x5678 gives 0x12345678.
    if (enabled && a >= options_.uncached_below) return std::uint32_t{read_word(a)} << 16 | read_word(a + 2);
    error_ = false;
    access_.prepare_target_access(a);
    const std::uint32_t value = target_.target_read_long(access_.read_address(a));
    access_.finish_target_access();
    return value;
}

// The cache is dropped after the write, since a line read earlier could still hold the old value.
void ProgrammerMemory::write_byte(std::uint32_t address, std::uint8_t value) {
    target_.target_write_byte(address, value);
    invalidate();
}

void ProgrammerMemory::write_word(std::uint32_t address, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    target_.target_write_block(address, bytes);
    invalidate();
}

void ProgrammerMemory::write_long(std::uint32_t address, std::uint32_t value) {
    // High byte first, matching the reads: 0x12345678 is sent as 12 34 56 78.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    target_.target_write_block(address, bytes);
    invalidate();
}

} // namespace varnok::programmer
