// The grapher's window, offscreen, end to end: on one end of a pseudo-terminal pair with
// lines written into the other end, and on the simulated DEMO board. The scope and bar data
// are checked through the model; one test leaves a PNG of a scope trace in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "grapher_rig.h"
#include "sim/demoboard/demo_board.h"

namespace varnok::grapher {
namespace {

using namespace std::chrono_literals;
namespace demo = sim::demoboard;
using test::Rig;
using test::run_until;

// State of a window that has been shown but not clicked. Controls are looked up by the object
// names set in the window's constructor, so renaming one there fails here.
TEST(GrapherWindow, StartsClosedWithTheUsbPortAndFullRateChosen) {
    Rig rig;
    EXPECT_EQ(rig.window->windowTitle(), "Serial Port Graphing Utility v1.00");
    EXPECT_EQ(rig.window->port_box().currentText(), "USB COM");
    EXPECT_EQ(rig.window->port_box().count(), 9);
    EXPECT_EQ(rig.window->baud_box().currentText(), "115200");
    EXPECT_TRUE(rig.window->start_button().isEnabled());
    EXPECT_FALSE(rig.window->close_button().isEnabled());
    EXPECT_EQ(rig.window->status_label().text(), "");
    EXPECT_EQ(rig.window->count_label().text(), "0");
    EXPECT_TRUE(rig.stack->usb().library_loaded()) << "the USB driver starts with the window";
    EXPECT_EQ(rig.window->findChild<QWidget*>("SLScope1"), &rig.window->scope());
    for (const char* name : {"XBar", "YBar", "ZBar", "PotBar", "AdTerminal1", "Label6"})
        EXPECT_NE(rig.window->findChild<QWidget*>(name), nullptr) << name;
}

// Follows bytes from the line through the session to the controls: one line of plain text, two in
// letter forms, then one in the comma form that changes the ring and the scale. Afterwards it goes
// the other way, from a key press out to the port, and ends with a close.
TEST(GrapherWindow, PlotsLinesWrittenIntoTheOtherEndOfAPseudoTerminal) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Rig rig;
    rig.open_com3(pty.slave());
    ASSERT_TRUE(rig.session().port_open()) << rig.session().status();
    EXPECT_EQ(rig.window->status_label().text(), "Open.");
    EXPECT_FALSE(rig.window->start_button().isEnabled());
    EXPECT_TRUE(rig.window->close_button().isEnabled());
    EXPECT_FALSE(rig.window->port_box().isEnabled());

    // 13 + 14 + 14 bytes with their line ends, the 41 that the count label must show further down.
    ASSERT_TRUE(pty.write("hello board\r\nW10Z20Y30X40\r\nA01B02C03D04\r\n"));
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_seen() == 3; }));
    EXPECT_EQ(rig.lines().scope_maximum(), 256);
    EXPECT_EQ(rig.lines().ring_size(), 100u);
    // The W line names its channels from last to first: X40 is channel 0 and W10 is channel 3.
    EXPECT_EQ(rig.lines().last_value(0), 0x40);
    EXPECT_EQ(rig.lines().last_value(3), 0x10);
    EXPECT_EQ(rig.lines().scope_window(0).back(), 0x40);
    // The model is already up to date, but the gauges get their values at the next refresh. The A
    // to D line feeds the bars, again in reverse: A01 is bar 3 and D04 is bar 0, while the scope
    // keeps 0x40. The same refresh sets the count label, so it needs no wait of its own.
    ASSERT_TRUE(run_until([&] { return rig.window->bar(3).value() == 1; }));
    EXPECT_EQ(rig.window->bar(0).value(), 4);
    EXPECT_EQ(rig.window->bar(0).maximum(), 256);
    EXPECT_EQ(rig.window->count_label().text(), "41");
    EXPECT_NE(rig.terminal_text().find("hello board"), std::string::npos);

    // Four-digit hex values in channel order, so 0789 is channel 2 and 0ABC channel 3. This form
    // enlarges the ring from 100 to 400 samples and the bars' full scale from 256 to 65536.
    ASSERT_TRUE(pty.write("0123,0456,0789,0ABC\r\n"));
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_seen() == 4; }));
    EXPECT_EQ(rig.lines().ring_size(), 400u);
    EXPECT_EQ(rig.lines().last_value(2), 0x789);
    ASSERT_TRUE(run_until([&] { return rig.window->bar(3).value() == 0xABC; }));
    EXPECT_EQ(rig.window->bar(3).maximum(), 65536);

    // Typed into the terminal pane, sent out of the port.
    QTest::keyClicks(&rig.window->terminal(), "ok");
    EXPECT_EQ(pty.read(2, 60000ms), "ok");

    // The click handler refreshes the window before it returns, so the controls can be checked
    // straight away.
    rig.window->close_button().click();
    EXPECT_FALSE(rig.session().port_open());
    EXPECT_TRUE(rig.window->start_button().isEnabled());
    EXPECT_EQ(rig.window->status_label().text(), "");
    EXPECT_EQ(rig.lines().ring_size(), 400u) << "the ring and scale stay across a close";
}

