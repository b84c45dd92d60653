// The window presenters without a display: what buttons and menus issue, how the main
// window decides a close, the MCU status and breakpoint texts, the session's own GUI
// commands and the stand-in target layer's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "session/command/command_loop.h"
#include "windows/gui_commands.h"
#include "windows/main_window_model.h"
#include "windows/mcu_status_model.h"
#include "windows/target_layer.h"
#include "shell/program_identity.h"
#include "test_table.h"
#include "testing/status_lines.h"
#include "testing/temp_dir.h"

namespace varnok::ui {
namespace {

using RecordingSink = varnok::test::LineSink;

// Records the target commands it is given.
class RecordingTarget final : public TargetCommandSet {
public:
    // The code is recorded before the hook runs, so the hook acts while the command is still in
    // progress and can already find it in the list.
    void execute_target_command(CommandContext& c) override {
        codes.push_back(c.command.command_code);
        if (during) during();
    }
    std::vector<int> codes;
    std::function<void()> during;  // runs inside the command
};

// Records the GUI commands the session set passes on.
class RecordingGui final : public GuiCommandSet {
public:
    bool execute_gui_command(CommandContext& c) override {
        codes.push_back(c.command.command_code);
        return true;
    }
    std::vector<int> codes;
};

using test::TempDir;

// A complete command session on fakes. The members are built in the order they are declared: the
// state needs the clock and the pump, and the loop needs the state, the status output and the
// tables. The hooks capture this object's address, so a Session has to stay where it was built.
struct Session {
    Session() : state(clock, pump), status(state, &sink), tables(testing::kTestTable), loop(state, status, tables) {
        state.set_program_directory(dir.path().string());
        loop.set_target_commands(&target);
        loop.set_dialogs(&dialogs);
        // The session owns the command set and hands the loop only the raw pointer. Commands the
        // set does not handle itself go on to the recording set given here as its successor.
        gui = std::make_unique<SessionGuiCommands>(hooks(), &next);
        loop.set_gui_commands(gui.get());
        state.set_keyboard(&keyboard);
    }
    SessionGuiHooks hooks() {
        SessionGuiHooks h;
        h.quit = [this] { ++quits; };
        // Fixed figures, which the VIDEOMODE transcript expects word for word: 1280x1024 at 96.
        h.screen = [] { return ScreenInfo{1280, 1024, 96}; };
        return h;
    }
    // The status lines after the echo lines were dropped.
    std::vector<std::string> responses() const {
        std::vector<std::string> out;
        // An echo line begins with '>' and the byte 0x01. Searching backwards from position 0 can
        // match only at the very start, so a '>' further along in a response does not drop it.
        for (const auto& l : sink.lines)
            if (l.rfind(">\x01", 0) != 0) out.push_back(l);
        return out;
    }
    std::vector<std::string> echoes() const {
        std::vector<std::string> out;
        // Keeps the lines the other filter drops and cuts their two marker characters, so an
        // echoed "go" compares as plain "go".
        for (const auto& l : sink.lines)
            if (l.rfind(">\x01", 0) == 0) out.push_back(l.substr(2));
        return out;
    }

