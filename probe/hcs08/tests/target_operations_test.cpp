// The target operation table on the simulated HCS08 board, over both USB transports.
#include <gtest/gtest.h>

#include "probe/hcs08/hcs08_target_operations.h"
#include "sim_rig.h"
#include "target_operations_table.h"

namespace varnok::hcs08 {
namespace {

TEST(Hcs08TargetOperations, TheBoardPassesTheTable) {
    for (auto transport : {bdm::testing::Transport::ftdi, bdm::testing::Transport::bulk}) {
        SCOPED_TRACE(int(transport));
        bdm::testing::SimRig rig(bdm::testing::SimSetup{.transport = transport});
        ASSERT_TRUE(rig.usb_ok);
        Hcs08Operations ops(rig.bdm);
        varnok::testing::CoreProgram p;
        p.ram = 0x0200;
        p.two_nops = {0x9D, 0x9D};
        p.nop_size = 1;
        p.self_loop = {0x20, 0xFE};  // BRA *
        p.scratch_register = "HX";
        p.let_run = [&rig] { rig.clock.advance(std::chrono::milliseconds(5)); };
        varnok::testing::run_target_operation_table(ops, p);
    }
}

TEST(Hcs08TargetOperations, AddressesBeyondSixtyFourKilobytesAreRefused) {
    bdm::testing::SimRig rig;
    Hcs08Operations ops(rig.bdm);
    std::vector<std::uint8_t> two(2);
    EXPECT_FALSE(ops.read_memory(0x10000, AccessSize::byte).has_value());
    EXPECT_FALSE(ops.read_memory(0xFFFF, AccessSize::word).has_value());
    EXPECT_FALSE(ops.write_memory(0xFFFE, AccessSize::longword, 0));
    EXPECT_FALSE(ops.read_block(0xFFFF, two));
    EXPECT_FALSE(ops.set_hardware_breakpoint(0, 0x10000));
    EXPECT_FALSE(ops.read_debug_register(2).has_value());
}

}  // namespace
}  // namespace varnok::hcs08
