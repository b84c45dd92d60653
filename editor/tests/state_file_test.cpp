/*
 * Checks the editor's state file and its syntax helpers. Each state file test works in its own
 * temporary folder, saves through EditorStateFile, then compares the raw bytes or opens a second
 * EditorStateFile on the same path, so a value that stayed in memory cannot pass for a stored one.
 * The syntax tests run tables of text against expected byte offsets. The last test joins both
 * halves: filters go from the state file into SyntaxPreferences and back.
 */
#include "editor/state_file.h"

#include <gtest/gtest.h>

#include "editor/syntax.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(StateFile, MissingFileIsCreatedEmpty) {
    test::TempDir dir;
    // Nothing here makes the cfg folder, so opening has to create it along with the file.
    EditorStateFile s(dir / "cfg/scrivel.dat");
    EXPECT_TRUE(fs::exists(dir / "cfg/scrivel.dat"));
    EXPECT_TRUE(s.find_history().empty());
    EXPECT_EQ(s.filter_for_parser("C/C++"), "");
}

TEST(StateFile, SectionsRules) {
    test::TempDir dir;
    const fs::path file = dir.write("scrivel.dat", "\r\n\r\n[mru]\r\n/a.asm\r\n/b.asm\r\n\r\n[FindHistory]\r\nfoo\r\n\r\n");
    EditorStateFile s(file);
    // A header in other letter case is found.
    EXPECT_EQ(s.recent_files(), (Lines{"/a.asm", "/b.asm"}));
    EXPECT_EQ(s.find_history(), (Lines{"foo"}));

    // 25 texts: the first 20 count, empty ones among them are skipped; a text that reads like
    // one of the file's headers is not stored.
    Lines many;
    // The cut to 20 comes before the filtering: t0 to t19 without entries 3 and 5 leaves 18, and
    // t20 to t24 do not move up to fill the gaps.
    for (int i = 0; i < 25; ++i) many.push_back(i == 3 ? "" : i == 5 ? "[MRU]" : "t" + std::to_string(i));
    ASSERT_TRUE(s.save_replace_history(many));
    Lines expected;
    for (int i = 0; i < 20; ++i)
        if (i != 3 && i != 5) expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(s.replace_history(), expected);

    // Rewriting the first section moves it to the end; the leading empty lines are gone and
    // one empty line stays between sections.
    ASSERT_TRUE(s.save_recent_files({"/c.asm"}));
    // ReplaceHistory was not in the file at first, so the earlier save put it behind FindHistory.
    // The rewritten header is spelled [MRU], although the file had [mru].
    std::string text = "[FindHistory]\r\nfoo\r\n\r\n[ReplaceHistory]\r\n";
    for (const auto& e : expected) text += e + "\r\n";
    text += "\r\n[MRU]\r\n/c.asm\r\n\r\n";
    EXPECT_EQ(test::read_file(file), text);
    EXPECT_EQ(EditorStateFile(file).recent_files(), (Lines{"/c.asm"}));

    // Reading stops at 20 lines.
    std::string long_section = "[MRU]\r\n";
    // Written straight to disk, because saving has a limit of its own and would hide the one for
    // reading.
    for (int i = 0; i < 30; ++i) long_section += "f" + std::to_string(i) + "\r\n";
    EXPECT_EQ(EditorStateFile(dir.write("long.dat", long_section)).recent_files().size(), 20u);
}

TEST(StateFile, Filters) {
    test::TempDir dir;
    EditorStateFile s(dir / "scrivel.dat");
    // White space goes only at the two ends of the whole value; the line break between the
    // patterns stays.
    ASSERT_TRUE(s.set_filter_for_parser("VNK Assembly", "  *.asm\r\n*.inc \r\n"));
    EXPECT_EQ(s.lines()[0], "[Filters: vnk assembly]");
    EXPECT_EQ(s.filter_for_parser("VNK Assembly"), "*.asm\r\n*.inc");
    // At most 255 characters.
    ASSERT_TRUE(s.set_filter_for_parser("Plain Text", std::string(300, 'x')));
    EXPECT_EQ(s.filter_for_parser("Plain Text").size(), 255u);

    s.set_last_search_options(kSearchCaseSensitive | kSearchBackwards);
    s.set_last_search_text("needle");
    EXPECT_EQ(s.last_search_options(), 0x90u);
    EXPECT_EQ(test::read_file(dir / "scrivel.dat").find("needle"), std::string::npos);  // memory only
}

