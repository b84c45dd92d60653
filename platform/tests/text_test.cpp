/*
 * Pins down the text helpers with fixed inputs and expected results, from single characters up to
 * whole strings. The character rules come first because the later groups lean on the same ideas:
 * what counts as a blank, which characters have two cases and which are hex digits. Tables are
 * used where several functions or many inputs share one check, and a trace or message then names
 * the row that failed.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace varnok::text {
namespace {

// The odd characters sit at the edges of the letter ranges: '@' comes just before 'A', '[' just
// after 'Z' and '`' just before 'a', so a range that is off by one fails here.
TEST(TextCharacters, ClassesAndDigitValuesAreAsciiWhateverTheHighBit) {
    struct Case {
        char c;
        bool blank, digit, letter, hex;
        // Letters count on from 10 past the hex digits, so 'Z' is 10 + 25 = 35; a character that
        // is neither digit nor letter gives -1.
        int value;  // digit_value
        char upper, lower;
    } cases[] = {
        {'0', false, true, false, true, 0, '0', '0'},
        {'9', false, true, false, true, 9, '9', '9'},
        {'a', false, false, true, true, 10, 'A', 'a'},
        {'F', false, false, true, true, 15, 'F', 'f'},
        {'g', false, false, true, false, 16, 'G', 'g'},
        {'Z', false, false, true, false, 35, 'Z', 'z'},
        {' ', true, false, false, false, -1, ' ', ' '},
        {'\t', true, false, false, false, -1, '\t', '\t'},
        {'\0', true, false, false, false, -1, '\0', '\0'},
        {'@', false, false, false, false, -1, '@', '@'},
        {'[', false, false, false, false, -1, '[', '['},
        {'`', false, false, false, false, -1, '`', '`'},
        // A byte above 127 is neither a blank nor a letter, and keeps its case.
        {static_cast<char>(0xE4), false, false, false, false, -1, static_cast<char>(0xE4), static_cast<char>(0xE4)},
    };
    for (const Case& c : cases) {
        // Traced as a number because a tab or a zero byte would not show; the unsigned step makes
        // 0xE4 read 228 even where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(is_blank(c.c), c.blank);
        EXPECT_EQ(is_digit(c.c), c.digit);
        EXPECT_EQ(is_letter(c.c), c.letter);
        EXPECT_EQ(is_hex_digit(c.c), c.hex);
        EXPECT_EQ(digit_value(c.c), c.value);
        // The two functions part after 'F': 'g' has the digit value 16 but the hex value -1.
        EXPECT_EQ(hex_value(c.c), c.hex ? c.value : -1);
        EXPECT_EQ(to_upper(c.c), c.upper);
        EXPECT_EQ(to_lower(c.c), c.lower);
    }
}

TEST(TextCase, CompareAndSearchIgnoringCase) {
    EXPECT_EQ(to_upper("usb20Orvane-ref 1"), "USB20ORVANE-REF 1");
    EXPECT_EQ(to_lower("COM1:Serial"), "com1:serial");
    EXPECT_TRUE(iequals("Hcs08", "hCS08"));
    EXPECT_FALSE(iequals("HCS08", "HCS0"));
    // '[' and '{' differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would
    // wrongly make them equal.
    EXPECT_FALSE(iequals("a[", "A{"));  // only letters fold
    EXPECT_TRUE(iequals("", ""));
    EXPECT_TRUE(istarts_with("VNK3SIM0001", "vnk"));
    EXPECT_FALSE(istarts_with("VN", "VNK"));
    EXPECT_TRUE(istarts_with("x", ""));
    EXPECT_TRUE(icontains("usb-ov-12 : ZiRaRe128 REF", "zirare128"));
    EXPECT_TRUE(icontains("Demo board", "DEMO"));
    EXPECT_FALSE(icontains("DEV", "DEVICE"));
    // An empty search text is found even in an empty text, while a search text longer than the
    // text is not found.
    EXPECT_TRUE(icontains("", ""));
    EXPECT_FALSE(icontains("", "A"));
}

// Codes such as 0x01 and 0x1F go as well as spaces and line ends, but the space inside "A B"
// stays.
TEST(TextBlanks, TrimTakesEveryControlCodeAtTheEnds) {
    struct Case {
        const char* in;
        const char* both;
        // What trim_end leaves, so blanks at the start are still there; `start` is the reverse.
        const char* end;
        const char* start;
    } cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {" \tA B\r\n", "A B", " \tA B", "A B\r\n"},
        {"\x01x\x1f", "x", "\x01x", "x\x1f"},
        {"plain", "plain", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trim(c.in), c.both);
        EXPECT_EQ(trim_end(c.in), c.end);
        EXPECT_EQ(trim_start(c.in), c.start);
    }
}

// For padding, the width is a minimum; for fit it is exact, so "ABCDEF" at 4 loses "EF" and a
// width of 0 leaves nothing.
TEST(TextColumns, PadKeepsLongTextsFitCutsThem) {
    EXPECT_EQ(pad_right("AB", 4), "AB  ");
    EXPECT_EQ(pad_right("ABCDE", 4), "ABCDE");
    EXPECT_EQ(pad_right("7", 3, '0'), "700");
    EXPECT_EQ(pad_left("12", 4, '0'), "0012");
    EXPECT_EQ(pad_left("ABCDE", 4), "ABCDE");
    EXPECT_EQ(pad_left("", 2), "  ");
    EXPECT_EQ(fit("AB", 4), "AB  ");
    EXPECT_EQ(fit("ABCDEF", 4), "ABCD");
    EXPECT_EQ(fit("ABC", 0), "");
}

TEST(TextHex, FormatsFixedWidthUpperCase) {
    EXPECT_EQ(hex(0xABCD, 4), "ABCD");
    EXPECT_EQ(hex(0xF, 2), "0F");
    EXPECT_EQ(hex(0x12345, 4), "2345");  // only the low digits
    EXPECT_EQ(hex(0xFFFFFFFFFFFFFFFFull, 16), "FFFFFFFFFFFFFFFF");
    // A width of zero or less gives an empty text, whatever the value.
    EXPECT_EQ(hex(5, 0), "");
    EXPECT_EQ(hex(5, -1), "");
    const std::array<std::uint8_t, 4> bytes{0x00, 0x7F, 0xA0, 0xFF};
    // Each byte takes two digits, so the leading 0x00 stays visible as "00" and four bytes give
    // eight characters.
    EXPECT_EQ(hex_bytes(bytes), "007FA0FF");
    EXPECT_EQ(hex_bytes({}), "");
}

TEST(TextHex, ParsesOnlyWholeTextsOfHexDigits) {
    struct Case {
        const char* in;
        // No value means the text is refused as a whole: blanks, "$" and "0x" are not skipped, and
        // a good start such as the 1 in "1G" is not kept.
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0u},
        {"ff", 0xFFu},
        {"DeadBeef", 0xDEADBEEFu},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"100000000", std::nullopt},  // more than 32 bits
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"$1F", std::nullopt},
        {"0x1F", std::nullopt},
        {"1G", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex(c.in), c.value) << c.in;
}

// The position counts characters, not bytes: 2 in "S1137AF0" picks "13". Two digits must follow,
// so 6 is the last position that works in these eight characters, and one far past the end gives
// no value.
TEST(TextHex, ByteAtAPosition) {
    EXPECT_EQ(hex_byte_at("S1137AF0", 2), std::optional<std::uint8_t>(0x13));
    EXPECT_EQ(hex_byte_at("S1137AF0", 6), std::optional<std::uint8_t>(0xF0));
    EXPECT_EQ(hex_byte_at("S1137AF0", 7), std::nullopt);  // one digit left
    EXPECT_EQ(hex_byte_at("S1137AF0", 8), std::nullopt);
    EXPECT_EQ(hex_byte_at("S1137AF0", 99), std::nullopt);
    EXPECT_EQ(hex_byte_at("S1", 0), std::nullopt);       // "S" is no digit
    EXPECT_EQ(hex_byte_at("ab", 0), std::optional<std::uint8_t>(0xAB));
}

} // namespace
} // namespace varnok::text
