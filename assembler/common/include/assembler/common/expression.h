#pragma once
// Operand expressions of both assemblers: numbers in four bases, character constants,
// symbols, the location counter, and binary operators on signed 32-bit values. Where the
// two languages differ (operators, brackets, blanks, errors, macro-local names) the
// dialect says which way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace varnok::assembler {

inline constexpr std::uint8_t kSymbolDefined = 0x01;  // a defined absolute value
inline constexpr std::uint8_t kSymbolEqu = 0x08;      // value given by EQU

constexpr char upper(char c) { return text::to_upper(c); }
using text::is_digit;
using text::is_letter;

struct ExprDialect {
    // Characters of a name: its first one, and the ones that may follow.
    bool (*name_start)(char) = nullptr;
    bool (*name_char)(char) = nullptr;
    bool complement = true;             // "~" complements
    bool safe_divide = true;            // "\" divides, giving 0 for a divisor of 0
    bool blanks_in_brackets = true;     // blanks are skipped inside brackets (else they end the operand)
    bool brackets_match_kind = true;    // ")" must close "(" (else any bracket closes any)
    bool stop_at_unmatched_close = false;  // a closing bracket without partner ends the operand
    bool (*ends_operand)(char) = nullptr;  // where an operator is due, such a character ends the operand
    bool local_names_first = true;      // in a macro expansion the local name is tried first
    std::size_t local_name_max = 250;   // longest name that gets a local lookup
    // Division or remainder by 0 in pass 1 marks the operand invalid (pass 2 reports it);
    // otherwise it is reported in either pass once the divisor is known.
    bool divide_by_zero_invalid_in_pass1 = true;
    // Error numbers; 0 where the language has none (the operand is then just invalid).
    int err_syntax = 0;          // unusable text, operands and operators out of step
    int err_parens = 0, err_brackets = 0, err_braces = 0;
    int err_long_string = 0;     // a character constant of more than 4 characters used with an operator
    int err_no_digits = 0;
    int err_divide_by_zero = 0, err_remainder_by_zero = 0;
    std::string_view divide_detail, remainder_detail;  // texts that go with those errors
};

// One evaluated operand.
struct ExprSlot {
    std::int32_t value = 0;
    std::uint8_t flags = 0;
    bool invalid = true;      // undefined symbol, bad number, unusable syntax, or empty
    bool empty = true;        // nothing was written for the operand
    bool unknown_name = false;  // a name in it is not a symbol
    bool is_string = false;   // the operand was one character constant alone
    std::string text;         // that constant's characters
};

struct FoundSymbol {
    std::int32_t value = 0;
    std::uint8_t flags = kSymbolDefined;
};

// What the evaluator needs from the run.
class ExpressionHost {
public:
    virtual ~ExpressionHost() = default;
    // The symbol of that exact name; may record a cross-reference.
    virtual bool find_symbol(std::string_view name, FoundSymbol& found) = 0;
    // Reports an error number (with its detail text, when the language has one); throws
    // when the error ends the run.
    virtual void report(int error_number, std::string_view detail) = 0;
    // A name ending at `end` in the text resolved to its macro-local form: the name with
    // `suffix` appended.
    virtual void local_name_used(std::size_t /*end*/, std::string_view /*suffix*/) {}
};

struct ExprContext {
    std::int32_t location = 0;     // the line address ("*" and "$")
    int pass = 1;
    int base = 16;                 // default number base
    bool case_sensitive = false;
    std::size_t label_limit = 255;
    int expansion = -1;            // macro expansion number for local names, -1 outside
};

// Converts a number token ("!10", "$1F", "1FH", "%101", "17O", ...). nullopt: bad digit or
// overflow; `no_digits` is set when nothing is left to convert.
std::optional<std::uint32_t> convert_number(std::string_view token, int default_base, bool& no_digits);

// A name as the run reads it: case folded unless case sensitive, cut to the limit.
std::string fold_name(std::string_view name, bool case_sensitive, std::size_t limit);

// Evaluates operands; one per run, so its stacks are reused from operand to operand.
class ExpressionEvaluator {
public:
    explicit ExpressionEvaluator(const ExprDialect& dialect) : dialect_(dialect) {}

    // Evaluates the operand starting at `pos` within `text[0, end)`; returns the position
    // where it stopped (a ",", a blank outside brackets, or `end`).
    std::size_t evaluate(std::string_view text, std::size_t pos, std::size_t end, const ExprContext& context,
                         ExpressionHost& host, ExprSlot& slot);

    const ExprDialect& dialect() const { return dialect_; }

private:
    struct Value {
        std::int32_t v = 0;
        std::uint8_t flags = 0;
        bool invalid = false;
        bool long_string = false;  // a character constant of more than 4 characters
    };
    std::size_t single_term(std::string_view text, std::size_t pos, std::size_t end, ExprSlot& slot);
    bool apply(char op);
    bool reduce_to_bracket();
    bool lookup(std::string_view raw, std::size_t end, FoundSymbol& found);
    std::size_t fail(std::size_t end, ExprSlot& slot);
    void report(int number, std::string_view detail = {});

    const ExprDialect& dialect_;
    const ExprContext* ctx_ = nullptr;
    ExpressionHost* host_ = nullptr;
    std::vector<Value> values_;
    std::vector<char> ops_;
    std::string name_;
};

}  // namespace varnok::assembler
