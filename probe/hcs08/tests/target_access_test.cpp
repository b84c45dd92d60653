/*
 * Checks memory, register, security and run-control commands against a fake cable that keeps the
 * target's memory and registers and logs the packets it gets. The tests call the command layer and
 * then look at both ends: the bytes that arrived in the fake memory, and how many packets of which
 * kind it took to move them. Packet counts hold only from the last clearing of the log, so tests
 * clear it just before the transfer they measure. Faults are placed by packet number, counted from
 * the packets already sent, and the recovery counter adds up over a whole test.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "rig.h"

namespace varnok::hcs08::bdm {
namespace {

using testing::Rig;
using Bytes = std::vector<std::uint8_t>;

// Starts each test from a connected target. The log is cleared after the connection, so that
// packet counts cover only what the test itself sends.
struct Connected : ::testing::Test {
    Rig rig;
    void SetUp() override {
        ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
        rig.cable.log.clear();
    }
};

TEST_F(Connected, InitLeavesTheTargetHaltedAtTheResetVectorWithInterruptsMasked) {
    EXPECT_EQ(rig.cable.pc, 0xE000);
    EXPECT_EQ(rig.bdm.bdc().registers().pc, 0xE000);
    // Bit 3 of the HCS08 condition code register is the interrupt mask.
    EXPECT_TRUE(rig.cable.ccr & 0x08);
    EXPECT_EQ(rig.cable.bdcscr & 0xC8, 0xC8);  // enabled, active, bus clock
    EXPECT_TRUE(rig.cable.divider_ok());
    EXPECT_TRUE(rig.has_line("USB HCS08/HCS12 ORVANE detected - Flash Version 5.10"));
}

// A word at 0xFFFF takes its high byte from 0xFFFF and its low byte from 0x0000. The long at
// 0xFFFE has two bytes on each side of the wrap, high byte first.
TEST_F(Connected, BytesWordsAndLongsWrapAt16Bits) {
    rig.cable.mem[0xFFFF] = 0xAB;
    rig.cable.mem[0x0000] = 0xCD;
    EXPECT_EQ(rig.bdm.bdc().bdm_read_word(0xFFFF), 0xABCD);
    rig.bdm.bdc().bdm_write_long(0xFFFE, 0x11223344);
    EXPECT_EQ(rig.cable.mem[0xFFFE], 0x11);
    EXPECT_EQ(rig.cable.mem[0xFFFF], 0x22);
    EXPECT_EQ(rig.cable.mem[0x0000], 0x33);
    EXPECT_EQ(rig.cable.mem[0x0001], 0x44);
    EXPECT_EQ(rig.bdm.bdc().bdm_read_long(0xFFFE), 0x11223344u);
    EXPECT_EQ(rig.bdm.codec().reply_word(), 0x11223344u);
}

TEST_F(Connected, RegistersRoundTripInTheirOrder) {
    rig.bdm.bdc().set_registers(BdmRegisters{0x12, 0x34, 0x56, 0x6B, 0xE123, 0x0456});
    rig.bdm.bdc().bdm_write_registers();
    const Bytes firsts = [&] {
        Bytes b;
        for (const auto& p : rig.cable.log) b.push_back(p[0]);
        return b;
    }();
    // Five packets carry six values, because H and X travel in one command (0x4C). The order is
    // PC, SP, CCR, A, then HX.
    EXPECT_EQ(firsts, (Bytes{0x4B, 0x4F, 0x49, 0x48, 0x4C}));
    // Clears the host's copy, so the values compared below can only have come back from the
    // target.
    rig.bdm.bdc().set_registers(BdmRegisters{});
    rig.bdm.bdc().bdm_read_registers();
    EXPECT_EQ(rig.bdm.bdc().registers(), (BdmRegisters{0x12, 0x34, 0x56, 0x6B, 0xE123, 0x0456}));
}

// The last two fields are expected packet counts: block writes (0x07, 4) and single-byte writes
// (0xC0).
struct BlockCase {
    int major;
    std::uint16_t address;
    std::size_t length;
    int block_escapes;
    int single_writes;
};

// With 1040-byte chunks, 4096 bytes take three full chunks (3120 bytes) and one of 976, hence four
// escapes. The case at 0xFFF0 puts 16 bytes up to 0xFFFF and 16 more from 0x0000. Each case needs
// its own rig, as the cable's version has to be set before the connection identifies it.
TEST(BlockWrite, ChunksAndOddBytesByCableClass) {
    const BlockCase cases[] = {
        {5, 0x0100, 101, 1, 0},    // class 5 takes odd blocks whole
        {4, 0x0100, 101, 1, 1},    // class 4: byte 101 alone, then 100 in one block
        {5, 0x0100, 4096, 4, 0},   // 1040-byte chunks
        {5, 0xFFF0, 0x20, 1, 0},   // across the 0xFFFF wrap
        {5, 0x0100, 1, 1, 0},
        {4, 0x0100, 1, 0, 1},
    };
    for (const BlockCase& c : cases) {
        Rig rig;
        rig.cable.major = c.major;
        rig.cable.minor = c.major == 4 ? 10 : 10;
        ASSERT_TRUE(rig.bdm.connection().init_interface_after_open());
        rig.cable.log.clear();
        Bytes data(c.length);
        std::iota(data.begin(), data.end(), std::uint8_t{1});
        rig.bdm.bdc().bdm_write_block(c.address, data);
        EXPECT_EQ(rig.count(0x07, 4), c.block_escapes) << c.major << " " << c.length;
        EXPECT_EQ(rig.count(0xC0), c.single_writes) << c.major << " " << c.length;
        for (std::size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(rig.cable.mem[static_cast<std::uint16_t>(c.address + i)], data[i]) << i;
    }
}

// An odd length costs one single read and leaves an even block: 3 bytes are 1 + 2, and 0x21 bytes
// are 1 + 32. Length zero must send nothing at all.
TEST_F(Connected, BlockReadsSplitOddBytesAndChunks) {
    for (int i = 0; i < 0x10000; ++i) rig.cable.mem[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    struct Case {
        std::uint16_t address;
        std::size_t length;
        int escapes;
        int singles;
    } cases[] = {{0x0100, 2, 1, 0}, {0x0100, 0, 0, 0}, {0x0100, 3, 1, 1}, {0x0100, 4096, 8, 0}, {0xFFF1, 0x21, 1, 1}};
    // The test reads FOPT with a 0xE0 packet, which would otherwise be counted among the first
    // case's single reads.
    rig.bdm.bdc().target_is_secured();  // the security test comes once, before the first block
    for (const Case& c : cases) {
        rig.cable.log.clear();
        Bytes out(c.length, 0xEE);
        rig.bdm.bdc().bdm_read_block(c.address, out);
        EXPECT_EQ(rig.count(0x07, 5), c.escapes) << c.address << " " << c.length;
        EXPECT_EQ(rig.count(0xE0), c.singles) << c.length;
        for (std::size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(out[i], rig.cable.mem[static_cast<std::uint16_t>(c.address + i)]) << c.address << "+" << i;
    }
}

TEST_F(Connected, SecuredTargetFallsBackToSingleBytes) {
    rig.cable.secured = true;
    rig.cable.mem[0x1821] = 0xFF;
    // Drops the answer kept from before, so that the next transfer reads the FOPT value set above.
    rig.bdm.bdc().security_stale();
    // Filled with 0x11 so that the zeros expected below prove the buffer was written.
    Bytes out(8, 0x11);
    rig.bdm.bdc().bdm_read_block(0x0100, out);
    EXPECT_EQ(rig.count(0x07, 5), 0);
    EXPECT_EQ(out, Bytes(8, 0));  // what a secured part gives, not the cable's block garbage
    rig.bdm.bdc().bdm_write_block(0x0100, Bytes(4, 0x77));
    EXPECT_EQ(rig.count(0x07, 4), 0);
    // FOPT was read once for both transfers.
    int fopt_reads = 0;
    for (const auto& p : rig.cable.log)
        if (p == Bytes{0xE0, 0x18, 0x21}) ++fopt_reads;
    EXPECT_EQ(fopt_reads, 1);
}

TEST_F(Connected, SecurityIsReadAgainAfterGo) {
    // Only the two lowest bits decide: 10 means unsecured (0xFE, 0x02), while 11 and 00 mean
    // secured (0xFF, 0xFC). The upper bits have no say.
    const std::pair<std::uint8_t, bool> cases[] = {{0xFE, false}, {0xFF, true}, {0xFC, true}, {0x02, false}};
    for (auto [fopt, secured] : cases) {
        rig.cable.mem[0x1821] = fopt;
        rig.bdm.run().bdm_go();
        EXPECT_EQ(rig.bdm.bdc().target_is_secured(), secured) << int(fopt);
        rig.cable.mem[0x1821] = 0xFE;
        EXPECT_EQ(rig.bdm.bdc().target_is_secured(), secured);  // cached until the next GO
        // Puts the fake target back into active background by hand, so the next round's GO starts
        // from a halted target.
        rig.cable.bdcscr |= 0x40;
        rig.cable.running = false;
    }
}

TEST_F(Connected, WaitActiveOnARunningTargetGivesUpAfter200Reads) {
    rig.bdm.run().bdm_go();
    EXPECT_FALSE(rig.cable.bdcscr & 0x40);
    rig.cable.log.clear();
    EXPECT_FALSE(rig.bdm.run().bdm_wait_active());
    EXPECT_EQ(rig.count(0xE4), 200);
    rig.cable.halt_after_polls = 5;
    // The polls of the run that gave up were counted too; without the reset, the halt after 5
    // would not be measured from here.
    rig.cable.polls_while_running = 0;
    EXPECT_TRUE(rig.bdm.run().bdm_wait_active());
}

// The 3000 bytes go out as 1040 + 1040 + 920, and the fault falls inside that run. One recovery
// must be enough, with all the data in place.
TEST_F(Connected, BlockTransfersRecoverFromALostChunk) {
    Bytes data(3000);
    std::iota(data.begin(), data.end(), std::uint8_t{9});
    rig.cable.fault = testing::Fault::drop_status;
    rig.cable.fault_at_packet = static_cast<int>(rig.cable.packets) + 3;
    rig.bdm.bdc().bdm_write_block(0x0200, data);
    for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(rig.cable.mem[0x200 + i], data[i]);
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 1u);
    // Settles the security question before the fault is placed, so the packet it counts to belongs
    // to the block read and not to the FOPT read.
    rig.bdm.bdc().target_is_secured();
    Bytes back(3000);
    rig.cable.fault = testing::Fault::short_reply;
    rig.cable.fault_at_packet = static_cast<int>(rig.cable.packets) + 2;
    rig.bdm.bdc().bdm_read_block(0x0200, back);
    EXPECT_EQ(back, data);
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, 2u);
}

// A block's reply words that are waiting are read at once; a read that hands over half a
// word fails that word as a read of it alone would, and the chunk is read again.
TEST_F(Connected, BlockReadsTakeWaitingWordsAndRecoverFromAHalfWord) {
    for (int i = 0; i < 0x10000; ++i) rig.cable.mem[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    rig.bdm.bdc().target_is_secured();
    const auto recoveries = rig.bdm.codec().stats().recoveries;
    // Reply words are two bytes. 0 leaves the reads whole, 6 cuts between two words and 5 cuts
    // through the third, so only 5 may cost a recovery.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{6}}) {
        rig.cable.cut_read_over = cut;
        rig.cable.log.clear();
        Bytes out(64, 0xEE);
        rig.bdm.bdc().bdm_read_block(0x0300, out);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], rig.cable.mem[0x300 + i]) << cut << " " << i;
        EXPECT_EQ(rig.cable.cut_read_over, 0u) << "the cut read happened";
        // Only the half word costs a recovery and a second escape.
        const bool odd = cut % 2 == 1;
        EXPECT_EQ(rig.count(0x07, 5), odd ? 2 : 1) << cut;
    }
    EXPECT_EQ(rig.bdm.codec().stats().recoveries, recoveries + 1);
}

} // namespace
} // namespace varnok::hcs08::bdm
