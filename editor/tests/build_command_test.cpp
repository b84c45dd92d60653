// The build and run keys against small tool scripts: what the started programs receive, the
// questions and messages on the way, and the result files read afterwards.
#include "editor/build_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <thread>

#include "editor/program_runner.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// Presses the editor's build and run keys through BuildCommand::run and checks what comes out. The
// BuildKeys fixture joins one BuildCommand to shared settings, a ProgramRunner and this fake UI,
// so a test edits the settings between runs and the next run uses them. Shell scripts stand in for
// the tools and write their arguments into a temporary folder. The fake UI records calls in lists
// and counters that are not reset, so later checks in a test see sums or look at the last entry.
// Build keys have finished when run returns, while program keys start something that runs on, so
// their output has to be waited for.
struct FakeUi : BuildCommandUi {
    std::optional<std::string> edited;
    // Answers for confirm, used from the front, one for each question.
    std::deque<bool> confirms;
    std::vector<std::string> questions, boxes, statuses;
    std::vector<ErrorReport> reports;
    int saved_all = 0, asked_all = 0, cleared = 0, checked = 0, beeps = 0;
    std::vector<fs::path> stale, logs;

    void save_all_files() override { ++saved_all; }
    void ask_save_all_modified() override { ++asked_all; }
    std::optional<std::string> edited_file() override { return edited; }
    bool confirm(std::string_view text) override {
        questions.emplace_back(text);
        // A question with no queued answer counts as Cancel, so a test has to queue a yes for
        // every command it wants to get past one.
        if (confirms.empty()) return false;
        const bool a = confirms.front();
        confirms.pop_front();
        return a;
    }
    void show_box(const MessageBox& box) override { boxes.push_back(box.text); }
    void show_status(std::string_view text, StatusColour) override { statuses.emplace_back(text); }
    void clear_error_marks() override { ++cleared; }
    void show_error_report(const ErrorReport& report) override { reports.push_back(report); }
    void check_all_files_changed() override { ++checked; }
    void mark_file_stale(const fs::path& file) override { stale.push_back(file); }
    void show_error_log(const fs::path& file) override { logs.push_back(file); }
    void beep() override { ++beeps; }
    void set_busy(bool) override {}
    bool confirm_overwrite(std::string_view) override { return true; }
};

struct Confirmer : ConfirmParameters {
    // Left empty, the parameters go through unchanged; set, it replaces them. An empty answer
    // therefore means OK, and this type has no way to express Cancel.
    std::optional<std::string> answer;
    std::optional<std::string> confirm(std::string_view, std::string_view parameters) override {
        return answer ? answer : std::optional<std::string>(std::string(parameters));
    }
};

class BuildKeys : public ::testing::Test {
protected:
    test::TempDir dir;
    SteadyClock clock;
    NullEventPump pump;
    Confirmer confirmer;
    // Members are built in the order they are declared: the runner takes the clock, pump and
    // confirmer above it, and the command below takes the settings, runner and UI. Keep that order
    // when adding members.
    ProgramRunner runner{clock, pump, &confirmer};
    FakeUi ui;
    EditorSettings settings;
    BuildCommand command{settings, runner, ui};
    ToolContext context;

    void SetUp() override {
        context.project_path = dir.path();
        context.search = {dir.path(), dir.path(), dir.path()};
        settings.general.modified_file_ask = false;
    }

