/*
 * Evaluates C-like variable expressions built from names, parentheses, "*", "&", "." and "->". The
 * text is scanned once, with names pushed on an operand stack and operators on an operator stack;
 * apply() then takes one operator at a time and folds its result into the top operand. Names are
 * looked up late, when an operator needs them or at the end, because the right side of "." is a
 * member and not a symbol. Both stacks live for one call, and the single operand left over fills
 * the VariableResult.
 */
#include "debuginfo/variable_expression.h"

#include <memory>
#include <vector>

#include "debuginfo/store.h"
#include "debuginfo/symbol_lookup.h"
#include "base/session_state.h"

namespace varnok::debuginfo {

namespace {

// Starts as a bare token; st means nothing until a lookup has filled it. Applied operators rewrite
// name, so it ends up as the text of the whole expression.
struct Operand {
    std::string name;
    EvaluationState st;
    bool resolved = false;
};

// Binding strength of an operator already on the stack, compared with that of the arriving one. A
// waiting "*" has 13 against 14 for an arriving ".", so "*s.p" takes the member first; a waiting
// "." has 14 and is applied at once, so "a.b.c" groups from the left.
int stack_precedence(std::string_view op) {
    if (op == "(") return -1;
    if (op == ")") return 0;
    if (op == "*" || op == "&") return 13;
    if (op == "->" || op == ".") return 14;
    return -100;
}
int arriving_precedence(std::string_view op) {
    if (op == "(") return 15;
    if (op == ")") return 0;
    if (op == "*" || op == "&") return 14;
    if (op == "->" || op == ".") return 14;
    return -100;
}

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '[' ||
           c == ']';
}
// '[' and ']' are absent, so "arr[2]" stays one token. '+' and '/' end a name, but the scanner has
// no branch for them and rejects the expression.
bool ends_name(char c) {
    return c == '(' || c == ')' || c == '.' || c == '-' || c == '*' || c == '&' || c == ' ' || c == '+' || c == '/';
}

class Evaluation {
public:
    Evaluation(SymbolLookup& l, std::uint32_t scope, VariableResult& out) : l_(l), scope_(scope), out_(out) {}
    std::vector<std::string> ops;
    std::vector<Operand> operands;

    // An operand that is already resolved must not be looked up again, as that would discard what
    // earlier operators did to its state. A failed lookup passes its scope flag on to the caller's
    // result.
    bool resolve(Operand& x) {
        if (x.resolved) return true;
        EvaluationState st;
        if (!l_.lookup_symbol_saved(x.name, scope_, st)) {
            out_.out_of_scope = st.out_of_scope;
            return false;
        }
        x.st = st;
        x.resolved = true;
        return true;
    }

    bool has_record_of(const Operand& x, std::initializer_list<std::int32_t> kinds) {
        if (!x.st.type_record) return false;
        for (auto k : kinds)
            if (x.st.type_record->kind == k) return true;
        return false;
    }

