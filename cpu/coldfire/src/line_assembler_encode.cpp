// The pure half of the line assembler: scanner, operand forms, effective addresses and the
// encoding rules of each opcode-table kind.
#include <array>

#include "platform/text.h"
#include "cpu/coldfire/line_assembler.h"

namespace varnok::coldfire {

namespace {

using text::to_upper;
constexpr char upper(char c) { return to_upper(c); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_alnum(char c) {
    c = upper(c);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

enum Size : int { kByte = 0, kWord = 1, kLong = 2 };

std::uint32_t bit(CfForm f) { return form_bit(f); }

// ---- operand scanner ----------------------------------------------------------------

class OperandParser {
public:
    OperandParser(std::string_view text, std::uint32_t address, CfValueEvaluator& evaluator, bool& failed)
        : orig_(text), address_(address), evaluator_(evaluator), failed_(failed) {
        up_.reserve(text.size());
        for (char c : text) up_ += upper(c);
    }

    char at(std::size_t i) const { return i < up_.size() ? up_[i] : '\0'; }
    bool ends(std::size_t i) const { return i >= up_.size() || up_[i] == ','; }
    std::size_t size() const { return up_.size(); }

    // The operand at `pos`; `pos` moves past its text (not past the comma after it).
    CfOperand parse(std::size_t& pos);

private:
    static bool digit07(char c) { return c >= '0' && c <= '7'; }
    // A value text runs to the next ",", ")" or the end of the line.
    std::size_t value_end(std::size_t i) const {
        while (i < up_.size() && up_[i] != ',' && up_[i] != ')') ++i;
        return i;
    }
    // Skip an unrecognised operand up to the next comma outside parentheses.
    CfOperand unknown(std::size_t& pos) const {
        int depth = 0;
        while (pos < up_.size()) {
            const char c = up_[pos];
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
            if (c == ',' && depth == 0) break;
            ++pos;
        }
        CfOperand op;
        op.form = CfForm::kUnknown;
        return op;
    }
    bool register_at(std::size_t i, char letter, int& reg) const {
        if (at(i) != letter || !digit07(at(i + 1))) return false;
        reg = at(i + 1) - '0';
        return true;
    }
    // Dn or An at i: 0-7 for D, 8-15 for A.
    bool any_register_at(std::size_t i, int& reg16) const {
        int r;
        if (register_at(i, 'D', r)) { reg16 = r; return true; }
        if (register_at(i, 'A', r)) { reg16 = 8 + r; return true; }
        return false;
    }
    bool word_at(std::size_t i, std::string_view w) const { return up_.compare(i, w.size(), w) == 0; }
    // "Xn[.W|.L][*s]" then ")" at i; sets the index register and scale, i after ")".
    bool index_at(std::size_t& i, CfOperand& op) const;
    // Evaluates the original text [b, e): "$" and "*" are the current address.
    std::int64_t value(std::size_t b, std::size_t e, bool& empty);
    bool blank_edged(std::size_t b, std::size_t e) const {
        return e > b && (is_blank(orig_[b]) || is_blank(orig_[e - 1]));
    }

    std::string_view orig_;
    std::string up_;
    std::uint32_t address_;
    CfValueEvaluator& evaluator_;
    bool& failed_;
};

std::int64_t OperandParser::value(std::size_t b, std::size_t e, bool& empty) {
    if (e - b > 80) e = b + 80;
    const std::string_view text = orig_.substr(b, e - b);
    empty = text.empty();
    if (empty) return 0;
    if (text == "$" || text == "*") return address_;
    const std::optional<std::int64_t> v = evaluator_.evaluate(text);
    if (!v) {
        failed_ = true;
        return 0;
    }
    return *v;
}

bool OperandParser::index_at(std::size_t& i, CfOperand& op) const {
    int reg;
    if (!any_register_at(i, reg)) return false;
    std::size_t j = i + 2;
    // ColdFire indexes with the whole register: ".W" is refused rather than quietly encoded
    // as ".L", which would reach another address.
    if (at(j) == '.' && at(j + 1) == 'L') j += 2;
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
    if (at(j) != ')') return false;
    op.reg2 = reg;
    i = j + 1;
    return true;
}

CfOperand OperandParser::parse(std::size_t& pos) {
    CfOperand op;
    const std::size_t p = pos;
    // A blank at either edge of an operand is refused: "D0, D1" must not quietly become the
    // absolute address $D1.
    if (is_blank(at(p))) return unknown(pos);
    int r;

    // 1, 2: Dn, An
    if (register_at(p, 'D', r) && ends(p + 2)) { op.form = CfForm::kDn; op.reg = r; pos = p + 2; return op; }
    if (register_at(p, 'A', r) && ends(p + 2)) { op.form = CfForm::kAn; op.reg = r; pos = p + 2; return op; }

    auto finish_masked = [&](std::size_t i, CfForm form, int reg) -> bool {
        if (at(i) == '&') { op.masked = true; ++i; }
        if (!ends(i)) { op.masked = false; return false; }
        op.form = form;
        op.reg = reg;
        pos = i;
        return true;
    };
    // 3, 4: (An), (An)+ and their masked forms
    if (at(p) == '(' && register_at(p + 1, 'A', r) && at(p + 3) == ')') {
        if (at(p + 4) == '+') {
            if (finish_masked(p + 5, CfForm::kPostinc, r)) return op;
        } else if (finish_masked(p + 4, CfForm::kIndirect, r)) {
            return op;
        }
    }
    // 5: -(An)
    if (at(p) == '-' && at(p + 1) == '(' && register_at(p + 2, 'A', r) && at(p + 4) == ')' &&
        finish_masked(p + 5, CfForm::kPredec, r))
        return op;

    // 6 to 10: the parenthesised forms with a value
    if (at(p) == '(') {
        const std::size_t vb = p + 1, ve = value_end(vb);
        if (blank_edged(vb, ve)) return unknown(pos);
        if (at(ve) == ')') {
            // 10: (value), (value).W, (value).L
            std::size_t i = ve + 1;
            bool is_long = false;
            if (at(i) == '.' && (at(i + 1) == 'W' || at(i + 1) == 'L')) {
                is_long = at(i + 1) == 'L';
                i += 2;
            }
            if (!ends(i)) return unknown(pos);
            op.value = value(vb, ve, op.empty);
            op.form = is_long ? CfForm::kAbsLong : CfForm::kAbsShort;
            pos = i;
            return op;
        }
        if (at(ve) != ',') return unknown(pos);
        std::size_t i = ve + 1;
        // "Xn[.L][*s])" from j: an indexed form.
        auto indexed = [&](std::size_t j, CfForm form, int base, bool has_base) -> CfOperand {
            if (!index_at(j, op) || !ends(j)) return unknown(pos);
            op.value = value(vb, ve, op.empty);
            op.form = form;
            op.reg = base;
            op.has_base = has_base;
            pos = j;
            return op;
        };
        if (register_at(i, 'A', r)) {
            if (at(i + 2) == ')') {
                // 6: (value,An) within the signed word (or the word the disassembler shows);
                // otherwise 8 without an index register, refused when encoded.
                op.value = value(vb, ve, op.empty);
                std::size_t j = i + 3;
                if (at(j) == '&') { op.masked = true; ++j; }
                if (!ends(j)) return unknown(pos);
                op.reg = r;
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
        // 8 without a base register: recognised, refused when encoded.
        if (at(i) == ',') return indexed(i + 1, CfForm::kIndexed, 0, false);
        const bool zpc = word_at(i, "ZPC");
        if (zpc || word_at(i, "PC")) {
            std::size_t j = i + (zpc ? 3 : 2);
            if (at(j) == ')' && !zpc) {
                if (!ends(j + 1)) return unknown(pos);
                op.value = value(vb, ve, op.empty);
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

    // 11: #value
    if (at(p) == '#') {
        const std::size_t ve = value_end(p + 1);
        if (!ends(ve) || blank_edged(p + 1, ve)) return unknown(pos);
        op.value = value(p + 1, ve, op.empty);
        op.form = CfForm::kImmediate;
        pos = ve;
        return op;
    }
    // 12: register halves
    if ((register_at(p, 'D', r) || register_at(p, 'A', r)) && at(p + 2) == '.' &&
        (at(p + 3) == 'L' || at(p + 3) == 'U') && ends(p + 4)) {
        op.form = CfForm::kHalf;
        op.reg = r;
        op.reg_is_a = at(p) == 'A';
        op.upper = at(p + 3) == 'U';
        pos = p + 4;
        return op;
    }
    // 13: shifts
    if ((word_at(p, "<<") || word_at(p, ">>")) && ends(p + 2)) {
        op.form = CfForm::kShift;
        op.value = at(p) == '<' ? 1 : 3;
        pos = p + 2;
        return op;
    }
    // 14 to 16, 18, 19: named registers. The EMAC's further accumulators, which the
    // disassembler names, are not assembled: read as hex addresses they would write another
    // instruction than the one shown, so they are refused.
    static constexpr std::array<std::pair<std::string_view, CfForm>, 10> kNamed = {{
        {"ACCEXT01", CfForm::kUnknown}, {"ACCEXT23", CfForm::kUnknown}, {"ACC1", CfForm::kUnknown},
        {"ACC2", CfForm::kUnknown}, {"ACC3", CfForm::kUnknown},
        {"ACC", CfForm::kAcc}, {"MACSR", CfForm::kMacsr}, {"MASK", CfForm::kMask},
        {"CCR", CfForm::kCcr}, {"SR", CfForm::kSr}}};
    for (const auto& [name, form] : kNamed) {
        if (word_at(p, name) && ends(p + name.size())) {
            op.form = form;
            pos = p + name.size();
            return op;
        }
    }
    // 17: Dn:Dm
    int r2;
    if (register_at(p, 'D', r) && at(p + 2) == ':' && register_at(p + 3, 'D', r2) && ends(p + 5)) {
        op.form = CfForm::kPair;
        op.reg = r;
        op.reg2 = r2;
        pos = p + 5;
        return op;
    }
    // 20: register list
    {
        std::uint32_t mask = 0;
        std::size_t i = p;
        bool ok = true;
        while (true) {
            int first;
            if (!any_register_at(i, first)) { ok = false; break; }
            i += 2;
            int last = first;
            if (at(i) == '-') {
                if (!any_register_at(i + 1, last) || (last >= 8) != (first >= 8)) { ok = false; break; }
                i += 3;
            }
            const int lo = first < last ? first : last, hi = first < last ? last : first;
            for (int k = lo; k <= hi; ++k) mask |= 1u << k;
            if (at(i) != '/') break;
            ++i;
        }
        if (ok && ends(i)) {
            op.form = CfForm::kList;
            op.value = mask;
            pos = i;
            return op;
        }
    }
    // 21: value, value.W, value.L
    {
        const std::size_t ve = value_end(p);
        if (!ends(ve) || blank_edged(p, ve)) return unknown(pos);
        std::size_t e = ve;
        bool suffix = false, is_long = false;
        if (ve - p >= 2 && up_[ve - 2] == '.' && (up_[ve - 1] == 'W' || up_[ve - 1] == 'L')) {
            suffix = true;
            is_long = up_[ve - 1] == 'L';
            e = ve - 2;
        }
        op.value = value(p, e, op.empty);
        op.form = is_long ? CfForm::kAbsLong : CfForm::kAbsShort;
        op.bare = !suffix;
        pos = ve;
        return op;
    }
}

// ---- encoding -----------------------------------------------------------------------

enum class Outcome { kNoShape, kError, kDone };

class Encoder {
public:
    Encoder(const CfOpcodeRow& row, const std::array<CfOperand, 5>& ops, int size, bool size_given,
            std::uint32_t address, CfAsmResult& out)
        : row_(row), ops_(ops), size_(size), size_given_(size_given), address_(address), out_(out) {}

    Outcome run();

private:
    const CfOperand& op(int i) const { return ops_[static_cast<std::size_t>(i)]; }
    bool is(int i, std::uint32_t forms) const { return (bit(op(i).form) & forms) != 0; }
    bool absent_from(int i) const {
        for (int k = i; k < 5; ++k)
            if (op(k).form != CfForm::kAbsent) return false;
        return true;
    }
    // The row's accepted effective-address forms, less An for .B where the row says so.
    bool ea_ok(int i, std::uint32_t forms) const {
        if (!is(i, forms)) return false;
        if (op(i).form == CfForm::kAn && size_ == kByte && (row_.flags & row_flag::kNoAnByte)) return false;
        if (op(i).masked) return false;
        return true;
    }
    Outcome error(int message) {
        out_.messages.push_back({CfStatusItem::Kind::kDebuggerMessage, message, {}});
        return Outcome::kError;
    }
    void put(std::uint32_t w) { words_.push_back(static_cast<std::uint16_t>(w)); }
    // cf_asm_encode_ea: the mode/register field of operand i; its extension words go to
    // `ext`. False after reporting a range error.
    bool ea(int i, int size, std::uint32_t& field, std::vector<std::uint16_t>& ext);
    bool ea(int i, int size, std::uint32_t& field) { return ea(i, size, field, words_); }
    Outcome done(std::uint32_t first) {
        words_.insert(words_.begin(), static_cast<std::uint16_t>(first));
        out_.words = std::move(words_);
        return Outcome::kDone;
    }
    std::uint32_t size_bits() const { return static_cast<std::uint32_t>(size_) << 6; }
    bool immediate_fits(std::int64_t v, int size) const {
        if (size == kByte) return v >= -128 && v <= 255;
        if (size == kWord) return v >= -32768 && v <= 0xFFFF;
        return v >= -0x80000000LL && v <= 0xFFFFFFFFLL;
    }

    Outcome move();
    Outcome mac(bool load);

    const CfOpcodeRow& row_;
    const std::array<CfOperand, 5>& ops_;
    int size_;
    bool size_given_;
    std::uint32_t address_;
    CfAsmResult& out_;
    std::vector<std::uint16_t> words_;
};

bool Encoder::ea(int i, int size, std::uint32_t& field, std::vector<std::uint16_t>& ext) {
    const CfOperand& o = op(i);
    const auto reg = static_cast<std::uint32_t>(o.reg);
    // The address-register form also takes the raw byte the disassembler shows (FC for -4).
    auto brief = [&](std::int64_t displacement, std::int64_t highest) -> bool {
        if (o.empty || !o.has_base || o.reg2 < 0 || displacement < -128 || displacement > highest) {
            error(asm_message::kByteRange);
            return false;
        }
        ext.push_back(static_cast<std::uint16_t>(o.reg2 * 4096 + 2048 + o.index_scale * 512 +
                                                 (displacement & 0xFF)));
        return true;
    };
    switch (o.form) {
    case CfForm::kDn: field = reg; return true;
    case CfForm::kAn: field = 8 + reg; return true;
    case CfForm::kIndirect: field = 16 + reg; return true;
    case CfForm::kPostinc: field = 24 + reg; return true;
    case CfForm::kPredec: field = 32 + reg; return true;
    case CfForm::kDisp:
        field = 40 + reg;
        ext.push_back(static_cast<std::uint16_t>(o.value));
        return true;
    case CfForm::kIndexed:
        field = 48 + reg;
        return brief(o.value, 255);
    case CfForm::kAbsShort:
        // The word is sign-extended by the processor, so FFFF8000-FFFFFFFF have a short form.
        if ((o.value < -32768 || o.value > 0xFFFF) && !(o.value >= 0xFFFF8000LL && o.value <= 0xFFFFFFFFLL)) {
            error(asm_message::kWordRange);
            return false;
        }
        field = 56;
        ext.push_back(static_cast<std::uint16_t>(o.value));
        return true;
    case CfForm::kAbsLong:
        field = 57;
        ext.push_back(static_cast<std::uint16_t>(o.value >> 16));
        ext.push_back(static_cast<std::uint16_t>(o.value));
        return true;
    case CfForm::kPcDisp:
        field = 58;
        ext.push_back(static_cast<std::uint16_t>(o.value - address_ - 2));
        return true;
    case CfForm::kPcIndexed:
        field = 59;
        return brief(o.value - static_cast<std::int64_t>(address_) - 2, 127);
    case CfForm::kImmediate:
        // A value that does not fit the operation's size is an error, not silently cut.
        if (!immediate_fits(o.value, size)) {
            error(size == kByte ? asm_message::kByteRange : asm_message::kWordRange);
            return false;
        }
        field = 60;
        if (size == kLong) ext.push_back(static_cast<std::uint16_t>(o.value >> 16));
        ext.push_back(static_cast<std::uint16_t>(size == kByte ? (o.value & 0xFF) : (o.value & 0xFFFF)));
        return true;
    default:
        error(asm_message::kBadOperand);
        return false;
    }
}

Outcome Encoder::move() {
    namespace f = forms;
    const std::uint32_t s1 = f::kDn | f::kAn | bit(CfForm::kIndirect) | bit(CfForm::kPostinc) | bit(CfForm::kPredec);
    const std::uint32_t s2 = bit(CfForm::kDisp) | bit(CfForm::kPcDisp);
    const std::uint32_t s3 = bit(CfForm::kIndexed) | bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong) |
                             f::kImm | bit(CfForm::kPcIndexed);
    const std::uint32_t to_absolute = s1 | bit(CfForm::kDisp) | bit(CfForm::kIndexed) |
                                      bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong);
    const std::uint32_t to_disp = s1 | bit(CfForm::kDisp);
    std::uint32_t dest;
    if (ea_ok(0, s1)) dest = to_absolute;
    else if (ea_ok(0, s2)) dest = to_disp;
    else if (ea_ok(0, s3)) dest = s1;
    else return Outcome::kNoShape;
    if (!ea_ok(1, dest) || !absent_from(2)) return Outcome::kNoShape;
    if (op(1).form == CfForm::kAn && size_ == kByte) return Outcome::kNoShape;
    static constexpr std::uint32_t kSizeCode[3] = {1, 3, 2};
    std::uint32_t src, dst;
    if (!ea(0, size_, src) || !ea(1, size_, dst)) return Outcome::kError;
    return done(kSizeCode[size_] << 12 | (dst & 7) << 9 | (dst >> 3) << 6 | src);
}

Outcome Encoder::mac(bool load) {
    const bool long_size = size_ == kLong;
    auto reg_ok = [&](int i) {
        return long_size ? is(i, forms::kDn | forms::kAn) : op(i).form == CfForm::kHalf;
    };
    auto reg_a = [&](int i) { return op(i).form == CfForm::kAn || (op(i).form == CfForm::kHalf && op(i).reg_is_a); };
    if (!reg_ok(0) || !reg_ok(1)) return Outcome::kNoShape;
    int next = 2;
    std::uint32_t shift = 0;
    if (op(2).form == CfForm::kShift) {
        shift = static_cast<std::uint32_t>(op(2).value);
        next = 3;
    }
    std::uint32_t e = row_.param | (long_size ? 0x0800u : 0u) | shift << 9;
    // Extension bit 7 marks the upper half of Rx, bit 6 that of Ry; Rx is the first register
    // without load and the second with load.
    if (!long_size) {
        const std::uint32_t first_upper = load ? 0x40u : 0x80u, second_upper = load ? 0x80u : 0x40u;
        e |= (op(0).upper ? first_upper : 0u) | (op(1).upper ? second_upper : 0u);
    }
    const auto r0 = static_cast<std::uint32_t>(op(0).reg), r1 = static_cast<std::uint32_t>(op(1).reg);
    if (!load) {
        if (!absent_from(next)) return Outcome::kNoShape;
        put(e);
        return done(row_.opcode | r0 << 9 | (reg_a(0) ? 0x40u : 0u) | r1 | (reg_a(1) ? 8u : 0u));
    }
    const std::uint32_t memory = bit(CfForm::kIndirect) | bit(CfForm::kPostinc) | bit(CfForm::kPredec) |
                                 bit(CfForm::kDisp);
    if (!is(next, memory) || !is(next + 1, forms::kDn | forms::kAn) || !absent_from(next + 2))
        return Outcome::kNoShape;
    std::uint32_t field;
    std::vector<std::uint16_t> ext;
    if (!ea(next, kLong, field, ext)) return Outcome::kError;
    const CfOperand& w = op(next + 1);
    e |= r0 | (reg_a(0) ? 8u : 0u) | r1 << 12 | (reg_a(1) ? 0x8000u : 0u) | (op(next).masked ? 0x20u : 0u);
    put(e);
    words_.insert(words_.end(), ext.begin(), ext.end());
    return done(row_.opcode | field | static_cast<std::uint32_t>(w.reg) << 9 |
                (w.form == CfForm::kAn ? 0x40u : 0u));
}

Outcome Encoder::run() {
    namespace f = forms;
    const std::uint32_t n0 = static_cast<std::uint32_t>(op(0).reg), n1 = static_cast<std::uint32_t>(op(1).reg);
    // Only the MAC kinds take a third operand.
    if (row_.kind != CfKind::kMac && row_.kind != CfKind::kMacl && !absent_from(2)) return Outcome::kNoShape;
    std::uint32_t field = 0;
    switch (row_.kind) {
    case CfKind::kNone:
        if (!absent_from(0)) return Outcome::kNoShape;
        return done(row_.opcode);
    case CfKind::kImmediate:
        if (!is(0, f::kImm) || !ea_ok(1, row_.forms)) return Outcome::kNoShape;
        if (!ea(0, size_, field)) return Outcome::kError;
        return done(row_.opcode | size_bits() | n1);
    case CfKind::kBitDynamic: {
        const std::uint32_t bits = row_.opcode & 0xC0;
        const bool to_dn = op(1).form == CfForm::kDn;
        if (size_given_ && ((size_ == kByte && to_dn) || (size_ == kLong && !to_dn))) return Outcome::kNoShape;
        if (op(0).form == CfForm::kDn && ea_ok(1, row_.forms)) {
            if (!ea(1, kByte, field)) return Outcome::kError;
            return done(0x0100 | bits | n0 << 9 | field);
        }
        const std::uint32_t static_forms = f::kDn | bit(CfForm::kIndirect) | bit(CfForm::kPostinc) |
                                           bit(CfForm::kPredec) | bit(CfForm::kDisp);
        if (!is(0, f::kImm) || !ea_ok(1, static_forms)) return Outcome::kNoShape;
        if (op(0).value < 0 || op(0).value > 255) return error(asm_message::kByteRange);
        put(static_cast<std::uint32_t>(op(0).value));
        if (!ea(1, kByte, field)) return Outcome::kError;
        return done(0x0800 | bits | field);
    }
    case CfKind::kDn:
        if (op(0).form != CfForm::kDn || !absent_from(1)) return Outcome::kNoShape;
        return done(row_.opcode | n0 | (row_.suffix == CfSuffix::kBit6 && size_ == kLong ? 0x40u : 0u));
    case CfKind::kAn:
        if (op(0).form != CfForm::kAn || !absent_from(1)) return Outcome::kNoShape;
        return done(row_.opcode | n0);
    case CfKind::kIndirectAn:
        if (op(0).form != CfForm::kIndirect || op(0).masked || !absent_from(1)) return Outcome::kNoShape;
        return done(row_.opcode | n0);
    case CfKind::kUnaryEa:
        if (!ea_ok(0, row_.forms) || !absent_from(1)) return Outcome::kNoShape;
        if (!ea(0, size_, field)) return Outcome::kError;
        return done(row_.opcode | (row_.suffix == CfSuffix::kSize76 ? size_bits() : 0u) | field);
    case CfKind::kEaDx:
        if (!ea_ok(0, row_.forms) || op(1).form != CfForm::kDn) return Outcome::kNoShape;
        if (!ea(0, size_, field)) return Outcome::kError;
        return done(row_.opcode | n1 << 9 | (row_.suffix == CfSuffix::kSize76 ? size_bits() : 0u) | field);
    case CfKind::kEaAx:
    case CfKind::kMoveA: {
        if (!ea_ok(0, row_.forms) || op(1).form != CfForm::kAn) return Outcome::kNoShape;
        if (!ea(0, size_, field)) return Outcome::kError;
        std::uint32_t first = row_.opcode | n1 << 9 | field;
        if (row_.suffix == CfSuffix::kBit8 && size_ == kLong) first |= 0x100;
        if (row_.kind == CfKind::kMoveA) first = 0x0040 | (size_ == kWord ? 0x3000u : 0x2000u) | n1 << 9 | field;
        return done(first);
    }
    case CfKind::kDxEa:
        if (op(0).form != CfForm::kDn || !ea_ok(1, row_.forms)) return Outcome::kNoShape;
        if (!ea(1, size_, field)) return Outcome::kError;
        return done(row_.opcode | n0 << 9 | size_bits() | field);
    case CfKind::kTwoOperand:
        if (ea_ok(0, row_.forms) && op(1).form == CfForm::kDn) {
            if (!ea(0, size_, field)) return Outcome::kError;
            return done(row_.opcode | n1 << 9 | size_bits() | field);
        }
        if (op(0).form == CfForm::kDn && ea_ok(1, f::kMemory)) {
            if (!ea(1, size_, field)) return Outcome::kError;
            return done(row_.opcode | n0 << 9 | size_bits() | 0x100 | field);
        }
        return Outcome::kNoShape;
    case CfKind::kAddxSubx:
        if (op(0).form != CfForm::kDn || op(1).form != CfForm::kDn) return Outcome::kNoShape;
        return done(row_.opcode | n1 << 9 | size_bits() | n0);
    case CfKind::kMove:
        return move();
    case CfKind::kMoveq:
        if (!is(0, f::kImm) || op(1).form != CfForm::kDn) return Outcome::kNoShape;
        if (op(0).value < 0 || op(0).value > 255) return error(asm_message::kByteRange);
        return done(0x7000 | n1 << 9 | static_cast<std::uint32_t>(op(0).value));
    case CfKind::kMov3q: {
        if (!is(0, f::kImm) || !ea_ok(1, row_.forms)) return Outcome::kNoShape;
        std::int64_t q = op(0).value;
        if (q == 0xFFFFFFFFLL) q = -1;
        if (q == 0 || q < -1 || q > 7) return error(asm_message::kBadOperand);
        if (!ea(1, kLong, field)) return Outcome::kError;
        return done(row_.opcode | static_cast<std::uint32_t>(q < 0 ? 0 : q) << 9 | field);
    }
    case CfKind::kFromSr:
    case CfKind::kFromCcr:
        if (op(0).form != (row_.kind == CfKind::kFromSr ? CfForm::kSr : CfForm::kCcr) || op(1).form != CfForm::kDn)
            return Outcome::kNoShape;
        return done(row_.opcode | n1);
    case CfKind::kToCcr:
    case CfKind::kToSr:
        if (!is(0, row_.forms) || op(1).form != (row_.kind == CfKind::kToSr ? CfForm::kSr : CfForm::kCcr))
            return Outcome::kNoShape;
        if (!ea(0, kWord, field)) return Outcome::kError;
        return done(row_.opcode | field);
    case CfKind::kStldsr:
        if (!is(0, f::kImm) || !absent_from(1)) return Outcome::kNoShape;
        if (op(0).value < 0 || op(0).value > 0xFFFF) return error(asm_message::kWordRange);
        put(0x46FC);
        put(static_cast<std::uint32_t>(op(0).value));
        return done(row_.opcode);
    case CfKind::kLinkW:
        if (op(0).form != CfForm::kAn || !is(1, f::kImm)) return Outcome::kNoShape;
        if (op(1).value < -32768 || op(1).value > 0xFFFF) return error(asm_message::kDisplacementWord);
        put(static_cast<std::uint32_t>(op(1).value));
        return done(row_.opcode | n0);
    case CfKind::kTrap:
        if (!is(0, f::kImm) || !absent_from(1)) return Outcome::kNoShape;
        if (op(0).value < 0 || op(0).value > 15) return error(asm_message::kBadOperand);
        return done(row_.opcode | static_cast<std::uint32_t>(op(0).value));
    case CfKind::kStop:
        if (!is(0, f::kImm) || !absent_from(1)) return Outcome::kNoShape;
        if (op(0).value < 0 || op(0).value > 0xFFFF) return error(asm_message::kWordRange);
        put(static_cast<std::uint32_t>(op(0).value));
        return done(row_.opcode);
    case CfKind::kMovec: {
        const std::uint32_t absolute = bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong);
        int value_op, reg_op;
        if (is(0, absolute) && is(1, f::kDn | f::kAn)) {
            value_op = 0;
            reg_op = 1;
        } else if (is(0, f::kDn | f::kAn) && is(1, absolute)) {
            value_op = 1;
            reg_op = 0;
        } else {
            return Outcome::kNoShape;
        }
        const std::int64_t cr = op(value_op).value;
        if (cr < 0 || cr > 0xFFF) return error(asm_message::kBadOperand);
        const CfOperand& r = op(reg_op);
        put(static_cast<std::uint32_t>(cr) + static_cast<std::uint32_t>(r.reg) * 4096 +
            (r.form == CfForm::kAn ? 0x8000u : 0u));
        return done(row_.opcode | (reg_op == 0 ? 1u : 0u));
    }
    case CfKind::kMovem: {
        const std::uint32_t lists = bit(CfForm::kList) | f::kDn | f::kAn | f::kImm;
        int list_op, mem_op;
        if (is(0, lists) && ea_ok(1, row_.forms)) {
            list_op = 0;
            mem_op = 1;
        } else if (ea_ok(0, row_.forms) && is(1, lists)) {
            list_op = 1;
            mem_op = 0;
        } else {
            return Outcome::kNoShape;
        }
        const CfOperand& l = op(list_op);
        std::int64_t mask = l.value;
        if (l.form == CfForm::kDn) mask = 1 << l.reg;
        if (l.form == CfForm::kAn) mask = 1 << (8 + l.reg);
        if (mask < 0 || mask > 0xFFFF) return error(asm_message::kWordRange);
        put(static_cast<std::uint32_t>(mask));
        if (!ea(mem_op, kLong, field)) return Outcome::kError;
        return done(row_.opcode | 0x40 | (mem_op == 0 ? 0x400u : 0u) | field);
    }
    case CfKind::kMulLong:
    case CfKind::kDivLong:
    case CfKind::kRemLong: {
        if (!ea_ok(0, row_.forms)) return Outcome::kNoShape;
        std::uint32_t ext;
        if (row_.kind == CfKind::kRemLong) {
            if (op(1).form != CfForm::kPair || op(1).reg == op(1).reg2) return Outcome::kNoShape;
            ext = row_.param | static_cast<std::uint32_t>(op(1).reg2) << 12 | static_cast<std::uint32_t>(op(1).reg);
        } else {
            if (op(1).form != CfForm::kDn) return Outcome::kNoShape;
            ext = row_.param | n1 << 12 | (row_.kind == CfKind::kDivLong ? n1 : 0u);
        }
        put(ext);
        if (!ea(0, kLong, field)) return Outcome::kError;
        return done(row_.opcode | field);
    }
    case CfKind::kQuick: {
        if (!is(0, f::kImm) || !ea_ok(1, row_.forms)) return Outcome::kNoShape;
        const std::int64_t q = op(0).value;
        if (q < 1 || q > 8) return error(asm_message::kBadOperand);
        if (!ea(1, size_, field)) return Outcome::kError;
        return done(row_.opcode | static_cast<std::uint32_t>(q & 7) << 9 | size_bits() | field);
    }
    case CfKind::kTrapcc:
        if (op(0).form == CfForm::kAbsent) {
            if (size_given_) return error(asm_message::kSizeNotAllowed);
            return done(row_.opcode | 4);
        }
        if (!is(0, f::kImm) || !absent_from(1)) return Outcome::kNoShape;
        if (size_ == kWord) {
            if (op(0).value < 0 || op(0).value > 0xFFFF) return error(asm_message::kWordRange);
            put(static_cast<std::uint32_t>(op(0).value));
            return done(row_.opcode | 2);
        }
        put(static_cast<std::uint32_t>(op(0).value >> 16));
        put(static_cast<std::uint32_t>(op(0).value));
        return done(row_.opcode | 3);
    case CfKind::kBranch: {
        const CfOperand& t = op(0);
        if (t.form != CfForm::kAbsShort || !t.bare || t.empty || !absent_from(1) || (t.value & 1))
            return Outcome::kNoShape;
        const std::int64_t d = t.value - static_cast<std::int64_t>(address_) - 2;
        if (size_ == kByte) {
            if (d < -128 || d > 127 || d == 0 || d == -1) return error(asm_message::kDisplacementByte);
            return done(row_.opcode | static_cast<std::uint32_t>(d & 0xFF));
        }
        if (d < -32768 || d > 32767) return error(asm_message::kRelativeRange);
        put(static_cast<std::uint32_t>(d));
        return done(row_.opcode);
    }
    case CfKind::kShift:
        if (op(1).form != CfForm::kDn) return Outcome::kNoShape;
        if (op(0).form == CfForm::kDn) return done(row_.opcode | n0 << 9 | size_bits() | 0x20 | n1);
        if (!is(0, f::kImm)) return Outcome::kNoShape;
        if (op(0).value < 1 || op(0).value > 8) return error(asm_message::kOneToEight);
        return done(row_.opcode | static_cast<std::uint32_t>(op(0).value & 7) << 9 | size_bits() | n1);
    case CfKind::kMacsrToCcr:
        if (op(0).form != CfForm::kMacsr || op(1).form != CfForm::kCcr) return Outcome::kNoShape;
        return done(row_.opcode);
    case CfKind::kMacMoveFrom:
    case CfKind::kMacMoveTo: {
        static constexpr CfForm kRegisters[3] = {CfForm::kAcc, CfForm::kMacsr, CfForm::kMask};
        const CfForm mac_register = kRegisters[row_.param];
        const bool from = row_.kind == CfKind::kMacMoveFrom;
        if (op(from ? 0 : 1).form != mac_register || !is(from ? 1 : 0, row_.forms)) return Outcome::kNoShape;
        if (!ea(from ? 1 : 0, kLong, field)) return Outcome::kError;
        return done(row_.opcode | field);
    }
    case CfKind::kMac:
        return mac(false);
    case CfKind::kMacl:
        return mac(true);
    case CfKind::kWdebug:
        if (!ea_ok(0, row_.forms) || !absent_from(1)) return Outcome::kNoShape;
        put(0x0003);
        if (!ea(0, kLong, field)) return Outcome::kError;
        return done(row_.opcode | field);
    case CfKind::kDw:
    case CfKind::kDl: {
        if (!is(0, bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong)) || !absent_from(1)) return Outcome::kNoShape;
        const std::int64_t v = op(0).value;
        if (row_.kind == CfKind::kDl) {
            put(static_cast<std::uint32_t>(v));
            return done(static_cast<std::uint32_t>(v >> 16));
        }
        if (v < -32768 || v > 0xFFFF) return error(asm_message::kWordRange);
        return done(static_cast<std::uint32_t>(v));
    }
    case CfKind::kIllegal:
    case CfKind::kBitStatic:
    case CfKind::kLinkL:
    case CfKind::kBkpt:
    case CfKind::kMovclr:
    case CfKind::kAccToAcc:
        return Outcome::kNoShape;
    }
    return Outcome::kNoShape;
}

} // namespace

CfAsmResult cf_assemble_line(std::string_view line, std::uint32_t address, CfValueEvaluator& evaluator) {
    CfAsmResult out;
    auto bad_operand = [&] {
        out.messages.push_back({CfStatusItem::Kind::kDebuggerMessage, asm_message::kBadOperand, {}});
    };
    OperandParser scan(line, address, evaluator, out.evaluation_failed);

    // Mnemonic and size.
    std::size_t i = 0;
    std::string mnemonic;
    while (i < line.size() && is_alnum(line[i])) mnemonic += upper(line[i++]);
    if (mnemonic.empty()) {
        out.code = 90;
        return out;
    }
    int size = -1;
    bool parse_error = false;
    if (scan.at(i) == '.') {
        switch (scan.at(i + 1)) {
        case 'B': size = kByte; break;
        case 'W': size = kWord; break;
        case 'L': size = kLong; break;
        default: parse_error = true; break;
        }
        i += 2;
    }
    while (i < line.size() && is_blank(line[i])) ++i;

    // Operands 1 to 5.
    std::array<CfOperand, 5> ops{};
    for (int n = 0; n < 5 && i < scan.size(); ++n) {
        ops[static_cast<std::size_t>(n)] = scan.parse(i);
        if (i < scan.size()) {
            ++i;  // the comma
            if (i >= scan.size()) parse_error = true;  // a line that ends with ","
        }
    }
    if (i < scan.size()) parse_error = true;  // text after the fifth operand
    if (parse_error) bad_operand();

    // Rows of the mnemonic; the size set is theirs together.
    const auto table = cf_opcode_table();
    std::uint8_t sizes = 0;
    bool found = false;
    for (const CfOpcodeRow& row : table) {
        if (row.assembles() && row.mnemonic == mnemonic) {
            found = true;
            sizes |= row.sizes;
        }
    }
    if (!found) {
        out.messages.push_back({CfStatusItem::Kind::kLine, 0, "No such opcode"});
        out.code = 50;
        return out;
    }
    const bool size_given = size >= 0;
    if (size_given && !(sizes & (1u << size))) {
        out.messages.push_back({CfStatusItem::Kind::kDebuggerMessage, asm_message::kSizeNotAllowed, {}});
        out.code = 50;
        return out;
    }
    if (!size_given) size = (sizes & size_bit::kL) ? kLong : (sizes & size_bit::kW) ? kWord : kByte;

    if (!parse_error) {
        Outcome outcome = Outcome::kNoShape;
        for (std::size_t r = 0; r < table.size() && outcome == Outcome::kNoShape; ++r) {
            const CfOpcodeRow& row = table[r];
            if (!row.assembles() || row.mnemonic != mnemonic) continue;
            // A row printed without a size also takes a line without one (MOVE CCR,Dn).
            const bool size_ok = (row.sizes & (1u << size)) != 0 || row.sizes == 0 ||
                                 (!size_given && row.suffix == CfSuffix::kNone);
            if (!size_ok) continue;
            outcome = Encoder(row, ops, size, size_given, address, out).run();
            if (outcome == Outcome::kDone) out.row = static_cast<int>(r);
        }
        if (outcome == Outcome::kNoShape) bad_operand();
    }
    if (!out.messages.empty()) {
        out.code = 50;
        out.words.clear();
    }
    return out;
}

} // namespace varnok::coldfire