    // A program that writes its arguments, one per line, to `out` and then runs `body`. The
    // file appears whole (renamed into place), so a test that sees it sees all of it.
    fs::path tool(const std::string& name, const std::string& out, const std::string& body = {}) {
        const std::string file = (dir / out).string();
        // The first redirection creates the part file even when there are no arguments, so the mv
        // has something to rename. "$@" in quotes keeps an argument with blanks on one line. The
        // path stands in single quotes, so `out` must not contain one. The body runs after the
        // rename and still sees the same $1 and $2.
        const fs::path p = dir.write(name, "#!/bin/sh\n: > '" + file + ".part'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                               file + ".part'; done\nmv '" + file + ".part' '" + file + "'\n" + body);
        ::chmod(p.c_str(), 0755);
        return p;
    }

    std::string written(const std::string& out) { return test::read_file(dir / out); }
    // What a program running beside the test wrote, once it has; the bound, a minute, is only
    // reached by a hang.
    std::string written_by_program(const std::string& out) {
        // 6000 polls of 10 ms make the minute. Existence is enough to wait for, since the tool
        // script renames a finished file into place.
        for (int i = 0; i < 6000 && !fs::exists(dir / out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return written(out);
    }
};

TEST_F(BuildKeys, ProgramKeysPassTheFileAsOneArgument) {
    // A shell that saw this name unquoted would split it at the blank, trip over the quotes and
    // run $(id). Arriving as one unchanged line proves that none of this happens.
    const std::string source = (dir / "my dir/it's \"x\" $(id).asm").string();
    dir.write("my dir/it's \"x\" $(id).asm", " NOP\n");
    ui.edited = source;
    settings.executables[0].name = tool("debugger", "exe1.txt").string();
    // Doubled blanks separate arguments without producing an empty one: the tool must write
    // exactly three lines. %FILE.S19% gives the edited file's path with .asm replaced by .S19.
    settings.executables[0].options = "%FILE.S19%  -go  %FILE%";
    ASSERT_TRUE(command.run(ToolCommand::exe1, context));
    // The program runs beside the editor: wait until it wrote its arguments.
    EXPECT_EQ(written_by_program("exe1.txt"), (dir / "my dir/it's \"x\" $(id).S19").string() + "\n-go\n" + source + "\n");
    EXPECT_EQ(ui.cleared, 1);

    // A template without a placeholder runs as written.
    settings.executables[3].name = tool("sim", "exe4.txt").string();
    settings.executables[3].options = "plain words";
    // Set only for this program, so the single save counted below belongs to this run and not to
    // the exe1 run before it.
    settings.executables[3].save_files = true;
    ASSERT_TRUE(command.run(ToolCommand::exe4, context));
    EXPECT_EQ(ui.saved_all, 1);
    EXPECT_EQ(written_by_program("exe4.txt"), "plain\nwords\n");
}

TEST_F(BuildKeys, QuestionsAndMessagesBeforeAnythingRuns) {
    settings.executables[1].name = tool("programmer", "exe2.txt").string();
    settings.executables[1].options = "%FILE% -x";
    // No edit file: the question; Cancel runs nothing, OK drops the placeholder.
    EXPECT_FALSE(command.run(ToolCommand::exe2, context));
    // The answer queue was empty, so the question was recorded and answered with no, and the run
    // returned false.
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "No edit file is currently open. The %FILE% parameter will be ignored.");
    ui.confirms = {true};
    EXPECT_TRUE(command.run(ToolCommand::exe2, context));
    // The placeholder vanishes completely: the tool gets -x alone, not an empty first argument.
    EXPECT_EQ(written_by_program("exe2.txt"), "-x\n");

    // An illegal placeholder stops the command.
    ui.edited = (dir / "a.asm").string();
    // Starts like a placeholder but has no closing percent sign. An edit file is set by now, so
    // the question about a missing one cannot come first.
    settings.executables[1].options = "%FILEX";
    EXPECT_FALSE(command.run(ToolCommand::exe2, context));
    EXPECT_EQ(ui.boxes.back(), "%FILE% Option Parameter specified Illegally.");

    // The main file must exist, whether or not the template uses it.
    settings.general.file_choice = FileChoice::main_file;
    settings.general.main_file_edit_name = "missing.asm";
    // No placeholder here, yet the run still fails, because the main file's name is checked
    // independently of the options.
    settings.executables[1].options = "no placeholder";
    EXPECT_FALSE(command.run(ToolCommand::exe2, context));
    EXPECT_EQ(ui.boxes.back(),
              "%FILE% parameter passed to external programs is invalid. Please setup environment. Specified file "
              "was: missing.asm");
    dir.write("main.asm", " NOP\n");
    settings.general.main_file_edit_name = "main.asm";
    settings.executables[1].options = "%FILE%";
    EXPECT_TRUE(command.run(ToolCommand::exe2, context));

    // A program that does not exist.
    settings.executables[2].name = (dir / "nothing-here").string();
    // main.asm exists by now, so the main file check passes and the message comes from the program
    // that cannot be started.
    EXPECT_FALSE(command.run(ToolCommand::exe3, context));
    EXPECT_NE(ui.boxes.back().find(".  Check EXE path(s) in Scrivel Environment Settings."), std::string::npos)
        << ui.boxes.back();
}

TEST_F(BuildKeys, ClassicAssemblerResultFileIsRead) {
    // The assembler leaves "<source>.err" (lower case) with an error line; an old result file
    // is deleted before it starts.
    const fs::path source = dir.write("main.asm", " NOP\n NOP\n LDA #$123\n");
    dir.write("main.ERR", "\r\nSuccessful assembly - No errors - All references resolved.\r\n");
    settings.compiler.type = "VNK QuorvelxxZ Assembler";
    settings.compiler.name =
        tool("asm", "asm.txt",
             "case \"$1\" in *fail*) exit 0;; esac\nprintf 'Error line = LDA #$123\\r\\nmain.asm(3): error 62 - Value "
             "out of range\\r\\n' > \"${1%.asm}.err\"\n")
            .string();
    settings.compiler.save_files_before = true;
    settings.compiler.sound_bell = true;
    ui.edited = source.string();
    context.members = {source.string()};
    ASSERT_TRUE(command.run(ToolCommand::build, context));
    EXPECT_EQ(ui.saved_all, 1);
    // The source path comes first, then one argument for each switch letter.
    EXPECT_EQ(written("asm.txt"), source.string() + "\nS\nD\nL\nC\n^\n");
    ASSERT_EQ(ui.reports.size(), 1u);
    ASSERT_TRUE(ui.reports[0].open_file);
    EXPECT_EQ(*ui.reports[0].open_file, source);
    // Taken from "main.asm(3): error 62 ..."; the status below is the rest of that line after the
    // colon.
    EXPECT_EQ(ui.reports[0].error_line, 3);
    EXPECT_EQ(ui.reports[0].status, "error 62 - Value out of range");
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_FALSE(fs::exists(dir / "main.ERR"));

    // An assembler that leaves no result file: the missing file is reported.
    const fs::path failing = dir.write("fail.asm", " NOP\n");
    // The path now contains "fail", which makes the script's case branch exit with 0 before it
    // writes a result.
    ui.edited = failing.string();
    ASSERT_TRUE(command.run(ToolCommand::build, context));
    ASSERT_TRUE(ui.reports.back().box);
    // run still returns true, since the assembler did start; the missing file is reported through
    // the box inside the report. The message names it with ERR in capitals.
    EXPECT_EQ(ui.reports.back().box->text, "Compiler error file not found(" + (dir / "fail.ERR").string() + ").");
}

TEST_F(BuildKeys, OtherCompilerKeepsItsOldErrorFileWhenCancelled) {
    const fs::path source = dir.write("prog.c", "int x;\n");
    dir.write("prog.log", "old log\n");
    settings.compiler.type = "Other Assembler/Compiler...";
    settings.compiler.name = tool("cc", "cc.txt", "printf 'prog.c(1): error: bad\\n' > \"$2\"\n").string();
    // The script writes its error line to $2, so the log has to stay the second argument. The
    // error file name below uses the same placeholder, which makes the file written and the file
    // read the same one.
    settings.compiler.options = "%FILE%  %FILE.log%";
    settings.compiler.other_error_filename = "%FILE.log%";
    settings.compiler.other_error_format = "VNK Compatible";
    settings.compiler.other_confirm = true;
    settings.compiler.other_save_files = false;
    // With saving off and asking on, the build calls ask_save_all_modified, which is counted
    // below.
    settings.general.modified_file_ask = true;
    ui.edited = source.string();

    // Cancel in the confirm dialog: the old error file is back under its name.
    confirmer.answer = std::nullopt;
    // Returns no parameters at all, which is how a confirm dialog reports Cancel; the fixture's
    // Confirmer would turn an empty answer into OK.
    struct Cancel : ConfirmParameters {
        std::optional<std::string> confirm(std::string_view, std::string_view) override { return std::nullopt; }
    } cancel;
    // A second runner and command, needed because the fixture's runner is tied to its own
    // confirmer. Both commands share the settings and the UI, so the UI counters add up over both
    // runs.
    ProgramRunner cancelling(clock, pump, &cancel);
    BuildCommand cancelled(settings, cancelling, ui);
    EXPECT_FALSE(cancelled.run(ToolCommand::build, context));
    EXPECT_EQ(ui.asked_all, 1);
    EXPECT_EQ(test::read_file(dir / "prog.log"), "old log\n");
    // The old log is kept under this name while the build is under way. Cancel moves it back, a
    // finished run deletes it, and in neither case may it stay behind.
    EXPECT_FALSE(fs::exists(dir / "prog.VNKTMPBAK"));

    // Run: the compiler's error file is read, the backup removed.
    ASSERT_TRUE(command.run(ToolCommand::build, context));
    EXPECT_EQ(written("cc.txt"), source.string() + "\n" + (dir / "prog.log").string() + "\n");
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0].error_line, 1);
    EXPECT_FALSE(fs::exists(dir / "prog.VNKTMPBAK"));
    // One call over both runs together, the cancelled one included.
    EXPECT_EQ(ui.checked, 1);
}

