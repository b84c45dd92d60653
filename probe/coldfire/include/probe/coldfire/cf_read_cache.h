#pragma once
// The ColdFire debuggers' target read cache, one for the V1 and the V2/V3/V4 builds: windows
// read bytes, words and longs; while the cache is switched on and the target is halted, reads
// are answered from sixteen 64-byte lines (starting on 16-byte boundaries) filled by block
// reads, long first, then words and bytes for what failed, so that memory answering only
// narrow accesses is cached too. A byte that cannot be read reads as 256. Writes go to the
// target and drop the cache. Reads in program space (instruction fetches, by words) and in
// data space never share a line.
#include <cstdint>
#include <optional>
#include <span>

#include "base/read_cache.h"

namespace varnok::coldfire {

enum class AccessMode : std::uint8_t { data, program };

// The target accesses the cache needs, whatever the family's layer calls them.
class CfMemoryAccess {
public:
    virtual ~CfMemoryAccess() = default;
    virtual std::uint8_t read_data_byte(std::uint32_t address) = 0;
    virtual std::uint16_t read_data_word(std::uint32_t address) = 0;
    virtual std::uint32_t read_data_long(std::uint32_t address) = 0;
    virtual std::uint16_t read_prog_word(std::uint32_t address) = 0;
    virtual std::uint16_t read_next_prog_word(std::uint32_t address) = 0;
    virtual void write_data_byte(std::uint32_t address, std::uint8_t value) = 0;
    virtual void write_data_word(std::uint32_t address, std::uint16_t value) = 0;
    virtual void write_data_long(std::uint32_t address, std::uint32_t value) = 0;
    virtual void write_prog_word(std::uint32_t address, std::uint16_t value) = 0;
    // count bytes read by elements of `size`, a non-zero error byte for each byte that failed.
    virtual void get_data_block(std::uint32_t address, std::uint32_t count, unsigned size, std::uint8_t* data,
                                std::uint8_t* errors) = 0;
    // The last access failed (a bus error); the layer's own flag, which the cache also sets.
    virtual bool access_failed() const = 0;
    virtual void set_access_failed(bool failed) = 0;
    virtual void set_last_value(std::uint32_t value) = 0;
};

struct CfReadCacheOptions {
    // Addresses from here up (compared under the mask) are never cached: filling a line
    // there would read registers whose reads have side effects.
    std::optional<std::uint32_t> uncached_from;
    std::uint32_t uncached_mask = 0xFFFFFFFF;
};

class CfReadCache {
public:
    static constexpr std::uint16_t kUnreadable = 256;

    CfReadCache(CfMemoryAccess& target, CfReadCacheOptions options = {}) : target_(target), options_(options) {}

    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // The target runs: every read goes straight to it.
    void set_running(bool on) { running_ = on; }
    bool running() const { return running_; }
    // Lines of one space do not answer the other, so a change drops them.
    void set_mode(AccessMode mode);
    AccessMode mode() const { return mode_; }
    void invalidate() { lines_.invalidate(); }
    // Every address is first taken modulo (limit + 1); 0xFFFFFFFF: no limit.
    void set_address_limit(std::uint32_t limit) { limit_ = limit; }
    std::uint32_t address_limit() const { return limit_; }

    // 0..255, or 256 when the byte cannot be read (the target's failure flag set then).
    std::uint16_t read_byte(std::uint32_t address);
    // A word or long with an unreadable byte reads as 0 with the failure flag set.
    std::uint16_t read_word(std::uint32_t address);
    std::uint32_t read_long(std::uint32_t address);
    void write_byte(std::uint32_t address, std::uint8_t value);
    void write_word(std::uint32_t address, std::uint16_t value);
    void write_long(std::uint32_t address, std::uint32_t value);
    // The last read or write failed (the target layer's bus-error flag, which reads through
    // the cache set too).
    bool access_failed() const { return target_.access_failed(); }

    using Lines = BlockReadCache<64, 16, 16, std::uint16_t>;
    const Lines::Stats& stats() const { return lines_.stats(); }

private:
    std::uint32_t limited(std::uint32_t address) const {
        return limit_ == 0xFFFFFFFFu ? address : address % (limit_ + 1);
    }
    bool cacheable(std::uint32_t address) const;
    std::uint16_t byte_at(std::uint32_t address);
    std::uint16_t direct_byte(std::uint32_t address);
    std::uint16_t word_at(std::uint32_t address);
    std::size_t fill(std::uint32_t base, std::span<std::uint16_t> line);

    CfMemoryAccess& target_;
    CfReadCacheOptions options_;
    Lines lines_;
    bool enabled_ = false;
    bool running_ = false;
    AccessMode mode_ = AccessMode::data;
    std::uint32_t limit_ = 0xFFFFFFFFu;
};

} // namespace varnok::coldfire
