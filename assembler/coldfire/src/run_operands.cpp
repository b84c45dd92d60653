// Operands: the addressing modes and register forms an instruction's operand field holds.
#include <algorithm>
#include <utility>

#include "run.h"

namespace varnok::asmcf {

namespace {

using assembler::is_digit;
using assembler::is_letter;
using assembler::upper;

bool is_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// A register name D0-D7 or A0-A7 at `pos`, not followed by a name character: its number
// (8-15 for A) and the position after it.
bool register_at(std::string_view t, std::size_t pos, std::size_t end, std::uint8_t& reg, std::size_t& after) {
    if (pos + 2 > end) return false;
    const char k = upper(t[pos]);
    if ((k != 'D' && k != 'A') || t[pos + 1] < '0' || t[pos + 1] > '7') return false;
    if (pos + 2 < end && is_word_char(t[pos + 2])) return false;
    reg = static_cast<std::uint8_t>((t[pos + 1] - '0') + (k == 'A' ? 8 : 0));
    after = pos + 2;
    return true;
}

// The word `w` (upper case) at `pos`, not followed by a name character.
bool word_at(std::string_view t, std::size_t pos, std::size_t end, std::string_view w, std::size_t& after) {
    if (pos + w.size() > end) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (upper(t[pos + i]) != w[i]) return false;
    if (pos + w.size() < end && is_word_char(t[pos + w.size()])) return false;
    after = pos + w.size();
    return true;
}

bool is_address(std::uint8_t reg) { return reg >= 8; }

}  // namespace

void Run::parse_operands() {
    operand_count_ = 0;
    const std::string& t = line_.text;
    std::size_t pos = p_.operand_begin;
    const std::size_t end = p_.code_end;
    if (pos >= end || t[pos] == ' ' || t[pos] == '\t') return;
    while (true) {
        if (operand_count_ == 5) fail(kErrForm);
        Operand& o = ops_[operand_count_++];
        o = Operand{};
        pos = parse_operand(pos, end, o);
        if (pos < end && t[pos] == ',') {
            ++pos;
            // A trailing comma leaves nothing for the operand it announces.
            if (pos >= end || t[pos] == ' ' || t[pos] == '\t') fail(kErrForm);
            continue;
        }
        if (pos < end && t[pos] != ' ' && t[pos] != '\t') fail(kErrForm);
        return;
    }
}

// Evaluates an expression for operand `o` and keeps its value.
std::size_t Run::evaluate(std::size_t pos, std::size_t end, Operand& o) {
    assembler::ExprSlot slot;
    ctx_.location = line_address_;
    ctx_.pass = pass_;
    ctx_.base = base_;
    ctx_.expansion = line_.from_macro ? line_.expansion : -1;
    pos = expressions_.evaluate(line_.text, pos, end, ctx_, *this, slot);
    if (slot.unknown_name) detail_ = kDetailUnknownLabel;
    o.value = slot.value;
    o.undefined = slot.invalid;
    o.empty = slot.empty;
    return pos;
}

std::size_t Run::parse_operand(std::size_t pos, std::size_t end, Operand& o) {
    const std::string_view t = line_.text;
    std::size_t after = 0;
    std::uint8_t reg = 0;
    o.empty = false;
    // An index register: Dn or An, an optional ".L" (".W" is refused) and scale.
    auto index = [&](std::size_t q, bool word_refused) -> std::size_t {
        std::uint8_t xi = 0;
        if (!register_at(t, q, end, xi, q)) fail(kErrForm);
        o.index = xi;
        if (q + 1 < end && t[q] == '.') {
            const char s = upper(t[q + 1]);
            if (s == 'W' && word_refused) fail(kErrForm);
            if (s != 'L' && s != 'W') fail(kErrForm);
            q += 2;
        }
        if (q + 1 < end && t[q] == '*') {
            switch (t[q + 1]) {
            case '1': o.scale = 0; break;
            case '2': o.scale = 1; break;
            case '4': o.scale = 2; break;
            case '8': o.scale = 3; break;
            default: fail(kErrForm);
            }
            q += 2;
        }
        return q;
    };
    auto close = [&](std::size_t q) {
        if (q >= end || t[q] != ')') fail(kErrForm);
        return q + 1;
    };
    auto mask_mark = [&](std::size_t q, Mode plain, Mode masked) {
        if (q < end && t[q] == '&') {
            o.mode = masked;
            return q + 1;
        }
        o.mode = plain;
        return q;
    };
    auto size_mark = [&](std::size_t q) {
        if (q + 1 < end && t[q] == '.' && (upper(t[q + 1]) == 'W' || upper(t[q + 1]) == 'L') &&
            (q + 2 >= end || !is_word_char(t[q + 2]))) {
            o.size = upper(t[q + 1]);
            return q + 2;
        }
        return q;
    };

    if (pos >= end) fail(kErrForm);
    const char c = t[pos];
    if (c == '#') {
        o.mode = kImmediateData;
        const std::size_t q = evaluate(pos + 1, end, o);
        if (o.empty) fail(kErrForm);
        o.empty = false;
        return q;
    }
    if (pos + 1 < end && ((c == '<' && t[pos + 1] == '<') || (c == '>' && t[pos + 1] == '>'))) {
        o.mode = kShiftMark;
        o.shift = c == '<' ? 1 : 3;
        return pos + 2;
    }
    static constexpr std::pair<std::string_view, Mode> kWords[] = {
        {"ACC", kAcc}, {"MACSR", kMacsr}, {"MASK", kMask}, {"CCR", kCcr}, {"SR", kSr}};
    for (const auto& [word, mode] : kWords) {
        if (upper(c) == word[0] && word_at(t, pos, end, word, after)) {
            o.mode = mode;
            return after;
        }
    }
    if (register_at(t, pos, end, reg, after)) {
        if (after < end && (t[after] == '-' || t[after] == '/')) {
            // A register list: registers and ranges (either way round) joined by "/".
            std::uint32_t mask = 0;
            std::size_t q = pos;
            while (true) {
                std::uint8_t first = 0;
                if (!register_at(t, q, end, first, q)) fail(kErrForm);
                std::uint8_t last = first;
                if (q < end && t[q] == '-' && !register_at(t, q + 1, end, last, q)) fail(kErrForm);
                const std::uint8_t lo = std::min(first, last);
                const std::uint8_t hi = std::max(first, last);
                for (unsigned r = lo; r <= hi; ++r) mask |= 1u << r;
                if (q < end && t[q] == '/') {
                    ++q;
                    continue;
                }
                break;
            }
            o.mode = kRegisterList;
            o.value = static_cast<std::int32_t>(mask);
            return q;
        }
        if (after < end && t[after] == ':') {
            std::uint8_t second = 0;
            std::size_t q = after + 1;
            if (!register_at(t, q, end, second, q)) fail(kErrForm);
            o.mode = kRegisterPair;
            o.reg = reg;
            o.index = second;
            return q;
        }
        if (after + 1 < end && t[after] == '.' && (upper(t[after + 1]) == 'L' || upper(t[after + 1]) == 'U') &&
            (after + 2 >= end || !is_word_char(t[after + 2]))) {
            o.mode = kRegisterHalf;
            o.reg = reg;
            o.upper = upper(t[after + 1]) == 'U';
            return after + 2;
        }
        o.mode = is_address(reg) ? kAddrReg : kDataReg;
        o.reg = reg & 7;
        return after;
    }
    if (c == '-' && pos + 1 < end && t[pos + 1] == '(' && register_at(t, pos + 2, end, reg, after) &&
        is_address(reg) && after < end && t[after] == ')') {
        o.reg = reg & 7;
        return mask_mark(after + 1, kPreDecrement, kMaskPreDecrement);
    }
    if (c == '(') {
        std::size_t q = pos + 1;
        if (register_at(t, q, end, reg, after) && is_address(reg)) {
            o.reg = reg & 7;
            if (after < end && t[after] == ')') {
                q = after + 1;
                if (q < end && t[q] == '+') return mask_mark(q + 1, kPostIncrement, kMaskPostIncrement);
                return mask_mark(q, kIndirect, kMaskIndirect);
            }
            if (after < end && t[after] == ',') {
                // (An,Xi): no displacement written.
                o.mode = kIndexed;
                o.value = 0;
                return close(index(after + 1, true));
            }
            fail(kErrForm);
        }
        // A data register has no place here, and a displacement must be written.
        if (register_at(t, q, end, reg, after) || (q < end && t[q] == ',')) fail(kErrForm);
        q = evaluate(q, end, o);
        o.empty = false;
        if (q < end && t[q] == ')') {
            o.mode = kAbsolute;
            return size_mark(q + 1);
        }
        if (q >= end || t[q] != ',') fail(kErrForm);
        ++q;
        if (q < end && t[q] == ',') {
            // (d,,Xi): encoded as if A0 were written.
            o.mode = kIndexed;
            o.reg = 0;
            return close(index(q + 1, false));
        }
        if (register_at(t, q, end, reg, after) && is_address(reg)) {
            o.reg = reg & 7;
            if (after < end && t[after] == ')') return mask_mark(after + 1, kDisplacement, kMaskDisplacement);
            if (after < end && t[after] == ',') {
                o.mode = kIndexed;
                return close(index(after + 1, true));
            }
            fail(kErrForm);
        }
        const bool zpc = word_at(t, q, end, "ZPC", after);
        if (zpc || word_at(t, q, end, "PC", after)) {
            o.zpc = zpc;
            if (!zpc && after < end && t[after] == ')') {
                o.mode = kPcDisplacement;
                return after + 1;
            }
            if (after < end && t[after] == ',') {
                o.mode = kPcIndexed;
                return close(index(after + 1, true));
            }
        }
        fail(kErrForm);
    }
    o.mode = kAbsolute;
    const std::size_t q = evaluate(pos, end, o);
    if (o.empty) fail(kErrForm);
    o.empty = false;
    return size_mark(q);
}

}  // namespace varnok::asmcf
