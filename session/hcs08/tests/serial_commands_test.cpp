// The terminal window's serial commands and a run in serial terminal mode, over a port and
// a window that record what they are asked.
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

using Lines = std::vector<std::string>;

class RecordingPort final : public TerminalPort {
public:
    bool is_open() const override { return open_; }
    Result open(const SerialSetup& setup) override {
        // Recorded before the outcome is decided, so a failed attempt to open is listed too.
        opened.push_back(setup);
        if (!next_open.ok) return next_open;
        open_ = true;
        return {};
    }
    Result close() override {
        ++closes;
        // The port counts as closed even when next_close reports an error, so is_open() turns
        // false either way.
        open_ = false;
        return next_close;
    }
    std::vector<SerialSetup> opened;
    int closes = 0;
    Result next_open;
    Result next_close;

private:
    bool open_ = false;
};

const Lines kUsage = {"Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) ",
                      "example : SERIAL 1 9600 n 8 1", "SERIAL mode disabled."};

// For a refused line the setup is left at its defaults and not compared.
struct SerialCase {
    const char* line;
    bool valid;
    SerialSetup setup;
};

class SerialCommands : public Hcs08Fixture, public ::testing::WithParamInterface<SerialCase> {
protected:
    // Members are constructed before this body runs, so the port already exists when its address
    // is handed to the UI.
    SerialCommands() { ui.terminal = &port; }
    RecordingPort port;
};

TEST_P(SerialCommands, SerialChecksAndStoresTheSetUp) {
    const SerialCase& c = GetParam();
    // The mode is switched on beforehand so that both outcomes can be seen: a refused line must
    // switch it off and a valid one must leave it alone.
    cmds.serial_terminal_mode = true;
    EXPECT_EQ(run(c.line), c.valid ? Lines{} : kUsage);
    const SerialSetup& s = cmds.groups().options.serial_setup();
    if (c.valid) {
        EXPECT_EQ(s.com, c.setup.com);
        EXPECT_EQ(s.baud, c.setup.baud);
        EXPECT_EQ(s.parity, c.setup.parity);
        EXPECT_EQ(s.data_bits, c.setup.data_bits);
        EXPECT_EQ(s.stop_bits, c.setup.stop_bits);
        EXPECT_TRUE(cmds.serial_terminal_mode) << "SERIAL alone leaves the mode as it was";
    } else {
        EXPECT_EQ(s.com, 0) << "a refused set-up clears the one before";
        EXPECT_FALSE(cmds.serial_terminal_mode);
    }
}

// $4B0 is hexadecimal for 1200. Parity is stored as one capital letter, so n becomes N and odd
// becomes O. The refused lines with six values each break one of them, or have one too many or too
// few, so a check that is dropped makes its own case fail.
INSTANTIATE_TEST_SUITE_P(
    Serial, SerialCommands,
    ::testing::Values(
        // 9600 is read as hex first, then as decimal.
        SerialCase{"SERIAL 1 9600 n 8 1", true, {1, 9600, 'N', 8, 1}},
        SerialCase{"SERIAL 2 115200 E 7 2", true, {2, 115200, 'E', 7, 2}},
        SerialCase{"serial 1 $4B0 odd 8 1", true, {1, 1200, 'O', 8, 1}},
        SerialCase{"SERIAL 1 9600 M 8 1", false, {}},  // mark parity is SERIALON's only
        SerialCase{"SERIAL 3 9600 N 8 1", false, {}},
        SerialCase{"SERIAL 1 9601 N 8 1", false, {}},
        SerialCase{"SERIAL 1 9600 N 6 1", false, {}},
        SerialCase{"SERIAL 1 9600 N 8 3", false, {}},
        SerialCase{"SERIAL 1 9600 N 8", false, {}},
        SerialCase{"SERIAL 1 9600 N 8 1 1", false, {}},
        SerialCase{"SERIAL", false, {}}));

