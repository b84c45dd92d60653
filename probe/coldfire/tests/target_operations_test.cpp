// The target operation table on the ColdFire V1 part and the V2 and V4 boards of the simulator.
#include <gtest/gtest.h>

#include "probe/coldfire/cf_target_operations.h"
#include "reference_program.h"
#include "sim_rig.h"
#include "target_operations_table.h"
#include "v234_sim_rig.h"

namespace varnok::coldfire {
namespace {

namespace simcf = sim::coldfire;

// Supplies the core-specific inputs of the shared table. The returned program keeps a reference to
// the timer inside let_run, so the rig owning that timer must outlive it.
varnok::testing::CoreProgram coldfire_program(std::uint32_t ram, HiresTimer& timer) {
    varnok::testing::CoreProgram p;
    p.ram = ram;
    p.two_nops = {0x4E, 0x71, 0x4E, 0x71};
    p.nop_size = 2;
    // The displacement byte 0xFE is -2, counted from the address after the two-byte opcode, so the
    // branch lands on itself and the core stays there until it is halted.
    p.self_loop = {0x60, 0xFE};  // bra.s *
    p.scratch_register = "D3";
    p.let_run = [&timer] { timer.delay_milliseconds(5); };
    return p;
}

TEST(ColdFireTargetOperations, TheV1PartPassesTheTable) {
    for (auto link : {testing::Link::ftdi, testing::Link::programmer}) {
        SCOPED_TRACE(int(link));
        testing::SimRig r(testing::SimSetup{.link = link});
        r.load_reference(simcf::testing::load_reference("cfv1_workload").image);
        auto& ops = r.parts().core();
        varnok::testing::run_target_operation_table(ops, coldfire_program(0x800100, r.timer));
        EXPECT_EQ(ops.registers().size(), cf_register::kCount);
        // The streamed front() is evaluated only when the expectation fails, so an empty list is
        // never dereferenced.
        EXPECT_TRUE(r.part().violations().empty()) << r.part().violations().front();
    }
}

TEST(ColdFireTargetOperations, TheV2AndV4BoardsPassTheTable) {
    for (const char* profile : {"cfv2", "cfv4"}) {
        for (int port : {testing::kParallelPort, testing::kUsbPort}) {
            SCOPED_TRACE(std::string(profile) + " port " + std::to_string(port));
            testing::V234SimRig r(
                testing::V234SimSetup{.profile = profile, .options = V234Options::debugger(), .port = port});
            // A failed open returns from the whole test, so the remaining profile and port pairs
            // are not run.
            ASSERT_TRUE(r.opened);
            const auto program = simcf::testing::load_reference(r.workload_name());
            // Only the stack and entry addresses are taken from the reference program; unlike the
            // V1 test, its image is not loaded.
            r.load_vectors(program.at("stack"), program.at("entry"));
            auto& ops = r.parts().core();
            varnok::testing::run_target_operation_table(ops, coldfire_program(r.ram() + 0x100, r.timer));
            EXPECT_EQ(ops.hardware_breakpoint_slots(), std::string(profile) == "cfv4" ? 4u : 1u);
        }
    }
}

TEST(ColdFireTargetOperations, RegistersAreNumberedAlikeOnEveryCore) {
    const auto regs = coldfire_registers();
    // Fatal on purpose: the indexing below would run past the end of a shorter table.
    ASSERT_EQ(regs.size(), cf_register::kCount);
    EXPECT_EQ(regs[cf_register::kD0].name, "D0");
    EXPECT_EQ(regs[cf_register::kA0 + 7].name, "A7");
    EXPECT_EQ(regs[cf_register::kSr].name, "SR");
    EXPECT_EQ(regs[cf_register::kSr].width, 16u);
    EXPECT_EQ(regs[cf_register::kPc].name, "PC");
    EXPECT_EQ(regs[cf_register::kVbr].name, "VBR");
}

}  // namespace
}  // namespace varnok::coldfire
