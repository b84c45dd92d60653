// The terminal's serial port over a real pseudo terminal (the termios back end): COM1 named
// in registry.ini, bytes with escape sequences to the screen, its reports and the keys back
// to the line, the port closed, and a device that does not exist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "probe/interface/port_registry.h"
#include "pty_pair.h"
#include "session/terminal/serial_terminal.h"
#include "testing/temp_dir.h"

namespace varnok {
namespace {


struct PtyTerminal : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(registry.write_string(kSerialPortsKey, "COM1", pty.slave()));
    }
    // Polls until the screen changed; the bound (a minute) is only reached by a hang.
    void poll_until(const std::function<bool()>& done) {
        for (int i = 0; i < 12000 && !done(); ++i) {
            terminal.poll();
            ::usleep(5000);
        }
    }
    testing::PtyPair pty;
    test::TempDir folder;
    SharedSettings registry{folder.path() / "registry.ini"};
    TermiosSerialProvider provider;
    SerialTerminal terminal{provider, &registry};
};

TEST_F(PtyTerminal, TextFromTheLineReachesTheScreenAndKeysGoBack) {
    const TerminalPort::Result r = terminal.open(SerialSetup{1, 9600, 'N', 8, 1});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(terminal.device(), pty.slave());
    EXPECT_EQ(terminal.caption(), "COM1 : 9600");
    pty.write("Target ready\r\n\x1b[1;31mERR\x1b[0m\x1b[4;10H*");
    poll_until([&] { return terminal.screen().row_text(3) == "         *"; });
    EXPECT_EQ(terminal.screen().row_text(0), "Target ready");
    EXPECT_EQ(terminal.screen().row_text(1), "ERR");
    EXPECT_EQ(terminal.screen().cell(1, 0).fg, 1);
    EXPECT_EQ(terminal.screen().row_text(3), "         *");

    // A menu program asks where the cursor is: the screen answers on the line.
    pty.write("\x1b[6n");
    std::string answer;
    for (int i = 0; i < 12000 && answer.size() < 6; ++i) {  // a minute: only a hang reaches it
        terminal.poll();
        answer += pty.read(6 - answer.size(), 5);
    }
    EXPECT_EQ(answer, "\x1b[4;11R");
    ASSERT_TRUE(terminal.send("go\r"));
    EXPECT_EQ(pty.read(3), "go\r");
}

TEST_F(PtyTerminal, ClosingThePortLetsGoOfTheDevice) {
    ASSERT_TRUE(terminal.open(SerialSetup{1, 115200, 'E', 7, 2}).ok);
    EXPECT_FALSE(pty.slave_closed(200)) << "the terminal holds the line";
    EXPECT_TRUE(terminal.close().ok);
    EXPECT_FALSE(terminal.is_open());
    EXPECT_TRUE(pty.slave_closed());
    EXPECT_TRUE(terminal.close().ok) << "closing a closed port is no error";
}

TEST_F(PtyTerminal, TheTerminalClosesItsPortWhenItGoes) {
    auto t = std::make_unique<SerialTerminal>(provider, &registry);
    ASSERT_TRUE(t->open(SerialSetup{1, 9600, 'N', 8, 1}).ok);
    t.reset();
    EXPECT_TRUE(pty.slave_closed());
}

TEST_F(PtyTerminal, ADeviceThatDoesNotExistIsAnOpenError) {
    ASSERT_TRUE(registry.write_string(kSerialPortsKey, "COM2", (folder.path() / "ttyNONE").string()));
    const TerminalPort::Result r = terminal.open(SerialSetup{2, 9600, 'N', 8, 1});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.open_error);
    EXPECT_NE(r.message.find("ttyNONE"), std::string::npos) << r.message;
    EXPECT_FALSE(terminal.is_open());
    EXPECT_FALSE(terminal.poll());
    EXPECT_FALSE(terminal.send("x"));
}

TEST(SerialSettings, FromTheSetUp) {
    const SerialSettings s = serial_settings(SerialSetup{1, 4800, 'M', 7, 2});
    EXPECT_EQ(s.baud_rate, 4800u);
    EXPECT_EQ(s.parity, Parity::mark);
    EXPECT_EQ(s.data_bits, 7);
    EXPECT_EQ(s.stop_bits, StopBits::two);
    EXPECT_EQ(serial_settings(SerialSetup{1, 9600, 'S', 8, 1}).parity, Parity::space);
    EXPECT_EQ(serial_settings(SerialSetup{1, 9600, 'x', 8, 1}).parity, Parity::none);
}

}  // namespace
}  // namespace varnok
