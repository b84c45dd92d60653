// Every message the assembler reports, reached by a small source, as the result file and
// the window give it; and what is left behind after an error.
#include "test_support.h"

namespace varnok::asmcf::test {
namespace {

using assembler::testing::FileSizeLimit;

// Copies are joined as they stand, so `line` must bring its own newline; a count of zero gives an
// empty source.
std::string repeated(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

// `code` is the exit code of a run with "^", not the number printed in the message: code 18 prints
// "error 6", and codes 1 and 2 both print "error 2".
struct MessageCase {
    int code;
    std::string source;
    std::string line;  // the result file's error line
};

std::vector<MessageCase> message_cases() {
    const std::string sets = repeated(" SET C\n", 25);
    std::string includes = repeated(" INCLUDE E.INC\n", 127);
    return {
        {1, sets + " SET C\n", "T.ASM(26): error 2 Too many conditional assembly variables."},
        {2, sets + " SETNOT C\n", "T.ASM(26): error 2 Too many conditional assembly variables."},
        {3, " IF NONE\n", "T.ASM(1): error 3 Conditional assembly variable not found."},
        {4, " IFNOT NONE\n", "T.ASM(1): error 3 Conditional assembly variable not found."},
        {5, " INCLUDE L1.INC\n", "L9.INC(1): error 4 Include directives nested too deep."},
        {6, " DS LATER\nLATER EQU 1\n", "T.ASM(1): error  unknown label."},
        {7, "V EQU $FFFFFFFFF\n", "T.ASM(1): error Parameter : invalid, too large, missing, or out of range"},
        {8, " ORG LATER\nLATER EQU 1\n", "T.ASM(1): error  unknown label."},
        {12, " MOVEQ #$100,D0\n", "T.ASM(1): error Parameter does not fit in a byte."},
        {13, " MOVE.L ($8000,A0),D0\n", "T.ASM(1): error Parameter does not fit in a word."},
        {15, " MACRO M\n DB %2\n MACROEND\n M 1\n", "T.ASM(4): error Inside macro ... 8 MACRO parameter error."},
        {16, " MACRO M\nLONGERTHAN11 NOP\n MACROEND\n M\n", "T.ASM(4): error Inside macro ... 9 MACRO label too long."},
        {17, " INCLUDE NONE.INC\n", "T.ASM(1): error 10 INCLUDE file not found."},
        {18, " DW LATER\n", "T.ASM(1): error 6 Undefined label."},
        {19, " DL 1/0\n", "T.ASM(1): error  divide by zero error."},
        {20, " FROB\n", "T.ASM(1): error 11 Unrecognized operation."},
        {21, "X NOP\nX NOP\n", "T.ASM(2): error 12 Duplicate label."},
        {28, " DB 1\n NOP\n", "T.ASM(2): error 18 Instructions not allowed at odd addresses."},
        {29, includes, "T.ASM(127): error 19 Too many includes for DEBUG MAP file."},
        {30, " NOP.W\n", "T.ASM(1): Invalid opcode size specification."},
        {32, " MOVE.L #1,(16,A1)\n", "T.ASM(1): Parameter form does not match instruction type."},
        {33, " JMP LATER\n", "T.ASM(1): Unable to evaluate parameter."},
        {39, " DL (1\n", "T.ASM(1): Unable to evaluate expression in parameter."},
        {40, "A-B NOP\n", "T.ASM(1): Invalid character in label."},
        {41, " BRA.B *+$100\n", "T.ASM(1): Relative address does not fit in a byte."},
        {42, " BRA *+$10000\n", "T.ASM(1): Relative address does not fit in a word."},
        {43, " BASE 3\n", "T.ASM(1): Base can only be set to 2, 8, 10 and 16 base ten."},
        {44, " INCLUDE ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567\n",
         "T.ASM(1): Include filename and path is more that 32 characters."},
        {45, " PAGEWIDTH !39\n", "T.ASM(1): PAGEWIDTH is not in the range 40 to 255 base 10."},
        {46, " PAGELENGTH !256\n", "T.ASM(1): PAGELENGTH is not in the range 10 to 255 base 10."},
        {47, " HEADER 'A'\n HEADER 'B'\n", "T.ASM(2): HEADER directive can only be specified once."},
        {48, " MACRO M\n NOP\n", "T.ASM(3): MACROEND directive not found."},
        {49, "D0 NOP\n", "T.ASM(1): Attempt to use a reserved name as a label.."},
        {99, " CLR ACC\n", "T.ASM(1): error "},
    };
}

TEST(Errors, EveryMessageFromASmallSource) {
    for (const MessageCase& c : message_cases()) {
        ScratchDir d;
        // Builds a chain in which each file includes the next. T.ASM opens L1 and the error is
        // reported in L9.INC, so nine levels are accepted and the tenth is refused before L10's
        // missing L11.INC matters.
        for (int i = 1; i <= 10; ++i)
            d.write("L" + std::to_string(i) + ".INC", " INCLUDE L" + std::to_string(i + 1) + ".INC\n");
        // The file must exist, or the source for code 29 would stop at its first line with
        // "INCLUDE file not found".
        d.write("E.INC", "");
        d.write("T.ASM", c.source);
        RecordingView view;
        const RunResult r = d.run({"T.ASM", "^"}, &view);
        EXPECT_EQ(r.exit_code, c.code) << c.line;
        EXPECT_EQ(result_error_line(d), c.line) << c.code;
        // The window shows the message, and the failed run's object and MAP files are gone.
        const std::string message = c.line.substr(c.line.find("): ") + 3);
        // The window gets the text without its location: "T.ASM(1): error 10 INCLUDE file not
        // found." is shown as "error 10 INCLUDE file not found."
        EXPECT_EQ(view.detail, message) << c.code;
        EXPECT_EQ(view.status, "Error in Assembly");
        EXPECT_TRUE(view.shown);
    }
}

// A run that ends in an error writes its result file and its listing, and leaves neither
// an object file nor a MAP file (nor an earlier run's).
TEST(Errors, FailedRunLeavesNoObjectOrMapFile) {
    for (const char* format : {"S", "H"}) {
        ScratchDir d;
        d.write("T.ASM", " NOP\n");
        // A successful run comes first so that there is an object file and a MAP file for the
        // failing run to remove.
        ASSERT_EQ(d.run({"T.ASM", format, "D", "L"}).outcome, RunResult::Outcome::success);
        const std::string object = format[0] == 'S' ? "T.s19" : "T.hex";
        ASSERT_TRUE(d.exists(object));
        ASSERT_TRUE(d.exists("T.map"));
        d.write("T.ASM", " NOP\n DW NOWHERE\n");  // an error of pass 2, with the listing under way
        EXPECT_EQ(d.run({"T.ASM", format, "D", "L"}).outcome, RunResult::Outcome::failed);
        // The whole directory is compared, so a leftover of any other name would fail the test
        // too.
        EXPECT_EQ(d.entries(), (std::vector<std::string>{"T.ASM", "T.ERR", "T.lst"})) << format;
        const std::string lst = d.read("T.lst");
        EXPECT_NE(lst.find(" ***** FATAL ERROR ***** ASSEMBLY ABORTED *****\n"
                           "error 6 Undefined label.\n"),
                  std::string::npos)
            << lst;
    }
}

TEST(Errors, WriteFailuresEndTheRun) {
    struct WriteCase {
        const char* what;
        std::string source;
        std::vector<std::string> options;
        int code;
    };
    // Each line holds four longs, 16 bytes, so 5000 lines make 80,000 bytes, far more than the
    // 4096 a file may reach below.
    const std::string big = " ORG $1000\n" + repeated(" DL $12345678,$12345678,$12345678,$12345678\n", 5000);
    const WriteCase cases[] = {
        {"object file", big, {"S"}, kErrObjectWrite},
        {"listing", big, {"L"}, kErrListingOrMapWrite},
        {"MAP file", repeated("L NOP\n", 1) + repeated(" NOP\n", 1000), {"D"}, kErrListingOrMapWrite},
    };
    for (const WriteCase& c : cases) {
        ScratchDir d;
        d.write("T.ASM", c.source);
        std::vector<std::string> args = {"T.ASM", "^"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r;
        {
            // The inner block confines the limit to the run; `r` is declared outside it so that
            // the checks can still read the result.
            FileSizeLimit limit(4096);
            r = d.run(args);
        }
        EXPECT_EQ(r.exit_code, c.code) << c.what;
        EXPECT_FALSE(d.exists("T.s19")) << c.what;
        EXPECT_FALSE(d.exists("T.map")) << c.what;
        // The expected text comes from the assembler's own message function, so this checks that
        // the message reached T.ERR, not how it is worded.
        const std::string message = error_message(c.code, false, "");
        EXPECT_NE(d.read("T.ERR").find(message), std::string::npos) << c.what << "\n" << d.read("T.ERR");
    }
}

TEST(Errors, MemoryThatRunsOut) {
    ScratchDir d;
    d.write("T.ASM", "A NOP\nB NOP\n");
    int stores = 0;
    const RunResult r = d.run({"T.ASM", "^"}, nullptr, [&] { return ++stores == 2; });
    EXPECT_EQ(r.exit_code, kErrOutOfMemory);
    EXPECT_EQ(result_error_line(d), "T.ASM(2): error 16 Out of memory.");
}

TEST(Errors, AbortByTheUser) {
    ScratchDir d;
    d.write("PART.INC", " NOP\n NOP\n NOP\n");
    d.write("T.ASM", " NOP\n INCLUDE PART.INC\n NOP\n");
    RecordingView view;
    view.abort_after = 3;  // inside the include file, in pass 1
    const RunResult r = d.run({"T.ASM", "S"}, &view);
    EXPECT_EQ(r.outcome, RunResult::Outcome::failed);
    EXPECT_EQ(view.status, "Assembly aborted");
    EXPECT_TRUE(view.status_error);
    EXPECT_FALSE(d.exists("T.s19"));
    // An abort is located in the main file whatever file was being read.
    const auto lines = result_lines(d);
    // Stops the test here if the result file is too short, since the lines below index up to 6.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[4], "T.ASM(0): assembly aborted");
    // The three lines are NOP and INCLUDE from T.ASM and the first NOP of PART.INC, so lines of
    // included files count towards the total.
    EXPECT_EQ(lines[5], "Total lines assembled : 3");
    EXPECT_EQ(lines[6], "");
    // Quiet: the window closes at once after an abort; after an error it stays.
    view = RecordingView{};
    view.abort_after = 1;
    EXPECT_TRUE(d.run({"T.ASM", "Q"}, &view).end_at_once);
    d.write("T.ASM", " FROB\n");
    RecordingView quiet;
    const RunResult e = d.run({"T.ASM", "Q"}, &quiet);
    EXPECT_FALSE(e.end_at_once);
    EXPECT_TRUE(quiet.shown);
}

TEST(Errors, UnreadableSourceIsAnIoError) {
    ScratchDir d;
    d.write("T.ASM", " NOP\n INCLUDE BAD.INC\n");
    // On Linux this file opens, but reading it from offset 0 fails because nothing is mapped
    // there. The include is therefore found and the failure comes from the read, not from a
    // missing file.
    std::filesystem::create_symlink("/proc/self/mem", d.path() / "BAD.INC");
    RecordingView view;
    const RunResult r = d.run({"T.ASM", "S", "^"}, &view);
    EXPECT_EQ(r.outcome, RunResult::Outcome::io_error);
    EXPECT_EQ(r.exit_code, assembler::kIoErrorExit);
    EXPECT_EQ(view.status, "I/O Error");
    EXPECT_EQ(view.detail, "Problem accessing files.");
    EXPECT_FALSE(d.exists("T.s19"));
    EXPECT_NE(result_error_line(d).find("T.ASM(0): I/O Error - Problem accessing files."), std::string::npos);
}

}  // namespace
}  // namespace varnok::asmcf::test
