// Every rule of the data lines, one table: line ends, lengths, letters, scale switches, and
// the line buffer's trimming; then the ring's window order.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "grapher/data_lines.h"

namespace varnok::grapher {
namespace {

using Values = std::array<std::int32_t, kChannels>;  // by channel / bar: X, Y, Z, W (PotBar)

struct LineCase {
    const char* name;
    GrapherVariant variant;
    std::string before;  // characters received first (whole lines, usually)
    std::string line;    // the characters under test
    LineForm form;
    double scope_max;
    std::uint32_t ring;
    double bar_max;
    std::optional<Values> last;  // scope channels' last values
    std::optional<Values> bars;
    bool scope_moved;
    bool bars_moved;
};

constexpr auto Z = GrapherVariant::zindel;
constexpr auto T = GrapherVariant::tilmora;
const std::string kWordLine = "0123,0456,0789,0ABC\r\n";
const std::string kByteScope = "W10Z20Y30X40\n";
const std::string kByteBars = "A10B20C30D40\n";
const Values kZero{0, 0, 0, 0};
const Values kWords{0x123, 0x456, 0x789, 0xABC};
const Values kBytes{0x40, 0x30, 0x20, 0x10};  // X gets 0x40 ... W gets 0x10

const LineCase kCases[] = {
    // Form 1: letters W Z Y X, byte fields; switches the scope to 256 and the ring to 100.
    {"bytes to scope, scale 65536 to 256", Z, "", kByteScope, LineForm::scope_bytes, 256, 100, 65536, kBytes, kZero, true, false},
    {"bytes to scope with CR LF", Z, "", "W10Z20Y30X40\r\n", LineForm::scope_bytes, 256, 100, 65536, kBytes, kZero, true, false},
    {"bytes to scope, length not tested", Z, "", "W10Z20Y30X40 trailing text\n", LineForm::scope_bytes, 256, 100, 65536, kBytes, std::nullopt, true, false},
    {"bytes to scope, X field cut by the line end", Z, "", "W10Z20Y30X4\n", LineForm::none, 65536, 400, 65536, kZero, std::nullopt, false, false},
    {"bytes to scope, X field beyond a short line", Z, "", "W10Z20Y30X\n", LineForm::none, 65536, 400, 65536, kZero, std::nullopt, false, false},
    {"bytes to scope, letters are upper case only", Z, "", "w10z20y30x40\n", LineForm::none, 65536, 400, 65536, kZero, std::nullopt, false, false},
    {"bytes to scope, a field that is not hex", Z, "", "W1GZ20Y30X40\n", LineForm::none, 65536, 400, 65536, kZero, std::nullopt, false, false},
    {"bytes to scope, lower-case hex digits", Z, "", "Wa0Zb0Yc0Xd0\n", LineForm::scope_bytes, 256, 100, 65536, Values{0xD0, 0xC0, 0xB0, 0xA0}, std::nullopt, true, false},
    // Form 2: letters A B C D to PotBar, ZBar, YBar, XBar; the scope stays.
    {"bytes to bars", Z, "", kByteBars, LineForm::bar_bytes, 65536, 400, 256, kZero, kBytes, false, true},
    {"bytes to bars leave the scope and ring", Z, kByteScope, kByteBars, LineForm::bar_bytes, 256, 100, 256, kBytes, kBytes, false, true},
    {"bytes to bars, field cut", Z, "", "A10B20C30D\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    // Form 3: exactly 21 characters with commas: scope and bars at 65536, ring 400.
    {"words to scope and bars", Z, "", kWordLine, LineForm::scope_and_bars, 65536, 400, 65536, kWords, kWords, true, true},
    {"words ended by LF alone are 20 characters", Z, "", "0123,0456,0789,0ABC\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"words: position 20 is not tested", Z, "", "0123,0456,0789,0ABCx\n", LineForm::scope_and_bars, 65536, 400, 65536, kWords, kWords, true, true},
    {"words: 22 characters", Z, "", "0123,0456,0789,0ABC\r\r\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"words: a separator out of place", Z, "", "0123,0456,07890,ABC\r\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"words: a field that is not hex", Z, "", "0123,0456,07 9,0ABC\r\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"words after bytes switch back to 65536 and 400", Z, kByteScope, kWordLine, LineForm::scope_and_bars, 65536, 400, 65536, kWords, kWords, true, true},
    {"words after byte bars rescale the bars too", Z, kByteBars, kWordLine, LineForm::scope_and_bars, 65536, 400, 65536, kWords, kWords, true, true},
    // Form 4: colons, scope only; the bars keep their scale.
    {"words to scope only", Z, kByteBars, "0123:0456:0789:0ABC\r\n", LineForm::scope_words, 65536, 400, 256, kWords, kBytes, true, false},
    {"words to scope after bytes", Z, kByteScope, "0123:0456:0789:0ABC\r\n", LineForm::scope_words, 65536, 400, 65536, kWords, kZero, true, false},
    // Form 5: equals signs, bars only; never changes the ring.
    {"words to bars only", Z, kByteScope, "0123=0456=0789=0ABC\r\n", LineForm::bar_words, 256, 100, 65536, kBytes, kWords, false, true},
    {"words to bars after byte bars", Z, kByteBars, "0123=0456=0789=0ABC\r\n", LineForm::bar_words, 65536, 400, 65536, kZero, kWords, false, true},
    // Lines that fit nothing change nothing but the count.
    {"empty line", Z, "", "\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"CR LF alone", Z, kByteScope, "\r\n", LineForm::none, 256, 100, 65536, kBytes, kZero, false, false},
    {"plain text", Z, "", "Hello from the board\r\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    // An over-long run without a line end loses its front, so the line at its end is lost too.
    {"data line behind 300 characters without LF", Z, "", std::string(300, '#') + kWordLine, LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    // The accelerometer build: forms 1 and 3 only, and form 1 drives the bars as well.
    {"accelerometer: bytes to scope and bars", T, "", kByteScope, LineForm::scope_bytes, 256, 100, 256, kBytes, kBytes, true, true},
    {"accelerometer: words to scope and bars", T, kByteScope, kWordLine, LineForm::scope_and_bars, 65536, 400, 65536, kWords, kWords, true, true},
    {"accelerometer: no byte bars", T, "", kByteBars, LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"accelerometer: no scope-only words", T, "", "0123:0456:0789:0ABC\r\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
    {"accelerometer: no bar-only words", T, "", "0123=0456=0789=0ABC\r\n", LineForm::none, 65536, 400, 65536, kZero, kZero, false, false},
};

LineForm feed(DataLineModel& m, const std::string& text) {
    LineForm last = LineForm::none;
    for (char c : text) {
        const LineForm f = m.process_char(c);
        if (c == '\n') last = f;
    }
    return last;
}

TEST(DataLines, EveryRuleOfTheLineForms) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DataLineModel m(c.variant);
        feed(m, c.before);
        const auto scope_before = m.scope_generation();
        const auto bars_before = m.bars_generation();
        const auto count_before = m.char_count();
        EXPECT_EQ(feed(m, c.line), c.form);
        EXPECT_EQ(m.scope_maximum(), c.scope_max);
        EXPECT_EQ(m.ring_size(), c.ring);
        EXPECT_EQ(m.bar_maximum(), c.bar_max);
        for (int ch = 0; c.last && ch < kChannels; ++ch) EXPECT_EQ(m.last_value(ch), (*c.last)[ch]) << "channel " << ch;
        for (int b = 0; c.bars && b < kChannels; ++b) EXPECT_EQ(m.bar_value(b), (*c.bars)[b]) << "bar " << b;
        EXPECT_EQ(m.scope_generation() != scope_before, c.scope_moved);
        EXPECT_EQ(m.bars_generation() != bars_before, c.bars_moved);
        // Every character counts, matched or not; the shown count follows each line end.
        EXPECT_EQ(m.char_count(), count_before + c.line.size());
        if (!c.line.empty() && c.line.back() == '\n') {
            EXPECT_EQ(m.shown_char_count(), m.char_count());
            EXPECT_TRUE(m.line_buffer().empty());
        }
    }
}

TEST(DataLines, BufferTrimsOverLongLinesFromTheFront) {
    struct Trim {
        std::size_t received;
        std::size_t kept;
        std::size_t first_kept;  // 1-based number of the first character kept
    };
    // Above 200 characters the buffer keeps its characters 50 to 249.
    const Trim cases[] = {{200, 200, 1}, {201, 152, 50}, {249, 200, 50}, {250, 152, 99}, {100000, 0, 0}};
    for (const Trim& t : cases) {
        SCOPED_TRACE(t.received);
        DataLineModel m;
        std::string sent;
        for (std::size_t i = 0; i < t.received; ++i) sent.push_back(static_cast<char>(' ' + i % 90));
        feed(m, sent);
        EXPECT_EQ(m.char_count(), t.received);
        EXPECT_LE(m.line_buffer().size(), 201u);
        if (t.kept) {
            EXPECT_EQ(m.line_buffer(), sent.substr(t.first_kept - 1, t.kept));
        } else {
            // Whatever the length, the buffer holds the newest characters.
            EXPECT_EQ(m.line_buffer(), sent.substr(sent.size() - m.line_buffer().size()));
        }
        EXPECT_EQ(m.shown_char_count(), 0u) << "no line ended";
    }
}

TEST(DataLines, RingWindowHoldsTheNewestSamplesOldestFirst) {
    DataLineModel m;
    for (int k = 1; k <= 5; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "%04X,%04X,%04X,%04X\r\n", k, 10 * k, 100 * k, 1000 * k);
        feed(m, line);
    }
    ASSERT_EQ(m.ring_size(), 400u);
    EXPECT_EQ(m.ring_position(), 5u);
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto w = m.scope_window(ch);
        ASSERT_EQ(w.size(), 400u);
        const int scale = ch == 0 ? 1 : ch == 1 ? 10 : ch == 2 ? 100 : 1000;
        for (std::size_t i = 0; i < 395; ++i) EXPECT_EQ(w[i], 0.0f);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(w[394 + static_cast<std::size_t>(k)], static_cast<float>(k * scale));
    }
    // A full turn and a bit: the window still ends with the newest sample.
    for (int k = 6; k <= 405; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "%04X,0000,0000,0000\r\n", k);
        feed(m, line);
    }
    const auto w = m.scope_window(0);
    for (std::size_t i = 0; i < 400; ++i) EXPECT_EQ(w[i], static_cast<float>(6 + i));
}

TEST(DataLines, SwitchingTheRingKeepsPositionAndStoredSamples) {
    DataLineModel m;
    feed(m, "W00Z00Y00X01\nW00Z00Y00X02\nW00Z00Y00X03\n");
    ASSERT_EQ(m.ring_size(), 100u);
    EXPECT_EQ(m.ring_position(), 3u);
    feed(m, "0777,0000,0000,0000\r\n");
    EXPECT_EQ(m.ring_size(), 400u);
    EXPECT_EQ(m.ring_position(), 4u);
    // The 400-sample window begins at slot 4: the byte samples stored at slots 100 to 102
    // (their second copies) show up at 96 to 98, the new sample (slot 403) last.
    const auto w = m.scope_window(0);
    EXPECT_EQ(w[96], 1.0f);
    EXPECT_EQ(w[97], 2.0f);
    EXPECT_EQ(w[98], 3.0f);
    EXPECT_EQ(w[399], static_cast<float>(0x777));
    EXPECT_EQ(w[0], 0.0f);
}

TEST(DataLines, ByteLinesAfterManyWordLinesStayInsideTheSamples) {
    // The ring shrinks to 100 while the position may lie far above it.
    DataLineModel m;
    for (int k = 0; k < 350; ++k) feed(m, kWordLine);
    ASSERT_EQ(m.ring_position(), 350u);
    feed(m, kByteScope);
    EXPECT_EQ(m.ring_size(), 100u);
    EXPECT_LT(m.ring_position(), 100u);
    EXPECT_EQ(m.scope_window(0).size(), 100u);
    EXPECT_EQ(m.last_value(0), 0x40);
}

}  // namespace
}  // namespace varnok::grapher
