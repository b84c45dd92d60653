#pragma once
// The ColdFire debugger's target read cache: windows read bytes, words and longs; while the
// cache is switched on and the target is halted, reads are answered from sixteen 64-byte
// lines (starting on 16-byte boundaries) filled by block reads, long first, then words and
// bytes for what failed, so that memory answering only narrow accesses is cached too. A byte
// that gave a bus error reads as 256. Writes go to the target and drop the cache.
//
// Peripheral space (0xFF8000 and up) is never cached: filling a line there would read
// neighbouring registers whose reads have side effects (received data, status flags).
#include <cstdint>

#include "base/read_cache.h"
#include "probe/coldfire/cfv1_target.h"

namespace varnok::coldfire {

enum class AccessMode : std::uint8_t { data, program };

class Cfv1ReadCache {
public:
    explicit Cfv1ReadCache(Cfv1Target& target) : target_(target) {}

    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // The target runs: every read goes straight to it.
    void set_running(bool on) { running_ = on; }
    // Instruction fetches read program memory (by words); lines of one mode do not answer the
    // other, so a change drops them.
    void set_mode(AccessMode mode);
    AccessMode mode() const { return mode_; }
    void invalidate() { lines_.invalidate(); }

    // 0..255, or 256 for a bus error (the target's bus-error flag set accordingly).
    std::uint16_t cfv1_cached_read_byte(std::uint32_t address);
    std::uint16_t cfv1_cached_read_word(std::uint32_t address);
    std::uint32_t cfv1_cached_read_long(std::uint32_t address);
    std::uint16_t cfv1_read_memory_byte(std::uint32_t address) { return cfv1_cached_read_byte(address); }
    void cfv1_write_byte(std::uint32_t address, std::uint8_t value);
    void cfv1_write_word(std::uint32_t address, std::uint16_t value);
    void cfv1_write_long(std::uint32_t address, std::uint32_t value);

    const auto& stats() const { return lines_.stats(); }

    static constexpr std::uint32_t kPeripheralSpace = 0xFF8000;

private:
    bool cacheable(std::uint32_t address) const;
    std::uint16_t direct_byte(std::uint32_t address);
    std::size_t fill(std::uint32_t base, std::span<std::uint16_t> line);

    Cfv1Target& target_;
    BlockReadCache<64, 16, 16, std::uint16_t> lines_;
    bool enabled_ = false;
    bool running_ = false;
    AccessMode mode_ = AccessMode::data;
};

} // namespace varnok::coldfire
