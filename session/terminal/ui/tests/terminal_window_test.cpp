// The terminal window offscreen, bound to one end of a pseudo-terminal pair through the
// serial commands: text with escape sequences from the other end shows on its screen, keys
// typed there reach the line, F1 stops the run, the window closes by itself when the target
// stops, destroying it closes the port, and a device that does not exist gives the serial
// command's message.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "probe/interface/port_registry.h"
#include "pty_pair.h"
#include "session/terminal/ui/terminal_window.h"
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;

// Connects the command set to a real window: COM1 leads to the pseudo-terminal's slave end, the
// serial commands work on the window's own terminal, and GO enters the window's modal loop through
// the terminal_window callback.
class TerminalWindowTest : public Hcs08Fixture {
protected:
    TerminalWindowTest() {
        EXPECT_TRUE(pty.ok());
        registry.write_string(kSerialPortsKey, "COM1", pty.slave());
        window = std::make_unique<ui::TerminalWindow>(
            state, provider, &registry, [this](std::string_view l) { status.write_status_line(l); });
        ui.terminal = &window->terminal();
        ui.terminal_window = [this](const std::function<bool()>& poll) { return window->run_until_stopped(poll); };
    }
    // Calls `step` every 10 ms from the window's modal loop until it answers true.
    void while_shown(std::function<bool()> step) {
        // GO blocks inside exec(), so a test can act on the window only from a timer that this
        // nested loop serves. The timer stops after the first true answer.
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
            if (step()) timer->stop();
        });
        timer->start(10);
    }

    varnok::testing::PtyPair pty;
    SharedSettings registry{dir.path() / "registry.ini"};
    TermiosSerialProvider provider;
    // Declared last and therefore destroyed first, while the provider, settings and
    // pseudo-terminal it was built on still exist.
    std::unique_ptr<ui::TerminalWindow> window;
};

TEST_F(TerminalWindowTest, ShowsTheLineSendsKeysAndStopsOnF1) {
    EXPECT_EQ(run({"SERIAL 1 9600 N 8 1", "SERIALON"}), Lines{});
    ASSERT_TRUE(window->terminal().is_open());
    // The offset 0xFE is -2, counted from the next instruction: 0x102 - 2 = 0x100.
    target.load(0x100, {0x20, 0xFE});  // BRA *: only the user stops it
    // Written before GO, the text waits on the line until the shown window starts receiving.
    // Cursor positions in the sequences count from 1, so 4;6 puts the star in row 3 after five
    // blanks, and 2;1 returns to row 1, where the erase removes "green".
    pty.write("Hello target\r\n\x1b[1;32mgreen\x1b[0m\x1b[4;6H*\x1b[2;1H\x1b[K");
    const TerminalScreen& screen = window->terminal().screen();
    bool stopped = false;
    while_shown([&] {
        // The star shows that the text has been received; until then the step is tried again.
        if (!window->isVisible() || screen.row_text(3) != "     *") return false;
        EXPECT_EQ(window->windowTitle().toStdString(), "COM1 : 9600");
        QTest::keyClicks(window.get(), "run");
        QTest::keyClick(window.get(), Qt::Key_Return);
        QTest::keyClick(window.get(), Qt::Key_Up);
        QTest::keyRelease(window.get(), Qt::Key_F1);
        stopped = true;
        return true;
    });
    EXPECT_EQ(run("GO"), (Lines{"Waiting for F1, breakpoint or hardware signal ... ", "Aborted by user."}));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(screen.row_text(0), "Hello target");
    EXPECT_EQ(screen.row_text(1), "") << "erased by the last sequence";
    EXPECT_EQ(screen.row_text(3), "     *");
    // Seven bytes: three letters, the carriage return and the three of the Up sequence. F1 adds
    // nothing.
    EXPECT_EQ(pty.read(7), "run\r\x1b[A");
    EXPECT_TRUE(target.bdmact) << "F1 stopped the target";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->terminal().is_open()) << "the port stays open between runs";
}

// No user action takes place here: the poll alone must close the window, so the "Aborted by user."
// line must be missing.
TEST_F(TerminalWindowTest, ClosesByItselfWhenTheTargetStops) {
    run({"SERIAL 1 9600 N 8 1", "SERIALON"});
    // 0100 LDA #0; 0102 DECA; 0103 BNE 0102; 0105 BGND
    target.load(0x100, {0xA6, 0x00, 0x4A, 0x26, 0xFD, 0x82});
    // The loop runs 256 times, as A goes from 0 to 0xFF and back down to 0. That makes 1 + 256 * 2
    // + 1 = 514 instructions, which fit in one poll of 1000.
    target.instructions_per_poll = 1000;  // stops at the window's first tick
    EXPECT_EQ(run("GO"), (Lines{"Waiting for F1, breakpoint or hardware signal ... "}));
    // BGND is one byte at 0x105, so the PC stands just behind it.
    EXPECT_EQ(target.cpu.pc, 0x106);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TerminalWindowTest, TheStopButtonAndTheCloseBoxStopTheRunToo) {
    run({"SERIAL 1 9600 N 8 1", "SERIALON"});
    target.load(0x100, {0x20, 0xFE});
    // Each round needs its own step, because the timer of the previous one has stopped. The second
    // GO also shows that the window can be run again after a stop.
    for (int how = 0; how < 2; ++how) {
        while_shown([&] {
            if (!window->isVisible()) return false;
            if (how == 0) window->stop_button()->click();
            else window->close();
            return true;
        });
        EXPECT_EQ(run("GO").back(), "Aborted by user.") << how;
        EXPECT_TRUE(target.bdmact) << how;
    }
}

TEST_F(TerminalWindowTest, DestroyingTheWindowClosesThePort) {
    run({"SERIAL 1 9600 N 8 1", "SERIALON"});
    ASSERT_TRUE(window->terminal().is_open());
    EXPECT_FALSE(pty.slave_closed(200));
    // This pointer leads into the window, so it is cleared before the window goes.
    ui.terminal = nullptr;
    window.reset();
    EXPECT_TRUE(pty.slave_closed());
}

TEST_F(TerminalWindowTest, SerialOffClosesThePort) {
    // The port must be open first, or finding it closed afterwards would prove nothing.
    run({"SERIAL 1 9600 N 8 1", "SERIALON"});
    EXPECT_EQ(run("SERIALOFF"), Lines{});
    EXPECT_TRUE(pty.slave_closed());
    EXPECT_FALSE(cmds.serial_terminal_mode);
    EXPECT_EQ(run("GO 100 100").front(), "0100 : 0001              ") << "GO waits without the terminal again";
}

TEST_F(TerminalWindowTest, ADeviceThatDoesNotExistGivesTheFailureLine) {
    // Only the path is formed; no such file is created in the test's directory.
    const auto missing = dir.path() / "ttyMISSING";
    registry.write_string(kSerialPortsKey, "COM2", missing.string());
    const Lines out = run({"SERIAL 2 9600 N 8 1", "SERIALON"});
    // Stops the test here if there is no line, since the checks below index out[0].
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("Failure (", 0), 0u) << out[0];
    EXPECT_NE(out[0].find(missing.string()), std::string::npos) << out[0];
    // The reason inside the brackets is left unchecked; only the start, the device path and the
    // closing characters are fixed.
    EXPECT_EQ(out[0].substr(out[0].size() - 2), ").") << out[0];
    EXPECT_FALSE(window->terminal().is_open());
    EXPECT_FALSE(cmds.serial_terminal_mode);
}

}  // namespace
}  // namespace varnok::hcs08::testing

int main(int argc, char** argv) {
    // Widgets need an application object, so it is created before any test can build a window.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
