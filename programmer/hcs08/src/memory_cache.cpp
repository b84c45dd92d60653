/*
 * Answers byte, word and long reads of the target, through a cache when it is enabled, and
 * invalidates that cache after each write. A read that reaches the target is bracketed by
 * prepare_target_access and finish_target_access, and its address goes through read_address and is
 * cut to 16 bits. Cached words and longs are put together from read_byte, whose misses are served
 * by fill.
 */
#include "programmer/hcs08/memory_cache.h"

#include <vector>

#include "probe/hcs08/bdm.h"
#include "programmer/hcs08/module_access.h"

namespace varnok::programmer::hcs08 {

namespace {
// Words and longs below this address are never served from the cache.
constexpr std::uint32_t kUncachedBelow = 0x50;
std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
} // namespace

ProgrammerMemory::ProgrammerMemory(bdm::Hcs08Bdm& bdm, ModuleAccess& access,
                                   std::function<bool(std::uint32_t)> in_module)
    : bdm_(bdm), access_(access), in_module_(std::move(in_module)) {}

// The whole line is read under the paging set up for its base. If the base maps to 0xFFF8, a line
// of 16 cells gets only 8, and the count returned tells the cache so.
std::size_t ProgrammerMemory::fill(std::uint32_t base, std::span<std::uint16_t> line) {
    access_.prepare_target_access(base);
    const std::uint32_t from = access_.read_address(base) & 0xFFFF;
    // The target has 16 address bits: a block stops at the top of the address space.
    const std::size_t n = std::min<std::size_t>(line.size(), 0x10000 - from);
    std::vector<std::uint8_t> bytes(n);
    bdm_.bdm_read_block(low16(from), bytes);
    for (std::size_t i = 0; i < n; ++i) line[i] = bytes[i];
    access_.finish_target_access();
    return n;
}

std::uint16_t ProgrammerMemory::read_byte(std::uint32_t address) {
    const std::uint32_t a = wrapped(address);
    error_ = false;
    // An address outside the module is turned away before the target is touched, and does not
    // count as a read error.
    if (in_module_ && !in_module_(a)) return kOutsideModule;
    if (!enabled) {
        access_.prepare_target_access(a);
        const std::uint8_t value = bdm_.bdm_read_byte(low16(access_.read_address(a)));
        access_.finish_target_access();
        return value;
    }
    const auto cell = cache_.read(a, [this](std::uint32_t base, std::span<std::uint16_t> line) { return fill(base, line); });
    if (!cell || *cell == kUnreadable) {
        error_ = true;
        return kUnreadable;
    }
    return *cell;
}

std::uint16_t ProgrammerMemory::read_word(std::uint32_t address) {
    const std::uint32_t a = wrapped(address);
    if (a & 1) return static_cast<std::uint16_t>((read_byte(a) & 0xFF) << 8 | (read_byte(a + 1) & 0xFF));
    // A direct read fetches both bytes in one target access.
    if (!enabled || a < kUncachedBelow) {
        error_ = false;
        access_.prepare_target_access(a);
        const std::uint16_t value = bdm_.bdm_read_word(low16(access_.read_address(a)));
        access_.finish_target_access();
        return value;
    }
    return static_cast<std::uint16_t>((read_byte(a) & 0xFF) << 8 | (read_byte(a + 1) & 0xFF));
}

std::uint32_t ProgrammerMemory::read_long(std::uint32_t address) {
    const std::uint32_t a = wrapped(address);
    // A cached long at 0x1000 becomes the words at 0x1000 and 0x1002, high word first.
    if (enabled && a >= kUncachedBelow) return std::uint32_t{read_word(a)} << 16 | read_word(a + 2);
    error_ = false;
    access_.prepare_target_access(a);
    const std::uint32_t value = bdm_.bdm_read_long(low16(access_.read_address(a)));
    access_.finish_target_access();
    return value;
}

void ProgrammerMemory::write_byte(std::uint32_t address, std::uint8_t value) {
    bdm_.bdm_write_byte(low16(address), value);
    // Without this, the next cached read could still return the value from before the write.
    invalidate();
}

void ProgrammerMemory::write_word(std::uint32_t address, std::uint16_t value) {
    bdm_.bdm_write_word(low16(address), value);
    invalidate();
}

void ProgrammerMemory::write_long(std::uint32_t address, std::uint32_t value) {
    bdm_.bdm_write_long(low16(address), value);
    invalidate();
}

} // namespace varnok::programmer::hcs08
