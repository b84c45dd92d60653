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
    EXPECT_EQ(rig.parts().codec().cfv1_get_add_reg(7), kStackTop);
    const unsigned before = rig.part().reset_count();
    EXPECT_EQ(run("RESET"), (std::vector<std::string>{"CPU reset by debugger."}));
    EXPECT_GT(rig.part().reset_count(), before);
    EXPECT_EQ(cmds.hardware_slots(), 4);
    EXPECT_FALSE(cmds.first_connection());
}

// The switches reach the V1 layer's settings; a bad value, an unknown switch or a word that
// names no file ends the start with its error line or box.
TEST(Cfv1CommandLine, SwitchesReachTheLayerAndBadOnesEndTheStart) {
    struct Row {
        std::vector<std::string> args;
        std::string error;  // the start's error line or box; empty: it starts
    };
    const Row rows[] = {
        {{"IO_DELAY_CNT", "0"}, "Error in io_delay_cnt number on command line."},
        {{"IO_DELAY_CNT"}, "Error in io_delay_cnt number on command line."},
        {{"RESET_DELAY", "x"}, "Error in reset_delay number on command line."},
        {{"PCI_DELAY"}, "Error in PCI_DELAY number on command line."},
        {{"GOTIL"}, "Error - invalid command line parameter.(GOTIL)"},
        {{"no_such_program"}, "Error - invalid command line parameter.(no_such_program)"},
        {{"RESET_DELAY", "$10", "IO_DELAY_CNT", "3", "360_CHIP", "QUIET", "NOSYNC"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        Cfv1Session s({}, false);
        if (row.error.empty()) {
            s.cmds.startup_connect(row.args);
            EXPECT_EQ(s.rig.parts().connection().reset_delay_ms(), 16u);
            EXPECT_EQ(s.cmds.startup().io_delay_cnt, 3);
            EXPECT_TRUE(s.cmds.startup().divider_given);
            EXPECT_FALSE(s.rig.parts().connection().register_check());
            EXPECT_EQ(s.cmds.chip_mode(), ChipMode::mc68360);
            EXPECT_TRUE(s.state.quiet);
            EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), "reset_delay set to 16 milliseconds."), s.lines.end())
                << s.joined();
        } else {
            EXPECT_THROW(s.cmds.startup_connect(row.args), CommandException);
            const bool in_lines = std::find(s.lines.begin(), s.lines.end(), row.error) != s.lines.end();
            EXPECT_TRUE(in_lines || (!s.ui.boxes.empty() && s.ui.boxes[0] == row.error)) << s.joined();
        }
    }
}

}  // namespace
}  // namespace varnok::coldfire::testing