    TempDir dir;
    VirtualClock clock;
    NullEventPump pump;
    SessionState state;
    RecordingSink sink;
    StatusOutput status;
    CommandTables tables;
    CommandLoop loop;
    RecordingTarget target;
    ScriptedDialogs dialogs;
    RecordingGui next;
    ScriptedKeyboard keyboard;
    std::unique_ptr<SessionGuiCommands> gui;
    int quits = 0;
};

// ---- main window ----

TEST(MainWindowModel, ButtonsAndMenusIssueTheirCommandLines) {
    struct Case {
        bool button;
        int tag;
        const char* line;
    };
    // Buttons and menu items number their tags separately, so the flag is part of the key: tag 81
    // is HST as a button but SETUP as a menu item, and tag 16 is R or Logfile. The case of the
    // letters counts too, since the echo is compared exactly.
    const Case cases[] = {
        {true, 3, "reset"},       {true, 4, "step"},          {true, 5, "stepfor"},
        {true, 6, "go"},          {true, 9, "macrostart"},    {true, 10, "Logfile"},
        {true, 13, "Help"},       {true, 16, "R"},            {true, 80, "HLOADDIALOG"},
        {true, 81, "HST"},        {true, 82, "HSTEPFOR"},     {true, 83, "HGO"},
        {true, 84, "HLOADMAP"},   {true, 71, "TRIGGER"},      {true, 91, "SHOWSPR"},
        {true, 1, "loadv"},       {false, 11, "HLoad"},       {false, 14, "macrostart"},
        {false, 16, "Logfile"},   {false, 17, "Logfile"},     {false, 21, "Reset"},
        {false, 22, "Step"},      {false, 23, "Stepfor"},     {false, 24, "Go"},
        {false, 27, "ShowTrace"},   {false, 48, "Loaddesk"},
        {false, 49, "Savedesk"},  {false, 51, "Help"},        {false, 69, "Colors"},
        {false, 72, "ARM"},       {false, 81, "SETUP"},       {false, 92, "SHOWMMU"},
    };
    for (const auto& c : cases) {
        // A new session for each row, so the echoes hold just the line this one click issued. An
        // extra command line would fail the comparison as surely as a missing one.
        Session s;
        MainWindowModel model(s.loop, {});
        if (c.button) model.button_clicked(c.tag);
        else model.menu_clicked(c.tag);
        ASSERT_EQ(s.echoes(), std::vector<std::string>{c.line}) << (c.button ? "button " : "menu ") << c.tag;
    }
}

TEST(MainWindowModel, SpecialButtons) {
    Session s;
    std::vector<std::string> posted;
    MainWindowHooks hooks;
    hooks.post_message = [&](std::string_view m) { posted.emplace_back(m); };
    // The name the reload controls append to their command: button 2 gives "loadv demo.s19" and
    // menu item 12 gives "HLoad demo.s19".
    hooks.last_loaded_file = [] { return std::string("demo.s19"); };
    MainWindowModel model(s.loop, hooks);

    // Stop (button or Run menu) while idle: nothing to stop, so no command line, no echo
    // and nothing for Repeat Last Command.
    model.button_clicked(7);
    model.menu_clicked(25);
    EXPECT_TRUE(s.target.codes.empty());
    EXPECT_TRUE(s.sink.lines.empty());
    // An idle Stop must not leave a key pending, because a pending key is what interrupts a
    // command.
    EXPECT_FALSE(s.state.key_waiting);
    model.button_clicked(2);
    model.menu_clicked(12);
    EXPECT_EQ(s.echoes(), (std::vector<std::string>{"loadv demo.s19", "HLoad demo.s19"}));

    model.button_clicked(17);  // Back to Editor while idle
    EXPECT_EQ(posted, std::vector<std::string>{std::string(kMaximizeIde)});
    // Set by hand to imitate a command in progress. The same button now sets the key flag and
    // posts nothing, so the list of messages stays at one entry.
    s.state.command_running = true;
    model.button_clicked(17);  // ... while a command runs only interrupts it
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(s.state.key_waiting);
    s.state.command_running = false;

    // Stop Macro while idle ends a recording (MACROEND); a playing macro is stopped.
    s.sink.lines.clear();
    model.button_clicked(14);
    EXPECT_EQ(s.echoes(), std::vector<std::string>{"macroend"});
}

TEST(MainWindowModel, StopMacroWhilePlaying) {
    Session s;
    const auto mac = s.dir.path() / "m.mac";
    std::ofstream(mac) << "step\nstep\n";
    ASSERT_TRUE(s.loop.open_macro_file(mac.string()));
    // Opening the file adds the macro level, but the playing flag is set by hand here. With it
    // set, the button issues "macrostop"; in the idle case above the same tag gives "macroend".
    s.state.gui_status.SetMacroPlaying(true);
    MainWindowModel model(s.loop, {});
    model.button_clicked(14);
    // The stop takes the macro level away again, so the steps left in the file have no level to be
    // read from.
    EXPECT_EQ(s.loop.macro_level_count(), 0);
    EXPECT_EQ(s.echoes(), std::vector<std::string>{"macrostop"});
    EXPECT_EQ(s.responses().back(), "Macro aborted by user.");
}

TEST(MainWindowModel, RepeatLastCommand) {
    Session s;
    MainWindowModel model(s.loop, {});
    model.menu_clicked(19);  // nothing typed yet: nothing issued
    EXPECT_TRUE(s.sink.lines.empty());
    s.loop.type_line("step 3");
    s.loop.type_line("go");
    // Drops the echoes of the two typed lines, so what remains comes from the menu click alone.
    // The line repeated is the latest one, "go", and not "step 3".
    s.sink.lines.clear();
    model.menu_clicked(19);
    EXPECT_EQ(s.echoes(), std::vector<std::string>{"go"});
}

TEST(MainWindowModel, CloseDecision) {
    Session s;
    int asked = 0;
    // The hook captures this by reference, so changing it between two calls changes what the next
    // question returns.
    bool answer = false;
    MainWindowHooks hooks;
    hooks.ask_exit = [&] {
        ++asked;
        return answer;
    };
    MainWindowModel model(s.loop, hooks);
    EXPECT_FALSE(model.close_requested());  // No
    answer = true;
    EXPECT_TRUE(model.close_requested());   // Yes
    EXPECT_EQ(asked, 2);

    // While a macro plays: no question, and the running line is interrupted.
    s.state.gui_status.SetMacroPlaying(true);
    EXPECT_TRUE(model.close_requested());
    // The count is still 2, which shows that the close was granted without calling the question
    // hook.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(s.state.key_waiting);
    s.state.gui_status.SetMacroPlaying(false);

    // Exit without Confirmation: QUIT without the question.
    s.sink.lines.clear();
    // This one click has two effects: it clears the confirmation flag and runs QUIT, which reaches
    // the session's quit hook. The flag stays cleared, so the close request that follows succeeds
    // without a question.
    model.menu_clicked(118);
    EXPECT_FALSE(model.confirm_exit);
    EXPECT_EQ(s.quits, 1);
    EXPECT_TRUE(model.close_requested());
    EXPECT_EQ(asked, 2);
}

TEST(MainWindowModel, HintItems) {
    Session s;
    int changes = 0;
    MainWindowHooks hooks;
    hooks.hints_changed = [&] { ++changes; };
    MainWindowModel model(s.loop, hooks);
    EXPECT_FALSE(model.hint_items().show_items_enabled);
    // Item 121 switches hints as a whole and item 123 the status window display. The first has to
    // come first here, since the show items are disabled while hints are off.
    model.menu_clicked(121);
    model.menu_clicked(123);
    HintItemState h = model.hint_items();
    EXPECT_TRUE(h.enabled_checked && h.show_items_enabled && h.status_window_checked);
    EXPECT_FALSE(h.popup_checked || h.caption_checked);
    model.menu_clicked(121);  // hints off: the three show items are disabled, keep their checks
    h = model.hint_items();
    EXPECT_FALSE(h.show_items_enabled);
    EXPECT_TRUE(h.status_window_checked);
    // Three clicks, three notifications: switching hints off counts as a change just as switching
    // them on does.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(s.responses().back(), "Hint: settings have changed. Use the SAVEDESK command to save changes.");
}

// Bound to the hover hints' settings (as the desktop file loaded them), the menu shows them
// and its clicks change them.
TEST(MainWindowModel, HintItemsFollowTheHintSettings) {
    Session s;
    MainWindowModel model(s.loop, {});
    HintSettings settings;  // as a fresh desktop: hints on, shown in the caption only
    // The model works on the test's own object through this pointer. A direct change to the
    // settings therefore shows in the next hint_items() call, with no notification in between.
    model.hint_settings = &settings;
    HintItemState h = model.hint_items();
    EXPECT_TRUE(h.enabled_checked && h.show_items_enabled && h.caption_checked);
    EXPECT_FALSE(h.popup_checked || h.status_window_checked);
    model.menu_clicked(122);  // "Show hint as popup"
    EXPECT_TRUE(settings.as_popup);
    EXPECT_TRUE(model.hint_items().popup_checked);
    settings.in_status = true;  // LOADDESK read other settings
    EXPECT_TRUE(model.hint_items().status_window_checked);
    model.menu_clicked(121);  // "Debug Hints Enabled" off
    // The setting is stored the other way round from the menu check: hints that are on have
    // disabled == false, so unchecking the item sets it to true.
    EXPECT_TRUE(settings.disabled);
    // Switching hints off leaves the three display choices alone, so switching them on again
    // brings back the same selection.
    EXPECT_TRUE(settings.as_popup && settings.in_status && settings.in_caption);
    EXPECT_FALSE(model.hint_items().show_items_enabled);
}

// While a command runs or a macro file plays, the controls that would start a target
// command are disabled (a click there would only break into the running command); Stop,
// Back to Editor and the macro, log, window and hint controls stay usable.
TEST(MainWindowModel, RunControlsFollowTheSessionState) {
    // The four lists split the controls into those that follow the busy state and those that stay
    // enabled through it. A tag moved from one group to the other in the model has to move here as
    // well.
    const int run_buttons[] = {1, 2, 3, 4, 5, 6, 16, 80, 81, 82, 83, 84};
    const int other_buttons[] = {7, 8, 9, 10, 13, 14, 17};
    const int run_items[] = {11, 12, 19, 21, 22, 23, 24, 27};
    const int other_items[] = {13, 14, 15, 16, 17, 18, 25, 41, 46, 48, 53, 118, 121};
    Session s;
    int changes = 0;
    MainWindowHooks hooks;
    hooks.run_controls_changed = [&] { ++changes; };
    MainWindowModel model(s.loop, hooks);
    // Checks both groups at once: the run controls must match the given state, while the others
    // must be enabled whatever the state is. The text names the phase in a failure message.
    auto expect_run_controls = [&](bool enabled, const char* when) {
        for (int tag : run_buttons) EXPECT_EQ(model.button_enabled(tag), enabled) << when << ": button " << tag;
        for (int tag : run_items) EXPECT_EQ(model.menu_enabled(tag), enabled) << when << ": item " << tag;
        for (int tag : other_buttons) EXPECT_TRUE(model.button_enabled(tag)) << when << ": button " << tag;
        for (int tag : other_items) EXPECT_TRUE(model.menu_enabled(tag)) << when << ": item " << tag;
    };
    model.sync_busy();
    expect_run_controls(true, "idle");
    // Syncing an idle model changes nothing, so the hook must not fire. The later counts build on
    // this zero.
    EXPECT_EQ(changes, 0);

    // Both start with the value that would fail the checks below, so a hook that never ran could
    // not pass unnoticed.
    bool key_after_go_click = true, key_after_stop_click = false;
    // Runs inside the click on Go further down, while the command is being executed. The clicks
    // made in here are therefore nested in the outer one, as they would be when events are handled
    // during a long command.
    s.target.during = [&] {
        // What the program does before window events reach a running command.
        model.sync_busy();
        EXPECT_TRUE(model.busy());
        expect_run_controls(false, "while GO runs");
        // A click that still arrives on Go or Step does nothing, not even break in...
        model.button_clicked(6);
        model.menu_clicked(22);
        // Taken before Stop is clicked, because Stop sets the same flag and would hide a Go or
        // Step that had set it wrongly.
        key_after_go_click = s.state.key_waiting;
        // ... while Stop does, from the button and from the Run menu alike.
        model.button_clicked(7);
        key_after_stop_click = s.state.key_waiting;
        // Cleared between the two ways to stop, so that the menu item has to set the flag itself.
        // The result is true only if both did.
        s.state.key_waiting = false;
        model.menu_clicked(25);
        key_after_stop_click = key_after_stop_click && s.state.key_waiting;
    };
    model.button_clicked(6);
    // The hook expects a running command, so it is removed before the checks that go on from the
    // idle state.
    s.target.during = nullptr;
    EXPECT_FALSE(key_after_go_click);
    EXPECT_TRUE(key_after_stop_click);
    // One echo for the whole phase: the nested clicks on Go, Step and Stop put no command line of
    // their own through the loop.
    EXPECT_EQ(s.echoes(), std::vector<std::string>{"go"});
    model.sync_busy();
    expect_run_controls(true, "after GO");
    // One change when the controls went off during the command and one when they came back; the
    // macro phase below adds two more, which makes 4.
    EXPECT_EQ(changes, 2);

    s.state.gui_status.SetMacroPlaying(true);
    model.sync_busy();
    expect_run_controls(false, "while a macro plays");
    s.state.gui_status.SetMacroPlaying(false);
    model.sync_busy();
    expect_run_controls(true, "after the macro");
    EXPECT_EQ(changes, 4);

    // A run command holds its own button off while it runs; the menu item stays.
    model.set_button_enabled(4, false);
    // A repeated call with the same value is no change, so the count goes from 4 to 5 and not to
    // 6.
    model.set_button_enabled(4, false);
    EXPECT_FALSE(model.button_enabled(4));
    EXPECT_TRUE(model.menu_enabled(22));
    EXPECT_TRUE(model.button_enabled(6));
    EXPECT_EQ(changes, 5);
    s.sink.lines.clear();
    // A click on a disabled button is ignored by the model itself, without relying on the display
    // to hold it back.
    model.button_clicked(4);
    EXPECT_TRUE(s.echoes().empty());
    model.set_button_enabled(4, true);
    EXPECT_TRUE(model.button_enabled(4));
    EXPECT_EQ(changes, 6);
}

TEST(MainWindowModel, WindowsMenuTogglesWindows) {
    Session s;
    std::vector<WindowId> toggled;
    MainWindowHooks hooks;
    hooks.toggle_window = [&](WindowId id) { toggled.push_back(id); };
    MainWindowModel model(s.loop, hooks);
    // The tags map to window identifiers in the order given: 41 is the first code window and 141
    // the second memory window. Toggling goes through the hook alone and leaves no line in the
    // status sink.
    for (int tag : {46, 67, 68, 41, 141}) model.menu_clicked(tag);
    EXPECT_EQ(toggled, (std::vector<WindowId>{WindowId::status, WindowId::mcu_status, WindowId::breakpoints,
                                              WindowId::code1, WindowId::memory2}));
    EXPECT_TRUE(s.sink.lines.empty());
}

TEST(MainWindowModel, ControlsFollowTheSessionFlags) {
    Tgui_status s;
    std::vector<GuiControlState> seen;
    // The observer derives the control state anew on each notification, so the length of the list
    // also counts how often the flags reported a change.
    s.set_observer([&] { seen.push_back(gui_control_state(s)); });

    s.SetLogging(true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen.back().record_logfile);
    EXPECT_TRUE(seen.back().stop_logfile);
    s.SetLogging(true);  // unchanged: no update
    EXPECT_EQ(seen.size(), 1u);
    s.SetLogging(false);
    EXPECT_TRUE(seen.back().record_logfile);
    EXPECT_FALSE(seen.back().stop_logfile);

    s.SetMacroRecording(true);
    EXPECT_FALSE(seen.back().record_macro);
    EXPECT_TRUE(seen.back().stop_macro);
    s.SetMacroPlaying(true);
    EXPECT_FALSE(seen.back().play_macro);
    EXPECT_TRUE(seen.back().stop_macro);
    // Playing off while recording: Stop stays enabled.
    s.SetMacroPlaying(false);
    EXPECT_TRUE(seen.back().play_macro);
    EXPECT_TRUE(seen.back().stop_macro);
    // Recording ends while a macro plays: the playback can still be stopped.
    s.SetMacroPlaying(true);
    s.SetMacroRecording(false);
    EXPECT_TRUE(seen.back().record_macro);
    EXPECT_TRUE(seen.back().stop_macro);
    s.SetMacroPlaying(false);
    EXPECT_FALSE(seen.back().stop_macro);
    // Nine setter calls were made and the repeated SetLogging(true) gave no notification, which
    // leaves eight. Playing and recording both feed the Stop control, so it goes off only when the
    // last of the two ends.
    EXPECT_EQ(seen.size(), 8u);
}

// ---- MCU status and breakpoint window ----

TEST(McuStatusModel, SignalsStateAndArm) {
    McuStatusModel m;
    int changes = 0;
    m.on_changed = [&] { ++changes; };
    m.show_bdc_frequency("8.0 MHz");
    m.show_target_voltage("5.00v");
    EXPECT_EQ(m.signals_text(), "8.0 MHz @ 5.00v");
    m.show_target_voltage("123456789012345678901234");
    // The voltage text is cut to 20 characters: 24 digits go in and the last four, 1234, are
    // dropped.
    EXPECT_EQ(m.signals_text(), "8.0 MHz @ 12345678901234567890");

    // With the target stopped, the text is settled without a status byte, so the reader may be
    // empty. The return value tells whether the text changed.
    EXPECT_TRUE(m.refresh(false, {}));
    EXPECT_EQ(m.state_text(), "Background");
    EXPECT_FALSE(m.refresh(false, {}));  // unchanged: not rewritten
    // With the target running, the callback supplies the byte that decides between the two texts:
    // 0xC4 gives the stop or wait text and 0x80 plain running.
    EXPECT_TRUE(m.refresh(true, [] { return std::uint8_t{0xC4}; }));
    EXPECT_EQ(m.state_text(), "Stop/Wait Mode");
    EXPECT_TRUE(m.refresh(true, [] { return std::uint8_t{0x80}; }));
    EXPECT_EQ(m.state_text(), "Running");

    m.show_trigger_armed(false, 0);
    EXPECT_EQ(m.armed_text(), "Disarmed (0)");
    // The colour depends on both arguments: grey when disarmed with a count of 0, black when
    // disarmed with a count left, such as 7, and red when armed.
    EXPECT_EQ(m.armed_color(), kColorGrey);
    m.show_trigger_armed(false, 7);
    EXPECT_EQ(m.armed_color(), kColorBlack);
    m.show_trigger_armed(true, 12);
    EXPECT_EQ(m.armed_text(), "Armed (12)");
    EXPECT_EQ(m.armed_color(), kColorRed);
    // Ten updates less the one refresh that changed nothing.
    EXPECT_EQ(changes, 9);
}

TEST(Snapshots, OnlyWhileLoggingAndCut) {
    Session s;
    McuStatusModel mcu;
    BreakpointListModel breaks;
    mcu.snapshot(s.status);  // not logging: nothing anywhere
    breaks.snapshot(s.status);
    EXPECT_TRUE(s.sink.lines.empty());

    const auto log = s.dir.path() / "snap.log";
    ASSERT_TRUE(s.status.open_log_file(log.string(), false));
    breaks.snapshot(s.status);  // empty list: the two header lines
    breaks.set_lines({std::string(70, 'b')});
    // The window row keeps its 70 characters even though 20 were asked for, while the log below
    // gets 60. A row past the end of the list is filled with blanks to the requested width, here
    // five.
    EXPECT_EQ(breaks.row_text(0, 20), std::string(70, 'b'));  // shown whole
    EXPECT_EQ(breaks.row_text(1, 5), "     ");
    breaks.snapshot(s.status);
    mcu.refresh(false, {});
    mcu.snapshot(s.status);
    // The log is closed before it is read back, so the stream below sees the finished file.
    s.status.close_log_file(true);

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Keeps only the framed lines and strips the frame: for "*abc *" the last character that
        // is neither blank nor star is at index 3, and substr(1, 3) gives "abc". A line of stars
        // alone finds none, so everything after its first star is kept.
        if (!l.empty() && l.front() == '*') lines.push_back(l.substr(1, l.find_last_not_of(" *")));
    }
    // Two lines for the empty breakpoint list, three for the list with one row and five for the
    // MCU status: 2 + 3 + 5 = 10. The checks below index into this order, so a change in one
    // snapshot moves the positions after it.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "Breakpoint Window - SNAPSHOT");
    EXPECT_EQ(lines[3], "Breakpoint Window - SNAPSHOT");
    EXPECT_EQ(lines[4], std::string(60, 'b'));
    EXPECT_EQ(lines[6], " MCU Status - SNAPSHOT");
    EXPECT_EQ(lines[7], "Status : Background");
    EXPECT_EQ(lines[9], "Disarmed (0)");
}

// ---- the session's GUI commands ----

TEST(SessionGuiCommands, Transcripts) {
    struct Case {
        const char* line;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"DELAY 100", {"Delaying for 100mS ... Done."}},
        {"DELAY 1 2", {"Error: Too many parameters."}},
        {"DELAY", {"Invalid parameter."}},
        {"SYSINFO", {"Function not available in 32-bit version."}},
        {"VIDEOMODE", {"Screen Size = 1280x1024      Font PixelsPerInch = 96"}},
        {"HELP", {"Help file not found."}},
        {"HELP go", {"Help file not found."}},
        {"BELL xyz", {"Invalid parameter."}},
    };
    for (const auto& c : cases) {
        Session s;
        s.loop.type_line(c.line);
        auto got = s.responses();
        // In the table this text only marks the rows that expect error 1. The real wording is
        // taken from error_message(1), so it is not repeated here.
        if (std::string(c.expected.front()) == "Invalid parameter.") {
            ASSERT_EQ(got.size(), 1u) << c.line;
            EXPECT_EQ(got[0], error_message(1)) << c.line;
        } else {
            EXPECT_EQ(got, c.expected) << c.line;
        }
    }
}

