// The script programmers' shared pieces without a target: the command-file loop over a
// recording engine, the pre-pass over a keyword table, the end of a run with its window
// flags, the desktop files' start-up codes, and the windows' state model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "programmer/common/command_engine.h"
#include "programmer/common/desktop_files.h"
#include "programmer/common/script_end.h"
#include "programmer/common/script_engine.h"
#include "programmer/common/script_prepass.h"
#include "programmer/common/window_models.h"
#include "testing/temp_dir.h"

namespace varnok::programmer {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Binary mode keeps CR, LF and control bytes exactly as the test gives them. The stream closes the
// file when the function returns.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Each command records its number and the parameters it reads from its line; "fail" as the
// first parameter makes it fail with the code after it, "abort" presses Abort meanwhile.
class RecordingEngine final : public CommandEngine {
public:
    // The rig passes the same object as answers and as line: the base asks it typed questions,
    // while this class reads its raw tokens.
    RecordingEngine(SessionState& state, FailurePolicy& policy, Answers& answers, LineAnswers& line)
        : CommandEngine(state, policy, answers, view_, "S8"), line_(line) {}

    std::vector<std::string> ran;  // "VM" or "PB 8000 12" (key and the tokens read)
    int after_commands = 0;

protected:
    // The command takes tokens until an empty one marks the end of the line. For "fail 3" the
    // failure leaves through an exception before push_back, so the command is missing from ran.
    // "abort" merely sets the flag, as a press of the button would, and the command finishes and
    // is recorded.
    void run_command(int n) override {
        std::string entry = slots().key(n);
        for (std::string t = line_.next_token(); !t.empty(); t = line_.next_token()) {
            if (t == "fail") fail(std::stoi(line_.next_token()), {"Failed on purpose."});
            if (t == "abort") state().abort_requested = true;
            entry += " " + t;
        }
        ran.push_back(entry);
    }
    // Counted to compare with ran: a command that failed must not have had its after-command
    // steps.
    void after_command(int) override { ++after_commands; }

private:
    ProgrammerView view_;
    LineAnswers& line_;
};

// The members refer to each other from top to bottom, so their order has to stay: the policy needs
// state, the answers need the policy, the engine needs all three, and script needs engine and
// answers.
struct ScriptRig {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink, StatusOptions{2000, true}};
    ScriptedKeyboard keys;
    ScriptFailurePolicy policy{state};
    LineAnswers answers{policy};
    RecordingEngine engine{state, policy, answers, answers};
    ScriptEngine script{engine, answers};

    // Commands that a test expects to run are switched on here. BM is not among the default ones,
    // which the test of an inactive command relies on.
    explicit ScriptRig(std::initializer_list<int> active = {command::VM, command::PB, command::EM}) {
        state.set_keyboard(&keys);
        for (int n : active) engine.slots().set_active(n, true);
    }
    // The script comes from memory, so no file is involved, and the return value is the code with
    // which the run ended.
    int run(std::string text) {
        script.set_text(std::move(text));
        return script.run_script();
    }
    // Each line gets a line feed, so a search for a text plus line feed matches only at the end of
    // a status line. Colour markers stay in.
    std::string text() const {
        std::string t;
        for (const auto& l : status.lines()) t += l + "\n";
        return t;
    }
};

