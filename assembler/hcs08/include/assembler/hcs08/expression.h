#pragma once
// The HCS08 language's operand expressions: the shared evaluator with this language's
// dialect (the "~" and "\" operators, brackets of matching kinds, macro-local names
// first), over a symbol table with flags and cross-references.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/common/expression.h"

namespace varnok::asm08 {

using assembler::convert_number;
using assembler::ExprContext;
using assembler::ExprSlot;
using assembler::fold_name;
using assembler::kSymbolDefined;
using assembler::kSymbolEqu;
using assembler::upper;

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

inline bool is_name_start(char c) { return assembler::is_letter(c) || c == '_' || c == '?'; }
inline bool is_name_char(char c) {
    return is_name_start(c) || assembler::is_digit(c) || c == '.' || c == '!' || c == '$' || c == '@';
}

// The evaluator set up for this language; one per run.
class Expressions {
public:
    Expressions();
    // Evaluates the operand starting at `pos` within `text[0, end)`; returns the position
    // where it stopped (a ",", a blank outside brackets, or `end`).
    std::size_t evaluate(std::string_view text, std::size_t pos, std::size_t end, const ExprContext& context,
                         ExpressionHost& host, ExprSlot& slot);

private:
    assembler::ExpressionEvaluator evaluator_;
};

// The same with an evaluator of its own.
std::size_t evaluate_operand(std::string_view text, std::size_t pos, std::size_t end,
                             const ExprContext& context, ExpressionHost& host, ExprSlot& slot);

}  // namespace varnok::asm08
