#pragma once
// The ColdFire V2/V3/V4 debugger's target read cache: the ColdFire read cache
// (cf_read_cache.h) over the V2/V3/V4 core's target operations, under that build's names,
// with its address limit.
#include <cstdint>

#include "probe/coldfire/cf_read_cache.h"
#include "probe/interface/debug_target.h"

namespace varnok::coldfire {

class Cfv234ReadCache {
public:
    // The core must outlive the cache.
    explicit Cfv234ReadCache(TargetOperations& core) : cache_(core) {}

    // Switched on by the window refresh for the time of a redraw.
    void set_enabled(bool on) { cache_.set_enabled(on); }
    bool enabled() const { return cache_.enabled(); }
    // The target runs: every read goes straight to it.
    void set_running(bool on) { cache_.set_running(on); }
    // 1 = data space, 0 = program space.
    void set_access_space(AccessMode mode) { cache_.set_mode(mode); }
    AccessMode access_space() const { return cache_.mode(); }
    // Every command starts with data older than the last stop forgotten.
    void invalidate() { cache_.invalidate(); }
    // Addresses are taken modulo (limit + 1); 0xFFFFFFFF: none.
    void set_address_limit(std::uint32_t limit) { cache_.set_address_limit(limit); }

    std::uint16_t cfz_read_memory_byte(std::uint32_t address) { return cfz_cached_read_byte(address); }
    // 0..255, or 256 when the byte cannot be read.
    std::uint16_t cfz_cached_read_byte(std::uint32_t address) { return cache_.read_byte(address); }
    std::uint16_t cfz_cached_read_word(std::uint32_t address) { return cache_.read_word(address); }
    std::uint32_t cfz_cached_read_long(std::uint32_t address) { return cache_.read_long(address); }
    void cfz_write_byte(std::uint32_t address, std::uint8_t value) { cache_.write_byte(address, value); }
    void cfz_write_word(std::uint32_t address, std::uint16_t value) { cache_.write_word(address, value); }
    void cfz_write_long(std::uint32_t address, std::uint32_t value) { cache_.write_long(address, value); }

    bool access_failed() const { return cache_.access_failed(); }
    const auto& stats() const { return cache_.stats(); }
    // The shared cache under these names (the debugger's windows read through it).
    CfReadCache& cache() { return cache_; }

private:
    CfReadCache cache_;
};

} // namespace varnok::coldfire