// Sends as many lines as the ring holds in this form, so that sample k of the window is line k.
// One line more would shift them all by one.
TEST(GrapherWindow, ScreenshotOfAScopeTrace) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Rig rig;
    rig.open_com3(pty.slave());
    ASSERT_TRUE(rig.session().port_open());
    std::string lines;
    for (std::uint64_t k = 0; k < 400; ++k) lines += demo::program_line(demo::DemoProgram::waves, k);
    ASSERT_TRUE(pty.write(lines));
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_matched() == 400; }));
    // The window holds the 400 lines in order.
    for (int k = 0; k < 400; k += 37) {
        const std::string line = demo::program_line(demo::DemoProgram::waves, static_cast<std::uint64_t>(k));
        // The first four characters of a line are channel 0 in hex.
        EXPECT_EQ(rig.lines().scope_window(0)[static_cast<std::size_t>(k)], std::stoi(line.substr(0, 4), nullptr, 16));
    }
    ASSERT_TRUE(run_until([&] { return rig.window->scope().frames_drawn() > 0; }));
    const QImage image = rig.window->grab().toImage();
    ASSERT_TRUE(varnok::test::save_screenshot(image, SCREENSHOT_FILE)) << SCREENSHOT_FILE;
    // Each trace colour is on the scope.
    const QImage scope = rig.window->scope().grab().toImage();
    // Pixels are compared exactly, so one that antialiasing has blended with the background does
    // not count. The search ends at the first match.
    for (int c = 0; c < kChannels; ++c) {
        const Rgb want = kChannelColours[static_cast<std::size_t>(c)];
        bool found = false;
        for (int y = 0; y < scope.height() && !found; ++y)
            for (int x = 0; x < scope.width() && !found; ++x) found = scope.pixel(x, y) == qRgb(want.r, want.g, want.b);
        EXPECT_TRUE(found) << "channel " << c;
    }
}

