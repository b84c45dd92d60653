/*
 * Checks plain and regular-expression searching, the expansion of replacement references, the
 * offset a repeated search begins at, and the dialog model that keeps the text histories. Offsets
 * are zero-based, and a match runs from start up to but not including end. search_start supplies
 * the offset that takes a repeated find past the selected match. The history test goes through
 * open, remember_texts and close, then reads with a second state object on the same path, so it
 * sees what reached the file.
 */
#include "editor/search.h"

#include <gtest/gtest.h>

#include "editor/state_file.h"
#include "testing/temp_dir.h"

namespace varnok::editor {
namespace {

SearchOptions opts(bool case_sensitive, bool regex = false, bool whole = false, bool back = false) {
    return {case_sensitive, regex, whole, back};
}

TEST(TextSearch, FindsByTheOptions) {
    // Offsets used below: the words of the first line start at 0, 6 and 12, the second line starts
    // at 18 with hello_x at 29, and $12 covers 44 to 47.
    const std::string text = "Hello hello HELLO\nhelloworld hello_x\n  LDA #$12 ; load\n";
    const struct {
        const char* pattern;
        SearchOptions options;
        std::size_t from;
        long start;  // -1: not found
        long end;
    } cases[] = {
        {"hello", opts(false), 0, 0, 5},
        {"hello", opts(true), 0, 6, 11},
        {"hello", opts(false), 1, 6, 11},
        {"HELLO", opts(true), 0, 12, 17},
        {"hello", opts(false, false, true), 12, 12, 17},
        {"hello", opts(false, false, true), 13, -1, 0},   // "helloworld" and "hello_x" are no whole words
        {"hello", opts(false, false, false, true), 12, 6, 11},
        {"hello", opts(false, false, false, true), 0, -1, 0},
        {"hello", opts(true, false, false, true), 100, 29, 34},
        {"h.l+o", opts(false, true), 1, 6, 11},
        {"^hello", opts(false, true), 1, 18, 23},
        {"\\$[0-9A-F]+", opts(true, true), 0, 44, 47},
        {"o$", opts(false, true), 0, 16, 17},
        {"l+o", opts(false, true, false, true), 17, 14, 17},
        {"[", opts(false, true), 0, -1, 0},  // a regular expression that cannot be read
        {"", opts(false), 0, -1, 0},
    };
    for (const auto& c : cases) {
        const TextSearch s(c.pattern, c.options);
        // In the backward rows the match lies wholly before from: l+o back from 17 gives 14 to 17,
        // all of LLO and not the shorter LO at 15. A from of 100, beyond the text, still finds the
        // last match at 29.
        const auto m = s.find(text, c.from);
        if (c.start < 0) {
            EXPECT_FALSE(m) << c.pattern << " from " << c.from;
            continue;
        }
        ASSERT_TRUE(m) << c.pattern << " from " << c.from;
        EXPECT_EQ(m->start, static_cast<std::size_t>(c.start)) << c.pattern << " from " << c.from;
        EXPECT_EQ(m->end, static_cast<std::size_t>(c.end)) << c.pattern << " from " << c.from;
    }
    EXPECT_FALSE(TextSearch("[", opts(false, true)).valid());
    EXPECT_EQ(TextSearch("[", opts(false, true)).error(), "Invalid regular expression: [");
}

TEST(TextSearch, FindAllAndReplacementReferences) {
    const std::string text = "LDA $10\nSTA $20\r\nLDX $30";
    // Without the regular expression option $ is a literal dollar sign, found once on each of the
    // three lines, and no end-of-line anchor.
    const TextSearch plain("$", opts(true));
    EXPECT_EQ(plain.find_all(text).size(), 3u);
    const TextSearch re("([A-Z]+) \\$([0-9]+)", opts(true, true));
    const auto all = re.find_all(text);
    ASSERT_EQ(all.size(), 3u);
    // all[1] is "STA $20", so \2 gives 20, \1 gives STA, \0 the whole match, and a doubled
    // backslash a single one.
    EXPECT_EQ(re.replacement_for(text, all[1], "\\2:\\1 \\0 \\\\"), "20:STA STA $20 \\");
    // Without a regular expression the replacement is taken as written.
    EXPECT_EQ(plain.replacement_for(text, plain.find_all(text)[0], "\\1"), "\\1");
    // A pattern that matches nothing but the empty text does not loop.
    EXPECT_EQ(TextSearch("x*", opts(true, true)).find_all("ab").size(), 3u);
}

TEST(TextSearch, WhereTheNextSearchStarts) {
    // The selection holding the search text moves the start one on (Find Next after Find).
    EXPECT_EQ(search_start(10, "Hello", "hello", opts(false), true), 11u);
    EXPECT_EQ(search_start(10, "Hello", "hello", opts(true), false), 10u);
    EXPECT_EQ(search_start(10, "other", "hello", opts(false), true), 10u);
    // With a regular expression the start stays at 10 even though the selection spells the pattern
    // exactly.
    EXPECT_EQ(search_start(10, "hello", "hello", opts(false, true), true), 10u);
    EXPECT_EQ(search_start(10, "", "hello", opts(false), true), 10u);
    // Find next with the case option off finds the occurrence behind a selection that differs
    // only in case.
    const std::string text = "Hello hello";
    const TextSearch s("hello", opts(false));
    // search_start gives 1, which rules out the match at 0 and leaves the one at 6.
    EXPECT_EQ(s.find(text, search_start(0, "Hello", "hello", opts(false), true))->start, 6u);
}

TEST(SearchOptions, WordRoundTrip) {
    for (std::uint32_t word : {0x00u, 0x10u, 0x20u, 0x40u, 0x80u, 0xF0u}) EXPECT_EQ(SearchOptions::from_word(word).word(), word);
    EXPECT_EQ(SearchOptions::from_word(0x18).word(), 0x10u);  // "search directly" is no dialog option
}

TEST(FindDialog, InitialTextAndMessages) {
    EXPECT_EQ(initial_find_text("", "last", false), "last");
    EXPECT_EQ(initial_find_text("sel", "last", false), "sel");
    EXPECT_EQ(initial_find_text(std::string(300, 'x'), "", false).size(), 255u);
    EXPECT_EQ(initial_find_text(std::string(300, 'x'), "", true).size(), 300u);
    EXPECT_EQ(not_found_message("abc"), "\"abc\" not found");
    EXPECT_EQ(replace_prompt("a", "b"), "Replace this instance of \"a\" with \"b\" ?");
}

TEST(FindDialog, HistoriesKeepTheNewestTwenty) {
    test::TempDir dir;
    EditorStateFile state(dir / "scrivel.dat");
    FindDialogModel m;
    // 0x30 carries two option bits, which come back as case_sensitive and regular_expression.
    m.open(state, "", 0x30, false);
    EXPECT_FALSE(m.ok_enabled());
    EXPECT_TRUE(m.options.case_sensitive);
    EXPECT_TRUE(m.options.regular_expression);
    // 25 texts go into a list of 20, so text0 to text4 fall off the end and text5 becomes the
    // last.
    for (int i = 0; i < 25; ++i) {
        m.find_text = "text" + std::to_string(i);
        m.remember_texts();
    }
    m.find_text = "TEXT24";  // listed already, in another letter case
    // The repeat must not count as a new entry: the front keeps its old spelling, and one more
    // entry would have pushed text5 out.
    m.remember_texts();
    ASSERT_TRUE(m.close(state));
    const auto history = EditorStateFile(dir / "scrivel.dat").find_history();
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), "text24");
    EXPECT_EQ(history.back(), "text5");

    // The replace dialog keeps both histories; an empty initial text adds nothing.
    FindDialogModel r;
    r.open(state, "", 0, true);
    EXPECT_EQ(r.find_items.size(), 20u);
    r.find_text = "a";
    r.replace_text = "b";
    r.remember_texts();
    ASSERT_TRUE(r.close(state));
    EXPECT_EQ(EditorStateFile(dir / "scrivel.dat").replace_history(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace varnok::editor
