// SNAPSHOT through the desktop commands: windows register their snapshots in the command's
// order, whatever order they were created in; without a log file nothing is written.
#include <gtest/gtest.h>

#include <QApplication>

#include "loop_fixture.h"
#include "shell/colors.h"
#include "windows/ui/desktop_commands.h"

namespace varnok::testing {
namespace {

class DesktopCommandsTest : public LoopFixture {
protected:
    DesktopCommandsTest() : colors(state), desktop(loop, colors, [] { return false; }) {
        loop.set_gui_commands(&desktop);
        // Registered out of order: the cpu window (10) comes to a program after the shell's.
        desktop.add_snapshot({40, [](StatusOutput& s) { s.write_log_banner("mcu window"); }});
        desktop.add_snapshot({10, [](StatusOutput& s) { s.write_log_banner("cpu window"); }});
    }
    WindowColors colors;
    ui::DesktopCommands desktop;
};

TEST_F(DesktopCommandsTest, SnapshotNeedsALogFileWritesInOrderAndEndsWithABanner) {
    EXPECT_EQ(run({"SNAPSHOT"}), (std::vector<std::string>{">SNAPSHOT", std::string(error_message(48))}));
    const auto log = dir.path() / "snap.log";
    run({"LOGFILE " + log.string() + " R", "SNAPSHOT", "LOGFILE"});
    const std::string text = dir.read("snap.log");
    const auto cpu = text.find("*cpu window");
    const auto mcu = text.find("*mcu window");
    ASSERT_NE(cpu, std::string::npos) << text;
    ASSERT_NE(mcu, std::string::npos) << text;
    EXPECT_LT(cpu, mcu);
    EXPECT_NE(text.find(std::string(79, '*'), mcu), std::string::npos) << text;
}

}  // namespace
}  // namespace varnok::testing

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