// Sends well over 300,000 bytes of junk and one good line, and asks that each byte is counted, the
// line buffer stays bounded and the good line is still read. Then the other end is closed to see
// the loss reported.
TEST(GrapherWindow, GarbageOverLongLinesAndNoiseNeverStopTheWindow) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Rig rig;
    rig.open_com3(pty.slave());
    ASSERT_TRUE(rig.session().port_open());
    // A fixed seed, so each run sends the same noise.
    std::mt19937 random(33);
    std::string noise(200'000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // After the noise come an endless-looking line, a cursor move with huge numbers, a screen
    // clear, a cursor hide, a title sequence and 5000 line feeds. The last two lines come close to
    // the real forms: G is no hex digit, and a colon stands where a comma belongs.
    std::string junk = noise + std::string(100'000, 'W') + "\x1b[99999999999;99999999999H\x1b[2J\x1b[?25l\x1b]0;title\a" +
                       std::string(5000, '\n') + "W1GZ20Y30X40\r\n0123:0456\r\n";
    // 21 is the length of the good line: 16 digits, 3 commas and the line end of 2.
    const std::size_t total = junk.size() + 21;
    // A write this long can block once the terminal's buffer is full, and it is this thread's
    // event loop that empties it, so the writing needs a thread of its own.
    std::thread writer([&] { pty.write(junk + "0123,0456,0789,0ABC\r\n"); });
    const bool all = run_until([&] { return rig.lines().char_count() >= total; });
    // Joined before the assertion, because a failing ASSERT returns at once, and destroying a
    // thread that is still joinable ends the program.
    writer.join();
    ASSERT_TRUE(all) << rig.lines().char_count() << " of " << total;
    EXPECT_EQ(rig.lines().char_count(), total);
    // The run of 100,000 W characters must not pile up in the buffer of the unfinished line.
    EXPECT_LE(rig.lines().line_buffer().size(), 201u);
    EXPECT_EQ(rig.lines().last_value(3), 0xABC) << "a good line after the junk still counts";
    EXPECT_TRUE(run_until([&] { return rig.window->scope().frames_drawn() > 0; }));

    // The other end goes away mid-capture: the window says so and returns to closed.
    pty.close_master();
    ASSERT_TRUE(run_until([&] { return !rig.session().port_open(); }));
    // The session closes first and the label follows at a refresh, hence a second wait. Its result
    // is dropped because the check below prints the text actually shown if the wait runs out.
    run_until([&] { return rig.window->status_label().text().left(10) == "Lost COM3:"; });
    EXPECT_EQ(rig.window->status_label().text().left(10), "Lost COM3:");
    EXPECT_TRUE(rig.window->start_button().isEnabled());
    EXPECT_FALSE(rig.window->close_button().isEnabled());
}

// Two ways to fail: the USB port with no board on the bus, then a COM port mapped to a path that
// does not exist. Both must put the reason in the status label and leave Open enabled for another
// try, and the USB failure must show no message box.
TEST(GrapherWindow, PortsThatDoNotOpenSayWhy) {
    Rig rig;  // an empty bus: no DEMO board
    rig.window->start_button().click();
    EXPECT_FALSE(rig.session().port_open());
    EXPECT_EQ(rig.window->status_label().text(), QString::fromLatin1(kStatusUsbFailed.data()));
    EXPECT_TRUE(rig.window->start_button().isEnabled());
    EXPECT_TRUE(rig.prompts.shown.empty());

    rig.open_com3((rig.dir / "no-such-tty").string());
    EXPECT_FALSE(rig.session().port_open());
    // Just the fixed first 20 characters are compared, not the reason that follows.
    EXPECT_EQ(rig.window->status_label().text().left(20), "Failed to Open COM3:");
    EXPECT_TRUE(rig.window->start_button().isEnabled());
}

// The same round trip over the simulated board: open, capture, type a character, close. The
// command log pins the exact order of commands that opening sends.
TEST(GrapherWindow, PlotsTheSimulatedDemoBoard) {
    Rig rig(demo::DemoBoardConfig{.program = demo::DemoProgram::counter});
    rig.window->start_button().click();
    ASSERT_TRUE(rig.session().port_open()) << rig.session().status();
    EXPECT_EQ(rig.window->status_label().text(), "Open.");
    EXPECT_EQ(rig.board->command_log(),
              (std::vector<std::string>{"set-line 16 0", "end-capture", "version", "set-line 16 0"}));
    // 500 lines are more than the 400 samples of the largest ring seen in these tests, so the
    // window holds received samples from end to end.
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_matched() >= 500; }));
    // Consecutive samples of the counter: nothing lost, nothing out of order.
    const auto x = rig.lines().scope_window(0);
    const auto y = rig.lines().scope_window(1);
    const std::size_t n = x.size();
    // x must rise by one from sample to sample, and y must be three times x, wrapped at 65536: x =
    // 30000 gives 90000 - 65536 = 24464. A lost or swapped line breaks the first rule.
    for (std::size_t i = 1; i < n; ++i) {
        EXPECT_EQ(static_cast<int>(x[i] - x[i - 1]), 1) << i;
        EXPECT_EQ(static_cast<int>(y[i]), static_cast<int>(x[i]) * 3 % 65536) << i;
    }

    // A character typed into the terminal reaches the board's target, whose echo comes back.
    rig.window->terminal().setFocus();
    QTest::keyClick(&rig.window->terminal(), 'x');
    // No wait here, so the character must reach the board within the key event itself. The echo
    // returns through the capture and needs the event loop to run.
    EXPECT_EQ(rig.board->target_received(), "x");
    EXPECT_TRUE(run_until([&] { return rig.terminal_text().find('x') != std::string::npos; }));

    // Both sides must agree that the capture is over: the board, whose last command is
    // end-capture, and the stack's own object for it.
    rig.window->close_button().click();
    EXPECT_FALSE(rig.board->capturing());
    EXPECT_EQ(rig.board->command_log().back(), "end-capture");
    EXPECT_FALSE(rig.stack->demo().capturing());
}

