#pragma once
// Operand expressions: numbers in four bases, character constants, symbols, the location
// counter, and eleven binary operators on signed 32-bit values.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::asm08 {

inline constexpr std::uint8_t kSymbolDefined = 0x01;  // a defined absolute value
inline constexpr std::uint8_t kSymbolEqu = 0x08;      // value given by EQU

struct CrossReference {
    std::uint32_t line = 0;  // source line number of the listing
    char mark = ' ';         // '*' defining line, ' ' a use
};

struct Symbol {
    std::int32_t value = 0;
    std::uint8_t flags = kSymbolDefined;
    std::vector<CrossReference> references;  // in the order made
};

// Ordered by name in byte order, which is also the listing order.
using SymbolTable = std::map<std::string, Symbol, std::less<>>;

// One evaluated operand.
struct ExprSlot {
    std::int32_t value = 0;
    std::uint8_t flags = 0;
    bool invalid = true;      // undefined symbol, bad number, unusable syntax, or empty
    bool empty = true;        // nothing was written for the operand
    bool is_string = false;   // the operand was one character constant alone
    std::string text;         // that constant's characters
};

// What the evaluator needs from the run.
class ExpressionHost {
public:
    virtual ~ExpressionHost() = default;
    // The symbol of that exact name, or nullptr; may record a cross-reference.
    virtual const Symbol* find_symbol(const std::string& name) = 0;
    // Reports an error number; throws when the error ends the run.
    virtual void report(int error_number) = 0;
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
// overflow; `no_digits` is set when nothing is left to convert (error 83).
std::optional<std::uint32_t> convert_number(std::string_view token, int default_base, bool& no_digits);

// Evaluates the operand starting at `pos` within `text[0, end)`; returns the position
// where it stopped (a ",", a blank outside brackets, or `end`).
std::size_t evaluate_operand(std::string_view text, std::size_t pos, std::size_t end,
                             const ExprContext& context, ExpressionHost& host, ExprSlot& slot);

// A name as the run reads it: case folded unless case sensitive, cut to the limit.
std::string fold_name(std::string_view name, bool case_sensitive, std::size_t limit);

inline bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '?';
}
inline bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '!' || c == '$' || c == '@';
}
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace varnok::asm08
