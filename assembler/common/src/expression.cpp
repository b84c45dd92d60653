/*
 * Evaluates operand expressions to 32-bit values, with dialect settings deciding details of syntax
 * and the error numbers reported. evaluate() first offers the text to single_term() and otherwise
 * works with two stacks: operands push values, a new operator first applies stacked ones that bind
 * at least as tightly, and open brackets lie among the operators as barriers. Names go through
 * lookup() to the host, numbers through convert_number(). evaluate() stores the context and host
 * pointers that the helpers use, so they must run from within it. The result lands in the slot,
 * and the return value is where scanning stopped.
 */
#include "assembler/common/expression.h"

#include <climits>

namespace varnok::assembler {
namespace {

// Operator stack items: binary operators by their character, plus these.
constexpr char kNegate = 'n';
// '~' has no binary meaning and can stand for itself, while negation needs a code apart from the
// binary '-'.
constexpr char kComplement = '~';

// Higher binds tighter. Bitwise operators and shifts rank with '*', so 4+1&1 is 4+(1&1) = 5.
int precedence(char op) {
    switch (op) {
    case '+':
    case '-': return 1;
    case kNegate:
    case kComplement: return 3;
    case '(':
    case '[':
    case '{': return 0;
    default: return 2;
    }
}

bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_close(char c) { return c == ')' || c == ']' || c == '}'; }
char opening_of(char close) { return close == ')' ? '(' : close == ']' ? '[' : '{'; }

// Takes in hex digits and base suffixes whatever the base, so that a token is cut out whole;
// convert_number() then rejects digits that do not fit.
bool is_number_char(char c) {
    c = upper(c);
    return is_digit(c) || (c >= 'A' && c <= 'F') || c == 'H' || c == 'O' || c == 'Q' || c == 'T';
}

// After a lone "$", these characters mean the location counter rather than a hex number.
bool ends_dollar(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '%':
    case '&':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '<':
    case '>':
    case '^':
    case '|':
    case '}': return true;
    default: return false;
    }
}

// The divisor must not be 0. INT32_MIN / -1 does not fit in 32 bits and is undefined in C++, so it
// is answered here with the wrapped result. Otherwise division truncates toward zero: -7 / 2 is
// -3, remainder -1.
std::int32_t divide(std::int32_t a, std::int32_t b, bool remainder) {
    if (a == INT32_MIN && b == -1) return remainder ? 0 : INT32_MIN;
    return remainder ? a % b : a / b;
}

}  // namespace

// Cuts before folding, as lookup() does, so names that differ only beyond `limit` become the same
// name.
std::string fold_name(std::string_view name, bool case_sensitive, std::size_t limit) {
    std::string out(name.substr(0, limit));
    if (!case_sensitive)
        for (char& c : out) c = upper(c);
    return out;
}

