#pragma once
// Command lines as users type them (tool options, parameter templates, build-helper parameter
// files), turned into the argument vectors programs are started with, and back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// Split a command line into words: blanks and tabs separate; "..." and '...' group (they may
// join parts of one word, and "" is an empty word); inside "...", \" and \\ stand for " and \;
// outside quotes a backslash escapes a quote, a backslash or a blank and is otherwise an
// ordinary character, so "C:\tools\gcc" keeps its backslashes. Empty with `error` set for an
// unbalanced quote.
std::optional<std::vector<std::string>> split_command_line(std::string_view line, std::string* error);

// The text split_command_line reads back as the one word `word`: the word itself when it
// needs no quoting (and `always` is false), else the word in double quotes with every
// double quote and backslash escaped by a backslash.
std::string quote_command_word(std::string_view word, bool always = false);

// The words quoted and joined with single blanks.
std::string join_command_line(const std::vector<std::string>& words);

} // namespace varnok
