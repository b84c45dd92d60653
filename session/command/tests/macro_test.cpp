// Macro files: playing, nesting, stopping and recording, as transcripts.
#include <algorithm>

#include "loop_fixture.h"

namespace varnok::testing {
namespace {

using Lines = std::vector<std::string>;

// Files go into the working folder, where macro names without a path are looked up. work() gives
// the full path for messages and dialog answers.
class MacroTest : public LoopFixture {
protected:
    MacroTest() { loop.set_target_commands(&target); }
    std::string work(const std::string& name) const { return (dir.path() / "work" / name).string(); }
    void write_work(const std::string& name, const std::string& text) { dir.write("work/" + name, text); }
    RecordingTarget target;
};

// The name is completed with an extension and matched without regard to case. Leading blanks of a
// played line are dropped. The end of the file shows up as one more empty line, hence the last ">"
// and the second -5; the first -5 comes from the blank line inside the file.
TEST_F(MacroTest, PlaysAFileFoundInAnyCase) {
    write_work("Sub.MAC", "step\r\n  go 100  ; comment\n\nrem done");
    EXPECT_EQ(run({"macro sub"}),
              (Lines{">macro sub", ">step", ">go 100  ; comment", ">", ">rem done", ">"}));
    EXPECT_EQ(target.codes, (std::vector<int>{10, 0, -5, -5}));
    EXPECT_FALSE(state.gui_status.macro_playing());
    EXPECT_EQ(loop.macro_level_count(), 0);
    EXPECT_EQ(loop.status_state_text(), "Ready");
    // Played lines never enter the history.
    EXPECT_EQ(loop.history(), (Lines{" ", "macro sub"}));
}

// The path case asks for OTHER/Deep.scr while the disk holds other/deep.scr, so folder names are
// matched in any case too. A bad folder is reported twice before the macro is given up.
TEST_F(MacroTest, FileNamesAndExtensions) {
    write_work("a.brevik", "step\n");
    std::filesystem::create_directories(dir.path() / "other");
    dir.write("other/deep.scr", "go\n");
    struct Case { std::string line; Lines output; };
    const std::vector<Case> cases = {
        {"macro a", {">macro a", ">step", ">"}},            // second filter: .brevik
        {"script " + (dir.path() / "OTHER" / "Deep.scr").string(),
         {">script " + (dir.path() / "OTHER" / "Deep.scr").string(), ">go", ">"}},
        {"macs nothere", {">macs nothere", "Macro aborted - File not found."}},
        {"macro /no/such/dir/x.mac",
         {">macro /no/such/dir/x.mac", "Error : Invalid Path.(/no/such/dir/x.mac)",
          "Error : Invalid Path.(/no/such/dir/x.mac)", "Macro aborted - File not found."}},
        {"macro", {">macro", "Macro aborted - No file specified."}},  // dialog cancelled
    };
    for (const auto& c : cases) EXPECT_EQ(run({c.line}), c.output) << c.line;
    // Only the bare "macro" line should have opened a dialog; its request is the last one recorded
    // and starts in the working folder.
    ASSERT_FALSE(dialogs.file_requests.empty());
    EXPECT_EQ(dialogs.file_requests.back().title, "Specify MACRO File to Execute");
    EXPECT_EQ(dialogs.file_requests.back().initial_directory, state.working_directory);
}

// "macro *" asks for a file. A choice that does not exist brings an error box and a second
// question instead of ending the command, and the second answer's ending is replaced to find
// pick.mac.
TEST_F(MacroTest, DialogChoosesTheFile) {
    write_work("pick.mac", "go\n");
    dialogs.file_answers.push_back(work("missing.mac"));
    dialogs.file_answers.push_back(work("pick.$_~"));  // typed without extension
    EXPECT_EQ(run({"macro *"}), (Lines{">macro *", ">go", ">"}));
    EXPECT_EQ(dialogs.boxes, (Lines{"Error|Error - File " + work("missing.mac") + " does not exist."}));
}

// The typed line opens level 1, and the MACRO line of each level opens the next until level 10 is
// refused. Playback is not aborted by that: level 10 goes on to its "step", then level 9, and so
// on, which gives ten dispatches of code 10.
TEST_F(MacroTest, NestsToTenLevelsThenRefuses) {
    // The file calls itself; each level runs one MACRO line before reaching its end.
    write_work("self.mac", "macro self.mac\nstep\n");
    const auto out = run({"macro self.mac"});
    int refused = 0;
    for (const auto& l : out) refused += l == "Too many script files nested ... Command ignored";
    EXPECT_EQ(refused, 1);
    // Ten levels each ran "step" once the inner ones ended.
    EXPECT_EQ(std::count(target.codes.begin(), target.codes.end(), 10), 10);
    EXPECT_EQ(loop.macro_level_count(), 0);
}

// "go " and 77 ones make exactly 80 characters, so the 99999 behind them is cut off before the
// line is echoed and run.
TEST_F(MacroTest, OnlyTheFirst80CharactersOfALineCount) {
    write_work("long.mac", "go " + std::string(77, '1') + "99999\n");
    const auto out = run({"macro long.mac"});
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], ">go " + std::string(77, '1'));
}