TEST(SessionGuiCommands, DelayWaitsOnTheClockAndStopsOnAKey) {
    Session s;
    const auto before = s.clock.now();
    s.loop.type_line("DELAY 250");
    // The time is read from the session's virtual clock. The upper bound leaves less than 10 ms
    // beyond the requested 250, so a delay that advanced in coarser steps would fail.
    EXPECT_GE(s.clock.now() - before, std::chrono::milliseconds(250));
    EXPECT_LT(s.clock.now() - before, std::chrono::milliseconds(260));

    // The press is set relative to the polls made so far, since the earlier commands may already
    // have polled the keyboard. The key ends the wait early and is used up by it, which is why no
    // key is pending afterwards.
    s.keyboard.press_at_poll(s.keyboard.polls() + 5, 'x');
    s.loop.type_line("DELAY 10000");
    EXPECT_EQ(s.responses().back(), "Delaying for 10000mS ... Aborted.");
    EXPECT_FALSE(s.state.key_waiting);
}

TEST(SessionGuiCommands, BellQuitAndHandOver) {
    Session s;
    s.loop.type_line("BELL 3");
    EXPECT_EQ(s.sink.beeps, 3);
    s.keyboard.press_at_poll(s.keyboard.polls() + 2, ' ');
    s.loop.type_line("BELL 10");
    // Three beeps came from the first command and two more before the key arrived, so the ten
    // requested are cut short at 3 + 2 = 5.
    EXPECT_EQ(s.sink.beeps, 5);
    EXPECT_EQ(s.responses().back(), error_message(55));

    s.loop.type_line("QUIT");
    s.loop.type_line("exit");
    EXPECT_EQ(s.quits, 2);
    s.loop.type_line("REG");  // not ours: handed to the next set
    // Only REG reaches the next set. BELL, QUIT and EXIT were handled before it, otherwise their
    // codes would be in this list too.
    EXPECT_EQ(s.next.codes, std::vector<int>{1228});
}

