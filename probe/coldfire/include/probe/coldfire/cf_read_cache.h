#pragma once
// The ColdFire debuggers' target read cache, one for the V1 and the V2/V3/V4 builds, over the
// target operation table: windows read bytes, words and longs; while the cache is switched on
// and the target is halted, reads are answered from sixteen 64-byte lines (starting on
// 16-byte boundaries) filled by block reads, long first, then words and bytes for what
// failed, so that memory answering only narrow accesses is cached too. A byte that cannot be
// read reads as 256. Writes go to the target and drop the cache. Reads in program space
// (instruction fetches, by words) and in data space never share a line.
#include <cstdint>
#include <optional>
#include <span>

#include "base/read_cache.h"
#include "probe/interface/debug_target.h"

namespace varnok::coldfire {

enum class AccessMode : std::uint8_t { data, program };

struct CfReadCacheOptions {
    // Addresses from here up (compared under the mask) are never cached: filling a line
    // there would read registers whose reads have side effects.
    std::optional<std::uint32_t> uncached_from;
    std::uint32_t uncached_mask = 0xFFFFFFFF;
};

class CfReadCache {
public:
    static constexpr std::uint16_t kUnreadable = 256;

    explicit CfReadCache(TargetOperations& target, CfReadCacheOptions options = {})
        : target_(target), options_(options) {}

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

    // 0..255, or 256 when the byte cannot be read (access_failed() set then).
    std::uint16_t read_byte(std::uint32_t address);
    // A word or long with an unreadable byte reads as 0 with access_failed() set.
    std::uint16_t read_word(std::uint32_t address);
    std::uint32_t read_long(std::uint32_t address);
    void write_byte(std::uint32_t address, std::uint8_t value);
    void write_word(std::uint32_t address, std::uint16_t value);
    void write_long(std::uint32_t address, std::uint32_t value);
    // The last read or write through the cache failed (a bus error), whether the target
    // was asked or a line answered.
    bool access_failed() const { return failed_; }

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
    bool put_word(std::uint32_t address, std::uint16_t value);
    std::size_t fill(std::uint32_t base, std::span<std::uint16_t> line);

    TargetOperations& target_;
    CfReadCacheOptions options_;
    Lines lines_;
    bool enabled_ = false;
    bool running_ = false;
    bool failed_ = false;
    AccessMode mode_ = AccessMode::data;
    std::uint32_t limit_ = 0xFFFFFFFFu;
};

} // namespace varnok::coldfire
