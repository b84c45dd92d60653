// The command loop as transcripts: lines in, status lines and dispatched commands out.
#include <stdexcept>

#include "loop_fixture.h"

namespace varnok::testing {
namespace {

using Lines = std::vector<std::string>;

// Puts a recording target behind the loop, so a test sees both the status lines and the codes that
// got as far as the target layer.
class CommandLoopTest : public LoopFixture {
protected:
    CommandLoopTest() { loop.set_target_commands(&target); }
    RecordingTarget target;
};

// Every line is echoed behind ">" as typed, comment and blanks included. Lines without a command
// (empty, blanks or only a comment) still reach the target, with code -5.
TEST_F(CommandLoopTest, TranscriptsAndDispatch) {
    struct Case {
        std::string line;
        Lines output;
        // Empty when the line was handled or refused before the target layer; LISTON and DASM both
        // end that way, but only DASM prints a message.
        std::vector<int> target_codes;
    };
    const std::vector<Case> cases = {
        {"step ; one instruction", {">step ; one instruction"}, {10}},
        {";go", {">;go"}, {-5}},
        {"", {">"}, {-5}},
        {"   ", {">   "}, {-5}},
        {"Q", {">Q", "Invalid command or parameter."}, {}},
        {"R", {">R"}, {200}},
        {"load app.s19", {">load app.s19"}, {42}},
        {"hload app.s19", {">hload app.s19"}, {4}},
        {"VER", {">VER"}, {319}},
        {"LISTON", {">LISTON"}, {}},
        {"RTCAPTURE", {">RTCAPTURE"}, {}},
        {"rem anything at all", {">rem anything at all"}, {}},
        {"DASM 100", {">DASM 100", "Command not available in this program."}, {}},
        {"MACROEND", {">MACROEND", "Error : Macro recording not in progress."}, {}},
    };
    for (const auto& c : cases) {
        // The target keeps recording across cases, and run() clears only the status lines.
        target.codes.clear();
        EXPECT_EQ(run({c.line}), c.output) << c.line;
        EXPECT_EQ(target.codes, c.target_codes) << c.line;
    }
}

// The line has 45 letters and 44 spaces, 89 characters in all, so the command box cuts it to 80
// while a direct execute_command_line call gets and echoes the whole of it.
TEST_F(CommandLoopTest, LongLinesFromOtherSources) {
    // The command box holds 80 characters; lines from buttons or macro callers may be
    // longer and are told that the rest is ignored.
    const std::string line =
        "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s";
    loop.set_command_box_text(line);
    EXPECT_EQ(loop.command_box_text().size(), 80u);
    lines.clear();
    loop.execute_command_line(line);
    EXPECT_EQ(lines, (Lines{">" + line, "Ignoring extra parameters."}));
    EXPECT_EQ(target.codes, std::vector<int>{50});
    lines.clear();
    // A remark may be any length: these 93 characters bring no message about extra parameters.
    loop.execute_command_line("REM " + line);
    EXPECT_EQ(lines, (Lines{">REM " + line}));
}

// The parameter is read as hex by default, so "go 100" carries 0x100, or 256. A missing or
// unreadable one does not stop the dispatch: "go" and "go zz" both arrive with the value marked as
// not evaluated, which the recorder stores as nullopt.
TEST_F(CommandLoopTest, FirstParameterIsEvaluatedBeforeDispatch) {
    run({"go 100", "go", "go zz"});
    ASSERT_EQ(target.values.size(), 3u);
    EXPECT_EQ(target.values[0], 0x100);
    EXPECT_EQ(target.values[1], std::nullopt);
    EXPECT_EQ(target.values[2], std::nullopt);
    EXPECT_EQ(target.invalidations, 3);  // every command reads the target afresh
}

TEST_F(CommandLoopTest, ExceptionsBecomeStatusLines) {
    // Each is an error of the command, except the end of the session a command asked for.
    struct Case {
        std::function<void(CommandContext&)> action;
        Lines output;
        std::uint32_t errors;
    };
    // The cases share one loop, so the one that ends the application has to stay last: the status
    // output is quiet after it.
    const std::vector<Case> cases = {
        {[](CommandContext&) { throw CommandException("Link lost."); }, {">go", "Link lost."}, 1},
        {[](CommandContext&) { throw std::runtime_error("bad alloc"); },
         {">go", "WARNING!!!! = bad alloc"}, 1},
        {[](CommandContext&) { throw 42; }, {">go", "WARNING!!!! = unknown error"}, 1},
        {[](CommandContext& c) {
             c.loop.status().write_status_text("Loading...");
             throw CommandException("Aborted.");
         },
         {">go", "Loading...", "Aborted."}, 1},
        // The status output is quiet once the program ends.
        {[](CommandContext& c) { end_application(c.loop.state()); }, {">go"}, 0},
    };
    for (const auto& c : cases) {
        target.action = c.action;
        // The count adds up over commands, so it starts from zero for each case.
        state.errors_reported = 0;
        EXPECT_EQ(run({"go"}), c.output);
        // The running flag has to drop on the exception path too, otherwise the next case would be
        // taken for a re-entry and not run.
        EXPECT_FALSE(state.command_running);
        EXPECT_EQ(state.errors_reported, c.errors) << c.output.back();
        EXPECT_FALSE(state.abort_requested);
    }
}

// A line entered through execute_command_line while another command runs is not executed or
// queued. The only recorded code is 0, from "go"; "step" would have added 10. The poll timer is
// off while the command runs and back on afterwards.
TEST_F(CommandLoopTest, ReentryOnlyRaisesKeyWaiting) {
    loop.start_status_poll();
    int inner_runs = 0;
    // Both flags start with the opposite of the expected value, so the test fails if the action
    // never runs.
    bool running_inside = false;
    bool timer_inside = true;
    target.action = [&](CommandContext& c) {
        running_inside = state.command_running;
        timer_inside = loop.poll_timer_enabled();
        if (c.command.command_code == 0) {
            c.loop.execute_command_line("step");  // a second line while GO runs
            // Counts that the inner call came back, not that "step" was executed.
            ++inner_runs;
        }
    };
    EXPECT_EQ(run({"go"}), Lines{">go"});
    EXPECT_EQ(target.codes, std::vector<int>{0});
    EXPECT_EQ(inner_runs, 1);
    EXPECT_TRUE(state.key_waiting);
    EXPECT_TRUE(running_inside);
    EXPECT_FALSE(timer_inside);
    EXPECT_FALSE(state.command_running);
    EXPECT_TRUE(loop.poll_timer_enabled());
}

// The nested entry is the way past the re-entry guard: "gotil main" is dispatched while the outer
// command is still inside its action. The outer code comes first because the target records a code
// before it runs the action.
TEST_F(CommandLoopTest, NestedEntryRunsWhileACommandRuns) {
    target.action = [&](CommandContext& c) {
        // The check on 556 stops the recursion, as the nested command triggers this same action
        // with code 9.
        if (c.command.command_code == 556) c.loop.execute_nested_command_line("gotil main");
    };
    run({"hloaddialog"});
    EXPECT_EQ(target.codes, (std::vector<int>{556, 9}));
    EXPECT_FALSE(state.command_running);
}

// Slot 0 is not a past command, so 40 entries hold 39 of the 45 lines and six are lost. Slots 1 to
// 19 hold the newest, 45 down to 27, and slots 20 to 39 the oldest, 20 down to 1. Once the list is
// full, a new line pushes out the one in slot 19.
TEST_F(CommandLoopTest, HistoryKeepsFortyEntriesAndDropsTheMiddle) {
    for (int i = 1; i <= 45; ++i) loop.type_line("go " + std::to_string(i));
    const auto& h = loop.history();
    ASSERT_EQ(h.size(), 40u);
    EXPECT_EQ(h[1], "go 45");
    EXPECT_EQ(h[19], "go 27");
    // The oldest commands stay reachable; the middle ones (21 to 26) dropped out.
    EXPECT_EQ(h[20], "go 20");
    EXPECT_EQ(h[39], "go 1");
}

// The first step up saves the unfinished text of the box. From the third and oldest entry, three
// steps down lead back to it, and a further step down leaves the index at 0.
TEST_F(CommandLoopTest, HistoryNavigation) {
    run({"go 1", "frob", "go 3"});  // a failing line enters the history too
    loop.set_command_box_text("half typed");
    loop.history_up();
    EXPECT_EQ(loop.command_box_text(), "go 3");
    loop.history_up();
    EXPECT_EQ(loop.command_box_text(), "frob");
    loop.history_up();
    loop.history_up();  // past the oldest: stays
    EXPECT_EQ(loop.command_box_text(), "go 1");
    loop.history_down();
    loop.history_down();
    loop.history_down();
    EXPECT_EQ(loop.command_box_text(), "half typed");
    loop.history_down();
    EXPECT_EQ(loop.history_index(), 0);
}

TEST_F(CommandLoopTest, StatePanelAndCommandBox) {
    std::vector<std::string> states;
    struct View : CommandView {
        // A local class cannot use the function's local variables, so the list is handed in as a
        // pointer.
        std::vector<std::string>* states;
        void state_text_changed(std::string_view t) override { states->emplace_back(t); }
    } view;
    view.states = &states;
    loop.set_view(&view);
    // Adds the box text to the same list as the state changes, which proves the order: the state
    // turns to "Executing" first, the box still shows the command while it runs, and "Ready"
    // follows.
    target.action = [&](CommandContext&) { states.push_back("box:" + loop.command_box_text()); };
    loop.execute_command("go 100");
    EXPECT_EQ(states, (Lines{"Executing", "box:go 100", "Ready"}));
    EXPECT_EQ(loop.command_box_text(), "");

    // The panel text is what the state falls back to. "Busy" covers it for a while, " ready "
    // (blanks and case do not matter) brings "Running" back, and an empty panel text restores the
    // plain "Ready".
    loop.set_status_panel("Running");
    EXPECT_EQ(loop.status_state_text(), "Running");
    loop.set_status_state("Busy");
    EXPECT_EQ(loop.status_state_text(), "Busy");
    loop.set_status_state(" ready ");
    EXPECT_EQ(loop.status_state_text(), "Running");
    loop.set_status_panel("");
    EXPECT_EQ(loop.status_state_text(), "Ready");
}

// Keys pressed during a command are taken and remembered but start nothing. Only the latest one is
// kept, so Enter replaces 'x' in last_key.
TEST_F(CommandLoopTest, KeysWhileACommandRuns) {
    target.action = [&](CommandContext&) {
        EXPECT_TRUE(loop.key_press('x'));
        loop.set_command_box_text("step");
        EXPECT_TRUE(loop.key_press(kKeyEnter));  // swallowed, not run
    };
    run({"go"});
    EXPECT_EQ(target.codes, std::vector<int>{0});
    EXPECT_TRUE(state.key_waiting);
    EXPECT_EQ(state.last_key, kKeyEnter);
}

// Holds are counted: after two holds the first release leaves the timer on and the second turns it
// off. A release too many does not take the count below zero.
TEST_F(CommandLoopTest, StatusTimerHoldAndRelease) {
    loop.status_timer_hold();
    loop.status_timer_hold();
    loop.status_timer_release();
    EXPECT_TRUE(loop.poll_timer_enabled());
    loop.status_timer_release();
    EXPECT_FALSE(loop.poll_timer_enabled());
    loop.status_timer_release();
    EXPECT_EQ(loop.status_timer_users(), 0);
}

TEST_F(CommandLoopTest, ShowCommandsListsBothTables) {
    const auto out = run({"SHOWCOMMANDS"});
    // One echo line, a heading with its rule, 109 general rows, then a blank line and the second
    // heading, which has no rule, and the specific rows. The general rows therefore fill indexes 3
    // to 111. Names are padded to 20 columns before the code.
    ASSERT_EQ(out.size(), 1u + 2 + 109 + 2 + kTestKeywordRows);
    EXPECT_EQ(out[1], "General Commands:");
    EXPECT_EQ(out[2], std::string(24, '-'));
    EXPECT_EQ(out[3], "SHOWCODE" + std::string(12, ' ') + "1180");
    EXPECT_EQ(out[111], "SHOWCOMMANDS        1254");
    EXPECT_EQ(out[112], "");
    EXPECT_EQ(out[113], "Specific Commands:");
    EXPECT_EQ(out[114], "G                   0");
    EXPECT_EQ(out.back(), "DISABLEHV           560");
}

// The name gets the .log extension and the working folder, and "logfile" without a name closes an
// open log. The closing command is still logged, while "Log file closed." is not. The final file
// lacks "go 1" because _LFR discarded the first log's content.
TEST_F(CommandLoopTest, LogfileCommandsWriteTheLog) {
    const std::string log = (dir.path() / "work" / "session.log").string();
    const auto out = run({"logfile session", "go 1", "logfile", "_lfr session.log", "logfile"});
    EXPECT_EQ(out, (Lines{">logfile session", "Opening log file " + log, ">go 1", ">logfile",
                          "Log file closed.", ">_lfr session.log", "Opening log file " + log,
                          ">logfile", "Log file closed."}));
    // _LFR always starts the file anew.
    EXPECT_EQ(dir.read("work/session.log"),
              "Opening log file " + log + "\r\n>logfile\r\n");
}

class GuiSet final : public GuiCommandSet {
public:
    bool execute_gui_command(CommandContext& c) override {
        codes.push_back(c.command.command_code);
        // Returning false tells the loop that the command was not carried out; it then prints the
        // "not available" line, here for "dasm".
        return c.command.command_code != 1181;
    }
    std::vector<int> codes;
};

// Four lines are run but only three codes arrive, so one of them is dealt with without asking the
// window layer.
TEST_F(CommandLoopTest, GuiCommandsReachTheWindowLayer) {
    GuiSet gui;
    loop.set_gui_commands(&gui);
    EXPECT_EQ(run({"eval 5", "dasm", "rem x", "delay 10"}),
              (Lines{">eval 5", ">dasm", "Command not available in this program.", ">rem x",
                     ">delay 10"}));
    EXPECT_EQ(gui.codes, (std::vector<int>{1205, 1181, 1250}));
}

// The table-wide rules of the target command set, with no target layer behind them.
class NullTargetTest : public LoopFixture {};

// Shows the order of the checks. "PC" without a readable value is refused for the value, and only
// "PC 100" gets as far as the complaint about the missing target. IRQ, TEST2 and an empty line
// pass quietly and count no error.
TEST_F(NullTargetTest, TableWideRules) {
    struct Case { std::string line; Lines output; std::uint32_t errors; };
    const std::vector<Case> cases = {
        {"COM1", {">COM1", "No such command."}, 1},
        {"LOADBIN x", {">LOADBIN x", "No such command."}, 1},
        {"CONFIG1 5", {">CONFIG1 5", "No such command."}, 1},
        {"IRQ", {">IRQ"}, 0},
        {"TEST2", {">TEST2"}, 0},
        {"PC", {">PC", "Unrecognizable or improper parameter value."}, 1},
        {"PC zz", {">PC zz", "Unrecognizable or improper parameter value."}, 1},
        {"PC 100", {">PC 100", "Command not available - no target command set."}, 1},
        {"go", {">go", "Command not available - no target command set."}, 1},
        {"", {">"}, 0},
    };
    for (const auto& c : cases) {
        state.errors_reported = 0;
        EXPECT_EQ(run({c.line}), c.output) << c.line;
        EXPECT_EQ(state.errors_reported, c.errors) << c.line;
    }
}

// A target whose state the test sets from outside. It offers commands for the family group only
// and returns null for the other groups.
class LinkTarget final : public BasicTargetCommandSet {
public:
    LinkTarget() : BasicTargetCommandSet(kTestTable) {}
    bool running = false;
    bool link_ok = true;
    int checks = 0;
    int recoveries = 0;
    TestCommands commands;

protected:
    CommandGroup* group(CommandGroupId id) override { return id == CommandGroupId::family ? &commands : nullptr; }
    bool target_running() const override { return running; }
    bool check_target_link() override {
        ++checks;
        return link_ok;
    }
    void recover_target_link() override {
        // Counted before the throw, so the attempt is on record although the call never returns
        // normally.
        ++recoveries;
        throw CommandException("Link recovery abandoned.");
    }
};

// The link is checked after the refused COM1 and the empty line as well, which makes three checks,
// but only "go" reaches the command group.
TEST_F(NullTargetTest, LinkCheckAfterEveryCommandUnlessRunning) {
    LinkTarget t;
    loop.set_target_commands(&t);
    run({"go", "COM1", ""});
    EXPECT_EQ(t.checks, 3);
    EXPECT_EQ(t.commands.calls, 1);
    // While the target runs, a command that needs it halted is refused; others run.
    t.running = true;
    EXPECT_EQ(run({"go"}), (Lines{">go", std::string(error_message(ErrorMessage::invalid_while_running))}));
    EXPECT_EQ(run({"ver"}), Lines{">ver"});
    EXPECT_EQ(t.commands.calls, 2);
    // Neither the refused "go" nor "ver" touched the link while the target was running.
    EXPECT_EQ(t.checks, 3);
    t.running = false;
    t.link_ok = false;
    // The check fails after the command, recovery throws, and the exception text ends up as a
    // status line like that of a failing command.
    EXPECT_EQ(run({"go"}), (Lines{">go", "Link recovery abandoned."}));
    EXPECT_EQ(t.recoveries, 1);
}

} // namespace
} // namespace varnok::testing
