/*
 * Serves byte, word and long reads from 64-byte lines where caching is allowed and straight from
 * the target elsewhere. A byte travels as 16 bits so that 256, which no byte can be, marks a
 * failed read. Writes go directly to the target and then drop the cached lines, as does a change
 * of access mode.
 */
#include "probe/coldfire/cfv1_read_cache.h"

#include <array>

namespace varnok::coldfire {

void Cfv1ReadCache::set_mode(AccessMode mode) {
    if (mode != mode_)
        lines_.invalidate();
    mode_ = mode;
}

bool Cfv1ReadCache::cacheable(std::uint32_t address) const {
    // A running core can change memory at any time, and peripheral registers change by themselves,
    // so neither is cached. The address is compared by its low 24 bits.
    return enabled_ && !running_ && (address & 0xFFFFFF) < kPeripheralSpace;
}

std::uint16_t Cfv1ReadCache::direct_byte(std::uint32_t address) {
    if (mode_ == AccessMode::program) {
        // Program memory is read as aligned words with the high byte at the even address: from
        // 0x1234, the even address gives 0x12 and the odd one 0x34.
        const std::uint16_t w = target_.cfv1_read_prog_word(address & ~1u);
        if (target_.bus_error)
            return 256;
        return (address & 1) ? (w & 0xFF) : (w >> 8);
    }
    const std::uint8_t b = target_.cfv1_read_data_byte(address);
    return target_.bus_error ? 256 : b;
}

std::size_t Cfv1ReadCache::fill(std::uint32_t base, std::span<std::uint16_t> line) {
    std::array<std::uint8_t, 64> data{}, errors{}, retry{}, retry_errors{};
    target_.cfv1_get_data_block(base, 64, 4, data.data(), errors.data());
    // What failed as longs is read again as words, then as bytes.
    for (unsigned size : {2u, 1u}) {
        bool any = false;
        for (std::uint8_t e : errors)
            any = any || e;
        if (!any)
            break;
        retry_errors.fill(0);
        target_.cfv1_get_data_block(base, 64, size, retry.data(), retry_errors.data());
        for (std::size_t i = 0; i < 64; ++i) {
            // Only bytes that failed before and succeeded now are replaced, so a failed retry
            // can't spoil good data. If one word of a long is unreadable, the word pass can still
            // recover the other.
            if (errors[i] && !retry_errors[i]) {
                data[i] = retry[i];
                errors[i] = 0;
            }
        }
    }
    for (std::size_t i = 0; i < 64; ++i)
        line[i] = errors[i] ? 256 : data[i];
    return 64;
}

std::uint16_t Cfv1ReadCache::cfv1_cached_read_byte(std::uint32_t address) {
    if (!cacheable(address))
        return direct_byte(address);
    const auto v = lines_.read(address, [&](std::uint32_t base, std::span<std::uint16_t> line) { return fill(base, line); });
    const std::uint16_t value = v.value_or(256);
    target_.bus_error = value == 256;
    return value;
}

std::uint16_t Cfv1ReadCache::cfv1_cached_read_word(std::uint32_t address) {
    // An odd address is read as two bytes even when it isn't cacheable. A failed byte adds 0,
    // since 256 & 0xFF is 0.
    if ((address & 1) || cacheable(address)) {
        const std::uint16_t hi = cfv1_cached_read_byte(address);
        const std::uint16_t lo = cfv1_cached_read_byte(address + 1);
        const auto w = static_cast<std::uint16_t>(((hi & 0xFF) << 8) + lo);
        target_.last_value = w;
        return w;
    }
    const std::uint16_t w =
        mode_ == AccessMode::program ? target_.cfv1_read_prog_word(address) : target_.cfv1_read_data_word(address);
    return target_.bus_error ? 0 : w;
}

std::uint32_t Cfv1ReadCache::cfv1_cached_read_long(std::uint32_t address) {
    if (cacheable(address)) {
        const std::uint32_t hi = cfv1_cached_read_word(address);
        return hi << 16 | cfv1_cached_read_word(address + 2);
    }
    std::uint32_t v = 0;
    if (mode_ == AccessMode::program) {
        const std::uint32_t hi = target_.cfv1_read_prog_word(address);
        // The second read overwrites bus_error, so the first outcome is kept and merged in
        // afterwards.
        const bool failed = target_.bus_error;
        v = hi << 16 | target_.cfv1_read_next_prog_word(address + 2);
        target_.bus_error = target_.bus_error || failed;
    } else {
        v = target_.cfv1_read_data_long(address);
    }
    return target_.bus_error ? 0 : v;
}

void Cfv1ReadCache::cfv1_write_byte(std::uint32_t address, std::uint8_t value) {
    if (mode_ == AccessMode::program) {
        const std::uint16_t w = target_.cfv1_read_prog_word(address & ~1u);
        // Program memory is written in words, so the neighbouring byte is kept: with 0x1234 in
        // place, writing 0xAB gives 0x12AB at the odd address and 0xAB34 at the even one.
        const auto merged = static_cast<std::uint16_t>((address & 1) ? (w & 0xFF00) | value : (w & 0x00FF) | value << 8);
        target_.cfv1_write_prog_word(address & ~1u, merged);
    } else {
        target_.cfv1_write_data_byte(address, value);
    }
    lines_.invalidate();
}

void Cfv1ReadCache::cfv1_write_word(std::uint32_t address, std::uint16_t value) {
    if (mode_ == AccessMode::program)
        target_.cfv1_write_prog_word(address, value);
    else
        target_.cfv1_write_data_word(address, value);
    lines_.invalidate();
}

void Cfv1ReadCache::cfv1_write_long(std::uint32_t address, std::uint32_t value) {
    if (mode_ == AccessMode::program) {
        // The high word goes to the lower address: 0x12345678 is written as 0x1234, then 0x5678
        // two bytes on.
        cfv1_write_word(address, static_cast<std::uint16_t>(value >> 16));
        cfv1_write_word(address + 2, static_cast<std::uint16_t>(value));
    } else {
        target_.cfv1_write_data_long(address, value);
    }
    lines_.invalidate();
}

} // namespace varnok::coldfire