TEST(StateFile, UnwritableFileReportsIt) {
    test::TempDir dir;
    // Opening a folder for writing fails whatever rights the user running the test has.
    fs::create_directory(dir / "scrivel.dat");  // a folder where the file should be
    EditorStateFile s(dir / "scrivel.dat");
    EXPECT_FALSE(s.save_find_history({"x"}));
    EXPECT_FALSE(s.error().empty());
}

TEST(Syntax, PreprocessorLineRunsOverContinuations) {
    struct Case {
        std::string text;
        // Both are offsets from the start of the text, and end excludes the closing line break:
        // "#if 1" starts at 2, has 5 characters and ends at 7.
        std::size_t start, end;
    } cases[] = {
        {"#define A 1\nint x;", 0, 11},
        {"#define A \\\n  (1 + \\\r\n  2)\nint x;", 0, 26},
        {"#define A \\\r  1\rint", 0, 15},
        {"#define A \\\\\nB\nC", 0, 14},  // a run of backslashes continues too
        {"#include <x.h>", 0, 14},
        {"x\n#if 1\n", 2, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(preprocessor_token_end(c.text, c.start), c.end) << c.text;
}

TEST(Syntax, AssemblySpans) {
    using S = AsmStyle;
    struct Case {
        std::string line;
        // Each span is start, length, style, and together they cover the line without gaps. A
        // semicolon inside quotes starts no comment, and the digit in LOOP1 stays part of the
        // operand.
        std::vector<AsmSpan> spans;
    } cases[] = {
        {"* comment", {{0, 9, S::comment}}},
        {"; comment", {{0, 9, S::comment}}},
        {"START: LDA #$1F ; load",
         {{0, 6, S::label}, {6, 1, S::text}, {7, 3, S::operation}, {10, 2, S::operand}, {12, 3, S::number},
          {15, 1, S::operand}, {16, 6, S::comment}}},
        {" DB 'a;b',10", {{0, 1, S::text}, {1, 2, S::operation}, {3, 1, S::operand}, {4, 5, S::string},
                          {9, 1, S::operand}, {10, 2, S::number}}},
        {" BRA LOOP1", {{0, 1, S::text}, {1, 3, S::operation}, {4, 6, S::operand}}},
        {" LDX #%1010,X", {{0, 1, S::text}, {1, 3, S::operation}, {4, 2, S::operand}, {6, 5, S::number},
                           {11, 2, S::operand}}},
        {"LABEL", {{0, 5, S::label}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(assembly_spans(c.line), c.spans) << c.line;
}

TEST(Syntax, PreferencesDialog) {
    test::TempDir dir;
    EditorStateFile s(dir / "scrivel.dat");
    s.set_filter_for_parser("C/C++", "*.c;*.h");
    SyntaxPreferences p = SyntaxPreferences::load(s, 6);
    ASSERT_EQ(p.names.size(), 6u);
    EXPECT_EQ(p.row(2), "C/C++\t*.c;*.h");
    // Syntaxes count from 1 and combo rows from 0, so syntax 6 is row 5 and syntax 0 selects no
    // row (-1).
    EXPECT_EQ(p.combo_index(), 5);
    p.default_syntax = 0;
    EXPECT_EQ(p.combo_index(), -1);
    p.filters[0] = "*.asm";
    // Starts at a value other than the expected one, so the 1 below must come from apply turning
    // row 0 into syntax 1.
    int default_syntax = 6;
    ASSERT_TRUE(p.apply(s, 0, default_syntax));
    EXPECT_EQ(default_syntax, 1);
    EXPECT_EQ(EditorStateFile(dir / "scrivel.dat").filter_for_parser("VNK Assembly"), "*.asm");
}

}  // namespace
}  // namespace varnok::editor
