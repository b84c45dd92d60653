#pragma once
// Target memory as the HCS08 debugger's windows and commands read and write it, through the
// target operation table: byte, word and long access with the address wrapped to the
// target's space, a read cache while a window redraws, register areas read directly, and the
// debug module's FIFO never read.
#include <cstdint>
#include <optional>
#include <span>

#include "cpu/hcs08/debug_module.h"
#include "cpu/hcs08/target_memory.h"
#include "session/target_commands/target_session.h"
#include "base/session_state.h"
#include "base/read_cache.h"
#include "probe/interface/debug_target.h"

namespace varnok::hcs08 {

// A byte read the target reported unreadable.
inline constexpr std::uint16_t kReadFailed = 0x100;

// 16 lines of 64 bytes with bases aligned to 16 bytes.
using Hcs08ReadCache = BlockReadCache<64, 16, 16>;

// The debug module's FIFO registers advance when read.
inline constexpr std::uint16_t kFifoHigh = 0x1814;
inline constexpr std::uint16_t kFifoLow = 0x1815;

// Direct page registers and the high-page registers that reads may change.
bool is_register_area(std::uint32_t address);

class Hcs08MemoryAccess final : public TargetMemoryAccess, public WritableTargetMemory {
public:
    Hcs08MemoryAccess(SessionState& state, TargetOperations& core) : state_(state), core_(core) {}

    // ---- ReadCacheControl ----
    bool cache_enabled() const override { return cache_enabled_; }
    void set_cache_enabled(bool on) override { cache_enabled_ = on; }
    void invalidate_cache() override { cache_.invalidate(); }
    bool cache_valid() const { return cache_.valid(); }

    // Windows that show registers set these so their redraw caches register areas too.
    bool register_caching[2] = {false, false};

    // ---- reads (the address is first wrapped by the parameter mask) ----
    // 0..255, or kReadFailed (0x100) when the target reported the byte unreadable.
    std::uint16_t read_memory_byte(std::uint32_t address) override;
    std::uint16_t read_memory_byte_value(std::uint32_t address) { return read_memory_byte(address); }
    std::uint16_t read_memory_word(std::uint32_t address) override;
    std::uint32_t read_memory_long(std::uint32_t address) override;

    // ---- writes go straight to the target and empty the cache ----
    void write_memory_byte(std::uint32_t address, std::uint8_t value) override;
    void write_memory_word(std::uint32_t address, std::uint16_t value) override;
    void write_memory_long(std::uint32_t address, std::uint32_t value) override;

    // ---- breakpoint bytes: always through aligned word accesses, never the cache ----
    // The byte at `address` out of the word at the even address below; kReadFailed when
    // that word was unreadable.
    std::uint16_t read_target_byte(std::uint32_t address);
    // Reads that word, replaces one byte and writes the word back. False when the word
    // could not be read (nothing is written then, so the neighbour byte is never guessed).
    bool write_target_byte(std::uint32_t address, std::uint8_t value);

    // ---- the table's accesses with 16-bit addresses: higher bits dropped, and an access
    // that runs past $FFFF goes on at $0000; the cache is neither read nor emptied ----
    std::optional<std::uint32_t> read_wrapped(std::uint32_t address, AccessSize size);
    void write_wrapped(std::uint32_t address, AccessSize size, std::uint32_t value);
    // False when a byte could not be read.
    bool read_block_wrapped(std::uint32_t address, std::span<std::uint8_t> out);
    void write_block_wrapped(std::uint32_t address, std::span<const std::uint8_t> data);

    const Hcs08ReadCache::Stats& cache_stats() const { return cache_.stats(); }
    TargetOperations& core() { return core_; }

private:
    std::uint32_t wrap(std::uint32_t address) const;
    bool use_cache(std::uint32_t address) const;
    std::uint16_t direct_byte(std::uint32_t address);
    std::size_t fill_line(std::uint32_t base, std::span<std::uint8_t> buffer);

    SessionState& state_;
    TargetOperations& core_;
    Hcs08ReadCache cache_;
    bool cache_enabled_ = false;
};

// The debug module's raw access through the table, past the read cache: the background
// debug controller's status/control and breakpoint registers, and memory by byte and word.
class Hcs08RawAccess final : public BackgroundDebugPort {
public:
    explicit Hcs08RawAccess(TargetOperations& core) : core_(core) {}
    std::uint8_t read_bdc_status() override;
    void write_bdc_control(std::uint8_t value) override;
    void write_bdc_breakpoint(std::uint16_t address) override;
    std::uint8_t read_byte_raw(std::uint16_t address) override;
    void write_byte_raw(std::uint16_t address, std::uint8_t value) override;
    std::uint16_t read_word_raw(std::uint16_t address) override;
    void write_word_raw(std::uint16_t address, std::uint16_t value) override;

private:
    TargetOperations& core_;
};

}  // namespace varnok::hcs08
