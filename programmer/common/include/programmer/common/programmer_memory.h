#pragma once
// The programmer's reads of target memory: bytes, words and longs that respect the chosen
// module's address ranges and read paging, through a cache of 16 blocks of 1 KB (the one
// read-cache template) while a command or window enables it. Writes go straight through and
// drop the cache. An unreadable byte reads as 256, an address outside the module as 257.
#include <cstdint>
#include <functional>

#include "base/read_cache.h"
#include "programmer/common/module_access.h"

namespace varnok::programmer {

inline constexpr std::uint16_t kUnreadable = 256;
inline constexpr std::uint16_t kOutsideModule = 257;

struct ProgrammerMemoryOptions {
    // Addresses are taken modulo wrap + 1; 0xFFFFFFFF switches wrapping off.
    std::uint32_t wrap = 0xFFFFFFFF;
    // Words and longs below this address are never served from the cache.
    std::uint32_t uncached_below = 0;
};

class ProgrammerMemory {
public:
    using Cache = BlockReadCache<1024, 16, 16, std::uint16_t>;

    // `in_module` says whether the chip address belongs to the chosen module (always true
    // when no module with ranges is chosen).
    ProgrammerMemory(ModuleTarget& target, ModuleAccess& access, std::function<bool(std::uint32_t)> in_module,
                     ProgrammerMemoryOptions options = {});

    bool enabled = false;
    void invalidate() { cache_.invalidate(); }
    const ProgrammerMemoryOptions& options() const { return options_; }

    // 0..255, kUnreadable, or kOutsideModule (no target access then).
    std::uint16_t read_byte(std::uint32_t chip_address);
    std::uint16_t read_word(std::uint32_t chip_address);
    std::uint32_t read_long(std::uint32_t chip_address);
    void write_byte(std::uint32_t chip_address, std::uint8_t value);
    void write_word(std::uint32_t chip_address, std::uint16_t value);
    void write_long(std::uint32_t chip_address, std::uint32_t value);
    bool error() const { return error_; }
    const Cache::Stats& stats() const { return cache_.stats(); }

    // Enables the cache for a scope (and drops what it held), putting the previous state
    // back afterwards; `on` false keeps it off (an algorithm that forbids buffering).
    class Enabled {
    public:
        explicit Enabled(ProgrammerMemory& m, bool on = true) : memory_(m), was_(m.enabled) {
            m.enabled = on;
            m.invalidate();
        }
        ~Enabled() {
            memory_.enabled = was_;
            memory_.invalidate();
        }
        Enabled(const Enabled&) = delete;
        Enabled& operator=(const Enabled&) = delete;

    private:
        ProgrammerMemory& memory_;
        bool was_;
    };

private:
    std::uint32_t wrapped(std::uint32_t a) const {
        return options_.wrap == 0xFFFFFFFF ? a : a % (options_.wrap + 1);
    }
    std::size_t fill(std::uint32_t base, std::span<std::uint16_t> line);

    ModuleTarget& target_;
    ModuleAccess& access_;
    std::function<bool(std::uint32_t)> in_module_;
    ProgrammerMemoryOptions options_;
    Cache cache_;
    bool error_ = false;
};

} // namespace varnok::programmer