// "step" has code 10 and occurs only in the outer file. A count of zero therefore proves that the
// outer level stopped as well, not just the inner one that was playing.
TEST_F(MacroTest, EscapeStopsEveryLevel) {
    write_work("outer.mac", "macro inner.mac\nstep\nstep\n");
    write_work("inner.mac", "go\ngo\ngo\ngo\n");
    // ESC is typed while the inner file plays (on the 4th message-processing step), in the
    // command box or on the program's own keyboard (a console's standard input).
    ScriptedKeyboard keyboard;
    state.set_keyboard(&keyboard);
    const std::function<void()> sources[] = {[this] { loop.key_press(kKeyEscape); },
                                             [&keyboard] { keyboard.press(kKeyEscape); }};
    for (const auto& press : sources) {
        target.codes.clear();
        // The pump looks its actions up by step number, so the count must restart for the second
        // key source to fire on step 4 again.
        pump.steps = 0;
        pump.actions[4] = press;
        const auto out = run({"macro outer.mac"});
        EXPECT_EQ(out.back(), "Macro file execution terminated by user.");
        EXPECT_EQ(loop.macro_level_count(), 0);
        EXPECT_EQ(std::count(target.codes.begin(), target.codes.end(), 10), 0);
        EXPECT_FALSE(state.gui_status.macro_playing());
    }
}

// Playback ends at once: the second "go" is not run, and the empty line that normally marks the
// end of a file is missing.
TEST_F(MacroTest, MacroStopFromAFile) {
    write_work("stop.mac", "go\nmacrostop\ngo\n");
    EXPECT_EQ(run({"macro stop.mac"}), (Lines{">macro stop.mac", ">go", ">macrostop"}));
    EXPECT_FALSE(state.gui_status.macro_playing());
}

// While a macro plays, a missing name is an error and no dialog is opened. Playback then carries
// on to the end of the file.
TEST_F(MacroTest, MacroWithoutNameWhilePlaying) {
    write_work("noname.mac", "macro\n");
    EXPECT_EQ(run({"macro noname.mac"}),
              (Lines{">macro noname.mac", ">macro",
                     "Parameter invalid (required during MACRO playback).", ">"}));
}

// Lines are recorded without their comment, so "go 100 ; with a comment" is stored as "go 100".
TEST_F(MacroTest, RecordingWritesTheUsersLines) {
    write_work("play.mac", "step\ngo 1\n");
    run({"macrostart rec.mac", "go 100 ; with a comment", "macro play.mac", "r", "macroend"});
    // MACROSTART is not recorded, the MACRO line is, the played lines are not, MACROEND
    // is not; the file ends with one empty line.
    EXPECT_EQ(dir.read("work/rec.mac"), "go 100\nmacro play.mac\nr\n\n");
    EXPECT_FALSE(state.gui_status.macro_recording());
}

