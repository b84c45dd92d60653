#pragma once
// A command line cut into its keyword and parameters, and looked up in the keyword tables.
#include <array>
#include <string>
#include <string_view>

#include "shell/keyword_table.h"

namespace varnok {

struct ParsedCommand {
    static constexpr int max_tokens = 40;
    static constexpr int max_token_length = 80;
    static constexpr int line_width = 80;

    // Slot 1 (index 0) is the keyword, upper-cased; parameters keep their case.
    std::array<std::string, max_tokens> tokens;
    int token_count = 0;               // 0 to 40
    int command_code = no_command;     // -1 when neither table knows the keyword
    std::string line;                  // the parsed line, cut and blank-padded to 80
    std::string raw_line;              // what set_command_line was given, comment included
    // Text past the 40th token or column 80 was left out (error 40 unless a REM line).
    bool extra_parameters = false;

    // Token n counted from 1 (1 is the keyword); empty past the token count.
    std::string_view token(int n) const;
    std::string_view keyword() const { return token(1); }
};

// Whether the tokenizer keeps `c` inside a token (letters of either case, digits and
// ! $ % & ( ) * + - . / : > ? @ [ \ ] ^ _ ~); everything else separates tokens.
bool is_token_char(char c);

// Cuts `line` (its first 80 characters) into tokens and looks the first one up. Returns
// true when error 40 ("Ignoring extra parameters.") is due: text was left out (a token
// after the 40th, or any token character past column 80) and the first token is not REM.
bool parse_command_line(ParsedCommand& cmd, std::string_view line, const KeywordLookup& tables);

// Keeps the raw line, cuts a ";" comment that starts at position 2 or later, then parses.
// Same result as parse_command_line.
bool set_command_line(ParsedCommand& cmd, std::string_view line, const KeywordLookup& tables);

} // namespace varnok