TEST(ScriptEngine, LinesBecomeCommandsOrRemarks) {
    // The expected lines need not be complete: other status lines may stand between them, but
    // their order counts.
    struct Case {
        const char* name;
        std::string script;
        int code;
        std::vector<std::string> ran;
        std::vector<std::string> lines;  // expected in this order among the status lines
    };
    // Some literals are split after \x01 because a hex escape takes in every hexadecimal digit
    // that follows; the E of EM or the B of BM would otherwise become part of the character. A
    // command word has exactly two letters, so VMX and V M are remarks. In the abort case PB
    // itself completes, and the run then stops with code 1 before EM.
    const std::vector<Case> cases = {
        {"an empty file ends at once with success", "", 0, {}, {"", "", "All programming steps completed."}},
        {"blanks and TABs before the word, any letter case", "\t  vm\n", 0, {"VM"}, {"CMD>\x01\t  vm"}},
        {"longer words and split words are remarks", "VMX\nV M\nvm\n", 0, {"VM"},
         {"REM>\x01VMX", "REM>\x01V M", "CMD>\x01vm"}},
        {"the echo keeps the comment, the command does not see it", "PB 8000 12 ; set the flag\n", 0,
         {"PB 8000 12"}, {"CMD>\x01PB 8000 12 ; set the flag"}},
        {"pre-pass lines are remarks in the run", ":POWERUPDELAY 250\nEM\n", 0, {"EM"},
         {"REM>\x01:POWERUPDELAY 250", "CMD>\x01" "EM"}},
        {"lines end with CR LF or CR alone", "EM\r\nVM\rPB 1 2\r\n", 0, {"EM", "VM", "PB 1 2"}, {}},
        {"an inactive command ends the run before later lines could activate anything", "BM\nVM\n", 33, {},
         {"CMD>\x01" "BM", "Command is inactive for this .S8P file.", }},
        {"a failure ends the run with its code; later lines are not read", "VM fail 3\nEM\n", 3, {},
         {"Failed on purpose."}},
        {"Abort pressed during a command the command did not notice", "PB abort\nEM\n", 1, {"PB abort"},
         {"Canceled by user."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRig rig;
        EXPECT_EQ(rig.run(c.script), c.code);
        EXPECT_EQ(rig.engine.ran, c.ran);
        const std::string text = rig.text();
        // The search goes on from the end of the last match, which is what enforces the order.
        std::size_t at = 0;
        for (const auto& line : c.lines) {
            const auto found = text.find(line + "\n", at);
            ASSERT_NE(found, std::string::npos) << "missing: " << line << "\nin:\n" << text;
            at = found + line.size();
        }
        // Every command that ran had its after-command steps; a success ends with the line.
        EXPECT_EQ(rig.engine.after_commands, static_cast<int>(rig.engine.ran.size()));
        // Comparing two truth values checks both directions: the success line has to appear with
        // code 0 and must be absent with any other code.
        EXPECT_EQ(text.find("All programming steps completed.") != std::string::npos, c.code == 0);
    }
}

TEST(ScriptEngine, LongLinesAreCutAndLinesCounted) {
    ScriptRig rig;
    // Each round adds two characters, so the line ends at exactly 300. What the script reports
    // afterwards is its beginning, cut to kScriptLineLength.
    std::string long_line = "PB";
    while (long_line.size() < 300) long_line += " 1";
    EXPECT_EQ(rig.run("EM\n\n" + long_line + "\n"), 0);
    // The empty second line runs no command but still counts, which is why two commands go with
    // line number 3.
    ASSERT_EQ(rig.engine.ran.size(), 2u);
    EXPECT_EQ(rig.script.script_line(), long_line.substr(0, kScriptLineLength));
    EXPECT_EQ(rig.script.line_number(), 3u);
}

TEST(ScriptEngine, SmallCommandsOfTheFrame) {
    // These commands are handled without reaching run_command, so ran stays empty even where the
    // code is 0, and the rig does not have to activate them.
    struct Case {
        const char* script;
        int code;
        const char* line;
        std::int64_t waited_ms;
    };
    const Case cases[] = {
        {"DE 10\n", 0, "Done.", 10},
        {"DE 0\n", 44, "Error specifying decimal delay in milliseconds.", 0},
        {"DE\n", 44, "Error specifying decimal delay in milliseconds.", 0},
        {"DE 1A\n", 44, "Error specifying decimal delay in milliseconds.", 0},
        {"HE\n", 0, "Look at file cTolvan.doc for program information.", 0},
        {"QU\nEM\n", 0, "CMD>QU", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRig rig;
        // The delay passes on the virtual clock, so the test does not really wait. A refused delay
        // must leave the clock where it was, as the error comes before any waiting.
        const auto before = rig.clock.now();
        EXPECT_EQ(rig.run(c.script), c.code);
        std::string shown;
        // The echo has a colour marker between the prompt and the command; with the markers
        // removed, CMD>QU can be found as plain text.
        for (const auto& l : rig.status.lines()) shown += strip_color_markers(l) + "\n";
        EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(rig.clock.now() - before).count(),
                  c.waited_ms);
        EXPECT_TRUE(rig.engine.ran.empty());  // QU ended the run before EM
    }
    // Quitting also ends with code 0, but it is told apart from reaching the end of the script:
    // the engine notes the request and the success line is left out.
    ScriptRig quit;
    EXPECT_EQ(quit.run("QU\n"), 0);
    EXPECT_TRUE(quit.engine.quit_requested());
    EXPECT_EQ(quit.text().find("All programming steps completed."), std::string::npos);
}

TEST(ScriptEngine, EscapeDuringADelayEndsWithOne) {
    ScriptRig rig;
    // Escape arrives at the fifth poll of the keyboard and not beforehand, so the delay has to
    // keep polling while it waits. The run then ends with code 1 and EM is not reached.
    rig.keys.press_at_poll(5, 27);
    EXPECT_EQ(rig.run("DE 100\nEM\n"), 1);
    EXPECT_NE(rig.text().find("Canceled by user."), std::string::npos);
    EXPECT_TRUE(rig.engine.ran.empty());
}

// ---- pre-pass ---------------------------------------------------------------------------------

struct PrepassRow {
    std::string_view keywords;
    int number;
};
// The three numbers stand for three ways to treat a missing value: 0 needs none, 3 must have one,
// and 202, being above 99, passes the lack of one on to the callback.
constexpr PrepassRow kRows[] = {{":DUMMY", 0}, {":DELAY", 3}, {":RELAY", 202}};
// The table is packed at compile time. Its size depends on the rows, so keyword_row_count works it
// out first as a template argument.
constexpr auto kTableText = make_keyword_array<keyword_row_count(kRows)>(kRows);

TEST(ScriptPrepass, KeywordLinesApplyOrEndTheRunNamingTheLine) {
    struct Case {
        const char* name;
        const char* text;
        int code;  // 0: the pre-pass went through
        // An empty optional means that the keyword came without a value, which is different from a
        // value of 0.
        std::vector<std::pair<int, std::optional<std::int32_t>>> applied;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"decimal and hexadecimal values", "  :delay 250\n:DELAY $FA\nVM\n", 0, {{3, 250}, {3, 250}},
         "Pre-processed line 2 Ok :\x01:DELAY $FA"},
        {"a keyword numbered 0 needs no value", ":DUMMY\n", 0, {{0, std::nullopt}}, "Pre-processed line 1 Ok :"},
        {"a keyword numbered above 99 takes a missing value to its build", ":RELAY\n", 0,
         {{202, std::nullopt}}, "Pre-processed line 1 Ok :"},
        {"a missing value of a delay", "VM\n\n:DELAY\n", 47, {}, "Pre-Processing Error on line 3 of script.(':DELAY')"},
        {"a value that does not evaluate", ":DELAY 25X\n", 47, {},
         "Pre-Processing Error on line 1 of script.(':DELAY 25X')"},
        {"an unknown keyword, lines counted with CR LF", "EM\r\n:DELAY 1\r\n :DELAYS 100\r\n", 47, {{3, 1}},
         "Pre-Processing Error on line 3 of script.(' :DELAYS 100')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        NullEventPump pump;
        SessionState state{clock, pump};
        NullStatusSink sink;
        StatusOutput status{state, &sink};
        std::vector<std::pair<int, std::optional<std::int32_t>>> applied;
        // The table is passed with its explicit size, so no terminating zero is needed.
        ScriptPrepass prepass(state, ConstantArray{std::string_view(kTableText.data(), kTableText.size())},
                              [&](int n, std::optional<std::int32_t> v) { applied.emplace_back(n, v); });
        // The code stays 0 unless the pre-pass throws ScriptFinished. An exception of another type
        // is not caught here and makes the test fail.
        int code = 0;
        try {
            prepass.preprocess_text(c.text);
        } catch (const ScriptFinished& f) {
            code = f.code();
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(applied, c.applied);
        std::string text;
        for (const auto& l : status.lines()) text += l + "\n";
        // The message quotes the line as written, with its leading blank, and counts lines from 1.
        // Empty lines count and CR LF is one line end.
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

TEST(ScriptPrepass, AMissingFileIsNoError) {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    int calls = 0;
    ScriptPrepass prepass(state, ConstantArray{std::string_view(kTableText.data(), kTableText.size())},
                          [&](int, std::optional<std::int32_t>) { ++calls; });
    // A missing script returns normally: no exception reaches the test and no keyword is applied.
    prepass.preprocess_script("/nonexistent/script.txt");
    EXPECT_EQ(calls, 0);
}

// ---- the end of a run -------------------------------------------------------------------------

TEST(ScriptEnd, TheFlagsDecideWhetherTheWindowStays) {
    struct Case {
        int code;
        // The first three fields become the window flags; quit is the second argument of
        // finish_script.
        bool keep_on_failure, keep_always, hidden, quit;
        ScriptEndAction action;
        const char* text;
        ResultColor color;
    };
    using A = ScriptEndAction;
    // A failure keeps the window if either keep flag is set, a success only with keep_always. A
    // quit request wins over keep_always and closes the application. A hidden window wins over
    // keep_on_failure, so code 45 exits the process although that flag is set.
    const Case cases[] = {
        {0, false, false, false, false, A::exit_process, "SUCCESS - All programming steps completed.",
         ResultColor::dark_blue},
        {3, false, false, false, false, A::exit_process, "ERROR 3 during script!", ResultColor::dark_red},
        {3, true, false, false, false, A::keep_window, "ERROR 3 during script!", ResultColor::dark_red},
        {0, true, false, false, false, A::exit_process, "SUCCESS - All programming steps completed.",
         ResultColor::dark_blue},
        {0, false, true, false, false, A::keep_window, "SUCCESS - All programming steps completed.",
         ResultColor::dark_blue},
        {0, false, true, false, true, A::exit_application, "SUCCESS - All programming steps completed.",
         ResultColor::dark_blue},
        // Nobody could press Quit on a hidden window: the run ends with its code.
        {45, true, false, true, false, A::exit_process, "ERROR 45 during script!", ResultColor::dark_red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        VirtualClock clock;
        NullEventPump pump;
        SessionState state{clock, pump};
        NullStatusSink sink;
        StatusOutput status{state, &sink};
        BusyIndicator busy(state);
        // The indicator is running when the script ends, so the check below shows that
        // finish_script stops it.
        busy.start();
        ScriptEnd end(state, busy);
        // The values are assigned by position, so their order has to match the fields of the flags
        // structure.
        end.flags = {c.keep_on_failure, c.keep_always, c.hidden};
        EXPECT_EQ(end.finish_script(c.code, c.quit), c.action);
        EXPECT_EQ(end.stored_code(), c.code);
        EXPECT_EQ(end.result_text(), c.text);
        EXPECT_EQ(end.result_color(), c.color);
        EXPECT_FALSE(busy.on());
        EXPECT_TRUE(state.key_waiting);  // every loop still running stops
        // The button offers Quit just when the window stays open, since that is when someone has
        // to close it.
        EXPECT_EQ(end.quit_button(), c.action == A::keep_window);
        // The status window gets the result as its last line only after a failure. A success sets
        // the result text but does not add that text as a status line.
        const bool error_line = !status.lines().empty() && status.lines().back() == c.text;
        EXPECT_EQ(error_line, c.code != 0);
    }
}

TEST(ScriptEnd, AbortStoresOneUntilTheCommandEndsWithItsOwnCode) {
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    BusyIndicator busy(state);
    ScriptEnd end(state, busy);
    // The press alone stores 1, so there is a code even before the running command has reacted.
    // The command then reads Esc as 256 + 27 = 283, and when it ends with 4, that replaces the 1.
    end.abort_pressed();
    EXPECT_EQ(end.stored_code(), 1);
    EXPECT_TRUE(end.quit_button());
    EXPECT_EQ(read_key_code(state), 256 + 27);  // the running command reads Esc
    EXPECT_EQ(end.finish_script(4, false), ScriptEndAction::exit_process);
    EXPECT_EQ(end.stored_code(), 4);
    // Before the status window exists nothing is shown, but the code still counts.
    ScriptEnd early(state, busy);
    // The third argument says that there is no status window yet. The result text stays empty,
    // while the code is still stored and the process ends with it.
    EXPECT_EQ(early.finish_script(99, false, false), ScriptEndAction::exit_process);
    EXPECT_EQ(early.result_text(), "");
    EXPECT_EQ(early.stored_code(), 99);
}

// ---- desktop files ------------------------------------------------------------------------------

TEST(DesktopFiles, StartUpCodesForMissingOrDamagedFiles) {
    // The default values let a case leave out its last fields; message and detail are then empty.
    struct Case {
        const char* name;
        bool chooser = true;
        std::string chooser_text = "[DEFAULT]\nDEFAULT=DESK.DSK\n";
        bool desk = true;
        std::string user_desk;  // existing user desktop file ("" for none)
        int code = 0;
        const char* message = "";
        const char* detail = "";  // in the line that names the file
    };
    // The codes separate the causes: 99 for a missing chooser, 98 for a chooser that names a
    // missing desktop, 97 for a chooser that cannot be read as one. A damaged user desktop is no
    // error, because it can be made anew from the default one.
    const std::vector<Case> cases = {
        {"both files there, no user desktop yet", true, "[DEFAULT]\nDEFAULT=DESK.DSK\n", true, "", 0, ""},
        {"the chooser missing", false, "", true, "", 99, "PROG Programmer Error - Can't find default desktop files. Halting.", "CHOOSER.DEF: not found in"},
        {"the default desktop missing", true, "[DEFAULT]\nDEFAULT=DESK.DSK\n", false, "", 98,
         "PROG Programmer Error - Can't find default desktop files. Halting.", "CHOOSER.DEF names DESK.DSK: not found"},
        {"the chooser damaged", true, std::string("[DEFAULT]\nDEFAULT=\x01\x02garbage\n"), true, "", 97,
         "Error in desktop files. Halting."},
        {"a damaged user desktop is set aside and replaced", true, "[DEFAULT]\nDEFAULT=DESK.DSK\n", true,
         std::string("\x01\x02\x03 garbage"), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The two folders keep the roles apart: data holds the default files and cfg the user's
        // own, so a file found in cfg was written by the test itself or by prepare_desktop.
        fs::create_directories(dir.path() / "cfg");
        fs::create_directories(dir.path() / "data");
        if (c.chooser) write_file(dir.path() / "data" / "CHOOSER.DEF", c.chooser_text);
        // The value 7 serves as a mark: finding it later in USER.DSK shows that the user's file
        // was made from this default.
        if (c.desk) write_file(dir.path() / "data" / "DESK.DSK", "[SCREENTYPE]\nFILENAME=DESK.DSK\n[MAINWIN]\nMAINWIN_TOP=7\n");
        if (!c.user_desk.empty()) write_file(dir.path() / "cfg" / "USER.DSK", c.user_desk);
        VirtualClock clock;
        NullEventPump pump;
        SessionState state{clock, pump};
        NullStatusSink sink;
        StatusOutput status{state, &sink};
        state.working_directory = (dir.path() / "cfg").string();
        state.set_program_directory((dir.path() / "cfg").string());
        state.data_directory = (dir.path() / "data").string();
        std::string desktop = "USER.DSK";
        const DesktopResult r = prepare_desktop(state, nullptr, desktop, ScreenInfo{}, "PROG Programmer", "CHOOSER.DEF");
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        // An empty expected detail is found in any text, so cases that give none do not check its
        // content; the next check for a line feed still applies to them.
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
        EXPECT_EQ(r.detail.find('\n'), std::string::npos) << "one status line: " << r.detail;
        if (c.code == 0) {
            std::ifstream in(dir.path() / "cfg" / "USER.DSK");
            // The extra parentheses around the first iterator are needed; without them the
            // compiler would take the line for the declaration of a function.
            const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(written.find("MAINWIN_TOP=7"), std::string::npos);
            EXPECT_EQ(written.find("garbage"), std::string::npos);
            // The damaged file is kept under the name with .bad added. Where no user desktop
            // existed, no such file may appear.
            EXPECT_EQ(fs::exists(dir.path() / "cfg" / "USER.DSK.bad"), !c.user_desk.empty());
        }
    }
}

// ---- window state -------------------------------------------------------------------------------

TEST(WindowModels, StatusStateAndConfigurationLines) {
    // Blanks around the word and its letter case do not matter, and an empty text counts as ready
    // too. Only the word alone is treated this way: "Ready to go" below is passed on unchanged.
    for (const char* ready : {"ready", "  READY ", "", "   ", "Ready"}) EXPECT_EQ(status_state_text(ready), "Ready");
    for (const char* other : {"Ready to go", "Executing command (ESC to Abort)..."})
        EXPECT_EQ(status_state_text(other), other);

    ProgrammerWindowsModel model;
    int changes = 0;
    model.changed = [&] { ++changes; };
    // Before anything is set, each field already has a line of its own to show.
    EXPECT_EQ(model.line(ConfigField::module), "S8P File =");
    EXPECT_EQ(model.line(ConfigField::object_file), "Object File = none");
    model.config_text(ConfigField::object_file, "Object File = demo.s19");
    model.comment_text(6, "sixth");
    model.comment_text(7, "ignored");
    // The argument means the opposite of what the caption says: true shows No in maroon, false
    // shows Yes in navy.
    model.security_caption(true);
    EXPECT_EQ(model.line(ConfigField::object_file), "Object File = demo.s19");
    EXPECT_EQ(model.comment(6), "sixth");
    EXPECT_EQ(model.secured_text(), "No");
    EXPECT_EQ(model.secured_color(), CaptionColor::maroon);
    model.security_caption(false);
    EXPECT_EQ(model.secured_text(), "Yes");
    EXPECT_EQ(model.secured_color(), CaptionColor::navy);
    // Five calls were made but four changes reported: comment 7 lies outside the comment lines, so
    // it is dropped without a notice.
    EXPECT_EQ(changes, 4);
    // The panel text goes through the same rule as status_state_text, so the blanks and the small
    // letter disappear. The call comes after the count, so its notice is not part of the four.
    model.panel_text(" ready ");
    EXPECT_EQ(model.panel(), "Ready");
}

} // namespace
} // namespace varnok::programmer
