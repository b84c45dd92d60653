#pragma once
// A small read cache in front of a slow target link: a fixed number of lines, each holding up
// to LineBytes bytes read from a base address aligned down to BaseAlign. Lines may overlap
// (a base aligned to 16 bytes with 64-byte lines); the first valid line that covers an
// address answers it. A miss refills the next line in round-robin order.
//
// One template serves every target: the HCS08 and ColdFire debuggers (64-byte lines) and the
// programmers (1 KB blocks). The owner decides what may be cached and supplies the fill.
// Cells are bytes unless the owner needs more per address (the ColdFire cache keeps 256 for a
// byte that gave a bus error, so its cells are 16 bits wide).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varnok {

template <std::size_t LineBytes, std::size_t LineCount, std::size_t BaseAlign = LineBytes,
          class Cell = std::uint8_t>
class BlockReadCache {
    static_assert(LineBytes > 0 && LineCount > 0);
    static_assert(BaseAlign > 0 && (BaseAlign & (BaseAlign - 1)) == 0, "alignment is a power of 2");
    static_assert(BaseAlign <= LineBytes);

public:
    static constexpr std::size_t line_bytes = LineBytes;
    static constexpr std::size_t line_count = LineCount;

    struct Stats {
        std::uint64_t hits = 0;
        std::uint64_t fills = 0;
    };

    // Marks every line stale; they are dropped at the next read.
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }

    static constexpr std::uint32_t line_base(std::uint32_t address) {
        return address & ~static_cast<std::uint32_t>(BaseAlign - 1);
    }

    // The byte at `address`. On a miss `fill(base, buffer)` reads from `base` into the
    // LineBytes buffer and returns how many bytes it read (it may read fewer, e.g. to stop
    // before a register area or the end of the address space; 0 means the read failed).
    // Nothing when the fill failed or did not reach the address.
    template <class Fill>
    std::optional<Cell> read(std::uint32_t address, Fill&& fill) {
        if (!valid_) {
            for (auto& line : lines_) line.length = 0;
            next_ = LineCount - 1;
            valid_ = true;
        }
        for (const auto& line : lines_) {
            if (line.length != 0 && line.base <= address && address - line.base < line.length) {
                ++stats_.hits;
                return line.data[address - line.base];
            }
        }
        next_ = (next_ + 1) % LineCount;
        Line& line = lines_[next_];
        line.base = line_base(address);
        line.length = 0;
        const std::size_t n = fill(line.base, std::span<Cell>(line.data));
        ++stats_.fills;
        line.length = n > LineBytes ? LineBytes : n;
        if (address - line.base >= line.length) return std::nullopt;
        return line.data[address - line.base];
    }

    const Stats& stats() const { return stats_; }
    void reset_stats() { stats_ = {}; }

private:
    struct Line {
        std::uint32_t base = 0;
        std::size_t length = 0;  // 0: not valid
        std::array<Cell, LineBytes> data{};
    };
    std::array<Line, LineCount> lines_{};
    std::size_t next_ = LineCount - 1;
    bool valid_ = false;
    Stats stats_;
};

}  // namespace varnok
