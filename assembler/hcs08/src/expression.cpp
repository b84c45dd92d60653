/*
 * Connects the shared expression evaluator to this assembler. A dialect supplies the name rules
 * and error numbers, and an adapter passes symbol lookups, errors and macro-local name notices on
 * to the host the caller gives. The adapter is built anew for each evaluation, so only the
 * evaluator itself is kept from one operand to the next.
 */
#include "assembler/hcs08/expression.h"

#include "assembler/hcs08/messages.h"

namespace varnok::asm08 {
namespace {

assembler::ExprDialect make_dialect() {
    assembler::ExprDialect d;
    d.name_start = is_name_start;
    d.name_char = is_name_char;
    d.err_syntax = kErrExpression;
    d.err_parens = kErrParens;
    d.err_brackets = kErrBrackets;
    d.err_braces = kErrBraces;
    d.err_long_string = kErrStringLength;
    d.err_no_digits = kErrNoDigits;
    d.err_divide_by_zero = kErrDivideByZero;
    // A remainder by zero reports the same number as a division by zero, 49.
    d.err_remainder_by_zero = kErrDivideByZero;
    return d;
}

const assembler::ExprDialect kDialect = make_dialect();

// The shared evaluator's view of this language's symbol table and error routine.
class HostAdapter final : public assembler::ExpressionHost {
public:
    explicit HostAdapter(asm08::ExpressionHost& host) : host_(host) {}
    bool find_symbol(std::string_view name, assembler::FoundSymbol& found) override {
        // The host takes a std::string, so the view is copied into a member whose storage later
        // lookups through the same adapter can reuse.
        key_.assign(name);
        const Symbol* s = host_.find_symbol(key_);
        if (!s) return false;
        found.value = s->value;
        found.flags = s->flags;
        return true;
    }
    void report(int number, std::string_view) override { host_.report(number); }
    void local_name_used(std::size_t end, std::string_view suffix) override { host_.local_name_used(end, suffix); }

private:
    asm08::ExpressionHost& host_;
    std::string key_;
};

}  // namespace

Expressions::Expressions() : evaluator_(kDialect) {}

std::size_t Expressions::evaluate(std::string_view text, std::size_t pos, std::size_t end,
                                  const ExprContext& context, ExpressionHost& host, ExprSlot& slot) {
    HostAdapter adapter(host);
    return evaluator_.evaluate(text, pos, end, context, adapter, slot);
}

std::size_t evaluate_operand(std::string_view text, std::size_t pos, std::size_t end,
                             const ExprContext& context, ExpressionHost& host, ExprSlot& slot) {
    // Sets up a complete evaluator for this one call; a caller with many operands saves that by
    // keeping an Expressions object.
    Expressions e;
    return e.evaluate(text, pos, end, context, host, slot);
}

}  // namespace varnok::asm08
