#include "shell/parsed_command.h"

#include <cstddef>

#include "platform/text.h"

namespace varnok {

std::string_view ParsedCommand::token(int n) const {
    if (n < 1 || n > token_count) return {};
    return tokens[static_cast<std::size_t>(n - 1)];
}

bool is_token_char(char raw) {
    const char c = text::to_upper(raw);
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    switch (c) {
    case '!': case '$': case '%': case '&': case '(': case ')': case '*': case '+':
    case '-': case '.': case '/': case ':': case '>': case '?': case '@': case '[':
    case '\\': case ']': case '^': case '_': case '~':
        return true;
    default:
        return false;
    }
}

bool parse_command_line(ParsedCommand& cmd, std::string_view input, const KeywordLookup& tables) {
    constexpr int max_tokens = ParsedCommand::max_tokens;
    std::string line(input.substr(0, ParsedCommand::line_width));
    line.resize(ParsedCommand::line_width, ' ');

    for (auto& t : cmd.tokens) t.clear();
    int count = 1;
    std::size_t pos = 0;
    for (; pos < line.size() && count <= max_tokens; ++pos) {
        std::string& current = cmd.tokens[static_cast<std::size_t>(count - 1)];
        if (is_token_char(line[pos])) {
            if (current.size() < ParsedCommand::max_token_length) current.push_back(line[pos]);
        } else if (!current.empty()) {
            ++count;
        }
    }
    // Text the 40 tokens or the 80 columns leave out is reported, not dropped silently:
    // a line of 45 one-letter words reaches past column 80 before its 41st word.
    bool dropped = false;
    for (; pos < line.size(); ++pos)
        if (is_token_char(line[pos])) dropped = true;
    for (std::size_t i = ParsedCommand::line_width; i < input.size(); ++i)
        if (is_token_char(input[i])) dropped = true;

    if (count > max_tokens || cmd.tokens[static_cast<std::size_t>(count - 1)].empty()) --count;
    cmd.token_count = count;
    cmd.extra_parameters = dropped;

    // A comment line may be as long as it likes; "rem" counts as well as "REM", since
    // the keyword is matched without regard to case everywhere else.
    const bool rem_line = count > 0 && text::iequals(cmd.tokens[0], "REM");

    if (count > 0)
        for (char& c : cmd.tokens[0]) c = text::to_upper(c);
    cmd.command_code = count > 0 ? tables.lookup(cmd.tokens[0]) : no_command;
    cmd.line = line;
    for (int i = 0; i < count; ++i) {
        std::string& t = cmd.tokens[static_cast<std::size_t>(i)];
        t = std::string(text::trim(t));
    }
    return dropped && !rem_line;
}

bool set_command_line(ParsedCommand& cmd, std::string_view line, const KeywordLookup& tables) {
    cmd.raw_line = std::string(line);
    std::string_view cut = line;
    const std::size_t semi = line.find(';');
    if (semi != std::string_view::npos && semi >= 1) cut = line.substr(0, semi);
    return parse_command_line(cmd, cut, tables);
}

} // namespace varnok