    // Pops one operator and applies it to the top operand, or to the top two for a member access.
    // False ends the whole evaluation, so operands may be left half changed.
    bool apply() {
        if (ops.empty()) return false;
        std::string op = ops.back();
        ops.pop_back();
        if (op == "*" || op == "&") {
            if (operands.empty()) return false;
            Operand& x = operands.back();
            if (!resolve(x)) return false;
            if (!x.st.symbol) return false;
            if (op == "&") {
                // Value and type stay: the value already is the location that "*" would read from.
                x.name = "&" + x.name;
                x.st.symbol_kind = 1;
                return true;
            }
            if (!has_record_of(x, {kind::small_pointer, kind::large_pointer})) return false;
            const bool large = x.st.type_record->kind == kind::large_pointer;
            const DebugTypeRecord* pointed = nullptr;
            if (!l_.find_debug_type(x.st.type_record->more.pointed_type, pointed)) return false;
            std::uint8_t cls = x.st.symbol->attribute;
            // The old value is where the pointer is stored, so it is read before being replaced. A
            // pointer at 0x300 holding 0x200 gives v = 0x200.
            std::uint32_t v = l_.read_pointer_value(large, cls, x.st.value);
            x.name = "*" + x.name;
            x.st.type_record = pointed;
            x.st.type_number = pointed->kind;
            x.st.value = v;
            if (x.st.result_class == 2) x.st.result_class = 8;
            return true;
        }
        if (op == "." || op == "->") {
            if (operands.size() < 2) return false;
            // The right operand is not looked up as a symbol; its name is searched in the record
            // of s.
            Operand m = operands.back();
            Operand& s = operands[operands.size() - 2];
            if (!resolve(s)) return false;
            // For "." the location of s is the base; "->" replaces it with the address read from
            // the pointer.
            std::uint32_t base = s.st.value;
            if (op == "->") {
                if (!has_record_of(s, {kind::small_pointer, kind::large_pointer})) return false;
                const bool large = s.st.type_record->kind == kind::large_pointer;
                const DebugTypeRecord* pointed = nullptr;
                if (!l_.find_debug_type(s.st.type_record->more.pointed_type, pointed)) return false;
                s.st.type_record = pointed;
                if (!s.st.symbol) return false;
                std::uint8_t cls = s.st.symbol->attribute;
                base = l_.read_pointer_value(large, cls, s.st.value);
                if (s.st.result_class == 2) s.st.result_class = 8;
            }
            if (!has_record_of(s, {kind::structure, kind::union_type}) || !s.st.symbol) return false;
            const DebugMoreRecord& more = s.st.type_record->more;
            // "arr[2]" searches for "arr"; without '[' find returns npos and the whole name is
            // kept.
            std::string_view member = std::string_view(m.name).substr(0, m.name.find('['));
            std::size_t i = 0;
            while (i < more.names.size() && more.names[i] != member) ++i;
            if (i >= more.names.size() || i >= more.member_types.size()) return false;
            Operand r;
            // "*p" and "b" must give "(*p).b", since "*p.b" would mean *(p.b).
            r.name = (s.name.starts_with("*") ? "(" + s.name + ")" : s.name) + op + m.name;
            // The member inherits the symbol of s, which later operators on the result require.
            r.st = s.st;
            r.st.type_record = nullptr;
            r.st.type_number = 0;
            r.resolved = true;
            if (s.st.type_record->kind == kind::structure) {
                if (i >= more.member_locations.size()) return false;
                auto v = l_.member_location(more.member_locations[i], base, s.st.symbol);
                if (!v) return false;
                r.st.value = *v;
            } else {
                // Union members all start at the union's own address.
                r.st.value = base;
            }
            const DebugTypeRecord* mt = nullptr;
            const auto member_type = static_cast<std::int32_t>(more.member_types[i]);
            // Numbers up to 255 are kept as they are with a null type_record; larger ones must
            // have a record, whose kind becomes the type number.
            if (member_type > 255) {
                if (!l_.find_debug_type(member_type, mt)) return false;
                r.st.type_record = mt;
                r.st.type_number = mt->kind;
            } else {
                r.st.type_number = member_type;
            }
            // The index parts of the member token.
            if (m.name.find('[') != std::string::npos) {
                // The whole token is evaluated with the member's location and type as the starting
                // state.
                EvaluationState st = r.st;
                st.more = mt ? &mt->more : nullptr;
                st.type_number = mt ? mt->kind : member_type;
                if (!l_.eval_symbol_expression_saved(m.name, scope_, st)) return false;
                r.st.value = st.value;
                r.st.type_number = st.type_number;
                r.st.type_record = st.type_record;
                r.st.result_class = st.result_class;
            }
            // s refers into the vector, so the two operands are replaced by r only now.
            operands.pop_back();
            operands.back() = std::move(r);
            return true;
        }
        return false;  // "(" left over or an unknown operator
    }

private:
    SymbolLookup& l_;
    std::uint32_t scope_;
    VariableResult& out_;
};

}  // namespace

