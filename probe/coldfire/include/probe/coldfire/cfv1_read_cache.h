#pragma once
// The ColdFire V1 debugger's target read cache: the ColdFire read cache (cf_read_cache.h)
// over the V1 layer, under the V1 names.
//
// Peripheral space (0xFF8000 and up) is never cached: filling a line there would read
// neighbouring registers whose reads have side effects (received data, status flags).
#include <cstdint>

#include "probe/coldfire/cf_read_cache.h"
#include "probe/coldfire/cfv1_target.h"

namespace varnok::coldfire {

// The V1 layer's accesses as the cache sees them.
class Cfv1MemoryAccess final : public CfMemoryAccess {
public:
    explicit Cfv1MemoryAccess(Cfv1Target& target) : t_(target) {}
    std::uint8_t read_data_byte(std::uint32_t a) override { return t_.cfv1_read_data_byte(a); }
    std::uint16_t read_data_word(std::uint32_t a) override { return t_.cfv1_read_data_word(a); }
    std::uint32_t read_data_long(std::uint32_t a) override { return t_.cfv1_read_data_long(a); }
    std::uint16_t read_prog_word(std::uint32_t a) override { return t_.cfv1_read_prog_word(a); }
    std::uint16_t read_next_prog_word(std::uint32_t a) override { return t_.cfv1_read_next_prog_word(a); }
    void write_data_byte(std::uint32_t a, std::uint8_t v) override { t_.cfv1_write_data_byte(a, v); }
    void write_data_word(std::uint32_t a, std::uint16_t v) override { t_.cfv1_write_data_word(a, v); }
    void write_data_long(std::uint32_t a, std::uint32_t v) override { t_.cfv1_write_data_long(a, v); }
    void write_prog_word(std::uint32_t a, std::uint16_t v) override { t_.cfv1_write_prog_word(a, v); }
    void get_data_block(std::uint32_t a, std::uint32_t count, unsigned size, std::uint8_t* data,
                        std::uint8_t* errors) override {
        t_.cfv1_get_data_block(a, count, size, data, errors);
    }
    bool access_failed() const override { return t_.bus_error; }
    void set_access_failed(bool failed) override { t_.bus_error = failed; }
    void set_last_value(std::uint32_t value) override { t_.last_value = value; }

private:
    Cfv1Target& t_;
};

class Cfv1ReadCache {
public:
    static constexpr std::uint32_t kPeripheralSpace = 0xFF8000;

    explicit Cfv1ReadCache(Cfv1Target& target)
        : access_(target), cache_(access_, CfReadCacheOptions{kPeripheralSpace, 0xFFFFFF}) {}

    void set_enabled(bool on) { cache_.set_enabled(on); }
    bool enabled() const { return cache_.enabled(); }
    // The target runs: every read goes straight to it.
    void set_running(bool on) { cache_.set_running(on); }
    // Instruction fetches read program memory (by words); lines of one mode do not answer the
    // other, so a change drops them.
    void set_mode(AccessMode mode) { cache_.set_mode(mode); }
    AccessMode mode() const { return cache_.mode(); }
    void invalidate() { cache_.invalidate(); }

    // 0..255, or 256 for a bus error (the target's bus-error flag set accordingly).
    std::uint16_t cfv1_cached_read_byte(std::uint32_t address) { return cache_.read_byte(address); }
    std::uint16_t cfv1_cached_read_word(std::uint32_t address) { return cache_.read_word(address); }
    std::uint32_t cfv1_cached_read_long(std::uint32_t address) { return cache_.read_long(address); }
    std::uint16_t cfv1_read_memory_byte(std::uint32_t address) { return cfv1_cached_read_byte(address); }
    void cfv1_write_byte(std::uint32_t address, std::uint8_t value) { cache_.write_byte(address, value); }
    void cfv1_write_word(std::uint32_t address, std::uint16_t value) { cache_.write_word(address, value); }
    void cfv1_write_long(std::uint32_t address, std::uint32_t value) { cache_.write_long(address, value); }

    const auto& stats() const { return cache_.stats(); }
    // The shared cache under these names (the debugger's windows read through it).
    CfReadCache& cache() { return cache_; }

private:
    Cfv1MemoryAccess access_;
    CfReadCache cache_;
};

} // namespace varnok::coldfire
