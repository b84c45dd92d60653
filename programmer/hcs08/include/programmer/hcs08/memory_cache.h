#pragma once
// The programmer's reads of target memory: bytes, words and longs that respect the chosen
// module's address ranges and read paging, through a cache of 16 blocks of 1 KB (the one
// read-cache template) while a command or window enables it. Writes go straight through and
// drop the cache.
#include <cstdint>
#include <functional>

#include "base/read_cache.h"

namespace varnok::hcs08::bdm {
class Hcs08Bdm;
}

namespace varnok::programmer::hcs08 {

namespace bdm = ::varnok::hcs08::bdm;

class ModuleAccess;

inline constexpr std::uint16_t kUnreadable = 256;
inline constexpr std::uint16_t kOutsideModule = 257;

class ProgrammerMemory {
public:
    using Cache = BlockReadCache<1024, 16, 16, std::uint16_t>;

    // `in_module` says whether the chip address belongs to the chosen module (always true
    // when no module with ranges is chosen).
    ProgrammerMemory(bdm::Hcs08Bdm& bdm, ModuleAccess& access, std::function<bool(std::uint32_t)> in_module);

    // Addresses are taken modulo wrap + 1; 0xFFFFFFFF switches wrapping off.
    std::uint32_t wrap = 0xFFFFF;
    bool enabled = false;
    void invalidate() { cache_.invalidate(); }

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
    // back afterwards.
    class Enabled {
    public:
        explicit Enabled(ProgrammerMemory& m) : memory_(m), was_(m.enabled) {
            m.enabled = true;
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
    std::uint32_t wrapped(std::uint32_t a) const { return wrap == 0xFFFFFFFF ? a : a % (wrap + 1); }
    std::size_t fill(std::uint32_t base, std::span<std::uint16_t> line);

    bdm::Hcs08Bdm& bdm_;
    ModuleAccess& access_;
    std::function<bool(std::uint32_t)> in_module_;
    Cache cache_;
    bool error_ = false;
};

} // namespace varnok::programmer::hcs08
