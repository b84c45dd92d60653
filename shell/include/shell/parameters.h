#pragma once
// Command parameters: a word of the command line turned into a 32-bit value. A word is a
// label of the loaded program (asked of the symbol resolver, as typed and then upper-cased)
// or a number: sign, then "!" decimal, "$" hex, "%" binary, "@" octal, "0x" hex, or the
// suffixes H, O, Q, T; without either the default radix (16) applies.
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/parsed_command.h"

namespace varnok {

// Label to address; the debug-information module implements it.
class SymbolResolver {
public:
    virtual ~SymbolResolver() = default;
    virtual std::optional<std::uint32_t> label_address(std::string_view name) = 0;
};

struct ParameterResult {
    std::int32_t value = 0;
    bool not_evaluated = true;  // word missing, empty or unreadable
    bool error = false;         // set by every failed evaluation; its readers clear it
};

class ParameterEvaluator {
public:
    explicit ParameterEvaluator(SymbolResolver* resolver = nullptr) : resolver_(resolver) {}

    void set_symbol_resolver(SymbolResolver* resolver) { resolver_ = resolver; }
    SymbolResolver* symbol_resolver() const { return resolver_; }

    // Radix of words without prefix or suffix: 16 unless a command asks for 10.
    int default_radix = 16;

    // The shared parameter result, and the one eval_parameter_text fills.
    ParameterResult result;
    ParameterResult text_result;

    // Evaluates token n of the command (2 is the first parameter) into `result`. A token
    // past the count or an empty one leaves the value unchanged, with not_evaluated and
    // error set.
    void eval_command_parameter(const ParsedCommand& command, int n);
    // The same with a radix for this one evaluation (SYNCH and /NCL08SYNC use 10).
    void eval_command_parameter(const ParsedCommand& command, int n, int radix);

    // Evaluates a text the same way into `text_result` (and `result`); returns the error
    // flag.
    bool eval_parameter_text(std::string_view text);
    // eval_parameter_text, leaving `result` as it was.
    bool eval_parameter_text_keep(std::string_view text);

    // The value of one word, or nothing when it is no label and no number.
    std::optional<std::int32_t> evaluate_word(std::string_view word, int radix) const;

private:
    void evaluate_into(std::string_view word, int radix);
    SymbolResolver* resolver_;
};

// The number rules alone (no labels).
std::optional<std::int32_t> parse_parameter_number(std::string_view word, int default_radix);

} // namespace varnok