TEST(SessionGuiCommands, HelpDuringMacroIsRefused) {
    Session s;
    const auto mac = s.dir.path() / "h.mac";
    std::ofstream(mac) << "help\n";
    ASSERT_TRUE(s.loop.open_macro_file(mac.string()));
    // The macro has only been opened so far; this call reads and runs its line. HELP typed by hand
    // gives a different response, so the refusal comes from its being run by a macro.
    s.loop.run_pending_macros(0);
    EXPECT_EQ(s.responses().front(), error_message(50));
}

// ---- the stand-in target layer's command line ----

struct StartupRun {
    Session s;
    BasicTargetLayer layer{testing::kTestTable};
    std::vector<std::string> args;
    bool aborted = false;
    // Runs the startup with the arguments set beforehand and turns the exit exception into a flag.
    // A CommandException with another text leaves the flag false, and an exception of another type
    // goes on to the test.
    void run() {
        StartupContext ctx{s.state, s.status, s.loop, s.dialogs, args};
        try {
            layer.startup_connect(ctx);
        } catch (const CommandException& e) {
            aborted = std::string_view(e.what()) == kExitingApplication;
        }
    }
};

TEST(BasicTargetLayer, CommandLine) {
    {
        StartupRun r;
        std::ofstream(r.s.dir.path() / "app.s19") << "S9030000FC\n";
        r.s.state.working_directory = r.s.dir.path().string();
        // The file is named without its extension and is still found as app.s19 in the working
        // directory set above. The word before it is an option and makes the layer report a
        // running start.
        r.args = {"running", "app"};
        r.run();
        EXPECT_FALSE(r.aborted);
        EXPECT_TRUE(r.layer.started_running());
        r.layer.run_command_line_file(r.s.loop);
        r.layer.run_command_line_file(r.s.loop);  // once only
        ASSERT_EQ(r.s.echoes().size(), 1u);
        EXPECT_EQ(r.s.echoes()[0], "Loadv " + (r.s.dir.path() / "app.s19").string() + " ; Commandline Parameter");
    }
    {
        StartupRun r;
        const auto mac = r.s.dir.path() / "go.mac";
        std::ofstream(mac) << "step\n";
        // Written in capitals here and in small letters in the failing rows below, so the option
        // is recognised in either case. Startup only opens the macro, which leaves one level
        // waiting to be run.
        r.args = {"-SCRIPTFILE", mac.string()};
        r.run();
        EXPECT_FALSE(r.aborted);
        EXPECT_EQ(r.s.loop.macro_level_count(), 1);
    }
    struct Bad {
        std::vector<std::string> args;
        std::string box;
    };
    // The rows cover an option without its file, an option with a file that does not exist, and
    // two words that are neither options nor files. The message shows such a word in capitals,
    // whatever way it was typed.
    const Bad bad[] = {
        {{"-scriptfile"}, "Error in -scriptfile parameter."},
        {{"-scriptfile", "/no/such/file.mac"}, "Error in -scriptfile parameter."},
        {{"nosuchfile"}, "Error - invalid command line parameter.(NOSUCHFILE)"},
        {{"load"}, "Error - invalid command line parameter.(LOAD)"},
    };
    for (const auto& b : bad) {
        StartupRun r;
        r.args = b.args;
        r.run();
        EXPECT_TRUE(r.aborted) << b.box;
        ASSERT_EQ(r.s.dialogs.boxes.size(), 1u) << b.box;
        // The scripted dialogs keep a box as its title and its text joined by '|'. Exactly one box
        // is expected, so a failure must not be reported twice before the startup gives up.
        EXPECT_EQ(r.s.dialogs.boxes[0], "Error|" + b.box);
        EXPECT_TRUE(r.s.state.abort_requested);
    }
}

}  // namespace
}  // namespace varnok::ui