VariableEvaluator::VariableEvaluator(SymbolLookup& lookup, std::function<std::uint32_t()> program_counter)
    : lookup_(lookup), pc_(std::move(program_counter)) {}

// In "(*p).b" the ")" applies "*" to p and drops the "(", then the end of the text applies "." to
// "*p" and b. Apart from text and out_of_scope, the fields of out are written only on success.
bool VariableEvaluator::eval_variable_expression(std::string_view e, VariableResult& out, std::size_t max_len) {
    if (e.empty()) return false;
    out.text.clear();
    try {
        Evaluation ev(lookup_, pc_ ? pc_() : 0, out);
        std::size_t i = 0;
        while (i < e.size()) {
            const char c = e[i];
            if (c == ' ') {
                ++i;
            } else if (c == '&' || c == '*') {
                // Prefix operators are pushed without comparison because their operand has not
                // been read yet; in "**p" the inner "*" is applied first.
                ev.ops.emplace_back(1, c);
                ++i;
            } else if (c == '(') {
                if (i + 1 >= e.size() || e[i + 1] == ')' || e[i + 1] == '.' || e.substr(i + 1, 2) == "->") return false;
                ev.ops.emplace_back("(");
                ++i;
            } else if (c == ')') {
                // Reduces back to the matching "("; running out of operators means there is none.
                while (!ev.ops.empty() && ev.ops.back() != "(")
                    if (!ev.apply()) return false;
                if (ev.ops.empty()) return false;
                ev.ops.pop_back();
                ++i;
            } else if (c == '-' || c == '.') {
                if (c == '-' && (i + 1 >= e.size() || e[i + 1] != '>')) return false;
                std::string op = c == '-' ? "->" : ".";
                while (!ev.ops.empty() && stack_precedence(ev.ops.back()) >= arriving_precedence(op))
                    if (!ev.apply()) return false;
                ev.ops.push_back(op);
                i += op.size();
            } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
                std::size_t j = i;
                while (j < e.size() && !ends_name(e[j])) {
                    if (!is_name_char(e[j])) return false;
                    ++j;
                }
                ev.operands.push_back(Operand{std::string(e.substr(i, j - i)), {}, false});
                i = j;
            } else {
                return false;
            }
        }
        // An unclosed "(" is still on the stack here and makes apply() fail.
        while (!ev.ops.empty())
            if (!ev.apply()) return false;
        // "a b" and "a*b" leave two operands, since "*" takes only b; blanks alone leave none.
        if (ev.operands.size() != 1) return false;
        Operand& x = ev.operands.back();
        // A lone name has met no operator and is looked up here.
        if (!x.resolved) {
            EvaluationState st;
            if (!lookup_.lookup_symbol_saved(x.name, pc_ ? pc_() : 0, st)) {
                out.out_of_scope = st.out_of_scope;
                return false;
            }
            x.st = st;
        }
        std::string text = build_line_ ? build_line_(x.name, static_cast<std::uint32_t>(x.st.type_number),
                                                     x.st.type_record, x.st.result_class, x.st.symbol_kind, x.st.value)
                                       : x.name;
        // The cut comes before a leading 0x05 is dropped, so such a text ends up shorter than
        // max_len.
        text = text.substr(0, std::min(text.size(), max_len));
        if (!text.empty() && text.front() == '\x05') text.erase(0, 1);
        out.text = text;
        out.symbol = x.st.symbol;
        out.type_record = x.st.type_record;
        out.type_number = static_cast<std::uint32_t>(x.st.type_number);
        out.value = x.st.value;
        out.location_class = x.st.location_class;
        out.result_class = x.st.result_class;
        out.symbol_kind = x.st.symbol_kind;
        out.out_of_scope = x.st.out_of_scope;
        return true;
    } catch (const CommandException& ex) {
        // Ending the whole session must not be swallowed by an evaluation.
        if (ex.what() == kExitingApplication) throw;
        out.text.clear();
        return false;
    }
}

}  // namespace varnok::debuginfo
