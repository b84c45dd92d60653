/*
 * Drives the HCS08 memory access layer against a fake target and judges caching by the target's
 * own transfer counters, not just by the bytes returned. Each test starts with new state, so
 * counts begin at zero and are absolute totals. Cached reads fetch a 16-byte line in one block
 * transfer, while uncached reads cost one byte transfer each. Register areas, the FIFO, the end of
 * memory and unreadable addresses are the exceptions pinned down here.
 */
#include <gtest/gtest.h>

#include "fake_target.h"
#include "session/hcs08/memory_access.h"

namespace varnok::hcs08::testing {
namespace {


class MemoryAccessTest : public ::testing::Test {
protected:
    SessionState state;
    FakeHcs08 target;
    Hcs08MemoryAccess memory{state, target};
};

TEST_F(MemoryAccessTest, TwoReadsInOneRedrawCostOneTransferUntilAWrite) {
    target.poke(0x200, 0x12);
    memory.set_cache_enabled(true);
    EXPECT_EQ(memory.read_memory_byte(0x200), 0x12);
    EXPECT_EQ(memory.read_memory_byte(0x201), 0x00);
    EXPECT_EQ(target.block_reads, 1u);
    EXPECT_EQ(target.byte_reads, 0u);
    memory.write_memory_byte(0x201, 0x34);
    EXPECT_EQ(memory.read_memory_byte(0x201), 0x34);
    EXPECT_EQ(target.block_reads, 2u);
    // Uncached reads go to the target every time.
    memory.set_cache_enabled(false);
    memory.read_memory_byte(0x200);
    memory.read_memory_byte(0x200);
    EXPECT_EQ(target.byte_reads, 2u);
}

TEST_F(MemoryAccessTest, FifoIsNeverRead) {
    for (bool cached : {false, true}) {
        memory.set_cache_enabled(cached);
        // Without this flag the 0x1800 area would bypass the cache even in the second round, and
        // the cached path would go untested.
        memory.register_caching[0] = cached;
        memory.invalidate_cache();
        EXPECT_EQ(memory.read_memory_byte(0x1814), 0);
        EXPECT_EQ(memory.read_memory_byte(0x1815), 0);
        EXPECT_EQ(memory.read_memory_word(0x1814), 0);
        EXPECT_EQ(memory.read_memory_long(0x1812), 0u);
        memory.read_memory_byte(0x1800);  // a cached line over the FIFO
    }
    EXPECT_EQ(target.fifo_reads, 0u);
}

TEST_F(MemoryAccessTest, RegisterAreasAreReadDirectlyUnlessAWindowAsks) {
    memory.set_cache_enabled(true);
    memory.read_memory_byte(0x1800);
    memory.read_memory_byte(0x1800);
    memory.read_memory_byte(0x0010);
    // Two reads of 0x1800 and one of 0x0010 make three transfers, so neither area used a line.
    EXPECT_EQ(target.byte_reads, 3u);
    EXPECT_EQ(target.block_reads, 0u);
    memory.register_caching[1] = true;
    memory.read_memory_byte(0x0010);
    memory.read_memory_byte(0x0011);
    EXPECT_EQ(target.block_reads, 1u);
    EXPECT_EQ(target.byte_reads, 3u);
}

TEST_F(MemoryAccessTest, AddressesWrapAtTheParameterMask) {
    target.poke(0x0005, 0xAB);
    EXPECT_EQ(memory.read_memory_byte(0x10005), 0xAB);
    // The word at 0xFFFF takes its low byte from 0x0000.
    target.poke(0xFFFF, 0x11);
    target.poke(0x0000, 0x22);
    // Words are big-endian: 0x11 becomes the high byte and 0x22 the low one.
    EXPECT_EQ(memory.read_memory_word(0xFFFF), 0x1122);
}

TEST_F(MemoryAccessTest, CacheLinesStopBeforeRegistersAndTheEndOfMemory) {
    memory.set_cache_enabled(true);
    memory.read_memory_byte(0xFFF5);
    // 0xFFF5 rounds down to 0xFFF0, and 16 bytes from there end exactly at 0xFFFF.
    EXPECT_EQ(target.last_block_address, 0xFFF0);
    EXPECT_EQ(target.last_block_size, 16u);  // never wraps into the direct page
    memory.read_memory_byte(0x17F5);
    EXPECT_EQ(target.last_block_address, 0x17F0);
    EXPECT_EQ(target.last_block_size, 16u);  // never runs into 0x1800
}

TEST_F(MemoryAccessTest, UnreadableBytesGive0x100) {
    for (bool cached : {false, true}) {
        memory.set_cache_enabled(cached);
        EXPECT_EQ(memory.read_memory_byte(0x2000), kReadFailed);
    }
}

TEST_F(MemoryAccessTest, BreakpointBytesGoThroughWordsAndKeepTheNeighbour) {
    target.poke(0x300, 0xAA);
    target.poke(0x301, 0xBB);
    EXPECT_EQ(memory.read_target_byte(0x301), 0xBB);
    // The byte at 0x301 is the low half of the word at 0x300, so 0xAABB has to become 0xAA82.
    EXPECT_TRUE(memory.write_target_byte(0x301, 0x82));
    EXPECT_EQ(target.peek(0x300), 0xAA);
    EXPECT_EQ(target.peek(0x301), 0x82);
    EXPECT_FALSE(memory.write_target_byte(0x2001, 0x82));  // unreadable word: nothing written
}

}  // namespace
}  // namespace varnok::hcs08::testing
