/*
 * Checks when a block cache answers from memory and when it calls the fill function it is given.
 * Counting the fills tells a hit from a miss.
 */
#include <gtest/gtest.h>

#include <span>

#include "base/read_cache.h"

namespace varnok {
namespace {

// Sixteen lines fit. The read of 0x3000 evicts 0x1000, although that was just read again, so the
// order of filling decides and not the last use. 0x1100 still hits at 17 fills, and 0x1000 needs
// the 18th.
TEST(BlockReadCache, SeventeenthLineReplacesTheFirstFilled) {
    BlockReadCache<64, 16, 16> cache;
    int fills = 0;
    auto fill = [&](std::uint32_t base, std::span<std::uint8_t> buf) {
        ++fills;
        for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(base + i);
        return buf.size();
    };
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(cache.read(0x1000 + i * 0x100, fill), static_cast<std::uint8_t>(0x1000 + i * 0x100));
    EXPECT_EQ(fills, 16);
    cache.read(0x1000, fill);  // still there
    EXPECT_EQ(fills, 16);
    cache.read(0x3000, fill);  // 17th: replaces the line of 0x1000
    cache.read(0x1100, fill);
    EXPECT_EQ(fills, 17);
    cache.read(0x1000, fill);
    EXPECT_EQ(fills, 18);
    cache.invalidate();
    cache.read(0x1100, fill);
    EXPECT_EQ(fills, 19);
}

// The count returned by the fill limits what is valid: with 1, address 0x10 has a value and 0x11
// has none.
TEST(BlockReadCache, ShortFillAnswersOnlyWhatItRead) {
    BlockReadCache<64, 4, 16> cache;
    auto fill = [](std::uint32_t, std::span<std::uint8_t> buf) {
        buf[0] = 7;
        return std::size_t{1};
    };
    EXPECT_EQ(cache.read(0x10, fill), 7);
    EXPECT_FALSE(cache.read(0x11, fill).has_value());
    auto failing = [](std::uint32_t, std::span<std::uint8_t>) { return std::size_t{0}; };
    EXPECT_FALSE(cache.read(0x500, failing).has_value());
}

}  // namespace
}  // namespace varnok
