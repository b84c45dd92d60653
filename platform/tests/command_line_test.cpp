/*
 * Tests splitting a command line into words and quoting words back into a line. One table fixes
 * the splitting rules by example. A second test sends quoted and joined words through the
 * splitter, so both directions have to agree on the sample words.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(SplitCommandLineTest, Table) {
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        // No value means the line must be refused. That differs from an empty list: an empty line
        // splits successfully into zero words.
        std::optional<V> words;
    } cases[] = {
        {"gcc -c x.c", V{"gcc", "-c", "x.c"}},
        {"  gcc\t -c   x.c  ", V{"gcc", "-c", "x.c"}},
        {"", V{}},
        {"gcc \"my file.c\" -o 'out dir/a.o'", V{"gcc", "my file.c", "-o", "out dir/a.o"}},
        {"-DNAME=\"a b\"c", V{"-DNAME=a bc"}},
        {"x \"\" y", V{"x", "", "y"}},
        {"C:\\tools\\gcc.exe -IC:\\inc", V{"C:\\tools\\gcc.exe", "-IC:\\inc"}},
        {"a\\ b \\\"q\\\" c\\\\d", V{"a b", "\"q\"", "c\\d"}},
        {"\"say \\\"hi\\\" \\\\ \\n\"", V{"say \"hi\" \\ \\n"}},
        {"'it''s' '\\\"'", V{"its", "\\\""}},
        {"gcc \"unclosed", std::nullopt},
        {"gcc 'unclosed", std::nullopt},
        {"trailing\\", V{"trailing\\"}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto got = split_command_line(c.line, &error);
        EXPECT_EQ(got, c.words) << c.line;
        if (!c.words) {
            EXPECT_NE(error.find("unbalanced"), std::string::npos) << c.line;
        }
    }
}

// Whatever quote_command_word makes of a word, the splitter reads back as that one word.
TEST(SplitCommandLineTest, QuotedWordsReadBack) {
    const std::vector<std::string> words = {
        "plain", "", "two words", "tab\there", "say \"hi\"", "it's", "back\\slash\\", "\\\"",
        "C:\\tools\\gcc.exe", "-DX=\"a b\"", "Gr\xC3\xBC\xC3\x9F" "e $(x) `y`", "trailing\\",
    };
    // The flag affects only the single-word check below; quoting on demand and forced quoting must
    // both read back.
    for (bool always : {false, true}) {
        std::string error;
        auto back = split_command_line(join_command_line(words), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, words);
        for (const auto& w : words) {
            auto one = split_command_line(quote_command_word(w, always), &error);
            ASSERT_TRUE(one) << w;
            // Comparing with a one-element list also catches a word that splits in two or, for the
            // empty word, vanishes.
            EXPECT_EQ(*one, std::vector<std::string>{w}) << w;
        }
    }
    EXPECT_EQ(quote_command_word("plain"), "plain");
    EXPECT_EQ(quote_command_word("plain", true), "\"plain\"");
    EXPECT_EQ(quote_command_word("a b"), "\"a b\"");
}

} // namespace
} // namespace varnok