TEST_F(BuildKeys, ProjectProgramsNeedTheUsersYes) {
    struct Question : RunQuestion {
        int asked = 0;
        bool answer = false;
        bool allow_programs(std::string_view, const std::vector<std::string>&) override {
            ++asked;
            return answer;
        }
    } question;
    // The tool is placed in "elsewhere", outside the installed folder given here, so the question
    // has to come up.
    ProgramTrust trust(dir / "config/trust.txt", {dir / "installed"});
    BuildCommand guarded(settings, runner, ui, &trust, &question);
    settings.executables[0].name = tool("elsewhere/dbg", "dbg.txt").string();
    settings.executables[0].options = "x";
    context.project_key = (dir / "p.ypf").string();
    const std::size_t started = runner.programs_started();
    EXPECT_FALSE(guarded.run(ToolCommand::exe1, context));
    // The refusal comes before the start, not after it: the runner's count has not moved.
    EXPECT_EQ(runner.programs_started(), started);
    question.answer = true;
    EXPECT_TRUE(guarded.run(ToolCommand::exe1, context));
    EXPECT_TRUE(guarded.run(ToolCommand::exe1, context));
    // One question for the refusal, one for the yes and none for the third run: a yes is
    // remembered, a no is not.
    EXPECT_EQ(question.asked, 2);
    // Without a project the user's own settings are not asked about.
    context.project_key.clear();
    settings.executables[0].name = tool("other/dbg2", "dbg2.txt").string();
    // dbg2 was never approved, yet it runs without a question because the project key is empty.
    EXPECT_TRUE(guarded.run(ToolCommand::exe1, context));
    EXPECT_EQ(question.asked, 2);
}

