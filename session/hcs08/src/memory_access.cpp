/*
 * Gives the session byte, word, long and block access to the target's 64 KB space, with a line
 * cache in front of byte reads while the target is halted. Wider reads are split into bytes when
 * the cache or the debug FIFO is involved, and otherwise go to the core in one access. The byte,
 * word and long writes go to the target first and then drop the whole cache. The raw access class
 * at the end passes by the cache and the FIFO check, for the debug module's own use.
 */
#include "session/hcs08/memory_access.h"

#include <algorithm>

#include "probe/hcs08/hcs08_register_numbers.h"

namespace varnok::hcs08 {

namespace {

constexpr std::uint32_t kMask16 = 0xFFFF;
constexpr std::uint32_t kHighRegistersStart = 0x1800;
constexpr std::uint32_t kHighRegistersEnd = 0x183F;

// The addresses wrap as the accesses do: two bytes from $FFFF are checked as $FFFF and $0000.
bool touches_fifo(std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t a = (first + i) & 0xFFFF;
        if (a == kFifoHigh || a == kFifoLow) return true;
    }
    return false;
}

// `part(address, offset, length)` for each piece of the `size` bytes from `address` that lies
// within the space: past $FFFF a block goes on at $0000.
template <class Part>
void for_each_piece(std::uint32_t address, std::size_t size, Part&& part) {
    address &= kMask16;
    for (std::size_t offset = 0; offset < size;) {
        // With address $FFF0 and size $20, the first piece is $10 bytes at $FFF0 with offset 0,
        // the second $10 bytes at $0000 with offset $10. A size of 0 makes no call at all.
        const std::size_t length = std::min<std::size_t>(size - offset, 0x10000 - address);
        part(address, offset, length);
        offset += length;
        address = 0;
    }
}

}  // namespace

// Expects an address already brought into 16 bits; a larger one matches neither range.
bool is_register_area(std::uint32_t address) {
    return address <= 0x7F || (address >= kHighRegistersStart && address <= kHighRegistersEnd);
}

std::uint32_t Hcs08MemoryAccess::wrap(std::uint32_t address) const {
    const std::uint32_t mask = state_.parameter_mask();
    // For an all-ones mask, mask + 1 would wrap to 0 and the modulo below would divide by zero.
    // With mask $FFFF, address $12345 becomes $2345.
    if (mask == 0xFFFFFFFF) return address;
    return address % (mask + 1);
}

// A running target can change memory behind the cache, so nothing is cached then. Registers change
// by themselves and stay uncached unless one of the two register_caching flags is set; either one
// opens both register ranges.
bool Hcs08MemoryAccess::use_cache(std::uint32_t address) const {
    if (!cache_enabled_ || state_.target_running) return false;
    if (register_caching[0] || register_caching[1]) return true;
    return !is_register_area(address);
}

std::uint16_t Hcs08MemoryAccess::direct_byte(std::uint32_t address) {
    const auto a = static_cast<std::uint16_t>(address);
    // Reading the debug FIFO moves it on and would lose captured data, so these two addresses give
    // 0 without touching the target.
    if (a == kFifoHigh || a == kFifoLow) return 0;
    return static_cast<std::uint16_t>(core_.read_memory(a, AccessSize::byte).value_or(kReadFailed));
}

// Returns how many bytes from the start of the buffer are valid, which may be fewer than asked; 0
// means the block could not be read.
std::size_t Hcs08MemoryAccess::fill_line(std::uint32_t base, std::span<std::uint8_t> buffer) {
    // A line never runs past the end of the address space (it would wrap into the direct
    // page registers) nor, unless register areas may be cached, into the high-page
    // registers, whose reads can clear status flags.
    std::size_t n = buffer.size();
    n = std::min<std::size_t>(n, 0x10000 - (base & 0xFFFF));
    const bool registers_ok = register_caching[0] || register_caching[1];
    // A 32-byte line at $17F0 is cut to 16 bytes and ends at $17FF.
    if (!registers_ok && base < kHighRegistersStart)
        n = std::min<std::size_t>(n, kHighRegistersStart - base);
    const auto b = static_cast<std::uint16_t>(base);
    // A block read would run through the FIFO, so such a line is gathered by direct_byte, which
    // puts 0 in those places. The first unreadable byte ends the line; the bytes before it still
    // count.
    if (touches_fifo(base, static_cast<std::uint32_t>(n))) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = direct_byte(b + i);
            if (v > 0xFF) return i;
            buffer[i] = static_cast<std::uint8_t>(v);
        }
        return n;
    }
    if (!core_.read_block(b, buffer.first(n))) return 0;
    return n;
}

// A value above $FF means the read failed, which is why the result is wider than a byte.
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
    // An odd address, an address the cache may serve or a FIFO byte sends the read through
    // read_memory_byte. The high byte comes first: a word at $1235 is $1235 high and $1236 low.
    // Otherwise one access fetches both bytes, and a failure gives 0.
    const bool bytewise = (address & 1) != 0 ||
                          (cache_enabled_ && !state_.target_running && address > 79) ||
                          touches_fifo(address, 2);
    if (bytewise) {
        const std::uint16_t hi = read_memory_byte(address);
        const std::uint16_t lo = read_memory_byte(address + 1);
        return static_cast<std::uint16_t>((hi & 0xFF) << 8 | (lo & 0xFF));
    }
    return static_cast<std::uint16_t>(read_wrapped(address, AccessSize::word).value_or(0));
}

