/*
 * Starts small shell scripts as real processes and checks what reaches them, what the runner
 * reports and what is left behind. A command line first has its file placeholders filled in, may
 * be edited or cancelled in a confirm dialog, and is then split into arguments; a separate check
 * asks the user about programs outside the install folder. Clock and event pump are passed to the
 * runner, so long waits can pass on a virtual clock while the processes run in real time. Where
 * the two meet, the tests poll the disk or /proc.
 */
#include "editor/program_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "editor/placeholders.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;

// A file name with blanks, quotes, shell characters and non-ASCII letters.
const std::string kAwkward = "my dir/it's \"q\" $(x) `y`/Gr\xC3\xBC\xC3\x9F" "e;&.asm";

// A program that writes its arguments, one per line, to args.txt beside itself.
fs::path write_tool(const test::TempDir& dir, const std::string& name, const std::string& body = {}) {
    // The output path comes from $0, so the working directory does not matter. The file is emptied
    // first, which drops the arguments of an earlier run and leaves an empty file when there are
    // none. The body runs after the arguments are written.
    const fs::path p = dir.write(name, "#!/bin/sh\n"
                                       "out=\"$(dirname \"$0\")/args.txt\"\n"
                                       ": > \"$out\"\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n" +
                                           body);
    ::chmod(p.c_str(), 0755);
    return p;
}