// A prefix wins over a suffix: "10Q" is 2 and "17O" is 15, but "$1H" fails because H is then read
// as a digit. An empty result with `no_digits` set means nothing was left beside the base mark;
// without it, a digit was wrong or the value exceeded 32 bits.
std::optional<std::uint32_t> convert_number(std::string_view token, int default_base, bool& no_digits) {
    no_digits = false;
    int base = default_base;
    if (!token.empty()) {
        switch (token.front()) {
        case '!': base = 10; token.remove_prefix(1); break;
        case '$': base = 16; token.remove_prefix(1); break;
        case '%': base = 2; token.remove_prefix(1); break;
        case '@': base = 8; token.remove_prefix(1); break;
        default:
            switch (upper(token.back())) {
            case 'H': base = 16; token.remove_suffix(1); break;
            case 'O': base = 8; token.remove_suffix(1); break;
            case 'Q': base = 2; token.remove_suffix(1); break;
            case 'T': base = 10; token.remove_suffix(1); break;
            default: break;
            }
        }
    }
    if (token.empty()) {
        no_digits = true;
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : token) {
        c = upper(c);
        int digit = -1;
        if (is_digit(c)) digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so the 64-bit accumulator cannot itself overflow on a long
        // token.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Error number 0 means the dialect has no such error, and the host is not told.
void ExpressionEvaluator::report(int number, std::string_view detail) {
    if (number != 0) host_->report(number, detail);
}

// False when evaluation failed in a way already reported (or marked invalid).
bool ExpressionEvaluator::apply(char op) {
    if (op == kNegate || op == kComplement) {
        if (values_.empty()) return false;
        Value& a = values_.back();
        // Text of more than four characters does not fit a value. Clearing the mark after the
        // report keeps later operators from reporting the same string again.
        if (a.long_string) report(dialect_.err_long_string);
        a.long_string = false;
        // Negated as unsigned, so that INT32_MIN wraps to itself instead of overflowing.
        a.v = op == kNegate ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a.v)) : ~a.v;
        return true;
    }
    if (values_.size() < 2) return false;
    // Copied because the pop destroys it. The left operand stays on the stack and receives the
    // result.
    Value b = values_.back();
    values_.pop_back();
    Value& a = values_.back();
    if (a.long_string || b.long_string) report(dialect_.err_long_string);
    a.long_string = false;
    // Flags of both sides accumulate, and one invalid operand makes the whole result invalid.
    a.flags |= b.flags;
    a.invalid = a.invalid || b.invalid;
    const std::uint32_t ua = static_cast<std::uint32_t>(a.v);
    const std::uint32_t ub = static_cast<std::uint32_t>(b.v);
    std::uint32_t r = 0;
    switch (op) {
    case '+': r = ua + ub; break;
    case '-': r = ua - ub; break;
    case '*': r = ua * ub; break;
    case '&': r = ua & ub; break;
    case '|': r = ua | ub; break;
    case '^': r = ua ^ ub; break;
    // The count is taken modulo 32, since a larger shift is undefined in C++: shifting by 33
    // shifts by 1.
    case '<': r = ua << (ub & 31u); break;
    // A logical shift, as the operand is unsigned: -1>1 gives 0x7FFFFFFF.
    case '>': r = ua >> (ub & 31u); break;
    // This division yields 0 for a zero divisor, without an error.
    case '\\': r = b.v == 0 ? 0u : static_cast<std::uint32_t>(divide(a.v, b.v, false)); break;
    case '/':
    case '%':
        // With a zero divisor r stays 0 and the operator still counts as applied, whether the
        // result is marked invalid or an error is reported.
        if (b.v != 0) {
            r = static_cast<std::uint32_t>(divide(a.v, b.v, op == '%'));
        } else if (dialect_.divide_by_zero_invalid_in_pass1 ? ctx_->pass == 1 : b.invalid) {
            // Not known yet to be a real 0.
            a.invalid = true;
        } else if (op == '/') {
            report(dialect_.err_divide_by_zero, dialect_.divide_detail);
        } else {
            report(dialect_.err_remainder_by_zero, dialect_.remainder_detail);
        }
        break;
    default: return false;
    }
    a.v = static_cast<std::int32_t>(r);
    return true;
}

// Applies stacked operators down to (not including) an opening bracket.
bool ExpressionEvaluator::reduce_to_bracket() {
    // True both on reaching a bracket and on running out of operators; callers tell the two apart
    // by ops_.empty().
    while (!ops_.empty() && !is_open(ops_.back())) {
        if (!apply(ops_.back())) return false;
        ops_.pop_back();
    }
    return true;
}

// Returning `end` counts the rest of the operand as consumed.
std::size_t ExpressionEvaluator::fail(std::size_t end, ExprSlot& slot) {
    slot.invalid = true;
    slot.value = 0;
    return end;
}

// Inside a macro expansion a name may exist in a local form: the name, a colon and the expansion
// number as four hex digits, so LOOP in expansion 26 is LOOP:001A. The dialect decides whether the
// local or the plain form is tried first.
bool ExpressionEvaluator::lookup(std::string_view raw, std::size_t end, FoundSymbol& found) {
    name_.assign(raw.substr(0, ctx_->label_limit));
    if (!ctx_->case_sensitive)
        for (char& c : name_) c = upper(c);
    // The length is measured after the cut to label_limit; a longer name is looked up in its plain
    // form alone.
    const bool local = ctx_->expansion >= 0 && name_.size() <= dialect_.local_name_max;
    if (!local) return host_->find_symbol(name_, found);
    if (!dialect_.local_names_first && host_->find_symbol(name_, found)) return true;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t plain = name_.size();
    name_ += ':';
    for (int shift = 12; shift >= 0; shift -= 4) name_ += kHex[(ctx_->expansion >> shift) & 0xF];
    if (host_->find_symbol(name_, found)) {
        // The host gets the position after the name and the bare suffix, here ":001A".
        host_->local_name_used(end, std::string_view(name_).substr(plain));
        return true;
    }
    // Back to the plain name, which has already been tried unless local names come first.
    name_.resize(plain);
    return dialect_.local_names_first && host_->find_symbol(name_, found);
}