std::uint32_t Hcs08MemoryAccess::read_memory_long(std::uint32_t address) {
    address = wrap(address);
    // Each half decides again in read_memory_word how it is read, so an odd long ends up as four
    // byte reads.
    if ((cache_enabled_ && !state_.target_running && address > 79) || touches_fifo(address, 4)) {
        const std::uint32_t hi = read_memory_word(address);
        const std::uint32_t lo = read_memory_word(address + 2);
        return hi << 16 | lo;
    }
    return read_wrapped(address, AccessSize::longword).value_or(0);
}

void Hcs08MemoryAccess::write_memory_byte(std::uint32_t address, std::uint8_t value) {
    write_wrapped(address, AccessSize::byte, value);
    cache_.invalidate();
}

void Hcs08MemoryAccess::write_memory_word(std::uint32_t address, std::uint16_t value) {
    write_wrapped(address, AccessSize::word, value);
    cache_.invalidate();
}

void Hcs08MemoryAccess::write_memory_long(std::uint32_t address, std::uint32_t value) {
    write_wrapped(address, AccessSize::longword, value);
    cache_.invalidate();
}

// The layer sends a word or long as byte commands anyway: one that runs past $FFFF goes byte
// by byte, wrapping to $0000, as the same commands.
std::optional<std::uint32_t> Hcs08MemoryAccess::read_wrapped(std::uint32_t address, AccessSize size) {
    address &= kMask16;
    const auto n = static_cast<std::uint32_t>(size);
    // A word at $FFFE ends exactly at $10000 and still goes in one access; at $FFFF it is read as
    // $FFFF, then $0000. The numeric value of AccessSize serves as the byte count.
    if (address + n <= 0x10000) return core_.read_memory(address, size);
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto b = core_.read_memory((address + i) & kMask16, AccessSize::byte);
        if (!b) return std::nullopt;
        value = value << 8 | *b;
    }
    return value;
}

void Hcs08MemoryAccess::write_wrapped(std::uint32_t address, AccessSize size, std::uint32_t value) {
    address &= kMask16;
    const auto n = static_cast<std::uint32_t>(size);
    if (address + n <= 0x10000) {
        core_.write_memory(address, size, value);
        return;
    }
    // The highest byte goes first. A long at $FFFE puts bits 31 to 24 at $FFFE, then the rest at
    // $FFFF, $0000 and $0001, with shifts of 24, 16, 8 and 0.
    for (std::uint32_t i = 0; i < n; ++i)
        core_.write_memory((address + i) & kMask16, AccessSize::byte, value >> (8 * (n - 1 - i)) & 0xFF);
}

bool Hcs08MemoryAccess::read_block_wrapped(std::uint32_t address, std::span<std::uint8_t> out) {
    bool ok = true;
    for_each_piece(address, out.size(), [&](std::uint32_t at, std::size_t offset, std::size_t length) {
        // The read stands left of && so that a later piece is still fetched after an earlier one
        // failed.
        ok = core_.read_block(at, out.subspan(offset, length)) && ok;
    });
    return ok;
}

void Hcs08MemoryAccess::write_block_wrapped(std::uint32_t address, std::span<const std::uint8_t> data) {
    for_each_piece(address, data.size(), [&](std::uint32_t at, std::size_t offset, std::size_t length) {
        core_.write_block(at, data.subspan(offset, length));
    });
}

// Reads the aligned word holding the byte and picks a half: $1001 is the low byte of the word at
// $1000. Neither cache nor FIFO check applies.
std::uint16_t Hcs08MemoryAccess::read_target_byte(std::uint32_t address) {
    const std::uint32_t even = address & 0xFFFE;
    const auto word = core_.read_memory(even, AccessSize::word);
    if (!word) return kReadFailed;
    return (address & 1) ? (*word & 0xFF) : (*word >> 8);
}

// The neighbouring byte is written back with the value just read. False means that read failed and
// nothing was written; true means the write was issued.
bool Hcs08MemoryAccess::write_target_byte(std::uint32_t address, std::uint8_t value) {
    const std::uint32_t even = address & 0xFFFE;
    const auto word = core_.read_memory(even, AccessSize::word);
    if (!word) return false;
    const std::uint16_t w = (address & 1) ? static_cast<std::uint16_t>((*word & 0xFF00) | value)
                                          : static_cast<std::uint16_t>((*word & 0x00FF) | value << 8);
    core_.write_memory(even, AccessSize::word, w);
    cache_.invalidate();
    return true;
}

// ---- the debug module's raw access ----

std::uint8_t Hcs08RawAccess::read_bdc_status() {
    // A failed read looks like a status with no bit set.
    return static_cast<std::uint8_t>(core_.read_debug_register(hcs08_debug_register::kBdcscr).value_or(0));
}

void Hcs08RawAccess::write_bdc_control(std::uint8_t value) {
    core_.write_debug_register(hcs08_debug_register::kBdcscr, value);
}

void Hcs08RawAccess::write_bdc_breakpoint(std::uint16_t address) {
    core_.write_debug_register(hcs08_debug_register::kBkpt, address);
}

// Unlike direct_byte, this does read the FIFO addresses. A failed read gives 0.
std::uint8_t Hcs08RawAccess::read_byte_raw(std::uint16_t address) {
    return static_cast<std::uint8_t>(core_.read_memory(address, AccessSize::byte).value_or(0));
}

void Hcs08RawAccess::write_byte_raw(std::uint16_t address, std::uint8_t value) {
    core_.write_memory(address, AccessSize::byte, value);
}

std::uint16_t Hcs08RawAccess::read_word_raw(std::uint16_t address) {
    return static_cast<std::uint16_t>(core_.read_memory(address, AccessSize::word).value_or(0));
}

void Hcs08RawAccess::write_word_raw(std::uint16_t address, std::uint16_t value) {
    core_.write_memory(address, AccessSize::word, value);
}

}  // namespace varnok::hcs08