// Reads from the top of the folder, so it serves tools written directly there. A line break ends
// an argument: an empty argument gives an empty string, and one that holds a line break would come
// back as two.
std::vector<std::string> args_written(const test::TempDir& dir) {
    std::vector<std::string> lines;
    std::string text = test::read_file(dir / "args.txt");
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

// Plays the user's part in the dialog: an unset answer cancels the run, a text replaces the
// parameters.
struct ScriptedConfirm : ConfirmParameters {
    std::optional<std::string> answer;
    std::string seen_program, seen_parameters;
    int calls = 0;
    std::optional<std::string> confirm(std::string_view program, std::string_view parameters) override {
        ++calls;
        seen_program = program;
        seen_parameters = parameters;
        return answer;
    }
};

// A value is quoted when the flag asks for it or when its characters need it, so rows with false
// can still yield quotes; backslashes are doubled inside them. Within single quotes the value
// cannot be escaped, so '-f%FILE%' closes the quote, inserts a double-quoted piece and opens the
// quote again.
TEST(PlaceholderSubstitution, Table) {
    struct Case {
        const char* what;
        std::string text, value;
        bool quotes;
        // With several placeholders the last one replaced sets the result, so "%FILE% -o
        // %FILE.lst%" reports extension. With illegal the text is left as it was.
        PlaceholderResult result;
        std::string out;
    } cases[] = {
        {"plain with quotes", "%FILE%  S  L  D", "C:\\work\\main.asm", true, PlaceholderResult::file,
         "\"C:\\\\work\\\\main.asm\"  S  L  D"},
        {"plain without quotes", "%FILE%  S  L  D", "/work/main.asm", false, PlaceholderResult::file,
         "/work/main.asm  S  L  D"},
        {"extension replaced", "%FILE.S19%", "/work/main.asm", false, PlaceholderResult::extension, "/work/main.S19"},
        {"extension added", "%FILE.S19%", "/work/main", false, PlaceholderResult::extension, "/work/main.S19"},
        {"extension cut", "%FILE.%", "/work/main.asm", false, PlaceholderResult::extension, "/work/main"},
        {"dotted folder stays", "%FILE.%", "C:\\my.work\\main.asm", false, PlaceholderResult::extension,
         "\"C:\\\\my.work\\\\main\""},
        {"lower case", "%file% x", "a.asm", false, PlaceholderResult::file, "a.asm x"},
        {"several, left to right", "%FILE% -o %FILE.lst%", "a.asm", false, PlaceholderResult::extension,
         "a.asm -o a.lst"},
        {"value holding the placeholder is not searched again", "%FILE%", "%FILE%x", false, PlaceholderResult::file,
         "%FILE%x"},
        {"blank value removes it", "%FILE% S", "   ", true, PlaceholderResult::file, " S"},
        {"no closing percent", "%FILE.S19", "a.asm", false, PlaceholderResult::illegal, "%FILE.S19"},
        {"other form", "%FILEX", "a.asm", false, PlaceholderResult::illegal, "%FILEX"},
        {"none", "S L D", "a.asm", false, PlaceholderResult::none, "S L D"},
        {"inside double quotes", "\"-f%FILE%\"", "a b\".asm", false, PlaceholderResult::file, "\"-fa b\\\".asm\""},
        {"inside single quotes", "'-f%FILE%'", "a b.asm", false, PlaceholderResult::file, "'-f'\"a b.asm\"''"},
        {"escaped quote keeps the state", "\\\"%FILE%", "a b", false, PlaceholderResult::file, "\\\"\"a b\""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(substitute_file_parameters(text, c.value, c.quotes), c.result) << c.what;
        EXPECT_EQ(text, c.out) << c.what;
    }
    EXPECT_TRUE(has_file_placeholder("x %File.s19%"));
    EXPECT_FALSE(has_file_placeholder("x %FIL"));
}

// Whatever the file value holds, it reaches the program as one argument.
TEST(ProgramRunner, SubstitutedFileIsOneArgument) {
    test::TempDir dir;
    const fs::path tool = write_tool(dir, "tool.sh");
    NullEventPump pump;
    ProgramRunner runner(system_clock(), pump);
    // Forced quotes and quotes on demand may give different command lines but must give the same
    // arguments.
    for (bool quotes : {false, true}) {
        for (const char* templ : {"%FILE% S L", "'-f%FILE%' \"-g%FILE.lst%\" %FILE.%"}) {
            std::string params = templ;
            ASSERT_NE(substitute_file_parameters(params, "/w/" + kAwkward, quotes), PlaceholderResult::illegal);
            // The two flags are confirm and wait. Waiting is needed here, because args.txt is
            // complete only once the program has written its last argument.
            ASSERT_EQ(runner.run_program(tool.string(), params, false, true), 0u) << runner.last_error();
            const auto args = args_written(dir);
            if (std::string(templ) == "%FILE% S L") {
                EXPECT_EQ(args, (std::vector<std::string>{"/w/" + kAwkward, "S", "L"}));
            } else {
                const std::string base = "/w/my dir/it's \"q\" $(x) `y`/Gr\xC3\xBC\xC3\x9F" "e;&";
                EXPECT_EQ(args, (std::vector<std::string>{"-f/w/" + kAwkward, "-g" + base + ".lst", base}));
            }
        }
    }
}

TEST(ProgramRunner, ConfirmDialogCancelsOrEdits) {
    test::TempDir dir;
    const fs::path tool = write_tool(dir, "tool.sh");
    NullEventPump pump;
    ScriptedConfirm confirm;
    ProgramRunner runner(system_clock(), pump, &confirm);

    // The dialog has no answer yet, so the first run is cancelled: the parameters stay unchanged,
    // and the absent args.txt shows that the tool never started.
    std::string params = "a b";
    EXPECT_EQ(runner.run_program(" " + tool.string() + " ", params, true, true), kRunCancelled);
    EXPECT_EQ(runner.last_run_result(), kRunCancelled);
    EXPECT_EQ(params, "a b");
    EXPECT_EQ(confirm.seen_program, tool.string());
    EXPECT_EQ(confirm.seen_parameters, "a b");
    EXPECT_FALSE(fs::exists(dir / "args.txt"));

    // The edited text is used for this run and also written back to the caller's params; the
    // quoted "y z" arrives as one argument.
    confirm.answer = "x \"y z\"";
    EXPECT_EQ(runner.run_program(tool.string(), params, true, true), 0u);
    EXPECT_EQ(params, "x \"y z\"");
    EXPECT_EQ(args_written(dir), (std::vector<std::string>{"x", "y z"}));

    // Without the confirm flag no dialog.
    EXPECT_EQ(runner.run_program(tool.string(), params, false, true), 0u);
    EXPECT_EQ(confirm.calls, 2);
}

// The return value says whether starting and waiting worked, as a system error number with 0 for
// success. What the program itself returned is kept apart in last_exit, so an exit code of 3 still
// gives 0 here.
TEST(ProgramRunner, FailuresGiveTheSystemCode) {
    test::TempDir dir;
    NullEventPump pump;
    ProgramRunner runner(system_clock(), pump);
    std::string params;
    EXPECT_EQ(runner.run_program((dir / "missing").string(), params, false, true), 2u);  // ENOENT
    EXPECT_NE(runner.last_error().find("missing"), std::string::npos);
    EXPECT_EQ(runner.run_program("no-such-program-varnok", params, false, false), 2u);
    params = "\"unclosed";
    EXPECT_EQ(runner.run_program("/bin/true", params, false, true), static_cast<std::uint32_t>(EINVAL));
    EXPECT_NE(runner.last_error().find("unbalanced"), std::string::npos);
    // A started program's own exit code is kept, not turned into a run failure.
    params = "-c 'exit 3'";
    EXPECT_EQ(runner.run_program("/bin/sh", params, false, true), 0u);
    ASSERT_TRUE(runner.last_exit());
    EXPECT_EQ(runner.last_exit()->code, 3);
}

TEST(ProgramRunner, NotWaitingReturnsAtOnce) {
    test::TempDir dir;
    const fs::path tool = dir.write("sleep.sh", "#!/bin/sh\nsleep 1\n");
    ::chmod(tool.c_str(), 0755);
    NullEventPump pump;
    // A wait would sleep on this clock, so a count of zero shows that none took place, without
    // having to time the call.
    VirtualClock clock;
    ProgramRunner runner(clock, pump);
    std::string params = "bg";
    EXPECT_EQ(runner.run_program(tool.string(), params, false, false), 0u);
    EXPECT_EQ(clock.sleep_calls(), 0u);
}

// A program started without waiting (F6 to F9) is reaped once it has ended: no zombie
// process is left until the next start.
TEST(ProgramRunner, AnEndedProgramStartedWithoutWaitingLeavesNoZombie) {
    test::TempDir dir;
    const fs::path tool = write_tool(dir, "quick.sh", "echo $$ > \"$(dirname \"$0\")/pid.txt\"\n");
    NullEventPump pump;
    VirtualClock clock;
    ProgramRunner runner(clock, pump);
    std::string params = "x";
    ASSERT_EQ(runner.run_program(tool.string(), params, false, false), 0u);
    pid_t pid = 0;
    // Up to 6000 rounds of 10 ms, about a minute of real time, since the virtual clock does not
    // hurry the script. A pid of 0 means that no number could be read yet.
    for (int i = 0; i < 6000 && pid == 0; ++i) {
        pid = static_cast<pid_t>(std::atoi(test::read_file(dir / "pid.txt").c_str()));
        if (pid == 0) ::usleep(10000);
    }
    // The test must stop here without a number: signal 0 sent to process 0 would address the
    // test's own process group.
    ASSERT_GT(pid, 0);
    std::size_t running = 1;
    for (int i = 0; i < 6000 && running != 0; ++i) {
        running = runner.reap_ended();
        if (running != 0) ::usleep(10000);
    }
    EXPECT_EQ(running, 0u);
    // Reaped: the process is gone, not a zombie waiting for its parent.
    EXPECT_NE(::kill(pid, 0), 0);
    // A zombie still accepts signal 0 and keeps its /proc entry until its parent collects it, so
    // this check and the one before it hold only after reaping.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

// Holds the (virtual) wait back until the tool has really started its child.
struct UntilFilePump : EventPump {
    fs::path file;
    // Called from inside the runner's wait. Virtual seconds pass at once, so without this pause
    // the 30 second limit could run out before the shell had noted its child.
    void process_events() override {
        for (int i = 0; i < 6000 && test::read_file(file).find('\n') == std::string::npos; ++i) ::usleep(10000);
    }
};

// A tool that hangs is ended after the configured wait, together with what it started.
TEST(ProgramRunner, HungToolIsEndedAfterTheWait) {
    test::TempDir dir;
    // The sleep is a child of the shell, which notes its process number and waits for it. Ending
    // the shell alone would leave the sleep running for up to 300 seconds.
    const fs::path tool = write_tool(dir, "hang.sh", "sleep 300 &\necho $! > \"$(dirname \"$0\")/child.txt\"\nwait\n");
    UntilFilePump pump;
    pump.file = dir / "child.txt";
    VirtualClock clock;
    ProgramRunner runner(clock, pump);
    runner.set_wait_limit(std::chrono::seconds(30));
    std::string params;
    EXPECT_EQ(runner.run_program(tool.string(), params, false, true), static_cast<std::uint32_t>(ETIMEDOUT));
    EXPECT_GE(clock.now(), std::chrono::seconds(30));
    EXPECT_NE(runner.last_error().find("did not end within 30 seconds"), std::string::npos);
    const std::string child = test::read_file(dir / "child.txt");
    ASSERT_FALSE(child.empty());
    const pid_t pid = static_cast<pid_t>(std::stol(child));
    bool ended = false;
    for (int i = 0; i < 6000 && !ended; ++i) {
        // The stat entry goes away with the process. State Z, which follows the program name in
        // brackets, counts as ended too: the sleep was started by the tool, not by this test, and
        // may stay uncollected for a while.
        const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
        ended = stat.empty() || stat.find(") Z") != std::string::npos;
        if (!ended) ::usleep(10000);
    }
    EXPECT_TRUE(ended) << "the tool's own child still runs";
}

struct EndingPump : EventPump {
    int calls = 0;
    void process_events() override { ++calls; }
    bool terminating() const override { return calls >= 3; }
};

TEST(ProgramRunner, EndingTheEditorStopsTheWait) {
    test::TempDir dir;
    const fs::path tool = dir.write("slow.sh", "#!/bin/sh\nsleep 1\n");
    ::chmod(tool.c_str(), 0755);
    EndingPump pump;
    VirtualClock clock;
    ProgramRunner runner(clock, pump);
    std::string params;
    EXPECT_EQ(runner.run_program(tool.string(), params, false, true), 0u);
    // Three rounds and no more: once terminating reports true, no further events are processed.
    EXPECT_EQ(pump.calls, 3);
}

struct CountingQuestion : RunQuestion {
    bool answer = true;
    std::vector<std::vector<std::string>> asked;
    bool allow_programs(std::string_view, const std::vector<std::string>& programs) override {
        asked.push_back(programs);
        return answer;
    }
};

// Programs in the install folder and programs that do not exist raise no question. Others are
// asked about, and a yes is remembered for that project together with the exact command line, so
// another project or other options ask again.
TEST(ProgramTrust, OutsideProgramsAreAskedAboutOnce) {
    test::TempDir dir;
    const fs::path install = dir / "install";
    const fs::path ours = write_tool(dir, "install/Quorvelw");
    const fs::path theirs = write_tool(dir, "project/tools/evil");
    ProgramTrust trust(dir / "config/scrivel_trusted.txt", {install});
    CountingQuestion q;
    const std::string project = (dir / "project/demo.ypf").string();

    // Our own programs and programs that do not exist: no question.
    EXPECT_TRUE(trust.check(project, {ours.string(), (dir / "gone").string()}, q));
    EXPECT_TRUE(q.asked.empty());
    // A program of the user's PATH is no exception: a received file can name it with any options.
    q.answer = false;
    EXPECT_FALSE(trust.check_commands(project, {{"sh", "-c \"id > somefile\""}}, q));
    ASSERT_EQ(q.asked.size(), 1u);
    ASSERT_EQ(q.asked[0].size(), 1u);
    // Compares the last 21 characters, the length of the expected text, because the folder in
    // which sh is found can differ between systems.
    EXPECT_EQ(q.asked[0][0].substr(q.asked[0][0].size() - 21), "sh -c \"id > somefile\"");
    q.asked.clear();

    // Named in another letter case and with "\": still the same file, asked about once.
    q.answer = false;
    // On Linux the backslashes are ordinary characters of a single name, so the check has to
    // translate them and the letter case before it arrives at project/tools/evil.
    const std::string written = (dir / "PROJECT\\TOOLS\\EVIL").string();
    EXPECT_FALSE(trust.check(project, {written, ours.string()}, q));
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0], std::vector<std::string>{theirs.string()});
    q.answer = true;
    // This asks a second time, because the refusal above was not remembered; the yes given now is.
    EXPECT_TRUE(trust.check(project, {written}, q));
    EXPECT_EQ(q.asked.size(), 2u);
    EXPECT_TRUE(trust.check(project, {theirs.string()}, q));
    EXPECT_EQ(q.asked.size(), 2u);  // remembered

    // Another project naming the same program asks again.
    EXPECT_TRUE(trust.unapproved((dir / "other.ypf").string(), {theirs.string()}).size() == 1);
    // The answers survive a new trust object (the next start of the editor).
    ProgramTrust again(dir / "config/scrivel_trusted.txt", {install});
    // The first object still exists at this point, so the answers must have been stored when they
    // were given and not when it is destroyed.
    EXPECT_TRUE(again.unapproved(project, {theirs.string()}).empty());

    // Remembered per exact command line: other options ask again, until allowed or written
    // by the user in the editor's own dialogs.
    EXPECT_EQ(again.unapproved_commands(project, {{theirs.string(), "--erase"}}).size(), 1u);
    q.answer = true;
    EXPECT_TRUE(again.check_commands(project, {{theirs.string(), "--erase"}}, q));
    EXPECT_TRUE(again.unapproved_commands(project, {{theirs.string(), "--erase"}}).empty());
    // Allowing "--erase" does not extend to "--all".
    EXPECT_EQ(again.unapproved_commands(project, {{theirs.string(), "--all"}}).size(), 1u);
    again.approve_commands(project, {{theirs.string(), "--all"}});
    EXPECT_TRUE(again.unapproved_commands(project, {{theirs.string(), "--all"}}).empty());
}

}  // namespace
}  // namespace varnok::editor