// The letter after the name picks append or replace in either case. Without a letter, or with an
// unknown one such as x, the user is asked: button 1 overwrites, 2 appends, 3 cancels, and a
// question left unanswered counts as cancel.
TEST_F(MacroTest, RecordingIntoAnExistingFile) {
    struct Case {
        std::string line;
        std::vector<int> answers;
        std::string message;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"macrostart rec.mac A", {}, "Macro recording started. Appending to file.", "old\ngo\n\n"},
        {"macrostart rec.mac r", {}, "Macro recording started.(" + work("rec.mac") + ")", "go\n\n"},
        {"macrostart rec.mac", {2}, "Macro recording started. Appending to file.", "old\ngo\n\n"},
        {"macrostart rec.mac", {1}, "Macro recording started.(" + work("rec.mac") + ")", "go\n\n"},
        {"macrostart rec.mac x", {3}, "Macro recording canceled. File not open.", "old\n"},
        {"macrostart rec.mac", {}, "Macro recording canceled. File not open.", "old\n"},
    };
    for (const auto& c : cases) {
        // Every case needs the old content back, because the one before may have replaced or
        // extended it.
        write_work("rec.mac", "old\n");
        dialogs.questions.clear();
        // Replaces the whole queue, so an answer left over from one case cannot serve the next.
        dialogs.button_answers.assign(c.answers.begin(), c.answers.end());
        const auto out = run({c.line, "go", "macroend"});
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[1], c.message) << c.line;
        EXPECT_EQ(dir.read("work/rec.mac"), c.content) << c.line;
        // A line as long as the bare command has no letter (18 characters against 20 with one), so
        // that length or a final x means the question was asked.
        const bool asked = c.line.size() == std::string("macrostart rec.mac").size() ||
                           c.line.back() == 'x';
        EXPECT_EQ(dialogs.questions.size(), asked ? 1u : 0u) << c.line;
        if (asked) {
            EXPECT_EQ(dialogs.questions[0],
                      "Macro Already Exists!|The specified file already exists. Do you want to "
                      "Overwrite the file, Append to the file, or Cancel the Operation?");
        }
    }
}

// A refused MACROSTART inside a file does not stop the playback, as the closing ">" shows.
TEST_F(MacroTest, MacroStartRefusals) {
    write_work("start.mac", "macrostart x.mac\n");
    EXPECT_EQ(run({"macro start.mac"}),
              (Lines{">macro start.mac", ">macrostart x.mac", "Macrostart not allowed in a macro file.", ">"}));
    run({"macrostart a.mac"});
    EXPECT_EQ(run({"macrostart b.mac"}), (Lines{">macrostart b.mac", "Macro recording already in progress."}));
    // Ends the recording into a.mac; otherwise the next two lines would be refused as already
    // recording before their file names were looked at.
    run({"macroend"});
    EXPECT_EQ(run({"macrostart"}), (Lines{">macrostart", "Macro recording aborted - No file specified."}));
    EXPECT_EQ(run({"macrostart /no/such/dir/r.mac"}),
              (Lines{">macrostart /no/such/dir/r.mac", "Error : Invalid Path.(/no/such/dir/r.mac)",
                     "Macro recording aborted - Invalid file specified."}));
}

// Nothing was typed between the start and the shutdown, so the recording holds only the empty line
// that closes it.
TEST_F(MacroTest, ShutdownEndsRecordingAndPlayback) {
    write_work("a.mac", "go\n");
    run({"macrostart rec.mac"});
    // Opens a level without playing it, so that shutdown finds one still open.
    ASSERT_TRUE(loop.open_macro_file("a.mac"));
    loop.shutdown();
    EXPECT_EQ(loop.macro_level_count(), 0);
    EXPECT_FALSE(state.gui_status.macro_recording());
    EXPECT_EQ(dir.read("work/rec.mac"), "\n");
}

// Opening does not play anything, so the levels pile up until the limit is reached.
TEST_F(MacroTest, OpenIsBoundedAndReportsErrors) {
    write_work("a.mac", "go\n");
    for (int i = 0; i < kMacroMaxLevels; ++i) ASSERT_TRUE(loop.open_macro_file("a.mac"));
    lines.clear();
    EXPECT_FALSE(loop.open_macro_file("a.mac"));
    EXPECT_EQ(lines, (Lines{"Too many script files nested ... Command ignored"}));
    // Frees the levels; with all of them in use, the next calls would report nesting instead of
    // the file errors.
    loop.close_all_macro_levels();
    lines.clear();
    EXPECT_FALSE(loop.open_macro_file("nope.mac"));
    EXPECT_EQ(lines, (Lines{"Macro File Error : No such file or directory (nope.mac)"}));
    std::filesystem::create_directories(dir.path() / "work" / "adir");
    lines.clear();
    EXPECT_FALSE(loop.open_macro_file("adir"));
    EXPECT_EQ(lines, (Lines{"Macro File Error : Is a directory (adir)"}));
}

} // namespace
} // namespace varnok::testing