// Most operands are one number or one name: taken here without the operator stacks;
// npos when the operand is anything more.
std::size_t ExpressionEvaluator::single_term(std::string_view text, std::size_t pos, std::size_t end,
                                             ExprSlot& slot) {
    // evaluate() has checked that `pos` is before `end`.
    const char c = text[pos];
    std::size_t q = pos + 1;
    const bool number = is_digit(c) || (c == '$' && q < end && !ends_dollar(text[q]));
    const bool name = !number && dialect_.name_start(c);
    if (!number && !name) return std::string_view::npos;
    if (number) {
        while (q < end && is_number_char(text[q])) ++q;
    } else {
        while (q < end && dialect_.name_char(text[q])) ++q;
    }
    if (q < end) {
        const char next = text[q];
        const bool ends = next == ',' || next == ' ' || next == '\t' ||
                          (dialect_.stop_at_unmatched_close && is_close(next)) ||
                          (dialect_.ends_operand && dialect_.ends_operand(next));
        // Nothing has been reported or stored yet, so evaluate() can parse again from the same
        // position.
        if (!ends) return std::string_view::npos;
    }
    if (number) {
        bool no_digits = false;
        const auto n = convert_number(text.substr(pos, q - pos), ctx_->base, no_digits);
        if (no_digits) report(dialect_.err_no_digits);
        // A bad number leaves the slot invalid with value 0, though its flags still say defined.
        slot.invalid = !n;
        slot.value = n ? static_cast<std::int32_t>(*n) : 0;
        slot.flags = kSymbolDefined;
        return q;
    }
    FoundSymbol found;
    if (lookup(text.substr(pos, q - pos), q, found)) {
        slot.invalid = false;
        slot.value = found.value;
        slot.flags = found.flags;
    } else {
        // The other fields stay as evaluate() reset them.
        slot.unknown_name = true;
    }
    return q;
}

