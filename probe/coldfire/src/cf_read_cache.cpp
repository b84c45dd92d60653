#include "probe/coldfire/cf_read_cache.h"

#include <array>

namespace varnok::coldfire {

void CfReadCache::set_mode(AccessMode mode) {
    if (mode != mode_)
        lines_.invalidate();
    mode_ = mode;
}

bool CfReadCache::cacheable(std::uint32_t address) const {
    if (!enabled_ || running_)
        return false;
    return !options_.uncached_from || (address & options_.uncached_mask) < *options_.uncached_from;
}

std::uint16_t CfReadCache::direct_byte(std::uint32_t address) {
    if (mode_ == AccessMode::program) {
        const std::uint16_t w = target_.read_prog_word(address & ~1u);
        if (target_.access_failed())
            return kUnreadable;
        const auto b = static_cast<std::uint8_t>((address & 1) ? w : w >> 8);
        target_.set_last_value(b);
        return b;
    }
    const std::uint8_t b = target_.read_data_byte(address);
    return target_.access_failed() ? kUnreadable : b;
}

std::size_t CfReadCache::fill(std::uint32_t base, std::span<std::uint16_t> line) {
    std::array<std::uint8_t, 64> data{}, errors{}, retry{}, retry_errors{};
    target_.get_data_block(base, 64, 4, data.data(), errors.data());
    // What failed as longs is read again as words, then as bytes.
    for (unsigned size : {2u, 1u}) {
        bool any = false;
        for (std::uint8_t e : errors)
            any = any || e;
        if (!any)
            break;
        retry_errors.fill(0);
        target_.get_data_block(base, 64, size, retry.data(), retry_errors.data());
        for (std::size_t i = 0; i < 64; ++i) {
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
    target_.set_access_failed(value == kUnreadable);
    if (value != kUnreadable)
        target_.set_last_value(value);
    return value;
}

std::uint16_t CfReadCache::read_byte(std::uint32_t address) { return byte_at(limited(address)); }

std::uint16_t CfReadCache::word_at(std::uint32_t address) {
    if ((address & 1) || cacheable(address)) {
        const std::uint16_t hi = byte_at(address);
        const std::uint16_t lo = byte_at(address + 1);
        // An unreadable byte would otherwise pass for data (256 carries into the high byte).
        if (hi == kUnreadable || lo == kUnreadable) {
            target_.set_access_failed(true);
            return 0;
        }
        const auto w = static_cast<std::uint16_t>(hi << 8 | lo);
        target_.set_last_value(w);
        return w;
    }
    const std::uint16_t w =
        mode_ == AccessMode::program ? target_.read_prog_word(address) : target_.read_data_word(address);
    return target_.access_failed() ? 0 : w;
}

std::uint16_t CfReadCache::read_word(std::uint32_t address) { return word_at(limited(address)); }

std::uint32_t CfReadCache::read_long(std::uint32_t address) {
    address = limited(address);
    if (cacheable(address)) {
        const std::uint32_t hi = word_at(address);
        const bool failed = target_.access_failed();
        const std::uint32_t lo = word_at(address + 2);
        if (failed || target_.access_failed()) {
            target_.set_access_failed(true);
            return 0;
        }
        return hi << 16 | lo;
    }
    std::uint32_t v = 0;
    if (mode_ == AccessMode::program) {
        const std::uint32_t hi = target_.read_prog_word(address);
        const bool failed = target_.access_failed();
        v = hi << 16 | target_.read_next_prog_word(address + 2);
        target_.set_access_failed(target_.access_failed() || failed);
    } else {
        v = target_.read_data_long(address);
    }
    return target_.access_failed() ? 0 : v;
}

void CfReadCache::write_byte(std::uint32_t address, std::uint8_t value) {
    address = limited(address);
    if (mode_ == AccessMode::program) {
        const std::uint16_t w = target_.read_prog_word(address & ~1u);
        const auto merged = static_cast<std::uint16_t>((address & 1) ? (w & 0xFF00) | value : (w & 0x00FF) | value << 8);
        target_.write_prog_word(address & ~1u, merged);
    } else {
        target_.write_data_byte(address, value);
    }
    lines_.invalidate();
}

void CfReadCache::write_word(std::uint32_t address, std::uint16_t value) {
    address = limited(address);
    if (mode_ == AccessMode::program)
        target_.write_prog_word(address, value);
    else
        target_.write_data_word(address, value);
    lines_.invalidate();
}

void CfReadCache::write_long(std::uint32_t address, std::uint32_t value) {
    address = limited(address);
    if (mode_ == AccessMode::program) {
        write_word(address, static_cast<std::uint16_t>(value >> 16));
        write_word(address + 2, static_cast<std::uint16_t>(value));
    } else {
        target_.write_data_long(address, value);
    }
    lines_.invalidate();
}

} // namespace varnok::coldfire