// Close must interrupt a read that is waiting for data which will not come.
TEST(GrapherWindow, ClosingWhileTheBoardIsSilentDoesNotWait) {
    Rig rig(demo::DemoBoardConfig{.program = demo::DemoProgram::silent});
    rig.window->start_button().click();
    ASSERT_TRUE(rig.session().port_open());
    // The capture waits in its 30-second read of the silent board.
    UsbCableAccess& usb = rig.stack->usb();
    // Closing before the read has begun would prove nothing, so the test waits until one is under
    // way. The halt count is taken just before the click, so that the difference of one belongs to
    // the close.
    ASSERT_TRUE(run_until([&] { return usb.reads_in_progress() == 1; }));
    const unsigned halted = usb.reads_halted();
    rig.window->close_button().click();
    // The close cut the read short instead of waiting it out.
    EXPECT_EQ(usb.reads_halted(), halted + 1);
    EXPECT_FALSE(rig.stack->demo().capturing());
}

// Old firmware brings up three message boxes, of which the second carries the update text, and the
// port opens all the same.
TEST(GrapherWindow, ABoardWithOldFirmwareAsksForTheUpdate) {
    Rig rig(demo::DemoBoardConfig{.firmware = 0xA2});
    rig.window->start_button().click();
    EXPECT_TRUE(rig.session().port_open()) << "it opens after the boxes, as before";
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(rig.prompts.shown.size(), 3u);
    EXPECT_EQ(rig.prompts.shown[1], "information: " + std::string(kFirmwareNeedsUpdate));
}

// Pulls the board out while lines are flowing, then plugs it back in and opens it with the same
// window, which shows that the loss leaves nothing behind that blocks a new start.
TEST(GrapherWindow, ABoardThatVanishesMidCaptureReturnsTheWindowToClosed) {
    Rig rig(demo::DemoBoardConfig{.program = demo::DemoProgram::waves});
    rig.window->start_button().click();
    ASSERT_TRUE(rig.session().port_open());
    // Waits for some lines first, so that the capture is known to be running when the board goes.
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_matched() > 20; }));
    rig.board->unplug();
    ASSERT_TRUE(run_until([&] { return !rig.session().port_open(); }));
    // The label changes at a refresh after the session has closed, so it gets its own wait.
    run_until([&] { return rig.window->status_label().text() == QString::fromLatin1(kStatusUsbLost.data()); });
    EXPECT_EQ(rig.window->status_label().text(), QString::fromLatin1(kStatusUsbLost.data()));
    EXPECT_TRUE(rig.window->start_button().isEnabled());
    // Plugged in again, it opens again.
    rig.board->plug();
    rig.window->start_button().click();
    EXPECT_TRUE(rig.session().port_open()) << rig.session().status();
}

// The other variant has its own title and a scale of 256 for both scope and bars. Once the board
// switches to the bars program, its lines must still be seen but no longer matched.
TEST(GrapherWindow, AccelerometerBuildDrawsItsTwoLineForms) {
    Rig rig(demo::DemoBoardConfig{.program = demo::DemoProgram::accelerometer}, GrapherVariant::tilmora);
    EXPECT_EQ(rig.window->windowTitle(), "ZIRARE Accelerometer Demo application v1.00");
    rig.window->start_button().click();
    ASSERT_TRUE(rig.session().port_open());
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_matched() >= 10; }));
    EXPECT_EQ(rig.lines().scope_maximum(), 256);
    EXPECT_EQ(rig.lines().bar_maximum(), 256);
    ASSERT_TRUE(run_until([&] { return rig.window->bar(2).value() > 190; })) << "Z of the board sits near 200";
    rig.board->set_program(demo::DemoProgram::bars);
    // The lines already on their way are taken in order: once a line that does not match has
    // come, they are all in.
    auto unmatched = [&] { return rig.lines().lines_seen() - rig.lines().lines_matched(); };
    // Measured against the count at this point, so lines that failed to match earlier do not end
    // the wait too soon.
    const auto unmatched_before = unmatched();
    ASSERT_TRUE(run_until([&] { return unmatched() > unmatched_before; }));
    const auto matched = rig.lines().lines_matched();
    const auto seen = rig.lines().lines_seen();
    // More than 20 further lines must arrive before the matched count is compared; otherwise it
    // could stand still simply because nothing had come.
    ASSERT_TRUE(run_until([&] { return rig.lines().lines_seen() > seen + 20; }));
    EXPECT_EQ(rig.lines().lines_matched(), matched) << "bar lines are not the accelerometer build's";
}

}  // namespace
}  // namespace varnok::grapher
