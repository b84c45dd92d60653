// Start-up, command-line switches, the first connection (Hotsync or reset), RESET, the
// communication check after every command and the recovery of a lost link through the
// scripted connection dialog.
#include "session_fixture.h"

namespace varnok::coldfire::testing {
namespace {

class Cfv1Connection : public Cfv1Fixture {};

TEST_F(Cfv1Connection, HotsyncKeepsThePcAndResetTakesItFromTheVector) {
    // Hotsync halted the running part inside its flash loop, without a reset.
    const unsigned resets = rig.part().reset_count();
    EXPECT_EQ(resets, 2u) << "the power-on reset and the one that started the loop";
    EXPECT_GE(cmds.pc(), kFlashLoop);
    EXPECT_LE(cmds.pc(), kFlashLoopEnd);
    EXPECT_TRUE(rig.part().halted());
    // A halted part stays where it is through Hotsync.
    run("PC 800110");
    cmds.reset_and_connect();  // a later connection resets
    EXPECT_GT(rig.part().reset_count(), resets);
    EXPECT_EQ(cmds.pc(), kFlashLoop);
    EXPECT_EQ(rig.target->cfv1_get_add_reg(7), kStackTop);
    const unsigned before = rig.part().reset_count();
    EXPECT_EQ(run("RESET"), (std::vector<std::string>{"CPU reset by debugger."}));
    EXPECT_GT(rig.part().reset_count(), before);
    EXPECT_EQ(cmds.hardware_slots(), 4);
    EXPECT_FALSE(cmds.first_connection());
}

}  // namespace
}  // namespace varnok::coldfire::testing