std::size_t ExpressionEvaluator::evaluate(std::string_view text, std::size_t pos, std::size_t end,
                                          const ExprContext& context, ExpressionHost& host, ExprSlot& slot) {
    ctx_ = &context;
    host_ = &host;
    values_.clear();
    ops_.clear();
    slot = ExprSlot{};
    // An empty operand is no error: the slot stays freshly reset and the position does not move.
    if (pos >= end || text[pos] == ',' || is_close(text[pos])) return pos;
    slot.empty = false;
    if (const std::size_t stop = single_term(text, pos, end, slot); stop != std::string_view::npos) return stop;
    const std::size_t start = pos;
    // Operands and operators must alternate. This flag decides how '-', '*', '%' and '$' are read.
    bool expect_operand = true;
    int depth = 0;
    int operands = 0;
    bool any_operator = false;
    std::string_view last_string;
    bool last_was_string = false;
    auto unbalanced = [&](char bracket) {
        switch (bracket) {
        case '(':
        case ')': return dialect_.err_parens;
        case '[':
        case ']': return dialect_.err_brackets;
        default: return dialect_.err_braces;
        }
    };
    while (pos < end) {
        const char c = text[pos];
        if (c == ' ' || c == '\t') {
            // Outside brackets a blank ends the operand.
            if (depth > 0 && dialect_.blanks_in_brackets) {
                ++pos;
                continue;
            }
            break;
        }
        if (expect_operand) {
            if (c == '-') { ops_.push_back(kNegate); any_operator = true; ++pos; continue; }
            if (c == '~' && dialect_.complement) { ops_.push_back(kComplement); any_operator = true; ++pos; continue; }
            // A unary plus is dropped without counting as an operator, so a string after it can
            // still be returned as text.
            if (c == '+') { ++pos; continue; }
            if (is_open(c)) { ops_.push_back(c); ++depth; ++pos; continue; }
            Value v;
            v.flags = kSymbolDefined;
            last_was_string = false;
            // In operand position '%' begins a binary number, elsewhere it is the remainder
            // operator: 7%%11 is 7 % 3 = 1.
            if (is_digit(c) || c == '!' || c == '@' || c == '%' ||
                (c == '$' && !(pos + 1 >= end || ends_dollar(text[pos + 1])))) {
                std::size_t q = pos + 1;
                while (q < end && is_number_char(text[q])) ++q;
                bool no_digits = false;
                auto n = convert_number(text.substr(pos, q - pos), ctx_->base, no_digits);
                if (no_digits) report(dialect_.err_no_digits);
                if (n) {
                    v.v = static_cast<std::int32_t>(*n);
                } else {
                    v.invalid = true;
                }
                pos = q;
            } else if (c == '$' || c == '*') {
                // The location counter. In **2 the first '*' is this value and the second
                // multiplies it.
                v.v = ctx_->location;
                ++pos;
            } else if (c == '\'' || c == '"') {
                // The same quote character must close the string, so the other kind may appear
                // inside. A quote found at or beyond `end` counts as missing.
                const std::size_t close = text.find(c, pos + 1);
                if (close == std::string_view::npos || close >= end) {
                    report(dialect_.err_syntax);
                    return fail(end, slot);
                }
                last_string = text.substr(pos + 1, close - pos - 1);
                std::uint32_t packed = 0;
                // The first character ends up highest: 'AB' becomes 0x4142. Beyond four characters
                // the earlier ones are shifted out.
                for (char ch : last_string) packed = (packed << 8) | static_cast<unsigned char>(ch);
                v.v = static_cast<std::int32_t>(packed);
                // Not an error yet: apply() reports it once an operator uses the string.
                v.long_string = last_string.size() > 4;
                last_was_string = true;
                pos = close + 1;
            } else if (dialect_.name_start(c)) {
                std::size_t q = pos + 1;
                while (q < end && dialect_.name_char(text[q])) ++q;
                FoundSymbol found;
                if (lookup(text.substr(pos, q - pos), q, found)) {
                    v.v = found.value;
                    v.flags = found.flags;
                } else {
                    // Parsing goes on after an unknown name, so syntax errors further along are
                    // still found.
                    v.invalid = true;
                    v.flags = 0;
                    slot.unknown_name = true;
                }
                pos = q;
            } else {
                report(dialect_.err_syntax);
                return fail(end, slot);
            }
            values_.push_back(v);
            ++operands;
            expect_operand = false;
            continue;
        }
        // An operator is expected.
        if (c == ',') break;
        if (depth == 0 && dialect_.ends_operand && dialect_.ends_operand(c)) break;
        if (is_close(c)) {
            // Left for the caller: in "5)" scanning stops at the bracket with the value 5.
            if (depth == 0 && dialect_.stop_at_unmatched_close) break;
            if (!reduce_to_bracket()) return fail(end, slot);
            if (ops_.empty()) {
                report(unbalanced(c));
                return fail(end, slot);
            }
            if (dialect_.brackets_match_kind && ops_.back() != opening_of(c)) {
                // The number reported belongs to the opening bracket, so "(1]" gives the
                // parentheses error.
                report(unbalanced(ops_.back()));
                return fail(end, slot);
            }
            // expect_operand stays false: the finished group stands as one operand, and an
            // operator must follow.
            ops_.pop_back();
            --depth;
            ++pos;
            continue;
        }
        switch (c) {
        case '\\':
            if (!dialect_.safe_divide) {
                report(dialect_.err_syntax);
                return fail(end, slot);
            }
            [[fallthrough]];
        case '+': case '-': case '*': case '/': case '%':
        case '&': case '|': case '^': case '<': case '>': {
            const int p = precedence(c);
            // Equal precedence is applied too, which makes operators group from the left: 10-4-3
            // is (10-4)-3 = 3.
            while (!ops_.empty() && !is_open(ops_.back()) && precedence(ops_.back()) >= p) {
                if (!apply(ops_.back())) return fail(end, slot);
                ops_.pop_back();
            }
            ops_.push_back(c);
            any_operator = true;
            expect_operand = true;
            ++pos;
            continue;
        }
        default:
            report(dialect_.err_syntax);
            return fail(end, slot);
        }
    }
    if (expect_operand) {
        // A trailing operator or an empty group.
        report(dialect_.err_syntax);
        return fail(end, slot);
    }
    if (!reduce_to_bracket()) return fail(end, slot);
    // What remains is a bracket that was not closed, such as the '(' of "(1+2".
    if (!ops_.empty()) {
        report(unbalanced(ops_.back()));
        return fail(end, slot);
    }
    if (values_.size() != 1) {
        report(dialect_.err_syntax);
        return fail(end, slot);
    }
    const Value& v = values_.back();
    slot.value = v.v;
    slot.flags = v.flags;
    slot.invalid = v.invalid;
    // A lone string, even in brackets, is returned as text beside its packed value.
    if (operands == 1 && !any_operator && last_was_string && start < pos) {
        slot.is_string = true;
        slot.text.assign(last_string);
    }
    return pos;
}

}  // namespace varnok::assembler
