// What every program's shell shows and answers without a display: the names a program goes
// by, the rows of its status window, and the keyboard and dialogs of a run without a display.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "shell/console_dialogs.h"
#include "shell/program_identity.h"
#include "shell/status_view_model.h"
#include "testing/status_lines.h"

namespace varnok::ui {
namespace {

using RecordingSink = varnok::test::LineSink;

TEST(ProgramIdentity, NamesAndCaption) {
    ProgramIdentity program;
    program.title = "BREVIKHCS08 - HCS08 In-Circuit Debugger";
    program.version = "Version 1.46";
    EXPECT_EQ(instance_message_name("/opt/tools/BrevikHCS08", program),
              "/OPT/TOOLS/BREVIKHCS08 BREVIKHCS08 - HCS08 IN-CIRCUIT DEBUGGER VERSION 1.46");
    EXPECT_EQ(instance_message_name(std::string(300, 'a'), program).size(), 255u);
    EXPECT_EQ(main_window_caption(program), "BREVIKHCS08 - HCS08 In-Circuit Debugger - Version 1.46");
    program.title = std::string(80, 'T');
    EXPECT_EQ(main_window_caption(program).size(), 78u);
}

// ---- status rows ----

TEST(StatusRows, WidthPaddingAndMarkerSplit) {
    EXPECT_EQ(row_character_count(402, 8, 1), 49u);
    EXPECT_EQ(row_character_count(402, 8, 0), 50u);
    EXPECT_EQ(row_character_count(1, 8, 1), 0u);
    EXPECT_EQ(row_character_count(400, 0, 1), 0u);

    const std::deque<std::string> lines = {"abc", std::string(12, 'x')};
    EXPECT_EQ(padded_row(lines, 0, 6), "abc   ");
    EXPECT_EQ(padded_row(lines, 1, 6), std::string(12, 'x'));
    EXPECT_EQ(padded_row(lines, 2, 4), "    ");

    RowSegments r = split_row("plain text");
    EXPECT_FALSE(r.has_command);
    EXPECT_EQ(r.lead, "plain text");
    r = split_row(">\x01step 3");
    EXPECT_TRUE(r.has_command && r.lead_visible);
    EXPECT_EQ(r.lead, ">");
    EXPECT_EQ(r.command, "step 3 ");
    EXPECT_EQ(r.command_column, 1u);
    r = split_row("\x02" "ab\x01" "cd");
    EXPECT_FALSE(r.lead_visible);
    EXPECT_EQ(r.command, "cd ");
    EXPECT_EQ(r.command_column, 3u);
}

TEST(StatusRows, TeeFeedsEverySink) {
    RecordingSink a, b;
    TeeStatusSink tee({&a, nullptr});
    tee.add(&b);
    tee.line_added("one", true);
    tee.last_line_changed("one two", false);
    tee.beep();
    EXPECT_EQ(a.lines, std::vector<std::string>{"one two"});
    EXPECT_EQ(b.lines, a.lines);
    EXPECT_EQ(a.beeps + b.beeps, 2);
}

// Standard input as the keyboard of a run without a display: ESC ends a playing macro as
// it does in the window; end of input is told once.
TEST(ConsoleKeyboard, EscapeEndsAMacroAndTheEndOfInputIsTold) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int ends = 0;
    FdKeyboard keyboard(fds[0], [&ends] { ++ends; });
    SessionState state;
    state.set_keyboard(&keyboard);
    state.gui_status.SetMacroPlaying(true);
    ASSERT_EQ(::write(fds[1], "x\x1b", 2), 2);
    EXPECT_TRUE(poll_keyboard(state));
    EXPECT_EQ(state.last_key, 'x');
    EXPECT_FALSE(state.macro_abort_requested);
    state.key_waiting = false;
    EXPECT_TRUE(poll_keyboard(state));
    EXPECT_EQ(state.last_key, '\x1b');
    EXPECT_TRUE(state.macro_abort_requested);
    state.key_waiting = false;
    EXPECT_FALSE(poll_keyboard(state));
    EXPECT_EQ(ends, 0);
    ::close(fds[1]);
    EXPECT_FALSE(poll_keyboard(state));
    EXPECT_FALSE(poll_keyboard(state));
    EXPECT_TRUE(keyboard.ended());
    EXPECT_EQ(ends, 1);
    ::close(fds[0]);
}

// A terminal as the keyboard: ESC arrives as typed (no Enter after it), and the terminal's
// line mode comes back when the key mode ends, and when a signal ends the program.
TEST(ConsoleKeyboard, TerminalHandsOverEscapeAtOnceAndGetsItsModeBack) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    auto canonical = [slave] {
        termios now{};
        ::tcgetattr(slave, &now);
        return (now.c_lflag & ICANON) != 0 && (now.c_lflag & ECHO) != 0;
    };
    {
        TerminalKeyMode mode(slave);
        ASSERT_TRUE(mode.active());
        EXPECT_FALSE(canonical());
        FdKeyboard keyboard(slave);
        ASSERT_EQ(::write(master, "\x1b", 1), 1);
        std::optional<char> key;
        for (int i = 0; i < 60000 && !key; ++i) {  // a minute: only a hang reaches it
            key = keyboard.poll_key();
            if (!key) ::usleep(1000);
        }
        EXPECT_EQ(key, '\x1b');
    }
    EXPECT_TRUE(canonical());

    // A program ended by SIGTERM while the key mode is on leaves the terminal as it found it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TerminalKeyMode mode(slave);
        ::raise(SIGTERM);
        ::_exit(mode.active() ? 3 : 4);  // not reached while the mode is on
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(canonical());
    // Not a terminal: nothing to change.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(TerminalKeyMode(fds[0]).active());
    for (int fd : {fds[0], fds[1], master, slave}) ::close(fd);
}

}  // namespace
}  // namespace varnok::ui