TEST_F(BuildKeys, GccBuildNeedsABuildList) {
    settings.compiler.type = "GNU m68k-elf";
    // Turned on so that the zero saves checked below mean something; with it off the count would
    // be zero anyway.
    settings.m68k.save_files = true;
    EXPECT_FALSE(command.run(ToolCommand::build, context));
    EXPECT_EQ(ui.boxes.back(), "Error: in the Environment Settings Build Dialog, specify at least one file to build ");
    EXPECT_EQ(ui.saved_all, 0);  // nothing saved for a build that cannot start
}

TEST(BuildKinds, ByTypeText) {
    EXPECT_EQ(build_kind("VNK QuorvelxxZ Assembler"), BuildKind::classic);
    EXPECT_EQ(build_kind("VNK QuorvelWxx Assembler"), BuildKind::classic);
    // A type text without a product name also counts as classic.
    EXPECT_EQ(build_kind("Assembler Type"), BuildKind::classic);
    EXPECT_EQ(build_kind("VNK Quorvelxx_Pro Assembler"), BuildKind::pro);
    EXPECT_EQ(build_kind("GNU m68k-elf"), BuildKind::m68k_elf);
    EXPECT_EQ(build_kind("GNU powerpc-eabi"), BuildKind::powerpc_eabi);
    EXPECT_EQ(build_kind("Other Assembler/Compiler..."), BuildKind::other);
    EXPECT_EQ(executable_index(ToolCommand::exe3), 2u);
    // Program keys map to a zero-based index, exe3 to 2; the build key has no entry and gives an
    // empty optional.
    EXPECT_FALSE(executable_index(ToolCommand::build));
}

}  // namespace
}  // namespace varnok::editor