TEST_F(SerialCommands, SerialOnOpensOnceAndSerialOffCloses) {
    EXPECT_EQ(run("SERIALON"), (Lines{"You must use the SERIAL command to set up parameters."}));
    // With no set-up stored, the command must stop before it touches the port.
    EXPECT_TRUE(port.opened.empty());
    run("SERIAL 1 9600 N 8 1");
    EXPECT_EQ(run("SERIALON"), Lines{});
    ASSERT_EQ(port.opened.size(), 1u);
    EXPECT_EQ(port.opened[0].baud, 9600u);
    EXPECT_TRUE(cmds.serial_terminal_mode);
    // The port's own open state decides this answer, and it leaves the terminal mode on.
    EXPECT_EQ(run("SERIALON"), (Lines{"COM port is already open."}));
    EXPECT_EQ(run("SERIALOFF"), Lines{});
    EXPECT_FALSE(cmds.serial_terminal_mode);
    EXPECT_FALSE(port.is_open());
    // SERIALOFF on a port that is already closed still calls close(), which is how this error can
    // reach the status window.
    port.next_close = {false, false, "line gone"};
    EXPECT_EQ(run("SERIALOFF"), (Lines{"COM Error (line gone)."}));
}

TEST_F(SerialCommands, SerialOnReportsWhyThePortDidNotOpen) {
    run("SERIAL 2 9600 N 8 1");
    // The second flag of the result picks the wording: true gives Failure, false gives COM Error.
    // The text in brackets is passed on unchanged.
    port.next_open = {false, true, "/dev/ttyS1: No such file or directory"};
    EXPECT_EQ(run("SERIALON"), (Lines{"Failure (/dev/ttyS1: No such file or directory)."}));
    EXPECT_FALSE(cmds.serial_terminal_mode);
    port.next_open = {false, false, "parity not supported"};
    EXPECT_EQ(run("SERIALON"), (Lines{"COM Error (parity not supported)."}));
}

TEST_F(SerialCommands, WithoutATerminalTheCommandsSaySo) {
    ui.terminal = nullptr;
    // No SERIAL line came before, yet the answer is not the one about missing parameters. The
    // terminal is therefore looked for before the set-up is checked.
    EXPECT_EQ(run("SERIALON"), (Lines{"Command not available in this program."}));
}

// 0100 LDA #0; 0102 DECA; 0103 BNE 0102; 0105 BGND
const std::vector<std::uint8_t> kCountdown = {0xA6, 0x00, 0x4A, 0x26, 0xFD, 0x82};

TEST_F(SerialCommands, GoInTerminalModeWaitsInTheTerminalWindowUntilTheStop) {
    target.load(0x100, kCountdown);
    // A starts at 0, so DECA has to run 256 times before it is 0 again. With the BNEs, the LDA and
    // the BGND that makes 514 instructions, about 26 polls at 20 each, so the window must really
    // wait.
    target.instructions_per_poll = 20;
    int ticks = 0;
    // Plays the window's timer: it asks until the poll reports the stop, then returns true to say
    // that the window was shown.
    ui.terminal_window = [&](const std::function<bool()>& poll) {
        while (!poll()) ++ticks;
        return true;
    };
    run({"SERIAL 1 9600 N 8 1", "SERIALON"});
    EXPECT_EQ(run("GO"), (Lines{"Waiting for F1, breakpoint or hardware signal ... "}));
    EXPECT_GT(ticks, 5) << "the window's timer asked until the target stopped";
    // The BGND is at 0105, and the PC stops one past it.
    EXPECT_EQ(target.cpu.pc, 0x106);
}

TEST_F(SerialCommands, F1InTheTerminalWindowBreaksTheRun) {
    target.load(0x100, {0x20, 0xFE});  // BRA *
    ui.terminal_window = [&](const std::function<bool()>& poll) {
        // The branch to itself never ends, so the poll has to keep answering false; nothing but
        // the key can finish this run.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(poll());
        state.key_pressed(kKeyEscape);  // what F1 and the Stop button do
        return true;
    };
    run({"SERIAL 1 9600 N 8 1", "SERIALON"});
    EXPECT_EQ(run("GO"), (Lines{"Waiting for F1, breakpoint or hardware signal ... ", "Aborted by user."}));
    EXPECT_TRUE(target.bdmact) << "the user break stops the target";
    // The break must use up the key, or it would be waiting for the next command as well.
    EXPECT_FALSE(state.key_waiting);
}

}  // namespace
}  // namespace varnok::hcs08::testing
