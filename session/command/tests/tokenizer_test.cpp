// Keyword tables, the table text format and the command-line tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/command/command_tables.h"
#include "shell/constant_array.h"
#include "shell/parsed_command.h"
#include "test_table.h"

namespace varnok {
namespace {

using testing::kTestTable;

// Builds n one-letter words with single spaces, so the width is easy to work out: 2n-1 columns
// without a first word. 40 words take 79 columns and 41 take 81, just past the 80-column limit. A
// first word comes on top of the n words.
std::string words(int n, const std::string& first = "") {
    std::string line = first;
    for (int i = 0; i < n; ++i) {
        if (!line.empty()) line += ' ';
        line += static_cast<char>('a' + i % 26);
    }
    return line;
}

// The rows follow each other without a mark between them, and the second starts after the full 90
// columns of the first. Cutting to 80 happens after that split; stepping by 80 would put x
// characters into the second row.
TEST(ConstantArray, ReadsRowsAndCutsThemTo80) {
    const std::string row(90, 'x');
    const std::string text = "^   2^  90^" + row + std::string(90, 'y') + "^";
    const auto t = load_constant_array({text});
    EXPECT_EQ(t.row_count, 2);
    EXPECT_EQ(t.width, 90);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], std::string(80, 'x'));
    EXPECT_EQ(t.rows[1], std::string(80, 'y'));
}

// Code 1 means a bad header: three marks around two four-character numbers, 11 characters in all.
// Code 2 means the header was readable, but the rows are too short or the closing mark is not
// where row count times width puts it.
TEST(ConstantArray, DamagedTextsGiveTheirErrorNumber) {
    struct Case { std::string text; int code; };
    const std::vector<Case> cases = {
        {"", 1},
        {"^   1^   3", 1},                 // header cut short
        {"#   1^   3^abc^", 1},            // first mark
        {"^  x1^   3^abc^", 1},            // row count not a number
        {"^   1#   3^abc^", 1},
        {"^   1^    ^abc^", 1},            // width missing
        {"^   1^   3#abc^", 1},
        {"^   1^   3^abc", 2},             // closing mark missing
        {"^   1^   3^abcd", 2},            // wrong character where the mark belongs
        {"^   2^   3^abc^", 2},            // text shorter than its rows
    };
    for (const auto& c : cases) {
        try {
            load_constant_array({c.text});
            // Without this line a text that loads without an exception would pass the test
            // unnoticed.
            ADD_FAILURE() << "no error for \"" << c.text << "\"";
        } catch (const ConstantArrayError& e) {
            EXPECT_EQ(e.code(), c.code) << c.text;
            EXPECT_EQ(std::string(e.what()),
                      c.code == 1 ? "Error 0001 in loading a Constant Array! Call VNK"
                                  : "Error 0002 in loading a Constant Array! Call VNK");
        }
    }
}

// The count is of keywords, not of table entries: every alias takes a row of its own, so "G GO
// RUN" fills three, and the 26 entries of the test table give 41 rows.
TEST(CommandTables, HeadersAndSizes) {
    EXPECT_EQ(kTestTable.keywords.text.substr(0, 11), "^  41^  20^");
    EXPECT_EQ(gui_command_table_text().text.substr(0, 11), "^ 109^  20^");
    const auto tables = CommandTables(kTestTable);
    EXPECT_EQ(tables.main.row_count(), 41);
    EXPECT_EQ(tables.ext.row_count(), 109);
}

// Rows are numbered from 1 and keywords come back padded to 16 columns. A row outside the table is
// no error: it reads as 16 blanks with code 16384, on both sides of the range.
TEST(CommandTables, RowAccessAndPastTheEnd) {
    const auto tables = CommandTables(kTestTable);
    EXPECT_EQ(tables.ext.keyword(1), "SHOWCODE        ");
    EXPECT_EQ(tables.ext.code(1), 1180);
    EXPECT_EQ(tables.ext.keyword(109), "SHOWCOMMANDS    ");
    EXPECT_EQ(tables.ext.code(109), 1254);
    EXPECT_EQ(tables.main.keyword(1), "G               ");
    EXPECT_EQ(tables.main.keyword(41), "DISABLEHV       ");
    EXPECT_EQ(tables.main.code(41), 560);
    for (int row : {0, -1, 42, 1000}) {
        EXPECT_EQ(tables.main.keyword(row), std::string(16, ' '));
        EXPECT_EQ(tables.main.code(row), 16384);
    }
    EXPECT_EQ(tables.ext.code(110), 16384);
}

