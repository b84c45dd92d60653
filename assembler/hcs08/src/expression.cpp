#include "assembler/hcs08/expression.h"

#include <climits>

#include "assembler/hcs08/messages.h"

namespace varnok::asm08 {
namespace {

struct Value {
    std::int32_t v = 0;
    std::uint8_t flags = 0;
    bool invalid = false;
    bool long_string = false;  // a character constant of more than 4 characters
};

// Operator stack items: binary operators by their character, plus these.
constexpr char kNegate = 'n';
constexpr char kComplement = '~';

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

int unbalanced_error(char bracket) {
    switch (bracket) {
    case '(':
    case ')': return kErrParens;
    case '[':
    case ']': return kErrBrackets;
    default: return kErrBraces;
    }
}

char opening_of(char close) { return close == ')' ? '(' : close == ']' ? '[' : '{'; }

bool is_number_char(char c) {
    c = upper(c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'H' || c == 'O' || c == 'Q' || c == 'T';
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

class Evaluator {
public:
    Evaluator(const ExprContext& ctx, ExpressionHost& host) : ctx_(ctx), host_(host) {}

    // False when evaluation failed in a way already reported (or marked invalid).
    bool apply(char op) {
        if (op == kNegate || op == kComplement) {
            if (values_.empty()) return false;
            Value& a = values_.back();
            if (a.long_string) host_.report(kErrStringLength);
            a.long_string = false;
            a.v = op == kNegate ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a.v)) : ~a.v;
            return true;
        }
        if (values_.size() < 2) return false;
        Value b = values_.back();
        values_.pop_back();
        Value& a = values_.back();
        if (a.long_string || b.long_string) host_.report(kErrStringLength);
        a.long_string = false;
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
        case '<': r = ua << (ub & 31u); break;
        case '>': r = ua >> (ub & 31u); break;
        case '\\':
            r = b.v == 0 ? 0u : static_cast<std::uint32_t>(divide(a.v, b.v, false));
            break;
        case '/':
        case '%':
            if (b.v == 0) {
                if (ctx_.pass == 2) {
                    host_.report(kErrDivideByZero);
                } else {
                    a.invalid = true;
                }
                r = 0;
            } else {
                r = static_cast<std::uint32_t>(divide(a.v, b.v, op == '%'));
            }
            break;
        default: return false;
        }
        a.v = static_cast<std::int32_t>(r);
        return true;
    }

    static std::int32_t divide(std::int32_t a, std::int32_t b, bool remainder) {
        if (a == INT32_MIN && b == -1) return remainder ? 0 : INT32_MIN;
        return remainder ? a % b : a / b;
    }

    // Applies stacked operators down to (not including) an opening bracket.
    bool reduce_to_bracket() {
        while (!ops_.empty() && !is_open(ops_.back())) {
            if (!apply(ops_.back())) return false;
            ops_.pop_back();
        }
        return true;
    }

