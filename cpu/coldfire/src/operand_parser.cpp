// The operand grammar both ColdFire assemblers read, in the two dialects of operands.h.
#include "cpu/coldfire/operands.h"

#include <array>
#include <utility>

#include "platform/text.h"

namespace varnok::coldfire {

// A "&" mask disqualifies an operand here even when its form belongs to the source or immediate
// set, so callers need no separate test of masked.
bool cf_is_effective_address(const CfOperand& o) {
    return (form_bit(o.form) & (forms::kSource | forms::kImm)) != 0 && !o.masked;
}

// Upper-cases the first end characters, or the whole text if end lies beyond it. Each character
// gives one character, so an index into up_ is also an index into text, and the positions
// exchanged with values_ depend on that.
CfOperandParser::CfOperandParser(std::string_view text, std::size_t end, CfDialect dialect, CfValueReader& values,
                                 std::uint32_t address)
    : dialect_(dialect), values_(values), address_(address) {
    const std::size_t n = end < text.size() ? end : text.size();
    up_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) up_ += text::to_upper(text[i]);
}

// Lower case needs no test because up_ is already upper-cased. A "." is not a word character, so
// the register name in "D0.L" still counts as complete.
bool CfOperandParser::word_char(std::size_t i) const {
    const char c = at(i);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Writes reg only on success, and looks at two characters only: "D8" fails, but "D01" matches as
// D0. What may follow is for the caller to check.
bool CfOperandParser::register_at(std::size_t i, char letter, int& reg) const {
    if (at(i) != letter || at(i + 1) < '0' || at(i + 1) > '7') return false;
    reg = at(i + 1) - '0';
    return true;
}

// Numbers both banks in one range, D0-D7 as 0-7 and A0-A7 as 8-15, so "A3" gives 11. Callers split
// it again with r & 7 and r >= 8.
bool CfOperandParser::any_register_at(std::size_t i, int& reg16) const {
    int r;
    if (register_at(i, 'D', r)) { reg16 = r; return true; }
    if (register_at(i, 'A', r)) { reg16 = 8 + r; return true; }
    return false;
}

bool CfOperandParser::whole_register_at(std::size_t i, int& reg16) const {
    return any_register_at(i, reg16) && !word_char(i + 2);
}

// The length test comes first, so a name cut off by the end of the text does not match. The last
// test keeps "SR" from matching the start of a longer word such as "SRC".
bool CfOperandParser::whole_word_at(std::size_t i, std::string_view w) const {
    return i + w.size() <= up_.size() && word_at(i, w) && !word_char(i + w.size());
}

// Reads an index register, its optional size and scale, and the closing ")". From "D1.L*4)" it
// sets reg2 to 1 and index_scale to 2, and moves i on by 7. On failure i stays put but index_scale
// may already be written, so callers must drop op, as they do by returning unknown().
bool CfOperandParser::index_at(std::size_t& i, CfOperand& op, bool word_ok) const {
    int reg;
    // The cross assembler's register name ends like a name; either way a letter or digit
    // after it leaves no ")" where one must be.
    if (!(dialect_ == CfDialect::kAssembler ? whole_register_at(i, reg) : any_register_at(i, reg))) return false;
    std::size_t j = i + 2;
    // ColdFire indexes with the whole register: ".W" is refused rather than quietly encoded
    // as ".L", which would reach another address (the cross assembler takes it without a
    // base register, where it is ignored).
    if (at(j) == '.' && (at(j + 1) == 'L' || (word_ok && at(j + 1) == 'W'))) j += 2;
    // index_scale holds the power of two rather than the factor written, so "*8" is stored as 3.
    // Any other factor, such as "*3", refuses the whole operand.
    if (at(j) == '*') {
        switch (at(j + 1)) {
        case '1': op.index_scale = 0; break;
        case '2': op.index_scale = 1; break;
        case '4': op.index_scale = 2; break;
        case '8': op.index_scale = 3; break;
        default: return false;
        }
        j += 2;
    }
    // This test also rejects a size that was not accepted above: j then still points at the ".",
    // which is not ")".
    if (at(j) != ')') return false;
    op.reg2 = reg;
    i = j + 1;
    return true;
}

// Collects registers into a mask with D0-D7 in bits 0-7 and A0-A7 in bits 8-15: "D0-D2/A1" gives
// 0x207. On failure i may already have moved while op is untouched, so callers pass a copy of
// their position.
bool CfOperandParser::register_list_at(std::size_t& i, CfOperand& op) const {
    const bool assembler = dialect_ == CfDialect::kAssembler;
    std::uint32_t mask = 0;
    while (true) {
        int first;
        if (!(assembler ? whole_register_at(i, first) : any_register_at(i, first))) return false;
        i += 2;
        int last = first;
        if (at(i) == '-') {
            if (!(assembler ? whole_register_at(i + 1, last) : any_register_at(i + 1, last))) return false;
            // The line assembler keeps a range within the data or the address registers.
            if (!assembler && (last >= 8) != (first >= 8)) return false;
            i += 3;
        }
        // A range may be written downwards: "D5-D2" sets the same bits as "D2-D5". Where a range
        // may cross the banks, "D6-A1" runs through 6 to 9 and gives 0x3C0. Naming a register
        // twice changes nothing.
        const int lo = first < last ? first : last, hi = first < last ? last : first;
        for (int k = lo; k <= hi; ++k) mask |= 1u << k;
        if (at(i) != '/') break;
        ++i;
    }
    op.form = CfForm::kList;
    op.value = mask;
    return true;
}

// Returns a fresh operand, so fields half filled by a failed attempt never reach the caller. The
// parsers call it with pos still at the operand's start. The cross assembler's pos stays there,
// while the line assembler's skips ahead: in "(1,X),D0" it stops at the second comma, since the
// first is inside parentheses.
CfOperand CfOperandParser::unknown(std::size_t& pos) const {
    // The line assembler goes on at the next comma outside parentheses.
    if (dialect_ == CfDialect::kLineAssembler) {
        int depth = 0;
        while (pos < up_.size()) {
            const char c = up_[pos];
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
            if (c == ',' && depth == 0) break;
            ++pos;
        }
    }
    CfOperand op;
    op.form = CfForm::kUnknown;
    return op;
}

CfOperand CfOperandParser::parse(std::size_t& pos) {
    return dialect_ == CfDialect::kLineAssembler ? parse_line_assembler(pos) : parse_assembler(pos);
}

// ---- the line assembler: the first form that reaches the operand's end -----------------------

CfOperand CfOperandParser::parse_line_assembler(std::size_t& pos) {
    // The attempts below share this operand, so one that fails and lets the next try must leave it
    // as it found it. Their order matters too: registers and names come before the plain value,
    // which would otherwise claim text such as "D1".
    CfOperand op;
    const std::size_t p = pos;
    // A blank at either edge of an operand is refused: "D0, D1" must not quietly become the
    // absolute address $D1.
    if (blank(p)) return unknown(pos);
    int r;

    if (register_at(p, 'D', r) && ends(p + 2)) { op.form = CfForm::kDn; op.reg = r; pos = p + 2; return op; }
    if (register_at(p, 'A', r) && ends(p + 2)) { op.form = CfForm::kAn; op.reg = r; pos = p + 2; return op; }

    // Takes an optional "&" and then insists on the operand's end. If text is left over, masked is
    // cleared again because op goes on to the later attempts, and pos is not moved.
    auto finish_masked = [&](std::size_t i, CfForm form, int reg) -> bool {
        if (at(i) == '&') { op.masked = true; ++i; }
        if (!ends(i)) { op.masked = false; return false; }
        op.form = form;
        op.reg = reg;
        pos = i;
        return true;
    };
    if (at(p) == '(' && register_at(p + 1, 'A', r) && at(p + 3) == ')') {
        if (at(p + 4) == '+') {
            if (finish_masked(p + 5, CfForm::kPostinc, r)) return op;
        } else if (finish_masked(p + 4, CfForm::kIndirect, r)) {
            return op;
        }
    }
    if (at(p) == '-' && at(p + 1) == '(' && register_at(p + 2, 'A', r) && at(p + 4) == ')' &&
        finish_masked(p + 5, CfForm::kPredec, r))
        return op;

    // Every path from here on returns, so an operand starting with "(" never reaches the forms
    // further down. The value's bounds are kept and evaluated only once the text around it has
    // been accepted.
    if (at(p) == '(') {
        const std::size_t vb = p + 1, ve = values_.value_end(vb);
        if (blank_edged(vb, ve)) return unknown(pos);
        if (at(ve) == ')') {
            // (value), (value).W, (value).L
            std::size_t i = ve + 1;
            if (at(i) == '.' && (at(i + 1) == 'W' || at(i + 1) == 'L')) {
                op.size_mark = at(i + 1);
                i += 2;
            }
            if (!ends(i)) return unknown(pos);
            values_.evaluate(vb, ve, op);
            op.form = op.size_mark == 'L' ? CfForm::kAbsLong : CfForm::kAbsShort;
            pos = i;
            return op;
        }
        if (at(ve) != ',') return unknown(pos);
        std::size_t i = ve + 1;
        // Here j is the position just after the comma before the index register. When the base
        // register is left out, base is 0 and has_base tells that apart from a real A0.
        auto indexed = [&](std::size_t j, CfForm form, int base, bool has_base) -> CfOperand {
            if (!index_at(j, op, false) || !ends(j)) return unknown(pos);
            values_.evaluate(vb, ve, op);
            op.form = form;
            op.reg = base;
            op.has_base = has_base;
            pos = j;
            return op;
        };
        if (register_at(i, 'A', r)) {
            if (at(i + 2) == ')') {
                // (value,An) within the signed word (or the word the disassembler shows);
                // otherwise indexed without an index register, refused when encoded.
                values_.evaluate(vb, ve, op);
                std::size_t j = i + 3;
                if (at(j) == '&') { op.masked = true; ++j; }
                if (!ends(j)) return unknown(pos);
                op.reg = r;
                // The upper bound lets a negative word be written unsigned: 65528 stays a
                // displacement just as -8 does, while 65536 does not.
                if (op.value >= -32768 && op.value <= 0xFFFF) {
                    op.form = CfForm::kDisp;
                } else {
                    op.form = CfForm::kIndexed;
                    op.masked = false;
                }
                pos = j;
                return op;
            }
            if (at(i + 2) == ',') return indexed(i + 3, CfForm::kIndexed, r, true);
            return unknown(pos);
        }
        if (at(i) == ',') return indexed(i + 1, CfForm::kIndexed, 0, false);
        // ZPC clears has_base and is accepted only with an index register after it; a ")" straight
        // after it is refused.
        const bool zpc = word_at(i, "ZPC");
        if (zpc || word_at(i, "PC")) {
            std::size_t j = i + (zpc ? 3 : 2);
            if (at(j) == ')' && !zpc) {
                if (!ends(j + 1)) return unknown(pos);
                values_.evaluate(vb, ve, op);
                // A target beyond a word's reach is read as the indexed form, which then
                // lacks its index register.
                const std::int64_t d = op.value - static_cast<std::int64_t>(address_) - 2;
                op.form = (d >= -32768 && d <= 32767) ? CfForm::kPcDisp : CfForm::kPcIndexed;
                pos = j + 1;
                return op;
            }
            if (at(j) != ',') return unknown(pos);
            return indexed(j + 1, CfForm::kPcIndexed, 0, !zpc);
        }
        return unknown(pos);
    }

    if (at(p) == '#') {
        const std::size_t ve = values_.value_end(p + 1);
        if (!ends(ve) || blank_edged(p + 1, ve)) return unknown(pos);
        values_.evaluate(p + 1, ve, op);
        op.form = CfForm::kImmediate;
        pos = ve;
        return op;
    }
    if ((register_at(p, 'D', r) || register_at(p, 'A', r)) && at(p + 2) == '.' &&
        (at(p + 3) == 'L' || at(p + 3) == 'U') && ends(p + 4)) {
        op.form = CfForm::kHalf;
        op.reg = r;
        op.reg_is_a = at(p) == 'A';
        op.upper = at(p + 3) == 'U';
        pos = p + 4;
        return op;
    }
    if ((word_at(p, "<<") || word_at(p, ">>")) && ends(p + 2)) {
        op.form = CfForm::kShift;
        op.value = at(p) == '<' ? 1 : 3;
        pos = p + 2;
        return op;
    }
    // The EMAC's further accumulators, which the disassembler names, are not assembled: read
    // as hex addresses they would write another instruction than the one shown.
    static constexpr std::array<std::pair<std::string_view, CfForm>, 10> kNamed = {{
        {"ACCEXT01", CfForm::kUnknown}, {"ACCEXT23", CfForm::kUnknown}, {"ACC1", CfForm::kUnknown},
        {"ACC2", CfForm::kUnknown}, {"ACC3", CfForm::kUnknown},
        {"ACC", CfForm::kAcc}, {"MACSR", CfForm::kMacsr}, {"MASK", CfForm::kMask},
        {"CCR", CfForm::kCcr}, {"SR", CfForm::kSr}}};
    // Each name must fill the operand, so "ACC1" cannot match as "ACC" whatever the table's order.
    for (const auto& [name, form] : kNamed) {
        if (word_at(p, name) && ends(p + name.size())) {
            op.form = form;
            pos = p + name.size();
            return op;
        }
    }
    int r2;
    if (register_at(p, 'D', r) && at(p + 2) == ':' && register_at(p + 3, 'D', r2) && ends(p + 5)) {
        op.form = CfForm::kPair;
        op.reg = r;
        op.reg2 = r2;
        pos = p + 5;
        return op;
    }
    {
        // Works on copies, because a failed list leaves its position moved and the value attempt
        // below must start again from p.
        std::size_t i = p;
        CfOperand list;
        if (register_list_at(i, list) && ends(i)) {
            pos = i;
            return list;
        }
    }
    // value, value.W, value.L
    const std::size_t ve = values_.value_end(p);
    if (!ends(ve) || blank_edged(p, ve)) return unknown(pos);
    std::size_t e = ve;
    // The length test keeps ve - 2 from falling before the operand. The suffix is then cut off
    // before evaluation, so "1000.W" is evaluated as "1000".
    if (ve - p >= 2 && up_[ve - 2] == '.' && (up_[ve - 1] == 'W' || up_[ve - 1] == 'L')) {
        op.size_mark = up_[ve - 1];
        e = ve - 2;
    }
    values_.evaluate(p, e, op);
    op.form = op.size_mark == 'L' ? CfForm::kAbsLong : CfForm::kAbsShort;
    op.bare = op.size_mark == 0;
    pos = ve;
    return op;
}

// ---- the cross assembler: the form whose start fits ------------------------------------------

std::size_t CfOperandParser::masked_at(std::size_t i, CfForm form, CfOperand& op) const {
    // Returns the position after the form and its optional "&". What follows is not examined,
    // unlike in the line assembler, where a form must reach the operand's end.
    op.form = form;
    if (at(i) == '&') {
        op.masked = true;
        ++i;
    }
    return i;
}

std::size_t CfOperandParser::absolute_at(std::size_t q, CfOperand& op) const {
    // The suffix counts only as a whole word. In ".WX" nothing is taken, and the returned position
    // still points at the ".".
    if (at(q) == '.' && (at(q + 1) == 'W' || at(q + 1) == 'L') && !word_char(q + 2)) {
        op.size_mark = at(q + 1);
        q += 2;
    }
    op.form = op.size_mark == 'L' ? CfForm::kAbsLong : CfForm::kAbsShort;
    op.bare = op.size_mark == 0;
    return q;
}

CfOperand CfOperandParser::parse_assembler(std::size_t& pos) {
    CfOperand op;
    if (pos >= up_.size()) return unknown(pos);
    const std::size_t p = pos;
    const char c = at(p);
    auto value_at = [&](std::size_t b) {
        const std::size_t e = values_.value_end(b);
        values_.evaluate(b, e, op);
        return e;
    };
    if (c == '#') {
        const std::size_t q = value_at(p + 1);
        if (op.empty) return unknown(pos);
        op.form = CfForm::kImmediate;
        pos = q;
        return op;
    }
    if (word_at(p, "<<") || word_at(p, ">>")) {
        op.form = CfForm::kShift;
        op.value = c == '<' ? 1 : 3;
        pos = p + 2;
        return op;
    }
    static constexpr std::array<std::pair<std::string_view, CfForm>, 5> kNamed = {{
        {"ACC", CfForm::kAcc}, {"MACSR", CfForm::kMacsr}, {"MASK", CfForm::kMask}, {"CCR", CfForm::kCcr},
        {"SR", CfForm::kSr}}};
    for (const auto& [name, form] : kNamed) {
        if (whole_word_at(p, name)) {
            op.form = form;
            pos = p + name.size();
            return op;
        }
    }
    int r;
    // A whole register name settles the operand: it is never read again as a value, and a broken
    // list or pair after it is refused.
    if (whole_register_at(p, r)) {
        const std::size_t after = p + 2;
        if (at(after) == '-' || at(after) == '/') {
            std::size_t i = p;
            if (!register_list_at(i, op)) return unknown(pos);
            pos = i;
            return op;
        }
        if (at(after) == ':') {
            int second;
            if (!whole_register_at(after + 1, second)) return unknown(pos);
            op.form = CfForm::kPair;
            op.reg = r & 7;
            op.reg_is_a = r >= 8;
            // reg is cut down to 0-7, but reg2 keeps the 0-15 number: "D1:A2" gives reg 1 and reg2
            // 10.
            op.reg2 = second;
            op.reg2_is_a = second >= 8;
            pos = after + 3;
            return op;
        }
        if (at(after) == '.' && (at(after + 1) == 'L' || at(after + 1) == 'U') && !word_char(after + 2)) {
            op.form = CfForm::kHalf;
            op.reg = r & 7;
            op.reg_is_a = r >= 8;
            op.upper = at(after + 1) == 'U';
            pos = after + 2;
            return op;
        }
        op.form = r >= 8 ? CfForm::kAn : CfForm::kDn;
        op.reg = r & 7;
        pos = after;
        return op;
    }
    // Only an address register makes this a predecrement; anything else after "-(" goes on to the
    // value reader as an expression.
    if (c == '-' && at(p + 1) == '(' && whole_register_at(p + 2, r) && r >= 8 && at(p + 4) == ')') {
        op.reg = r & 7;
        pos = masked_at(p + 5, CfForm::kPredec, op);
        return op;
    }
    if (c == '(') return assembler_parenthesised(pos);
    const std::size_t q = value_at(p);
    if (op.empty) return unknown(pos);
    pos = absolute_at(q, op);
    return op;
}

// Expects pos at the "(" and leaves it there until a form is accepted, since both unknown() and
// the evaluation below rely on it.
CfOperand CfOperandParser::assembler_parenthesised(std::size_t& pos) {
    CfOperand op;
    std::size_t q = pos + 1;
    int r;
    // Xn[.L][*s] and the ")" after it.
    auto indexed = [&](std::size_t i, bool word_ok) -> CfOperand {
        if (!index_at(i, op, word_ok)) return unknown(pos);
        // The PC branch sets its form before calling this, and that choice must survive; every
        // other caller gets kIndexed.
        op.form = op.form == CfForm::kPcIndexed ? CfForm::kPcIndexed : CfForm::kIndexed;
        pos = i;
        return op;
    };
    if (whole_register_at(q, r) && r >= 8) {
        op.reg = r & 7;
        if (at(q + 2) == ')') {
            q += 3;
            if (at(q) == '+') {
                pos = masked_at(q + 1, CfForm::kPostinc, op);
                return op;
            }
            pos = masked_at(q, CfForm::kIndirect, op);
            return op;
        }
        // (An,Xi): no displacement written.
        if (at(q + 2) == ',') return indexed(q + 3, false);
        return unknown(pos);
    }
    // A data register has no place here, and a displacement must be written.
    if (whole_register_at(q, r) || at(q) == ',') return unknown(pos);
    q = values_.value_end(q);
    values_.evaluate(pos + 1, q, op);
    // Cleared whatever the evaluation left in it, so a parenthesised operand is not reported as
    // having no value.
    op.empty = false;
    if (at(q) == ')') {
        pos = absolute_at(q + 1, op);
        return op;
    }
    if (at(q) != ',') return unknown(pos);
    ++q;
    if (at(q) == ',') {
        // (d,,Xi): no base register.
        op.reg = 0;
        op.has_base = false;
        return indexed(q + 1, true);
    }
    if (whole_register_at(q, r) && r >= 8) {
        op.reg = r & 7;
        if (at(q + 2) == ')') {
            pos = masked_at(q + 3, CfForm::kDisp, op);
            return op;
        }
        if (at(q + 2) == ',') return indexed(q + 3, false);
        return unknown(pos);
    }
    const bool zpc = whole_word_at(q, "ZPC");
    if (zpc || whole_word_at(q, "PC")) {
        const std::size_t after = q + (zpc ? 3 : 2);
        if (!zpc && at(after) == ')') {
            // The spelling alone decides the form here: address_ is not consulted and the distance
            // is not checked, unlike in the line assembler.
            op.form = CfForm::kPcDisp;
            pos = after + 1;
            return op;
        }
        if (at(after) == ',') {
            op.form = CfForm::kPcIndexed;
            op.has_base = !zpc;
            return indexed(after + 1, false);
        }
    }
    return unknown(pos);
}

} // namespace varnok::coldfire