// Blanks around the keyword are ignored, but case counts and a prefix does not match, so "load"
// and "Q" give -1. Failure must be negative because 0 is a real code, that of GO. Where a keyword
// occurs twice in the main table the later row wins, as for LOAD.
TEST(CommandTables, Lookups) {
    const auto tables = CommandTables(kTestTable);
    struct Case { const char* keyword; int code; };
    const Case cases[] = {
        {"LOAD", 42}, {"HLOAD", 4}, {"LOADBIN", 6}, {"LOAD_BIN", 196}, {"LOADV_BIN", 197},
        {"R", 200}, {"VER", 319}, {"VERSION", 319}, {"QUIT", 1192}, {"EXIT", 1192},
        {"MACRO", 1184}, {"SHOWCOMMANDS", 1254}, {"REM", 1190}, {"COM1", 301},
        {"/FORCEBYPASS", 514}, {"X", 64}, {"Q", -1}, {"", -1}, {"load", -1},
        {"  GO  ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tables.lookup(c.keyword), c.code) << c.keyword;
    // The command-line reader keeps the first matching row instead.
    EXPECT_EQ(tables.main.find_first("LOAD"), 4);
    // Both searches return codes, not row numbers: LOAD stands in rows 5 and 16, with codes 4 and
    // 42.
    EXPECT_EQ(tables.main.find_last("LOAD"), 42);
    // R is in both tables. The lookup above gives 200, so the main table takes precedence over
    // this 1225.
    EXPECT_EQ(tables.ext.find_last("R"), 1225);
}

// The last field is the parser's return value: true when something other than blanks lies past
// column 80, unless the keyword is REM. An empty token list on a long line means that only the
// count is checked.
struct TokenCase {
    std::string line;
    std::vector<std::string> tokens;
    int code;
    bool error40;
};

TEST(Tokenizer, CasesTable) {
    const auto tables = CommandTables(kTestTable);
    // Commas, equals signs, quotes, braces, bars, semicolons, "#" and "<" separate tokens just as
    // blanks do, and so do the bytes 7F and E9, but ">" stays in its token. The cut at column 80
    // can split a word: after 79 blanks, "go" leaves "G". The literal with hex escapes is written
    // in pieces so that the digits after an escape are not read as part of it.
    const std::vector<TokenCase> cases = {
        {"load foo.s19", {"LOAD", "foo.s19"}, 42, false},
        {"r", {"R"}, 200, false},
        {"version", {"VERSION"}, 319, false},
        {"QUIT", {"QUIT"}, 1192, false},
        {"frobnicate 1 2", {"FROBNICATE", "1", "2"}, -1, false},
        {"MM 80,12", {"MM", "80", "12"}, 1232, false},
        {"BF 80 8F #0", {"BF", "80", "8F", "0"}, 11, false},
        {"a=5", {"A", "5"}, 50, false},
        {"\tgo\t100 ", {"GO", "100"}, 0, false},
        {"eval 'x' <3> {y}|z`", {"EVAL", "x", "3>", "y", "z"}, 1205, false},
        {"\"quoted\"", {"QUOTED"}, -1, false},
        {"", {}, -1, false},
        {"   ", {}, -1, false},
        {";go", {"GO"}, 0, false},
        {"dump $1000 !20 %101 @7 (1+2)*3 [x] ~y ^z &w ?q :c \\p /b _u",
         {"DUMP", "$1000", "!20", "%101", "@7", "(1+2)*3", "[x]", "~y", "^z", "&w", "?q",
          ":c", "\\p", "/b", "_u"},
         1210, false},
        {std::string("go\x7f" "100\xe9" "x"), {"GO", "100", "x"}, 0, false},
        {words(40), {}, 50, false},
        {words(45), {}, 50, true},
        {words(44, "REM"), {}, 1190, false},
        {words(44, "rem"), {}, 1190, false},
        {words(44, "REMX"), {}, -1, true},
        {std::string(100, 'g'), {std::string(80, 'G')}, -1, true},
        {"go" + std::string(100, ' '), {"GO"}, 0, false},
        {std::string(79, ' ') + "go", {"G"}, 0, true},
    };
    for (const auto& c : cases) {
        ParsedCommand cmd;
        const bool error40 = parse_command_line(cmd, c.line, tables);
        EXPECT_EQ(error40, c.error40) << c.line;
        EXPECT_EQ(cmd.command_code, c.code) << c.line;
        // The stored line has 80 columns whatever the input length, padded or cut.
        EXPECT_EQ(cmd.line.size(), 80u);
        // The length test keeps the two blank inputs, which also list no tokens, on the exact path
        // below.
        if (c.tokens.empty() && c.line.size() > 60) {
            // Word lines: as many tokens as fit in 80 columns, at most 40.
            const int fit = (c.line[0] == 'R' || c.line[0] == 'r') ? 39 : 40;
            EXPECT_EQ(cmd.token_count, fit) << c.line;
            continue;
        }
        ASSERT_EQ(cmd.token_count, static_cast<int>(c.tokens.size())) << c.line;
        for (int i = 0; i < cmd.token_count; ++i) EXPECT_EQ(cmd.token(i + 1), c.tokens[i]) << c.line;
        // Tokens are numbered from 1, and asking for one past the last gives an empty string.
        EXPECT_EQ(cmd.token(cmd.token_count + 1), "");
    }
}

// The 41st word would start in column 81 and is lost. The flag is returned and also kept in the
// command.
TEST(Tokenizer, FortyTokensKeepTheFirstForty) {
    const auto tables = CommandTables(kTestTable);
    ParsedCommand cmd;
    EXPECT_TRUE(parse_command_line(cmd, words(41), tables));  // 81 columns
    EXPECT_EQ(cmd.token_count, 40);
    EXPECT_EQ(cmd.token(1), "A");        // only the keyword is upper-cased
    EXPECT_EQ(cmd.token(2), "b");
    EXPECT_EQ(cmd.token(40), "n");       // 'a' + 39 % 26
    EXPECT_TRUE(cmd.extra_parameters);
}

// The first line fills 40 slots. Parsing the second must clear the old text as well as the count:
// tokens[2], the third slot, held "c".
TEST(Tokenizer, ReusedCommandForgetsThePreviousLine) {
    const auto tables = CommandTables(kTestTable);
    ParsedCommand cmd;
    parse_command_line(cmd, words(45), tables);
    parse_command_line(cmd, "go 100", tables);
    EXPECT_EQ(cmd.token_count, 2);
    EXPECT_FALSE(cmd.extra_parameters);
    EXPECT_EQ(cmd.tokens[2], "");
}

// A semicolon in the first column does not start a comment, so ";GO" still runs GO, with the
// semicolon acting as a separator. From the second column on, the rest of the line is dropped.
TEST(SetCommandLine, CutsTheCommentFromPositionTwo) {
    const auto tables = CommandTables(kTestTable);
    struct Case { std::string line; std::vector<std::string> tokens; int code; };
    const std::vector<Case> cases = {
        {"GO ; run it now", {"GO"}, 0},
        {";GO", {"GO"}, 0},
        {"step;x y", {"STEP"}, 10},
        {"go 100;", {"GO", "100"}, 0},
        {std::string(85, ' ') + "go", {}, -1},   // the keyword lies past column 80
    };
    for (const auto& c : cases) {
        ParsedCommand cmd;
        set_command_line(cmd, c.line, tables);
        // The raw line keeps everything, including the comment and any text past column 80.
        EXPECT_EQ(cmd.raw_line, c.line);
        EXPECT_EQ(cmd.command_code, c.code) << c.line;
        ASSERT_EQ(cmd.token_count, static_cast<int>(c.tokens.size())) << c.line;
        for (int i = 0; i < cmd.token_count; ++i) EXPECT_EQ(cmd.token(i + 1), c.tokens[i]);
    }
}

} // namespace
} // namespace varnok