    std::size_t run(std::string_view text, std::size_t pos, std::size_t end, ExprSlot& slot) {
        slot = ExprSlot{};
        if (pos >= end || text[pos] == ',' || text[pos] == ')' || text[pos] == ']' || text[pos] == '}')
            return pos;
        slot.empty = false;
        const std::size_t start = pos;
        bool expect_operand = true;
        int depth = 0;
        int operands = 0;
        bool any_operator = false;
        std::string last_string;
        bool last_was_string = false;
        while (pos < end) {
            const char c = text[pos];
            if (c == ' ' || c == '\t') {
                if (depth > 0) {
                    ++pos;
                    continue;
                }
                break;
            }
            if (expect_operand) {
                if (c == '-') { ops_.push_back(kNegate); any_operator = true; ++pos; continue; }
                if (c == '~') { ops_.push_back(kComplement); any_operator = true; ++pos; continue; }
                if (c == '+') { ++pos; continue; }
                if (is_open(c)) { ops_.push_back(c); ++depth; ++pos; continue; }
                Value v;
                v.flags = kSymbolDefined;
                last_was_string = false;
                if ((c >= '0' && c <= '9') || c == '!' || c == '@' || c == '%' ||
                    (c == '$' && !(pos + 1 >= end || ends_dollar(text[pos + 1])))) {
                    std::size_t q = pos + 1;
                    while (q < end && is_number_char(text[q])) ++q;
                    std::string token(text.substr(pos, q - pos));
                    for (char& ch : token) ch = upper(ch);
                    bool no_digits = false;
                    auto n = convert_number(token, ctx_.base, no_digits);
                    if (no_digits) host_.report(kErrNoDigits);
                    if (n) {
                        v.v = static_cast<std::int32_t>(*n);
                    } else {
                        v.invalid = true;
                    }
                    pos = q;
                } else if (c == '$' || c == '*') {
                    v.v = ctx_.location;
                    ++pos;
                } else if (c == '\'' || c == '"') {
                    const std::size_t close = text.find(c, pos + 1);
                    if (close == std::string_view::npos || close >= end) {
                        host_.report(kErrExpression);
                        return fail(end, slot);
                    }
                    last_string.assign(text.substr(pos + 1, close - pos - 1));
                    std::uint32_t packed = 0;
                    for (char ch : last_string) packed = (packed << 8) | static_cast<unsigned char>(ch);
                    v.v = static_cast<std::int32_t>(packed);
                    v.long_string = last_string.size() > 4;
                    last_was_string = true;
                    pos = close + 1;
                } else if (is_name_start(c)) {
                    std::size_t q = pos + 1;
                    while (q < end && is_name_char(text[q])) ++q;
                    const Symbol* sym = lookup(text.substr(pos, q - pos), q);
                    if (sym) {
                        v.v = sym->value;
                        v.flags = sym->flags;
                    } else {
                        v.invalid = true;
                        v.flags = 0;
                    }
                    pos = q;
                } else {
                    host_.report(kErrExpression);
                    return fail(end, slot);
                }
                values_.push_back(v);
                ++operands;
                expect_operand = false;
                continue;
            }
            // An operator is expected.
            if (c == ',') break;
            if (c == ')' || c == ']' || c == '}') {
                if (!reduce_to_bracket()) return fail(end, slot);
                if (ops_.empty()) {
                    host_.report(unbalanced_error(c));
                    return fail(end, slot);
                }
                if (ops_.back() != opening_of(c)) {
                    host_.report(unbalanced_error(ops_.back()));
                    return fail(end, slot);
                }
                ops_.pop_back();
                --depth;
                ++pos;
                continue;
            }
            switch (c) {
            case '+': case '-': case '*': case '/': case '%': case '\\':
            case '&': case '|': case '^': case '<': case '>': {
                const int p = precedence(c);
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
                host_.report(kErrExpression);
                return fail(end, slot);
            }
        }
        if (expect_operand) {
            // A trailing operator or an empty group.
            host_.report(kErrExpression);
            return fail(end, slot);
        }
        if (!reduce_to_bracket()) return fail(end, slot);
        if (!ops_.empty()) {
            host_.report(unbalanced_error(ops_.back()));
            return fail(end, slot);
        }
        if (values_.size() != 1) {
            host_.report(kErrExpression);
            return fail(end, slot);
        }
        const Value& v = values_.back();
        slot.value = v.v;
        slot.flags = v.flags;
        slot.invalid = v.invalid;
        if (operands == 1 && !any_operator && last_was_string && start < pos) {
            slot.is_string = true;
            slot.text = std::move(last_string);
        }
        return pos;
    }

private:
    std::size_t fail(std::size_t end, ExprSlot& slot) {
        slot.invalid = true;
        slot.value = 0;
        return end;
    }

    const Symbol* lookup(std::string_view raw, std::size_t end) {
        std::string name = fold_name(raw, ctx_.case_sensitive, ctx_.label_limit);
        if (ctx_.expansion >= 0 && name.size() < 251) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const std::size_t plain = name.size();
            name += ':';
            for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(ctx_.expansion >> shift) & 0xF];
            if (const Symbol* s = host_.find_symbol(name)) {
                host_.local_name_used(end, std::string_view(name).substr(plain));
                return s;
            }
            name.resize(plain);
        }
        return host_.find_symbol(name);
    }

    const ExprContext& ctx_;
    ExpressionHost& host_;
    std::vector<Value> values_;
    std::vector<char> ops_;
};

}  // namespace

std::string fold_name(std::string_view name, bool case_sensitive, std::size_t limit) {
    std::string out(name.substr(0, limit));
    if (!case_sensitive)
        for (char& c : out) c = upper(c);
    return out;
}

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
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::size_t evaluate_operand(std::string_view text, std::size_t pos, std::size_t end,
                             const ExprContext& context, ExpressionHost& host, ExprSlot& slot) {
    Evaluator e(context, host);
    return e.run(text, pos, end, slot);
}

}  // namespace varnok::asm08
