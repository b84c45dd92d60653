/*
 * Splits a command line into words by quotes and backslashes, and joins words back so that
 * splitting the result gives the same words. Both directions must keep to the same escape rules.
 */
#include "platform/command_line.h"

namespace varnok {

std::optional<std::vector<std::string>> split_command_line(std::string_view line, std::string* error) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            // The moved-from string has no specified content, so the clear() below is needed
            // before it takes the next word.
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        // Set before the quote is read, so "" yields an empty word; quoted and bare parts that
        // touch, as in a"b c"d, form one word, ab cd.
        in_word = true;
        if (c == '"' || c == '\'') {
            const char quote = c;
            std::size_t j = i + 1;
            for (; j < line.size() && line[j] != quote; ++j) {
                // Single quotes take every character as it stands, backslashes included.
                if (quote == '"' && line[j] == '\\' && j + 1 < line.size() &&
                    (line[j + 1] == '"' || line[j + 1] == '\\'))
                    ++j;
                word.push_back(line[j]);
            }
            if (j >= line.size()) {
                if (error) *error = std::string("unbalanced ") + quote + " in the command";
                return std::nullopt;
            }
            i = j;
            continue;
        }
        if (c == '\\' && i + 1 < line.size()) {
            const char next = line[i + 1];
            // Before any other character the backslash stays, so C:\dir keeps its own.
            if (next == '"' || next == '\'' || next == '\\' || next == ' ' || next == '\t') {
                word.push_back(next);
                ++i;
                continue;
            }
        }
        word.push_back(c);
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string quote_command_word(std::string_view word, bool always) {
    // An empty word needs quotes, or it would vanish when the line is split.
    const bool plain = !word.empty() && word.find_first_of(" \t\"'\\") == std::string_view::npos;
    if (plain && !always) return std::string(word);
    std::string out = "\"";
    for (char c : word) {
        // Inside double quotes only \" and \\ are escapes; every backslash is doubled so that
        // one before a quote or at the end cannot join the closing quote.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string join_command_line(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out.push_back(' ');
        out += quote_command_word(w);
    }
    return out;
}

} // namespace varnok
