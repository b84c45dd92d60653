/*
 * Runs sample compiler logs through the parser and the file reader and pins what the editor would
 * show for them. The first test hands lines straight to the parser; the second checks which format
 * number and scan direction belong to a tool type. The last two read real logs from a temporary
 * folder, where the same number and direction steer the parse before the named source is looked up
 * among the project members or on disk. They check what must be absent from a report as well as
 * what is set.
 */
#include "editor/error_file.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

using Lines = std::vector<std::string>;
constexpr auto fwd = ScanDirection::first_to_last;
// Reading upwards makes the last error in a log the reported one, and lets a success line at the
// end win over an older error above it.
constexpr auto back = ScanDirection::last_to_first;

// One table for every format: the lines, how they are scanned, and what the parser finds.
TEST(ErrorParser, ExamplesOfEveryFormat) {
    // Split literals in the rows, such as "\x9F" "e.asm", must stay split: e is a hex digit and
    // would otherwise be read as part of the escape.
    struct Case {
        const char* what;
        Lines lines;
        ScanDirection scan;
        // Format 9 tries several tests and their order matters: "SIM x.asm(4) stopped" also has
        // the paren shape but is reported as sim.
        int format;
        // Tells which test claimed the line, not that a location was read: main.asm(70000) is
        // paren although file and line stay unset. With none, the status is a fixed text that
        // depends on the format.
        MatchKind kind;
        // For paren the text starts at the third character after the closing bracket, which skips
        // ": " in "main.asm(25): error 12 - Undefined label". It is cut at 72 characters, so a
        // message of 100 letters keeps 72. For gnu the whole line is kept, location included.
        std::string status;  // status text (the message when a file is named)
        StatusColour colour;
        // Gnu names come back with backslashes: "//c/work/main.c" becomes "c:\work\main.c" and
        // "a/b.c" becomes "a\b.c". Paren and prefix names keep their separators, so "/work/my
        // src/main.c" stays as it is.
        std::optional<std::string> file;
        // -1 goes with an unset file. A number above 65535 counts as unreadable, so 70000 gives -1
        // and not a wrapped 4464.
        int line;
    } cases[] = {
        // Format 0: our assemblers' result files, read from the last line up.
        {"maker line", {"main.asm(25): error 12 - Undefined label"}, back, 0, MatchKind::paren,
         "error 12 - Undefined label", StatusColour::maroon, "main.asm", 25},
        {"maker, last line is no error line", {"Error line = LDA #$123", "main.asm(2): error  8 - Value out of range", "Assembly ended"},
         back, 0, MatchKind::paren, "error  8 - Value out of range", StatusColour::maroon, "main.asm", 2},
        {"maker, two errors: the last one counts", {"a.asm(1): error 1 - one", "b.asm(9): error 2 - two"}, back, 0,
         MatchKind::paren, "error 2 - two", StatusColour::maroon, "b.asm", 9},
        {"maker, Linux path with blanks, quotes and brackets",
         {"/home/u/proj (copy)/it's \"q\"/Gr\xC3\xBC\xC3\x9F" "e.asm(7): error 12 - Undefined label"}, back, 0,
         MatchKind::paren, "error 12 - Undefined label", StatusColour::maroon,
         "/home/u/proj (copy)/it's \"q\"/Gr\xC3\xBC\xC3\x9F" "e.asm", 7},
        {"maker, line number above 65535", {"main.asm(70000): error 1 - x"}, back, 0, MatchKind::paren,
         "Compiler error not found", StatusColour::maroon, std::nullopt, -1},
        {"maker, no number", {"main.asm(x): error 1 - x"}, back, 0, MatchKind::paren, "Compiler error not found",
         StatusColour::maroon, std::nullopt, -1},
        {"maker, message cut at 72 characters", {"m.asm(1): " + std::string(100, 'x')}, back, 0, MatchKind::paren,
         std::string(72, 'x'), StatusColour::maroon, "m.asm", 1},
        {"maker success file", {"", "Successful assembly - No errors - All references resolved.", ""}, back, 0,
         MatchKind::none, "Success", StatusColour::navy, std::nullopt, -1},
        {"success marker with its comma", {"x.asm(1): error 1 - old", "Success, 0 errors   "}, back, 0,
         MatchKind::success, "Success, 0 errors", StatusColour::navy, std::nullopt, -1},
        {"empty file", {}, back, 0, MatchKind::none, "Success", StatusColour::navy, std::nullopt, -1},
        // Format 7: "ERROR" and three blanks.
        {"prefix with drive", {"ERROR   C:\\x\\main.c 25: E12: Undefined label"}, fwd, 7, MatchKind::prefix,
         "Undefined label", StatusColour::maroon, "C:\\x\\main.c", 25},
        {"prefix, Linux path", {"ERROR   /work/my src/main.c 9: E3: Bad"}, fwd, 7, MatchKind::prefix, "Bad",
         StatusColour::maroon, "/work/my src/main.c", 9},
        {"prefix without colon", {"ERROR   nothing here"}, fwd, 7, MatchKind::prefix, "ERROR   nothing here",
         StatusColour::maroon, std::nullopt, -1},
        {"prefix, no number", {"ERROR   main.c x: E3: Bad"}, fwd, 7, MatchKind::prefix, "ERROR   main.c x: E3: Bad",
         StatusColour::maroon, std::nullopt, -1},
        {"prefix, the first error counts", {"note", "ERROR   a.c 1: E1: one", "ERROR   b.c 2: E2: two"}, fwd, 7,
         MatchKind::prefix, "one", StatusColour::maroon, "a.c", 1},
        // Format 8: gcc.
        {"gnu with drive", {"C:/work/src/main.c:12: error: expected ';'"}, fwd, 8, MatchKind::gnu,
         "C:/work/src/main.c:12: error: expected ';'", StatusColour::maroon, "C:\\work\\src\\main.c", 12},
        {"gnu warning skipped", {"//c/work/main.c:7: warning: implicit declaration", "//c/work/main.c:9: error: x"}, fwd, 8,
         MatchKind::gnu, "//c/work/main.c:9: error: x", StatusColour::maroon, "c:\\work\\main.c", 9},
        {"gnu undefined reference", {"C:\\work\\main.o(.text+0x12): undefined reference to foo"}, fwd, 8, MatchKind::gnu,
         "C:\\work\\main.o(.text+0x12): undefined reference to foo", StatusColour::maroon, std::nullopt, -1},
        {"gnu collect2", {"collect2: ld returned 1 exit status"}, fwd, 8, MatchKind::gnu,
         "collect2: ld returned 1 exit status", StatusColour::maroon, std::nullopt, -1},
        {"gnu missing file", {"m68k-linux-gnu-gcc: error: x.c: No such file or directory"}, fwd, 8, MatchKind::gnu,
         "m68k-linux-gnu-gcc: error: x.c: No such file or directory", StatusColour::maroon, std::nullopt, -1},
        {"gnu 12 on Linux",
         {"/tmp/p q/bad.c: In function 'main':", "/tmp/p q/bad.c:4:5: error: 'y' undeclared",
          "    4 |     y = 1;", "      |     ^"},
         fwd, 8, MatchKind::gnu, "/tmp/p q/bad.c:4:5: error: 'y' undeclared", StatusColour::maroon,
         "\\tmp\\p q\\bad.c", 4},
        {"gnu relative name keeps its folder", {"a/b.c:3: error: x"}, fwd, 8, MatchKind::gnu, "a/b.c:3: error: x",
         StatusColour::maroon, "a\\b.c", 3},
        {"gnu include chain skipped", {"In file included from x.c:1:", " x.h:2: note", "x.h:3:1: error: e"}, fwd, 8,
         MatchKind::gnu, "x.h:3:1: error: e", StatusColour::maroon, "x.h", 3},
        {"gnu nothing found", {"all good", "   "}, fwd, 8, MatchKind::none,
         "No error found - Check compiler error output", StatusColour::navy, std::nullopt, -1},
        {"gnu empty log", {}, fwd, 8, MatchKind::none, "No error found - Check compiler error output",
         StatusColour::navy, std::nullopt, -1},
        // Format 9: several tests for tools of unknown make.
        {"unknown, result line", {"x.c(3): error", "Successful assembly - No errors"}, back, 9, MatchKind::result,
         "Successful assembly - No errors", StatusColour::navy, std::nullopt, -1},
        {"unknown, paren", {"main.c(12): bad thing"}, back, 9, MatchKind::paren, "bad thing", StatusColour::maroon,
         "main.c", 12},
        {"unknown, prefix", {"ERROR   main.c 5: E1: Oops"}, back, 9, MatchKind::prefix, "Oops", StatusColour::maroon,
         "main.c", 5},
        {"unknown, sim with error", {"SIM: error in step"}, back, 9, MatchKind::sim, "SIM: error in step",
         StatusColour::normal, std::nullopt, -1},
        {"unknown, sim as paren", {"SIM x.asm(4) stopped"}, back, 9, MatchKind::sim, "topped", StatusColour::maroon,
         "SIM x.asm", 4},
        {"unknown, aevm", {"AEVM05 : target reset"}, back, 9, MatchKind::aevm, "AEVM05 : target reset",
         StatusColour::normal, std::nullopt, -1},
        {"unknown, mmds no source", {"MMDS no source for 1000"}, back, 9, MatchKind::mmds, "MMDS no source for 1000",
         StatusColour::normal, std::nullopt, -1},
        {"unknown, gnu", {"x.c:8: error: y"}, back, 9, MatchKind::gnu, "x.c:8: error: y", StatusColour::maroon, "x.c", 8},
        {"unknown, marker line", {"main.c(12) ERROR : missing"}, back, 9, MatchKind::paren, "RROR : missing",
         StatusColour::maroon, "main.c", 12},
        {"unknown, nothing", {"hello"}, back, 9, MatchKind::none, "Success", StatusColour::navy, std::nullopt, -1},
        // A format the parser does not know has no tests.
        {"unknown format number", {"main.asm(25): error"}, back, 5, MatchKind::none, "Success", StatusColour::navy,
         std::nullopt, -1},
    };
    for (const auto& c : cases) {
        const ErrorScanResult r = parse_error_lines(c.lines, c.scan, c.format);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.colour, c.colour) << c.what;
        EXPECT_EQ(r.file, c.file) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

// The tool type is looked at first: the GNU types give 8 even without a format text, and a type
// that is neither GNU nor "Other Assembler/Compiler..." gives 0 whatever the format says. For the
// "Other" type the format text decides.
TEST(ErrorParser, FormatChoice) {
    struct Case {
        // Letter case counts in both texts: "gnu m68k-elf" is no GNU type and gives 0, and "gcc
        // compatible" ends up at 9.
        std::string type, format;
        int number;
        ScanDirection scan;
    } cases[] = {
        {"GNU m68k-elf", "VNK Compatible", 8, fwd},
        {"GNU powerpc-eabi", "", 8, fwd},
        {"Other Assembler/Compiler...", "ByteCraft Compatible", 7, fwd},
        {"Other Assembler/Compiler...", "VNK Compatible", 0, back},
        {"Other Assembler/Compiler...", "GCC Compatible", 8, fwd},
        {"Other Assembler/Compiler...", "UnKnown", 9, back},
        {"Other Assembler/Compiler...", "gcc compatible", 9, back},  // compared exactly
        {"VNK Quorvelxx_Pro Assembler", "GCC Compatible", 0, back},
        {"gnu m68k-elf", "", 0, back},
    };
    for (const auto& c : cases) {
        const ErrorFormatChoice choice = choose_error_format(c.type, c.format);
        EXPECT_EQ(choice.format, c.number) << c.type << " / " << c.format;
        EXPECT_EQ(choice.scan, c.scan) << c.type << " / " << c.format;
    }
}

// Three outcomes are told apart: a missing file or a folder leaves the status untouched, an empty
// file gives the format's own text for no match, and a file that is too large or binary gives the
// unknown-response text.
TEST(ErrorFileReader, MissingEmptyHugeAndBinaryFiles) {
    test::TempDir dir;
    FileSearch search{dir.path(), dir.path(), dir.path()};
    const ErrorFormatChoice maker{0, back}, gcc{8, fwd};

    ErrorReport r = read_error_file("nothere.err", maker, {}, search);
    EXPECT_FALSE(r.status_changed);
    ASSERT_TRUE(r.box);
    EXPECT_EQ(r.box->kind, MessageBox::Kind::error);
    EXPECT_EQ(r.box->text, "Compiler error file not found(nothere.err).");

    // Written without text, so the result depends on the format alone: format 0 takes silence as
    // success, format 8 asks the user to check the output.
    dir.write("empty.err");
    r = read_error_file("empty.err", maker, {}, search);
    EXPECT_EQ(r.status, "Success");
    EXPECT_EQ(r.colour, StatusColour::navy);
    EXPECT_FALSE(r.open_file);
    r = read_error_file("empty.err", gcc, {}, search);
    EXPECT_EQ(r.status, "No error found - Check compiler error output");

    // Larger than any error log: not read at all (the file is sparse, so this costs nothing).
    const auto huge = dir.write("huge.err", "main.asm(1): error 1 - x\n");
    // One byte past the limit. The first line is still a well-formed error for main.asm, so the
    // unknown response shows that the text was not parsed.
    std::filesystem::resize_file(huge, kMaxErrorFileSize + 1);
    r = read_error_file("huge.err", maker, {}, search);
    EXPECT_EQ(r.status, "Unknown compiler response.");
    EXPECT_FALSE(r.open_file);
    EXPECT_FALSE(r.box);

    // The length of 23 is needed because the literal holds zero bytes, where a conversion without
    // a length would stop: 8 bytes come before the 15 of "main.c:1: error". That tail looks like a
    // gcc error, so the refusal must come from the bytes in front of it.
    dir.write("binary.err", std::string("\x7F" "ELF\x01\x02\x00\x00main.c:1: error", 23));
    r = read_error_file("binary.err", gcc, {}, search);
    EXPECT_EQ(r.status, "Unknown compiler response.");

    // A folder by that name is no error file either.
    std::filesystem::create_directory(dir / "folder.err");
    r = read_error_file(dir.path().string() + "/folder.err", maker, {}, search);
    EXPECT_FALSE(r.status_changed);
}

TEST(ErrorFileReader, FindsTheSourceTheErrorNames) {
    test::TempDir dir;
    const auto main_asm = dir.write("src/main.asm", " NOP\n");
    dir.write("src/other.c", "int x;\n");
    FileSearch search{dir / "elsewhere", dir / "prog", dir.path()};
    const std::vector<std::string> members = {main_asm.string(), (dir / "src/other.c").string()};

    // A bare name found among the members, in the first or the second (upper-case) pass.
    for (const char* line : {"main.asm(3): error 12 - Undefined label", "MAIN.ASM(3): error 12 - Undefined label"}) {
        dir.write("r.err", std::string(line) + "\n");
        // The search includes the temporary folder so that the bare "r.err" is found. The source
        // lies in its src subfolder and is reached through the member list.
        const ErrorReport r = read_error_file("r.err", {0, back}, members, FileSearch{dir.path(), {}, dir.path()});
        ASSERT_TRUE(r.open_file) << line;
        // The member's own spelling is returned, also for MAIN.ASM; where the file system tells
        // letter case apart, the spelling in the log would not open.
        EXPECT_EQ(*r.open_file, main_asm);
        EXPECT_EQ(r.error_line, 3);
        EXPECT_EQ(r.status, "error 12 - Undefined label");
        EXPECT_EQ(r.colour, StatusColour::maroon);
        EXPECT_FALSE(r.box);
    }

    // A gcc line with a full path, in other letter case than the file on disk.
    dir.write("log.txt", "x: In function 'main':\n" + (dir.path().string() + "/SRC/OTHER.C") + ":1:5: error: bad\n");
    // No members are given, so the path in the log is the sole clue. The gnu parser passes it on
    // with backslashes, so the lookup has to deal with separators as well as letter case.
    ErrorReport r = read_error_file((dir / "log.txt").string(), {8, fwd}, {}, search);
    ASSERT_TRUE(r.open_file);
    EXPECT_EQ(*r.open_file, dir / "src/other.c");
    EXPECT_EQ(r.error_line, 1);

    // A source that cannot be found: the information box, and the raw line in the status bar.
    dir.write("r.err", "gone.asm(12): error 12 - Undefined label\n");
    r = read_error_file((dir / "r.err").string(), {0, back}, members, search);
    EXPECT_FALSE(r.open_file);
    // Unset although the parser read 12, so a caller cannot jump to a line in a file that was not
    // found; the number appears in the box text.
    EXPECT_EQ(r.error_line, -1);
    ASSERT_TRUE(r.box);
    EXPECT_EQ(r.box->kind, MessageBox::Kind::information);
    EXPECT_EQ(r.box->text,
              "Could not find the source file 'gone.asm' which has an error at line 12. Please add this file to your project.");
    EXPECT_EQ(r.status, "gone.asm(12): error 12 - Undefined label");
    EXPECT_EQ(r.colour, StatusColour::maroon);
}

}  // namespace
}  // namespace varnok::editor
