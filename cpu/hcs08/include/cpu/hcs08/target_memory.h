#pragma once
// How the HCS08 CPU model reaches target memory and symbols. The session implements these
// over its cached reader and debug map; tests and benchmarks use FlatMemory.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnok::hcs08 {

// Results of a byte read besides 0..255.
inline constexpr std::uint16_t kBusError = 256;      // shown as "XX"
inline constexpr std::uint16_t kUnimplemented = 257; // shown as "UU"

class TargetMemory {
public:
    virtual ~TargetMemory() = default;
    // 0..255, kBusError or kUnimplemented; never throws for unreadable memory.
    virtual std::uint16_t read_memory_byte(std::uint32_t address) = 0;
};

class WritableTargetMemory : public TargetMemory {
public:
    virtual void write_memory_byte(std::uint32_t address, std::uint8_t value) = 0;
};

// Names addresses for listings (the debug map). An empty view means "no label here"; the
// caller then prints the address in hex.
class AddressNamer {
public:
    virtual ~AddressNamer() = default;
    virtual std::string_view label_at(std::uint32_t address) const = 0;
};

// 64 KB of target memory held in the host. Cells never written read as `fill`
// (unimplemented by default) so tests reach the "UU" and "XX" paths.
class FlatMemory final : public WritableTargetMemory {
public:
    explicit FlatMemory(std::uint16_t fill = kUnimplemented) { cells_.fill(fill); }
    std::uint16_t read_memory_byte(std::uint32_t address) override {
        return cells_[address & 0xFFFF];
    }
    void write_memory_byte(std::uint32_t address, std::uint8_t value) override {
        cells_[address & 0xFFFF] = value;
    }
    void load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) write_memory_byte(address++, b);
    }
    // Marks a cell unreadable (kBusError) or unimplemented (kUnimplemented).
    void set_cell(std::uint32_t address, std::uint16_t value) { cells_[address & 0xFFFF] = value; }

private:
    std::array<std::uint16_t, 0x10000> cells_{};
};

} // namespace varnok::hcs08
