#include "session/hcs08/memory_access.h"

#include <algorithm>

namespace varnok::hcs08 {

namespace {

constexpr std::uint32_t kHighRegistersStart = 0x1800;
constexpr std::uint32_t kHighRegistersEnd = 0x183F;

bool touches_fifo(std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t a = (first + i) & 0xFFFF;
        if (a == kFifoHigh || a == kFifoLow) return true;
    }
    return false;
}

}  // namespace

bool is_register_area(std::uint32_t address) {
    return address <= 0x7F || (address >= kHighRegistersStart && address <= kHighRegistersEnd);
}

std::uint32_t Hcs08MemoryAccess::wrap(std::uint32_t address) const {
    const std::uint32_t mask = state_.parameter_mask();
    if (mask == 0xFFFFFFFF) return address;
    return address % (mask + 1);
}

bool Hcs08MemoryAccess::use_cache(std::uint32_t address) const {
    if (!cache_enabled_ || state_.target_running) return false;
    if (register_caching[0] || register_caching[1]) return true;
    return !is_register_area(address);
}

std::uint16_t Hcs08MemoryAccess::direct_byte(std::uint32_t address) {
    const auto a = static_cast<std::uint16_t>(address);
    if (a == kFifoHigh || a == kFifoLow) return 0;
    return port_.read_byte(a);
}

std::size_t Hcs08MemoryAccess::fill_line(std::uint32_t base, std::span<std::uint8_t> buffer) {
    // A line never runs past the end of the address space (it would wrap into the direct
    // page registers) nor, unless register areas may be cached, into the high-page
    // registers, whose reads can clear status flags.
    std::size_t n = buffer.size();
    n = std::min<std::size_t>(n, 0x10000 - (base & 0xFFFF));
    const bool registers_ok = register_caching[0] || register_caching[1];
    if (!registers_ok && base < kHighRegistersStart)
        n = std::min<std::size_t>(n, kHighRegistersStart - base);
    const auto b = static_cast<std::uint16_t>(base);
    if (touches_fifo(base, static_cast<std::uint32_t>(n))) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = direct_byte(b + i);
            if (v > 0xFF) return i;
            buffer[i] = static_cast<std::uint8_t>(v);
        }
        return n;
    }
    if (!port_.read_block(b, buffer.first(n))) return 0;
    return n;
}

std::uint16_t Hcs08MemoryAccess::read_memory_byte(std::uint32_t address) {
    address = wrap(address);
    if (!use_cache(address)) return direct_byte(address);
    auto byte = cache_.read(address, [this](std::uint32_t base, std::span<std::uint8_t> buffer) {
        return fill_line(base, buffer);
    });
    if (byte) return *byte;
    // The line could not be read as a block: the byte alone tells whether it is readable.
    return direct_byte(address);
}

std::uint16_t Hcs08MemoryAccess::read_memory_word(std::uint32_t address) {
    address = wrap(address);
    const bool bytewise = (address & 1) != 0 ||
                          (cache_enabled_ && !state_.target_running && address > 79) ||
                          touches_fifo(address, 2);
    if (bytewise) {
        const std::uint16_t hi = read_memory_byte(address);
        const std::uint16_t lo = read_memory_byte(address + 1);
        return static_cast<std::uint16_t>((hi & 0xFF) << 8 | (lo & 0xFF));
    }
    return port_.read_word(static_cast<std::uint16_t>(address)).value_or(0);
}

std::uint32_t Hcs08MemoryAccess::read_memory_long(std::uint32_t address) {
    address = wrap(address);
    if ((cache_enabled_ && !state_.target_running && address > 79) || touches_fifo(address, 4)) {
        const std::uint32_t hi = read_memory_word(address);
        const std::uint32_t lo = read_memory_word(address + 2);
        return hi << 16 | lo;
    }
    return port_.read_long(static_cast<std::uint16_t>(address)).value_or(0);
}

void Hcs08MemoryAccess::write_memory_byte(std::uint32_t address, std::uint8_t value) {
    port_.write_byte(static_cast<std::uint16_t>(address), value);
    cache_.invalidate();
}

void Hcs08MemoryAccess::write_memory_word(std::uint32_t address, std::uint16_t value) {
    port_.write_word(static_cast<std::uint16_t>(address), value);
    cache_.invalidate();
}

void Hcs08MemoryAccess::write_memory_long(std::uint32_t address, std::uint32_t value) {
    port_.write_long(static_cast<std::uint16_t>(address), value);
    cache_.invalidate();
}

std::uint16_t Hcs08MemoryAccess::read_target_byte(std::uint32_t address) {
    const auto even = static_cast<std::uint16_t>(address & 0xFFFE);
    const auto word = port_.read_word(even);
    if (!word) return kReadFailed;
    return (address & 1) ? (*word & 0xFF) : (*word >> 8);
}

bool Hcs08MemoryAccess::write_target_byte(std::uint32_t address, std::uint8_t value) {
    const auto even = static_cast<std::uint16_t>(address & 0xFFFE);
    const auto word = port_.read_word(even);
    if (!word) return false;
    const std::uint16_t w = (address & 1) ? static_cast<std::uint16_t>((*word & 0xFF00) | value)
                                          : static_cast<std::uint16_t>((*word & 0x00FF) | value << 8);
    port_.write_word(even, w);
    cache_.invalidate();
    return true;
}

// ---- the raw access of the port, in terms of its own operations ----

void Hcs08TargetPort::write_block(std::uint16_t address, std::span<const std::uint8_t> data) {
    for (std::uint8_t b : data) write_byte(address++, b);
}

std::optional<std::uint16_t> Hcs08TargetPort::read_word(std::uint16_t address) {
    const std::uint16_t hi = read_byte(address);
    const std::uint16_t lo = read_byte(static_cast<std::uint16_t>(address + 1));
    if (hi > 0xFF || lo > 0xFF) return std::nullopt;
    return static_cast<std::uint16_t>(hi << 8 | lo);
}

std::optional<std::uint32_t> Hcs08TargetPort::read_long(std::uint16_t address) {
    const auto hi = read_word(address);
    const auto lo = read_word(static_cast<std::uint16_t>(address + 2));
    if (!hi || !lo) return std::nullopt;
    return static_cast<std::uint32_t>(*hi) << 16 | *lo;
}

void Hcs08TargetPort::write_word(std::uint16_t address, std::uint16_t value) {
    write_byte(address, static_cast<std::uint8_t>(value >> 8));
    write_byte(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value));
}

void Hcs08TargetPort::write_long(std::uint16_t address, std::uint32_t value) {
    write_word(address, static_cast<std::uint16_t>(value >> 16));
    write_word(static_cast<std::uint16_t>(address + 2), static_cast<std::uint16_t>(value));
}

std::uint8_t Hcs08TargetPort::read_byte_raw(std::uint16_t address) {
    return static_cast<std::uint8_t>(read_byte(address));
}

void Hcs08TargetPort::write_byte_raw(std::uint16_t address, std::uint8_t value) { write_byte(address, value); }

std::uint16_t Hcs08TargetPort::read_word_raw(std::uint16_t address) { return read_word(address).value_or(0); }

void Hcs08TargetPort::write_word_raw(std::uint16_t address, std::uint16_t value) { write_word(address, value); }

}  // namespace varnok::hcs08
