/*
 * Checks the state a session shares and the functions that work on it: ending the program, reading
 * keys, masking values and finding files. A fixture joins a virtual clock, a counting event pump
 * and a recording sink, so no real window or waiting is needed. Keyboard helpers run the pump,
 * through which a test can press a key or end the program in the middle of a call. Ending shows as
 * a CommandException plus flags in the state, and status lines are read back to check warnings.
 */
#include "base/session_state.h"

#include <gtest/gtest.h>

#include "base/status_output.h"
#include "test_support.h"

namespace varnok {
namespace {

using testing::RecordingSink;
using testing::TempDir;

// Stands in for the window's message loop. The hook runs inside process_events, so a test can act
// at the point where a window's handler would; `ending` is what the session sees as the program
// closing.
class CountingPump final : public EventPump {
public:
    void process_events() override {
        ++calls;
        // Calling an empty std::function throws, and tests without a hook still pump events.
        if (on_process) on_process();
    }
    bool terminating() const override { return ending; }
    int calls = 0;
    bool ending = false;
    std::function<void()> on_process;
};

// Members are built in the order declared: the state needs the clock and the pump, and the status
// output needs the state and the sink, so this order must stay.
struct Fixture {
    VirtualClock clock;
    CountingPump pump;
    SessionState state{clock, pump};
    RecordingSink sink;
    StatusOutput status{state, &sink};
    std::vector<std::string> lines() const { return {status.lines().begin(), status.lines().end()}; }
};

TEST(GuiStatus, SettersTellTheObserverOfEveryChange) {
    Tgui_status s;
    int told = 0;
    s.set_observer([&] { ++told; });
    s.SetLogging(true);
    EXPECT_EQ(told, 1);
    s.SetLogging(true);  // unchanged: no word
    EXPECT_EQ(told, 1);
    s.SetMacroRecording(true);
    s.SetMacroPlaying(true);
    s.SetMacroPlaying(true);
    s.SetLogging(false);
    // Four real changes: logging on, recording on, playing on, logging off. The two repeated calls
    // add nothing.
    EXPECT_EQ(told, 4);
    EXPECT_FALSE(s.logging());
    EXPECT_TRUE(s.macro_recording());
    EXPECT_TRUE(s.macro_playing());
}

// The digit count is the number of hex digits the mask needs, so 0xFFFF gives 4 and 0x10000 gives
// 5. It follows the mask when that is set later.
TEST(SessionState, StartValues) {
    Fixture f;
    EXPECT_EQ(f.state.parameter_mask(), 0xFFFFu);
    EXPECT_EQ(f.state.address_digits(), 4);
    EXPECT_FALSE(f.state.gui_status.logging());
    const struct {
        std::uint32_t mask;
        int digits;
    } cases[] = {{0xFFFF, 4}, {0x10000, 5}, {0xFFFFF, 5}, {0xFFFFFF, 6}, {0xFFFFFFF, 7}, {0xFFFFFFFF, 8}};
    for (const auto& c : cases) EXPECT_EQ(SessionState::address_digits_for_mask(c.mask), c.digits) << c.mask;
    f.state.set_parameter_mask(0xFFFFFFFF);
    EXPECT_EQ(f.state.address_digits(), 8);
}

TEST(SessionState, AbortApplication) {
    Fixture f;
    int hints_off = 0, terminate_calls = 0;
    f.state.on_debug_hints_off = [&] { ++hints_off; };
    f.state.on_terminate_request = [&] { ++terminate_calls; };
    try {
        abort_application(f.state);
        // Reached only if the call comes back normally; callers rely on it not doing so.
        FAIL() << "abort_application returned";
    } catch (const CommandException& e) {
        EXPECT_STREQ(e.what(), "Exiting Application...");
    }
    EXPECT_TRUE(f.state.abort_requested);
    EXPECT_TRUE(f.state.key_waiting);
    EXPECT_TRUE(f.state.macro_abort_requested);
    EXPECT_TRUE(f.state.terminating());
    EXPECT_EQ(hints_off, 1);
    EXPECT_EQ(terminate_calls, 1);
    // Already terminating: not asked again, still throws.
    EXPECT_THROW(abort_application(f.state), CommandException);
    EXPECT_EQ(terminate_calls, 1);
}

// Once the exit has begun, plain lines and errors are both dropped before they reach the list of
// lines.
TEST(SessionState, BeginApplicationExitStopsOutput) {
    Fixture f;
    int cleared = 0;
    f.state.on_begin_application_exit = [&] { ++cleared; };
    begin_application_exit(f.state);
    EXPECT_TRUE(f.state.status_output_stopped);
    EXPECT_EQ(cleared, 1);
    f.status.write_status_line("lost");
    f.status.report_error(ErrorMessage::improper_parameter);
    EXPECT_TRUE(f.status.lines().empty());
}

// Peeking polls the keyboard too, so poll, peek, poll makes the third poll the one that brings the
// key. The key then stays until a read takes it.
TEST(Keyboard, ScriptedKeysReachTheHelpers) {
    Fixture f;
    ScriptedKeyboard keys;
    f.state.set_keyboard(&keys);
    keys.press_at_poll(3, 'w');

    char k = 0;
    EXPECT_FALSE(poll_keyboard(f.state));
    EXPECT_FALSE(peek_key(f.state, k));
    EXPECT_TRUE(poll_keyboard(f.state));  // third poll delivers the key
    EXPECT_TRUE(poll_keyboard(f.state));  // not cleared by polling
    EXPECT_TRUE(peek_key(f.state, k));
    EXPECT_EQ(k, 'w');
    EXPECT_EQ(read_key_char(f.state), 'w');
    EXPECT_FALSE(f.state.key_waiting);
    // With no key waiting, a read returns a blank at once and does not wait.
    EXPECT_EQ(read_key_char(f.state), ' ');
    // Three polls, two peeks and two reads make seven.
    EXPECT_EQ(f.pump.calls, 7);  // every helper processes messages

    keys.press('A');
    // A pressed key comes back with 256 added, here 65 + 256 = 321; with no key the result is a
    // bare 32, so the two can be told apart.
    EXPECT_EQ(read_key_code(f.state), 'A' + 256);
    EXPECT_EQ(read_key_code(f.state), 32);
}

// No keyboard is set here. The key arrives while events are processed, so the poll must run the
// pump before it looks for a key.
TEST(Keyboard, KeysFromTheWindowHandler) {
    Fixture f;
    f.pump.on_process = [&] { f.state.key_pressed('x'); };
    EXPECT_TRUE(poll_keyboard(f.state));
    EXPECT_EQ(f.state.last_key, 'x');
}

// Escape asks for a macro abort only while a macro plays, and by both routes a key can take. In
// every row the key itself is still delivered as the last key.
TEST(Keyboard, EscapeFromEveryKeyboardEndsAPlayingMacro) {
    struct Case {
        bool from_keyboard;  // a program's keyboard, or a window's key handler
        char key;
        bool playing;
        bool ends_macro;
    };
    const Case cases[] = {
        {true, '\x1b', true, true}, {false, '\x1b', true, true}, {true, '\x1b', false, false},
        {true, 'x', true, false},   {false, 'q', true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        ScriptedKeyboard keys;
        f.state.set_keyboard(&keys);
        f.state.gui_status.SetMacroPlaying(c.playing);
        // By either route the key arrives during the poll below. The hook refers to this pass's
        // fixture and case, so it must not outlive the pass.
        if (c.from_keyboard) keys.press(c.key);
        else f.pump.on_process = [&] { f.state.key_pressed(c.key); };
        EXPECT_TRUE(poll_keyboard(f.state));
        EXPECT_EQ(f.state.last_key, c.key);
        EXPECT_EQ(f.state.macro_abort_requested, c.ends_macro) << c.from_keyboard << " " << int(c.key);
    }
}

TEST(SessionState, EndApplicationIsNoFailure) {
    Fixture f;
    EXPECT_THROW(end_application(f.state), CommandException);
    EXPECT_TRUE(f.state.terminating());
    EXPECT_TRUE(f.state.macro_abort_requested);
    // This flag tells a normal end from an abort; the exception and the other two flags are the
    // same for both.
    EXPECT_FALSE(f.state.abort_requested);
}

TEST(Keyboard, PollAbortsWhenTheProgramEnds) {
    Fixture f;
    f.pump.ending = true;
    EXPECT_THROW(poll_keyboard(f.state), CommandException);
    EXPECT_TRUE(f.state.abort_requested);
}

// Time here is virtual, so the test itself does not wait. The bounds let the delay overshoot by
// less than a millisecond, and a delay of 0 must not move the clock.
TEST(Keyboard, DelayUsesTheSessionClock) {
    Fixture f;
    delay_milliseconds(f.state, 0);
    EXPECT_EQ(f.clock.now().count(), 0);
    delay_milliseconds(f.state, 250);
    EXPECT_GE(f.clock.now(), std::chrono::milliseconds(250));
    EXPECT_LT(f.clock.now(), std::chrono::milliseconds(251));
    // The delay does not run the pump, so no key or window event is handled during it.
    EXPECT_EQ(f.pump.calls, 0);
}

// The start mask is 0xFFFF, so 0x12345678 keeps 0x5678 and gives one warning. A value that already
// fits passes without a second one.
TEST(MaskValue, WarnsAndMasks) {
    Fixture f;
    EXPECT_EQ(mask_value(f.state, 0x12345678), 0x5678u);
    ASSERT_EQ(f.lines().size(), 1u);
    EXPECT_EQ(f.lines()[0], "Warning: input value is being masked to proper size.");
    EXPECT_EQ(mask_value(f.state, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(f.lines().size(), 1u);
}

TEST(FileChecks, FileExists) {
    TempDir dir;
    dir.write("Demo.MAC", "x");
    dir.write("sub/a.s19", "x");
    EXPECT_TRUE(file_exists(dir.str() + "/Demo.MAC"));
    EXPECT_TRUE(file_exists(dir.str() + "/demo.mac"));      // any letter case
    EXPECT_TRUE(file_exists(dir.str() + "\\SUB\\A.S19"));   // "\" separators
    EXPECT_TRUE(file_exists("sub/a.s19", dir.str()));
    EXPECT_FALSE(file_exists(dir.str() + "/*.s19"));         // patterns never exist
    // The pattern would match a.s19 in that folder, so the result shows that patterns are refused
    // and not expanded.
    EXPECT_FALSE(file_exists(dir.str() + "/sub/?.s19"));
    EXPECT_FALSE(file_exists(dir.str() + "/sub"));           // a folder is no file
    EXPECT_FALSE(file_exists(dir.str() + "/none.mac"));
    EXPECT_FALSE(file_exists(""));
}

// Only the folder has to exist: file.txt is not created by this test, yet its path is valid. The
// last argument decides whether a failure also writes an error line.
TEST(FileChecks, PathValid) {
    TempDir dir;
    Fixture f;
    f.state.set_program_directory(dir.str());
    EXPECT_TRUE(path_valid(f.state, "file.txt", true));
    EXPECT_TRUE(path_valid(f.state, dir.str() + "/file.txt", true));
    EXPECT_TRUE(f.lines().empty());
    EXPECT_FALSE(path_valid(f.state, dir.str() + "/missing/file.txt", false));
    EXPECT_TRUE(f.lines().empty());
    EXPECT_FALSE(path_valid(f.state, dir.str() + "/missing/file.txt", true));
    ASSERT_EQ(f.lines().size(), 1u);
    EXPECT_EQ(f.lines()[0], "Error : Invalid Path.(" + dir.str() + "/missing/file.txt)");
    f.state.path_checks_enabled = false;
    // With checks switched off, the path refused above passes and the folder is not required.
    EXPECT_TRUE(path_valid(f.state, dir.str() + "/missing/file.txt", true));
    EXPECT_TRUE(drive_ready(f.state, "Q:\\x", true));
}

TEST(FileChecks, LocateFile) {
    TempDir work, program, data;
    program.write("demo.mac", "program");
    work.write("both.mac", "work");
    program.write("both.mac", "program");
    data.write("shipped.def", "data");
    Fixture f;
    f.state.set_program_directory(program.str());
    f.state.working_directory = work.str();
    f.state.data_directory = data.str();

    std::string name = "demo.mac";  // only in the program folder
    EXPECT_TRUE(locate_file(f.state, name));
    EXPECT_EQ(name, (program.path() / "demo.mac").string());

    name = "BOTH.MAC";  // the working folder wins
    EXPECT_TRUE(locate_file(f.state, name));
    // The name is replaced by the full path in the spelling found on disk, not the upper case
    // asked for.
    EXPECT_EQ(name, (work.path() / "both.mac").string());

    name = "shipped.def";
    EXPECT_TRUE(locate_file(f.state, name));
    EXPECT_EQ(name, (data.path() / "shipped.def").string());

    name = "nowhere.mac";
    EXPECT_FALSE(locate_file(f.state, name));
    // A failed search leaves the caller's name as it was.
    EXPECT_EQ(name, "nowhere.mac");

    name = "demo.mac";  // a found name that does not fit is not cut
    EXPECT_FALSE(locate_file(f.state, name, 5));
    EXPECT_EQ(name, "demo.mac");

    name = program.str() + "/demo.mac";  // a name with a folder is only checked
    EXPECT_TRUE(locate_file(f.state, name));
    EXPECT_EQ(name, program.str() + "/demo.mac");

    // A working folder that vanished falls back to the program folder.
    f.state.working_directory = work.str() + "/gone";
    name = "demo.mac";
    EXPECT_TRUE(locate_file(f.state, name));
    // The fallback is stored in the state, so later searches start from the program folder too.
    EXPECT_EQ(f.state.working_directory, program.str());
}

} // namespace
} // namespace varnok
