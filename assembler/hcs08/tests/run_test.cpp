// The run as a whole: command line, error file, exit codes and the window's final state.
#include "assembler/hcs08/messages.h"
#include "test_support.h"

namespace varnok::asm08::test {
namespace {

// These tests run whole assemblies through d.run and check what a caller sees: the exit code, the
// text of the error file, the files left behind and the last state of the view. An error number
// reaches the exit code only when "^" is among the arguments; otherwise a failed run also ends
// with 0 and only the outcome tells. A RecordingView passed to the run keeps the status, detail
// line and button it was given.
const char* kGood = " ORG $8000\nSTART LDA #1\n BRA START\n";

// One command line argument with the exit code it should lead to when "^" is given as well.
struct OptionCase {
    const char* arg;
    int error;  // 0: accepted
};

// The T values sit at the ends of the range: 0 and 256 are refused, 1 and 255 taken. Letters work
// in either case and numbers may carry a base prefix, as in U$10. DL is an option but LD is not,
// and R12 ends with 46 instead of 68.
const OptionCase kOptions[] = {
    {"T0", 68}, {"T256", 68}, {"U0", 68}, {"B0", 68}, {"R12", 46}, {"LD", 68}, {"Z", 68},
    {"FOO", 68}, {"T1", 0}, {"t255", 0}, {"U$10", 0}, {"B8", 0}, {"R2", 0}, {"r10", 0},
    {"dl", 0}, {"^", 0}, {"x", 0}, {"O", 0},
};

TEST(Run, OptionLetters) {
    for (const OptionCase& c : kOptions) {
        ScratchDir d;
        d.write("T.ASM", kGood);
        const RunResult r = d.run({"T.ASM", c.arg, "^"});
        EXPECT_EQ(r.exit_code, c.error) << c.arg << "\n" << d.read("T.err");
        // R12 is left out of these checks because it fails with another number and message.
        if (c.error == kErrCommandLine) {
            // Reported before any pass: nothing assembled, no outputs.
            EXPECT_FALSE(d.exists("T.s19"));
            EXPECT_NE(d.read("T.err").find("error 68 - Invalid command line option."), std::string::npos);
        }
    }
}

// Calls the parser without a run, to see the values each letter sets.
TEST(Run, OptionsParseAlone) {
    Options o;
    const std::vector<std::string> args = {"l", "S", "D", "X", "T10", "U20", "B4", "R8", "^"};
    EXPECT_EQ(parse_option_arguments(args, o), 0);
    EXPECT_TRUE(o.listing && o.srecords && o.map && o.cross_reference && o.no_wait);
    EXPECT_EQ(o.label_limit, 10);
    EXPECT_EQ(o.map_label_limit, 20);
    EXPECT_EQ(o.tab_width, 4);
    EXPECT_EQ(o.base, 8);
    Options bad;
    const std::vector<std::string> q = {"L", "S", "Q", "K"};
    EXPECT_EQ(parse_option_arguments(q, bad), kErrCommandLine);
    // The unknown K comes last, yet L and S before it have no effect: a bad argument list switches
    // none of these outputs on.
    EXPECT_FALSE(bad.listing || bad.srecords || bad.map);
}

TEST(Run, NoArgumentsOnlyDescribes) {
    ScratchDir d;
    RecordingView v;
    const RunResult r = d.run({}, &v);
    EXPECT_EQ(r.outcome, RunResult::Outcome::described);
    // Not even an error file is created when there is no source to name it after.
    EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

TEST(Run, MissingSourceUsesArgumentAsTyped) {
    ScratchDir d;
    RecordingView v;
    const RunResult r = d.run({"missing", "^"}, &v);
    EXPECT_EQ(r.exit_code, 1);
    // No extension is added to the name in the message or in the error file's own name. There is
    // no line to point at, so the number is 0000.
    EXPECT_EQ(d.read("missing.err"), "missing(0000): error  1 - Source file not found.\n");
    EXPECT_EQ(v.status, "Error in Assembly");
    EXPECT_TRUE(v.status_error);
    EXPECT_TRUE(v.ok_button);
    EXPECT_TRUE(v.shown);
}

// A.ASM would match the pattern, so this shows that names are not expanded.
TEST(Run, WildcardNameIsNotFound) {
    ScratchDir d;
    d.write("A.ASM", kGood);
    EXPECT_EQ(d.run({"?.ASM", "^"}).exit_code, 1);
}

TEST(Run, SuccessWritesTheResultLines) {
    ScratchDir d;
    d.write("prog.asm", kGood);
    RecordingView v;
    // The outputs take the name of the file that was found, prog, not the capitals typed on the
    // command line.
    const RunResult r = d.run({"PROG", "S"}, &v);  // default extension, any letter case
    ASSERT_EQ(r.outcome, RunResult::Outcome::success) << d.read("prog.err");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(d.read("prog.err"), "\nSuccessful assembly - No errors - All references resolved.\n\n");
    EXPECT_EQ(v.status, "Successful assembly");
    EXPECT_TRUE(v.ok_button);
    EXPECT_TRUE(d.exists("prog.s19"));
}

TEST(Run, LineErrorIsLocatedWithFileAndLine) {
    ScratchDir d;
    std::string src;
    for (int i = 1; i < 12; ++i) src += " NOP\n";
    src += "1BAD NOP\n";
    d.write("FILE.ASM", src);
    RecordingView v;
    const RunResult r = d.run({"FILE.ASM"}, &v);
    EXPECT_EQ(r.outcome, RunResult::Outcome::failed);
    EXPECT_EQ(r.exit_code, 0);  // without "^" the program itself ends with 0
    EXPECT_EQ(d.read("FILE.err"),
              "Error line = 1BAD NOP\nFILE.ASM(12): error  4 - Invalid character in label.\n");
    // The view gets the located message only; the echo of the source line goes to the error file
    // alone.
    EXPECT_EQ(v.detail, "FILE.ASM(12): error  4 - Invalid character in label.");
}

TEST(Run, ErrorInsideMacroNamesTheCallLine) {
    ScratchDir d;
    d.write("FILE.ASM", " MACRO MAC\n LDA #1\n LDA #$123\n NOP\n#MACROEND\n MAC\n");
    d.run({"FILE.ASM"});
    const auto lines = split_lines(d.read("FILE.err"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "FILE.ASM(6): error (inside macro)  8 - First parameter does not fit in a byte.");
}

TEST(Run, ContinueAfterErrorsEndsWithError86) {
    ScratchDir d;
    d.write("FILE.ASM", " ORG $100\n NOP\n LDA #$123\n LDA #$124\n LDA #$125\n NOP\n");
    RecordingView v;
    const RunResult r = d.run({"FILE.ASM", "E", "S", "^"}, &v);
    EXPECT_EQ(r.exit_code, kErrErrorsOccurred);
    const auto lines = split_lines(d.read("FILE.err"));
    // Three errors of two lines each, the echo and the message, plus the closing error 86. The
    // messages are therefore at the odd indexes 1, 3 and 5.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "FILE.ASM(3): error  8 - First parameter does not fit in a byte.");
    EXPECT_EQ(lines[5], "FILE.ASM(5): error  8 - First parameter does not fit in a byte.");
    // Located at the first error so an editor reading from the end lands there.
    EXPECT_EQ(lines[6], "FILE.ASM(3): error 86 - Errors occurred during assembly.");
    EXPECT_EQ(d.read("FILE.err").find("Successful"), std::string::npos);
    EXPECT_FALSE(d.exists("FILE.s19"));
}

TEST(Run, FirstErrorEndsTheRunWithoutE) {
    ScratchDir d;
    d.write("FILE.ASM", " ORG $100\n LDA #$123\n LDA #$124\n");
    d.run({"FILE.ASM"});
    // Two lines are one echo and one message, so the second bad operand was never reported.
    EXPECT_EQ(split_lines(d.read("FILE.err")).size(), 2u);
}

TEST(Run, PassOneErrorsAreMarked) {
    ScratchDir d;
    d.write("FILE.ASM", " FOO\n NOP\n");
    d.run({"FILE.ASM", "E"});
    // An unknown operation is already found in pass 1. This line separates such errors from those
    // of pass 2.
    EXPECT_NE(d.read("FILE.err").find("End of pass 1 errors."), std::string::npos);
}

TEST(Run, FailedRunLeavesNoObjectOrMapFile) {
    ScratchDir d;
    d.write("FILE.ASM", kGood);
    // The good run comes first so that there are older outputs on disk. The failed run must remove
    // them, or a stale object file could be taken for the result of the new source.
    ASSERT_EQ(d.run({"FILE.ASM", "S", "D"}).outcome, RunResult::Outcome::success);
    ASSERT_TRUE(d.exists("FILE.s19"));
    ASSERT_TRUE(d.exists("FILE.map"));
    d.write("FILE.ASM", std::string(kGood) + " LDA #$1234\n");
    EXPECT_EQ(d.run({"FILE.ASM", "S", "D", "L"}).outcome, RunResult::Outcome::failed);
    EXPECT_FALSE(d.exists("FILE.s19"));
    EXPECT_FALSE(d.exists("FILE.map"));
    EXPECT_TRUE(d.exists("FILE.lst"));  // the listing shows the error
    EXPECT_NE(d.read("FILE.lst").find("FILE.ASM(4): error  8 - First parameter does not fit in a byte."), std::string::npos);
    // Going through the directory also catches temporary or partly written files under names the
    // checks above do not ask for.
    for (const auto& e : std::filesystem::directory_iterator(d.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "FILE.ASM" || name == "FILE.err" || name == "FILE.lst") << name;
    }
}

TEST(Run, UserAbortEndsWithError26) {
    ScratchDir d;
    std::string src;
    // The source is made long enough for the view's abort request to arrive while lines are still
    // being assembled.
    for (int i = 0; i < 50; ++i) src += " NOP\n";
    d.write("FILE.ASM", src);
    RecordingView v;
    v.abort_after = 10;
    const RunResult r = d.run({"FILE.ASM", "S", "^"}, &v);
    EXPECT_EQ(r.exit_code, kErrUserAbort);
    EXPECT_NE(d.read("FILE.err").find("error 26 - Assembly aborted by user input."), std::string::npos);
    // An aborted run must still offer the button, or the window could not be closed by the user.
    EXPECT_TRUE(v.ok_button);
}

TEST(Run, QuietKeepsWindowHiddenUntilAnError) {
    ScratchDir d;
    d.write("FILE.ASM", kGood);
    RecordingView v;
    d.run({"FILE.ASM", "Q"}, &v);
    EXPECT_FALSE(v.shown);
    EXPECT_TRUE(v.status.empty());
    d.write("FILE.ASM", " FOO\n");
    // A fresh view is used so that nothing recorded by the quiet successful run can satisfy these
    // checks.
    RecordingView w;
    d.run({"FILE.ASM", "Q"}, &w);
    EXPECT_TRUE(w.shown);
    EXPECT_EQ(w.status, "Error in Assembly");
}

TEST(Run, MessageTable) {
    // Some numbers up to kMessageCount have no message, 14 being one. Counting those in use
    // catches an entry that is dropped or added by accident.
    int used = 0;
    for (int n = 1; n <= kMessageCount; ++n)
        if (message(n).severity != Severity::none) ++used;
    EXPECT_EQ(used, 61);
    EXPECT_EQ(message(14).severity, Severity::none);
    EXPECT_EQ(message(12).text, "Third parameter undefined or invalid..");
}

}  // namespace
}  // namespace varnok::asm08::test
