#pragma once
// The ColdFire V1 debugger's target read cache: the ColdFire read cache (cf_read_cache.h)
// over the V1 core's target operations, under the V1 names.
//
// Peripheral space (0xFF8000 and up) is never cached: filling a line there would read
// neighbouring registers whose reads have side effects (received data, status flags).
#include <cstdint>

#include "probe/coldfire/cf_read_cache.h"
#include "probe/interface/debug_target.h"

namespace varnok::coldfire {

class Cfv1ReadCache {
public:
    static constexpr std::uint32_t kPeripheralSpace = 0xFF8000;

    // The core must outlive the cache.
    explicit Cfv1ReadCache(TargetOperations& core)
        : cache_(core, CfReadCacheOptions{kPeripheralSpace, 0xFFFFFF}) {}

    void set_enabled(bool on) { cache_.set_enabled(on); }
    bool enabled() const { return cache_.enabled(); }
    // The target runs: every read goes straight to it.
    void set_running(bool on) { cache_.set_running(on); }
    // Instruction fetches read program memory (by words); lines of one mode do not answer the
    // other, so a change drops them.
    void set_mode(AccessMode mode) { cache_.set_mode(mode); }
    AccessMode mode() const { return cache_.mode(); }
    void invalidate() { cache_.invalidate(); }

    // 0..255, or 256 for a bus error (access_failed() set accordingly).
    std::uint16_t cfv1_cached_read_byte(std::uint32_t address) { return cache_.read_byte(address); }
    std::uint16_t cfv1_cached_read_word(std::uint32_t address) { return cache_.read_word(address); }
    std::uint32_t cfv1_cached_read_long(std::uint32_t address) { return cache_.read_long(address); }
    std::uint16_t cfv1_read_memory_byte(std::uint32_t address) { return cfv1_cached_read_byte(address); }
    void cfv1_write_byte(std::uint32_t address, std::uint8_t value) { cache_.write_byte(address, value); }
    void cfv1_write_word(std::uint32_t address, std::uint16_t value) { cache_.write_word(address, value); }
    void cfv1_write_long(std::uint32_t address, std::uint32_t value) { cache_.write_long(address, value); }

    bool access_failed() const { return cache_.access_failed(); }
    const auto& stats() const { return cache_.stats(); }
    // The shared cache under these names (the debugger's windows read through it).
    CfReadCache& cache() { return cache_; }

private:
    CfReadCache cache_;
};

} // namespace varnok::coldfire
