#pragma once
// How the ColdFire CPU model reaches target memory and symbols. The session implements these
// over the target read cache (program-memory path) and the map facade; tests and benchmarks
// use ImageMemory.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace varnok::coldfire {

// A word read that failed (the target layer's bus-error flag).
inline constexpr std::uint32_t kBusError = 0x10000;

class CodeMemory {
public:
    virtual ~CodeMemory() = default;
    // The big-endian word at `address` (0..0xFFFF), or kBusError; never throws.
    virtual std::uint32_t read_code_word(std::uint32_t address) = 0;
};

class WritableCodeMemory : public CodeMemory {
public:
    // Writes one word at `address` in program mode; false when the target refused it.
    virtual bool write_code_word(std::uint32_t address, std::uint16_t value) = 0;
    // Called once before a patch is written, so cached target memory is read again.
    virtual void invalidate_cache() {}
};

// Names addresses for listings (the debug map). An empty view means "no label here"; the
// caller then prints the address in hex.
class AddressNamer {
public:
    virtual ~AddressNamer() = default;
    virtual std::string_view label_at(std::uint32_t address) const = 0;
};

// A block of target memory held in the host, starting at `base`. Reads outside it, and odd
// addresses that straddle its end, fail as a bus error would.
class ImageMemory final : public WritableCodeMemory {
public:
    explicit ImageMemory(std::uint32_t base = 0, std::size_t size = 0, std::uint8_t fill = 0xFF)
        : base_(base), bytes_(size, fill) {}

    std::uint32_t read_code_word(std::uint32_t address) override {
        const std::uint32_t offset = address - base_;
        if (offset >= bytes_.size() || bytes_.size() - offset < 2) return kBusError;
        return static_cast<std::uint32_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
    }
    bool write_code_word(std::uint32_t address, std::uint16_t value) override {
        const std::uint32_t offset = address - base_;
        if (offset >= bytes_.size() || bytes_.size() - offset < 2) return false;
        bytes_[offset] = static_cast<std::uint8_t>(value >> 8);
        bytes_[offset + 1] = static_cast<std::uint8_t>(value);
        return true;
    }
    // Copies `bytes` to `address`; the part outside the image is dropped.
    void load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) {
            const std::uint32_t offset = address++ - base_;
            if (offset < bytes_.size()) bytes_[offset] = b;
        }
    }
    void load_words(std::uint32_t address, std::span<const std::uint16_t> words) {
        for (std::uint16_t w : words) {
            const std::uint8_t pair[2] = {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
            load(address, pair);
            address += 2;
        }
    }
    std::uint32_t base() const { return base_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::uint32_t base_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace varnok::coldfire
