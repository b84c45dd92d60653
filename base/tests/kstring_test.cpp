/*
 * Checks the text helpers on fixed inputs: numbers to and from text, trimming, padding, tabs,
 * picking words, and taking file names apart or completing them. The tests share no state and
 * touch no real files, so they can run in any order. Where many inputs follow one rule, a table
 * holds them with the expected results, and a loop prints the input when a check fails. Adding a
 * case then mostly means adding a row.
 */
#include "base/kstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace varnok {
namespace {

// The width follows from the type, not the value, with zeros in front. The 32-bit octal text has
// 12 characters, one more than the 11 digits its largest value needs.
TEST(KstringNumbers, FixedWidthTexts) {
    EXPECT_EQ(long_to_hex(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(long_to_hex(0x1A), "0000001A");
    EXPECT_EQ(pointer_to_hex(0x00C0FFEE), "00C0FFEE");
    EXPECT_EQ(byte_to_hex(10), "0A");
    EXPECT_EQ(word_to_hex(0xBEEF), "BEEF");
    EXPECT_EQ(word_to_hex(0x12), "0012");
    EXPECT_EQ(long_to_octal(0xFFFFFFFF), "037777777777");
    EXPECT_EQ(long_to_octal(8), "000000000010");
    EXPECT_EQ(word_to_octal(0xFFFF), "177777");
    EXPECT_EQ(byte_to_octal(255), "377");
    EXPECT_EQ(byte_to_octal(8), "010");
    EXPECT_EQ(byte_to_binary(0xA5), "10100101");
    EXPECT_EQ(word_to_binary(0x8001), "1000000000000001");
    EXPECT_EQ(long_to_binary(0x80000001), "10000000000000000000000000000001");
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(long_to_text(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(long_to_text(1234), "1234");
    EXPECT_EQ(make_long(0x1234, 0xABCD), 0x1234ABCDu);
    EXPECT_EQ(high_word(0x1234ABCD), 0x1234);
}

// The width is a minimum filled with blanks on the left, and the last argument fixes the decimals:
// 3.14 takes 4 characters, so width 8 adds 4 blanks. Width 0 adds none.
TEST(KstringNumbers, RealToText) {
    EXPECT_EQ(real_to_text(3.14159, 8, 2), "    3.14");
    EXPECT_EQ(real_to_text(-2.5, 0, 3), "-2.500");
    EXPECT_EQ(real_to_text(12345.678, 3, 1), "12345.7");  // never cut to the width
}

struct ParseCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

// Hex needs a mark, "$" or "0x" in front or "H" behind; unmarked digits are decimal, so "1F"
// fails. Hex may fill all 32 bits and is read as two's complement, so FFFFFFFFH is -1, while
// decimal 2147483648 is out of range. Blanks around the number are skipped, blanks inside it fail.
TEST(KstringNumbers, TextToInteger) {
    const ParseCase cases[] = {
        {"100", true, 100},
        {"$1F", true, 31},
        {"1Fh", true, 31},
        {"1FH", true, 31},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"$1f", true, 31},
        {"1F", false, 0},
        {"  12  ", true, 12},
        {"-5", true, -5},
        {"+7", true, 7},
        {"-$10", true, -16},
        {"FFFFFFFFH", true, -1},
        {"$80000000", true, static_cast<std::int32_t>(0x80000000u)},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1},
        {"$100000000", false, 0},  // more than 32 bits
        {"H", false, 0},
        {"h", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12 34", false, 0},
        {"1.5", false, 0},
        {"-", false, 0},
        {"-1FH", false, 0},  // the sign cannot follow the "$" the suffix implies
    };
    for (const auto& c : cases) {
        // No row expects 12345, so a call that leaves its output untouched is caught.
        std::int32_t v = 12345;
        EXPECT_EQ(text_to_integer(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;  // 0 after a failure
    }
}

// The 32-bit parser fills signed and unsigned outputs alike, so "-1" is accepted and gives
// FFFFFFFF. The word parser below checks the range 0 to 65535 instead and refuses "-1".
TEST(KstringNumbers, TextToLongAndWord) {
    std::uint32_t u = 7;
    EXPECT_TRUE(text_to_long("-1", u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_TRUE(text_to_long("DEADBEEFh", u));
    EXPECT_EQ(u, 0xDEADBEEFu);
    std::int32_t s = 0;
    EXPECT_TRUE(text_to_long("$7FFFFFFF", s));
    EXPECT_EQ(s, 0x7FFFFFFF);

    struct WordCase {
        const char* text;
        bool ok;
        std::uint16_t value;
    };
    const WordCase words[] = {
        {"FFFFH", true, 65535}, {"10000H", false, 0}, {"65535", true, 65535}, {"65536", false, 0},
        {"-1", false, 0},       {"0", true, 0},       {"$ff", true, 255},     {"abc", false, 0},
    };
    for (const auto& c : words) {
        // No row expects 99, so here too an output that was not written shows up.
        std::uint16_t v = 99;
        EXPECT_EQ(text_to_word(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(KstringText, CaseTrimPad) {
    EXPECT_EQ(upper_case("abc.S19 x"), "ABC.S19 X");
    EXPECT_EQ(lower_case("ABC.s19"), "abc.s19");
    // The letter after an \x escape must not be a hex digit, or the compiler takes it as part of
    // the escape; "t" ends it.
    EXPECT_EQ(upper_case("\xE9t\xE9"), "\xE9T\xE9");  // bytes above 127 are left alone
    EXPECT_EQ(upcase_char('q'), 'Q');
    EXPECT_EQ(upcase_char('1'), '1');
    // Control characters go along with blanks and tabs. This call leaves leading blanks alone,
    // while trim_blanks clears both ends and keeps the blanks inside.
    EXPECT_EQ(trim_trailing("ab \t\r\n\x01"), "ab");
    EXPECT_EQ(trim_trailing("  ab"), "  ab");
    EXPECT_EQ(trim_blanks(" \t ab c \r\n"), "ab c");
    EXPECT_EQ(trim_blanks(" \x01\x02 "), "");
    EXPECT_EQ(pad_right("abcdefghij", 5), "abcdefghij");
    EXPECT_EQ(pad_right("ab", 5), "ab   ");
    EXPECT_EQ(pad_right("", 3), "   ");
    // Padding stops at 255 characters whatever width is asked for, and a text already wider than
    // the width comes back whole.
    EXPECT_EQ(pad_right("x", 1000).size(), 255u);
    EXPECT_EQ(pad_left("ab", 5), "   ab");
    EXPECT_EQ(pad_left_with("12", '0', 4), "0012");
    EXPECT_EQ(pad_left_with("12345", '0', 4), "12345");
    EXPECT_EQ(pad_right_with("12", '*', 4), "12**");
    EXPECT_EQ(copy_short_string("same"), "same");
}

// A tab fills up to the next multiple of the tab size: after "a" it adds 3 blanks at size 4, but
// after "abcd", which already ends on a stop, it adds a full 4. Size 0 gives an empty text.
TEST(KstringText, ExpandTabs) {
    EXPECT_EQ(expand_tabs("a\tb", 4), "a   b");
    EXPECT_EQ(expand_tabs("\tb", 4), "    b");
    EXPECT_EQ(expand_tabs("abcd\te", 4), "abcd    e");
    EXPECT_EQ(expand_tabs("a\tb", 0), "");
    EXPECT_EQ(expand_tabs(std::string(300, 'x'), 8).size(), 255u);
    // 250 characters and a tab would reach column 256, so the result is cut at 255 before the "y".
    EXPECT_EQ(expand_tabs(std::string(250, 'x') + "\t\ty", 8).size(), 255u);
}

// A run of separators counts as one, so ",," makes no empty word. A word number of 0 or past the
// last word gives an empty text and no failure.
TEST(KstringText, Words) {
    const CharSet blanks_commas = make_char_set(" ,");
    EXPECT_EQ(word_count("  one, two,,three  ", blanks_commas), 3u);
    EXPECT_EQ(word_count("", blanks_commas), 0u);
    EXPECT_EQ(word_count(" , ", blanks_commas), 0u);
    EXPECT_EQ(extract_word(1, "  one, two,,three  ", blanks_commas), "one");
    EXPECT_EQ(extract_word(3, "  one, two,,three  ", blanks_commas), "three");
    EXPECT_EQ(extract_word(4, "  one, two,,three  ", blanks_commas), "");
    EXPECT_EQ(extract_word(0, "one", blanks_commas), "");
    // positions count from 1: "ab cd" -> 'c' is position 4
    EXPECT_EQ(word_at_position(4, "ab cd", blanks_commas), "cd");
    EXPECT_EQ(word_at_position(1, "ab cd", blanks_commas), "ab");
    EXPECT_EQ(word_at_position(2, "ab cd", blanks_commas), "ab");
    // A position on a separator belongs to no word; 0 and 6 lie outside the five characters.
    EXPECT_EQ(word_at_position(3, "ab cd", blanks_commas), "");
    EXPECT_EQ(word_at_position(0, "ab cd", blanks_commas), "");
    EXPECT_EQ(word_at_position(6, "ab cd", blanks_commas), "");
}

struct PathCase {
    const char* name;
    const char* file;
    const char* path;
    const char* ext;
};

// The file part starts after the last "\", "/" or ":". The path drops its closing separator unless
// that is the root, so "C:\FILE" keeps "C:\", and a drive keeps its colon. A dot counts only in
// the file part, so "A.B\FILE" has no extension.
TEST(KstringFileNames, Parts) {
    const PathCase cases[] = {
        {"C:\\DIR\\FILE.S19", "FILE.S19", "C:\\DIR", "S19"},
        {"C:\\FILE", "FILE", "C:\\", ""},
        {"C:FILE.X", "FILE.X", "C:", "X"},
        {"FILE", "FILE", "", ""},
        {"\\FILE", "FILE", "\\", ""},
        {"/FILE", "FILE", "/", ""},
        {"/home/u/app.s19", "app.s19", "/home/u", "s19"},
        {"dir/sub\\x.map", "x.map", "dir/sub", "map"},
        {"A.B\\FILE", "FILE", "A.B", ""},
        {"A.B/FILE", "FILE", "A.B", ""},
        {"", "", "", ""},
        {"DIR\\", "", "DIR", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(just_file_name(c.name), c.file) << c.name;
        EXPECT_EQ(just_path_name(c.name), c.path) << c.name;
        EXPECT_EQ(just_extension(c.name), c.ext) << c.name;
    }
}

// The separator added follows the name: "C:\DIR" gets a backslash, "/home/u" and "dir" a slash.
// "A" and "AB" stay as they are although "dir" is extended, and a name that ends in a separator
// gets no second one.
TEST(KstringFileNames, AddBackslash) {
    EXPECT_EQ(add_backslash("C:"), "C:\\");
    EXPECT_EQ(add_backslash("AB"), "AB");
    EXPECT_EQ(add_backslash("A"), "A");
    EXPECT_EQ(add_backslash(""), "");
    EXPECT_EQ(add_backslash("C:\\DIR\\"), "C:\\DIR\\");
    EXPECT_EQ(add_backslash("C:\\DIR"), "C:\\DIR\\");
    EXPECT_EQ(add_backslash("/home/u"), "/home/u/");
    EXPECT_EQ(add_backslash("/home/u/"), "/home/u/");
    EXPECT_EQ(add_backslash("/"), "/");
    EXPECT_EQ(add_backslash("dir"), "dir/");
}

// force_extension replaces what follows the last dot of the file part, so "a.b.c" becomes "a.b.x",
// and a closing dot is reused. default_extension adds one only where there is none. An empty name
// stays empty in both.
TEST(KstringFileNames, Extensions) {
    EXPECT_EQ(force_extension("A.B\\FILE", "RUN"), "A.B\\FILE.RUN");
    EXPECT_EQ(force_extension("A.B/FILE", "RUN"), "A.B/FILE.RUN");
    EXPECT_EQ(force_extension("FILE.EXE", "RUN"), "FILE.RUN");
    EXPECT_EQ(force_extension("FILE.", "RUN"), "FILE.RUN");
    EXPECT_EQ(force_extension("a.b.c", "x"), "a.b.x");
    EXPECT_EQ(force_extension("", "RUN"), "");
    EXPECT_EQ(default_extension("app", "s19"), "app.s19");
    EXPECT_EQ(default_extension("app.map", "s19"), "app.map");
    EXPECT_EQ(default_extension("dir.d/app", "s19"), "dir.d/app.s19");
    EXPECT_EQ(default_extension("", "s19"), "");
}

// A leading separator, or a drive followed by one, makes a name absolute and it comes back
// unchanged. "C:F" is relative: the drive is dropped and "F" goes under the given folder. A folder
// that already ends in "/" gets no second one.
TEST(KstringFileNames, FullPathName) {
    const std::filesystem::path cwd = "/work/proj";
    EXPECT_EQ(full_path_name("/abs/file", cwd), "/abs/file");
    EXPECT_EQ(full_path_name("\\abs\\file", cwd), "\\abs\\file");
    EXPECT_EQ(full_path_name("C:\\DIR\\F", cwd), "C:\\DIR\\F");
    EXPECT_EQ(full_path_name("C:F", cwd), "/work/proj/F");
    EXPECT_EQ(full_path_name("sub/f.c", cwd), "/work/proj/sub/f.c");
    EXPECT_EQ(full_path_name("f.c", "/"), "/f.c");
    EXPECT_EQ(full_path_name("f.c", "/work/proj/"), "/work/proj/f.c");
}

} // namespace
} // namespace varnok
