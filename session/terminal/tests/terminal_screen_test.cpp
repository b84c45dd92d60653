// The terminal screen: what a line of bytes leaves on a small screen, cursor included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/terminal/terminal_screen.h"

namespace varnok {
namespace {

// One input and the screen it must leave. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores; row and column are the final cursor
// position, counted from 0.
struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // the 4 rows of a 4 x 10 screen
    int row;
    int column;
};

class Screen : public ::testing::TestWithParam<Case> {};

// Feeds the whole input in one call to a fresh screen. Rows are compared through row_text, so
// trailing blanks and attributes are not covered here.
TEST_P(Screen, Shows) {
    const Case& c = GetParam();
    TerminalScreen s(4, 10);
    s.feed(c.input);
    std::vector<std::string> rows;
    for (int r = 0; r < s.rows(); ++r) rows.push_back(s.row_text(r));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(s.cursor_row(), c.row);
    EXPECT_EQ(s.cursor_column(), c.column);
}

// In CursorMoves, X lands on row 3, column 4 and leaves the cursor on column 5; two up and two
// left give row 1, column 3 for Y. In InsertAndDeleteCharacters the two inserted blanks are filled
// by XY, giving "aXYbcdef", and the delete at column 6 takes out the e. Some literals are split
// after \x1b because a following 7, 8 or c would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Vt100, Screen,
    ::testing::Values(
        Case{"Text", "Hello", {"Hello", "", "", ""}, 0, 5},
        Case{"CrLf", "ab\r\ncd\n\re", {"ab", "cd", "e", ""}, 2, 1},
        Case{"BackspaceOverwrites", "abc\b\bX", {"aXc", "", "", ""}, 0, 2},
        Case{"BackspaceStopsAtTheMargin", "\b\bA", {"A", "", "", ""}, 0, 1},
        Case{"Tab", "a\tb", {"a       b", "", "", ""}, 0, 9},
        Case{"WrapsAtTheEndOfALine", "0123456789AB", {"0123456789", "AB", "", ""}, 1, 2},
        Case{"TheLastColumnWaitsForTheNextCharacter", "0123456789\r\nx", {"0123456789", "x", "", ""}, 1, 1},
        Case{"ScrollsAtTheBottom", "1\r\n2\r\n3\r\n4\r\n5", {"2", "3", "4", "5"}, 3, 1},
        Case{"CursorPosition", "\x1b[2;5HX\x1b[HY", {"Y", "    X", "", ""}, 0, 1},
        Case{"CursorPositionClamped", "\x1b[99;99HZ", {"", "", "", "         Z"}, 3, 9},
        Case{"CursorMoves", "\x1b[3B\x1b[4CX\x1b[2A\x1b[2DY", {"", "   Y", "", "    X"}, 1, 4},
        Case{"EraseToEndOfLine", "abcdef\x1b[3D\x1b[K", {"abc", "", "", ""}, 0, 3},
        Case{"EraseToStartOfLine", "abcdef\x1b[3D\x1b[1K", {"    ef", "", "", ""}, 0, 3},
        Case{"EraseDisplay", "ab\r\ncd\x1b[2J", {"", "", "", ""}, 1, 2},
        Case{"EraseBelow", "ab\r\ncd\r\nef\x1b[2;1H\x1b[J", {"ab", "", "", ""}, 1, 0},
        Case{"EraseAbove", "ab\r\ncd\r\nef\x1b[2;1H\x1b[1J", {"", " d", "ef", ""}, 1, 0},
        Case{"InsertAndDeleteCharacters", "abcdef\x1b[1;2H\x1b[2@XY\x1b[1;7H\x1b[P", {"aXYbcdf", "", "", ""}, 0, 6},
        Case{"InsertAndDeleteLines", "1\r\n2\r\n3\x1b[2;1H\x1b[L\x1b[4;1H\x1b[M", {"1", "", "2", ""}, 3, 0},
        Case{"ScrollRegion", "\x1b[2;3r\x1b[3;1HA\r\nB\r\nC", {"", "B", "C", ""}, 2, 1},
        Case{"ReverseIndexAtTheTop", "a\x1bMb", {" b", "a", "", ""}, 0, 2},
        Case{"SaveAndRestore", "ab\x1b" "7\x1b[3;3Hxy\x1b" "8c", {"abc", "", "  xy", ""}, 0, 3},
        Case{"SplitSequence", "\x1b[", {"", "", "", ""}, 0, 0},
        Case{"UnknownSequencesAreDropped", "a\x1b[5zb\x1b(Bc\x1b=d", {"abcd", "", "", ""}, 0, 4},
        Case{"CancelEndsASequence", "\x1b[2\x18X", {"X", "", "", ""}, 0, 1},
        Case{"HugeParametersAreBounded", "\x1b[99999999999999;1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8;9HQ",
             {"", "", "", "Q"}, 3, 1},
        Case{"Reset", "abc\x1b" "c", {"", "", "", ""}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalScreen, AttributesAndColours) {
    TerminalScreen s(2, 10);
    s.feed("\x1b[1;31;44mA\x1b[7mB\x1b[0mC\x1b[92;101mD\x1b[39;49mE");
    EXPECT_TRUE(s.cell(0, 0).bold);
    EXPECT_EQ(s.cell(0, 0).fg, 1);
    EXPECT_EQ(s.cell(0, 0).bg, 4);
    EXPECT_TRUE(s.cell(0, 1).reverse);
    // Comparing the whole cell shows that code 0 cleared the bold, reverse and colours set for A
    // and B.
    EXPECT_EQ(s.cell(0, 2), (TerminalCell{'C'}));
    EXPECT_EQ(s.cell(0, 3).fg, 10);
    EXPECT_EQ(s.cell(0, 3).bg, 9);
    EXPECT_EQ(s.cell(0, 4).fg, TerminalCell::kDefaultColor);
    EXPECT_EQ(s.cell(0, 4).bg, TerminalCell::kDefaultColor);
    // Erasing takes the current background.
    s.feed("\x1b[42m\x1b[2K");
    // Code 42 sets background 2 in the pen without touching existing cells; the erase then writes
    // it over the row.
    EXPECT_EQ(s.cell(0, 0).bg, 2);
    EXPECT_EQ(s.cell(0, 0).ch, ' ');
}

TEST(TerminalScreen, ReportsAndModes) {
    TerminalScreen s(4, 10);
    s.feed("\x1b[3;7H\x1b[6n\x1b[5n\x1b[c");
    // The three answers come back joined in the order the requests arrived, and taking them
    // empties the queue, so the second call gives nothing.
    EXPECT_EQ(s.take_replies(), "\x1b[3;7R\x1b[0n\x1b[?1;0c");
    EXPECT_EQ(s.take_replies(), "");
    s.feed("\x1b[?25l");
    EXPECT_FALSE(s.cursor_visible());
    s.feed("\x1b[?7l\x1b[1;1H0123456789XY");
    // The 9 fills column 9, then X and Y are each written to that same cell, leaving Y there and
    // row 1 empty.
    EXPECT_EQ(s.row_text(0), "012345678Y") << "without auto-wrap the last column is overwritten";
    EXPECT_EQ(s.row_text(1), "");
    s.feed("\a\a");
    EXPECT_EQ(s.bells(), 2u);
}

// The cuts fall after ESC, after the bracket and between the parameters, so state and parameters
// must survive from call to call. Joined, the sequence is "[2;3H", which puts X on row 1, column
// 2.
TEST(TerminalScreen, ASequenceSplitOverReadsGoesOn) {
    TerminalScreen s(4, 10);
    for (std::string_view part : {"ab\x1b", "[", "2", ";3", "H", "X"}) s.feed(part);
    EXPECT_EQ(s.row_text(0), "ab");
    EXPECT_EQ(s.row_text(1), "  X");
}

// Samples three keys: two cursor keys, which end in a letter, and one of those sent as a number
// followed by a tilde.
TEST(TerminalScreen, KeySequences) {
    EXPECT_EQ(terminal_key_sequence(TerminalKey::up), "\x1b[A");
    EXPECT_EQ(terminal_key_sequence(TerminalKey::left), "\x1b[D");
    EXPECT_EQ(terminal_key_sequence(TerminalKey::del), "\x1b[3~");
}

}  // namespace
}  // namespace varnok
