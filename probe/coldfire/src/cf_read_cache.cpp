/*
 * Serves byte, word and long accesses to target memory, through cached 64-byte lines where caching
 * is allowed and directly elsewhere. The public reads and writes first pass the address through
 * limited, then the helpers choose between cache, program space and ordinary memory. Each access
 * leaves its outcome in failed_, which the next one overwrites. Writes go straight to the target
 * and then drop the cached lines.
 */
#include "probe/coldfire/cf_read_cache.h"

#include <array>

namespace varnok::coldfire {

void CfReadCache::set_mode(AccessMode mode) {
    // Lines filled in one mode must not answer reads in the other. Setting the current mode again
    // keeps them.
    if (mode != mode_)
        lines_.invalidate();
    mode_ = mode;
}

bool CfReadCache::cacheable(std::uint32_t address) const {
    if (!enabled_ || running_)
        return false;
    // The mask is applied before the comparison, so mirrored addresses share one limit: with mask
    // 0xFFFFFF and limit 0x800000, address 0x01800010 becomes 0x800010 and is not cached.
    return !options_.uncached_from || (address & options_.uncached_mask) < *options_.uncached_from;
}

std::uint16_t CfReadCache::direct_byte(std::uint32_t address) {
    if (mode_ == AccessMode::program) {
        const auto w = target_.read_program_word(address & ~1u, false);
        failed_ = !w;
        if (!w)
            return kUnreadable;
        // The even address holds the high byte: for the word 0x1234 at 0x1000, address 0x1000
        // gives 0x12 and 0x1001 gives 0x34.
        return static_cast<std::uint8_t>((address & 1) ? *w : *w >> 8);
    }
    const auto b = target_.read_memory(address, AccessSize::byte);
    failed_ = !b;
    return b ? static_cast<std::uint8_t>(*b) : kUnreadable;
}

// Narrower accesses rescue the readable neighbours of a bad byte. If byte 6 alone is unreadable,
// the long at 4 fails; the word pass then recovers bytes 4 and 5, the byte pass recovers 7, and 6
// is stored as kUnreadable.
std::size_t CfReadCache::fill(std::uint32_t base, std::span<std::uint16_t> line) {
    std::array<std::uint8_t, 64> data{}, errors{}, retry{}, retry_errors{};
    // The error marks say which bytes failed, whatever the transfer answered.
    (void)target_.read_block_marked(base, AccessSize::longword, data, errors);
    // What failed as longs is read again as words, then as bytes.
    for (AccessSize size : {AccessSize::word, AccessSize::byte}) {
        bool any = false;
        for (std::uint8_t e : errors)
            any = any || e;
        if (!any)
            break;
        retry_errors.fill(0);
        (void)target_.read_block_marked(base, size, retry, retry_errors);
        for (std::size_t i = 0; i < 64; ++i) {
            // Only bytes still marked are replaced, so good data from a wider access is never
            // overwritten by the retry.
            if (errors[i] && !retry_errors[i]) {
                data[i] = retry[i];
                errors[i] = 0;
            }
        }
    }
    for (std::size_t i = 0; i < 64; ++i)
        line[i] = errors[i] ? kUnreadable : data[i];
    return 64;
}

std::uint16_t CfReadCache::byte_at(std::uint32_t address) {
    if (!cacheable(address))
        return direct_byte(address);
    const auto v = lines_.read(address, [&](std::uint32_t base, std::span<std::uint16_t> line) { return fill(base, line); });
    const std::uint16_t value = v.value_or(kUnreadable);
    failed_ = value == kUnreadable;
    return value;
}

std::uint16_t CfReadCache::read_byte(std::uint32_t address) { return byte_at(limited(address)); }

std::uint16_t CfReadCache::word_at(std::uint32_t address) {
    // An odd address is put together from two bytes even where caching is not allowed, so the
    // direct word access below sees even addresses only.
    if ((address & 1) || cacheable(address)) {
        const std::uint16_t hi = byte_at(address);
        const std::uint16_t lo = byte_at(address + 1);
        // An unreadable byte would otherwise pass for data (256 carries into the high byte).
        failed_ = hi == kUnreadable || lo == kUnreadable;
        return failed_ ? 0 : static_cast<std::uint16_t>(hi << 8 | lo);
    }
    const auto w = mode_ == AccessMode::program ? target_.read_program_word(address, false)
                                                : target_.read_memory(address, AccessSize::word);
    failed_ = !w;
    return w ? static_cast<std::uint16_t>(*w) : 0;
}

std::uint16_t CfReadCache::read_word(std::uint32_t address) { return word_at(limited(address)); }

std::uint32_t CfReadCache::read_long(std::uint32_t address) {
    address = limited(address);
    if (cacheable(address)) {
        const std::uint32_t hi = word_at(address);
        // The second word_at overwrites failed_, so the result of the first half has to be saved
        // here.
        const bool failed = failed_;
        const std::uint32_t lo = word_at(address + 2);
        failed_ = failed || failed_;
        return failed_ ? 0 : hi << 16 | lo;
    }
    if (mode_ == AccessMode::program) {
        const auto hi = target_.read_program_word(address, false);
        const auto lo = target_.read_program_word(address + 2, true);
        failed_ = !hi || !lo;
        return failed_ ? 0 : *hi << 16 | *lo;
    }
    const auto v = target_.read_memory(address, AccessSize::longword);
    failed_ = !v;
    return v.value_or(0);
}

bool CfReadCache::put_word(std::uint32_t address, std::uint16_t value) {
    return mode_ == AccessMode::program ? target_.write_program_word(address, value)
                                        : target_.write_memory(address, AccessSize::word, value);
}

void CfReadCache::write_byte(std::uint32_t address, std::uint8_t value) {
    address = limited(address);
    if (mode_ == AccessMode::program) {
        // Program space is written by words: the byte is merged into the word that holds
        // it. An unreadable word is left alone rather than written with a guessed neighbour.
        const auto w = target_.read_program_word(address & ~1u, false);
        failed_ = !w;
        if (w) {
            const auto merged =
                static_cast<std::uint16_t>((address & 1) ? (*w & 0xFF00) | value : (*w & 0x00FF) | value << 8);
            // Only the addressed half changes: with 0x1234 in the word and 0xAB as value, an odd
            // address writes 0x12AB and an even one 0xAB34.
            failed_ = !target_.write_program_word(address & ~1u, merged);
        }
    } else {
        failed_ = !target_.write_memory(address, AccessSize::byte, value);
    }
    // The lines are dropped even after a failed write, since the target's contents are then
    // uncertain.
    lines_.invalidate();
}

void CfReadCache::write_word(std::uint32_t address, std::uint16_t value) {
    address = limited(address);
    failed_ = !put_word(address, value);
    lines_.invalidate();
}

void CfReadCache::write_long(std::uint32_t address, std::uint32_t value) {
    address = limited(address);
    if (mode_ == AccessMode::program) {
        // Both halves are attempted even if the first fails, so a failure can leave the long
        // partly written.
        const bool hi = put_word(address, static_cast<std::uint16_t>(value >> 16));
        const bool lo = put_word(address + 2, static_cast<std::uint16_t>(value));
        failed_ = !hi || !lo;
    } else {
        failed_ = !target_.write_memory(address, AccessSize::longword, value);
    }
    lines_.invalidate();
}

} // namespace varnok::coldfire
