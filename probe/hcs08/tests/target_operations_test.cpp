// The target operation table on the simulated HCS08 board, over both USB transports.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "sim_rig.h"
#include "target_operations_table.h"

namespace varnok::hcs08 {
namespace {

// Both transports run the same table, each on its own board. The program bytes and the register
// name are what the shared table needs to know about this core.
TEST(Hcs08TargetOperations, TheBoardPassesTheTable) {
    for (auto transport : {bdm::testing::Transport::ftdi, bdm::testing::Transport::bulk}) {
        SCOPED_TRACE(int(transport));
        bdm::testing::SimRig rig(bdm::testing::SimSetup{.transport = transport});
        ASSERT_TRUE(rig.usb_ok);
        TargetOperations& ops = rig.probe.target();
        varnok::testing::CoreProgram p;
        p.ram = 0x0200;
        p.two_nops = {0x9D, 0x9D};
        p.nop_size = 1;
        // The offset 0xFE is -2, counted from the end of the two-byte instruction, so the branch
        // lands on itself.
        p.self_loop = {0x20, 0xFE};  // BRA *
        p.scratch_register = "HX";
        // The board runs on the rig's virtual clock, so letting the target run means moving that
        // clock on by 5 ms; no real time is spent waiting.
        p.let_run = [&rig] { rig.clock.advance(std::chrono::milliseconds(5)); };
        varnok::testing::run_target_operation_table(ops, p);
    }
}

// The whole access has to fit below 0x10000, not just its first byte: a word at 0xFFFF would end
// at 0x10000 and a longword at 0xFFFE at 0x10001. The BDC calls beneath wrap around instead, so
// the limit belongs to this interface.
TEST(Hcs08TargetOperations, AddressesBeyondSixtyFourKilobytesAreRefused) {
    bdm::testing::SimRig rig;
    TargetOperations& ops = rig.probe.target();
    std::vector<std::uint8_t> two(2);
    EXPECT_FALSE(ops.read_memory(0x10000, AccessSize::byte).has_value());
    EXPECT_FALSE(ops.read_memory(0xFFFF, AccessSize::word).has_value());
    EXPECT_FALSE(ops.write_memory(0xFFFE, AccessSize::longword, 0));
    EXPECT_FALSE(ops.read_block(0xFFFF, two));
    EXPECT_FALSE(ops.set_hardware_breakpoint(0, 0x10000));
    EXPECT_FALSE(ops.read_debug_register(2).has_value());
}

// Each register is written by its own command: the others keep what they held, and a write
// costs one command, never a read of all five first.
TEST(Hcs08TargetOperations, ARegisterWriteChangesThatRegisterAlone) {
    bdm::testing::SimRig rig;
    TargetOperations& ops = rig.probe.target();
    ASSERT_TRUE(ops.connect());
    // Indexed by register number. Both CCR values used in this test keep bits 5 and 6 set, since
    // these always read as 1 on the HCS08.
    const std::uint32_t first[hcs08_register::kCount] = {0x11, 0x2233, 0x0345, 0x0456, 0x60};
    for (unsigned n = 0; n < hcs08_register::kCount; ++n) ASSERT_TRUE(ops.write_register(n, first[n]));
    struct Case {
        unsigned number;
        std::uint32_t value;
    };
    for (const Case c : {Case{hcs08_register::kA, 0xA5}, Case{hcs08_register::kHx, 0x5AC3},
                         Case{hcs08_register::kSp, 0x0210}, Case{hcs08_register::kPc, 0x0300},
                         Case{hcs08_register::kCcr, 0x61}}) {
        SCOPED_TRACE(c.number);
        std::uint32_t expected[hcs08_register::kCount];
        std::uint32_t all[hcs08_register::kCount];
        // The expected set is read back before every write, because the registers keep the values
        // of earlier cases. Only the entry under test is then replaced.
        ASSERT_TRUE(ops.read_all_registers(all));
        std::copy(std::begin(all), std::end(all), std::begin(expected));
        // Sampled after the full read, so the difference covers the write alone.
        const auto packets = rig.bdm.codec().stats().usb_packets;
        ASSERT_TRUE(ops.write_register(c.number, c.value));
        EXPECT_EQ(rig.bdm.codec().stats().usb_packets - packets, 1u);
        expected[c.number] = c.value;
        ASSERT_TRUE(ops.read_all_registers(all));
        for (unsigned n = 0; n < hcs08_register::kCount; ++n) EXPECT_EQ(all[n], expected[n]) << n;
    }
}

// A begun step is TRACE1 alone: the caller's status polls see it end, one instruction on.
TEST(Hcs08TargetOperations, ABegunStepEndsOneInstructionOn) {
    bdm::testing::SimRig rig;
    TargetOperations& ops = rig.probe.target();
    ASSERT_TRUE(ops.connect());
    // With the resync left on, starting the target could cost further packets, and the count of
    // one below is meant for the trace command only.
    rig.bdm.run().set_resync_after_go(false);
    // Two NOPs, so that the step has a known instruction both under it and after it.
    ASSERT_TRUE(ops.write_block(0x0200, std::vector<std::uint8_t>{0x9D, 0x9D}));
    ASSERT_TRUE(ops.write_register(hcs08_register::kPc, 0x0200));
    const auto packets = rig.bdm.codec().stats().usb_packets;
    ops.begin_step();
    EXPECT_EQ(rig.bdm.codec().stats().usb_packets - packets, 1u);
    EXPECT_EQ(ops.status(), TargetState::halted);
    // A NOP is one byte long, so one step from 0x0200 ends at 0x0201.
    EXPECT_EQ(ops.read_register(hcs08_register::kPc), 0x0201u);
}

}  // namespace
}  // namespace varnok::hcs08
