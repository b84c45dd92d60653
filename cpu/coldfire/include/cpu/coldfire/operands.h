#pragma once
// ColdFire operands as both assemblers read them: the addressing modes and register forms of
// one operand ("D0", "(8,A1,D2.L*4)", "#1", "D0-D3/A0", "MACSR", "D1.U", "<<"). The two tools
// share the grammar and differ in a few places, each named by the dialect: how an operand ends,
// how far a value reaches (the line assembler's command values stop at "," or ")", the cross
// assembler's expressions end where the expression does) and what each takes beyond the other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/coldfire/opcode_table.h"

namespace varnok::coldfire {

enum class CfDialect : std::uint8_t {
    // The debugger's line assembler: an operand ends at "," or the end of the line; one that
    // does not is refused (kUnknown) and the scan goes on at the next ","; blanks at an
    // operand's edges are refused.
    kLineAssembler,
    // The cross assembler: the first form whose start fits is taken; the operand field ends at
    // a blank, and anything else after an operand is the caller's error.
    kAssembler,
};

// One parsed operand.
struct CfOperand {
    CfForm form = CfForm::kAbsent;
    int reg = 0;             // register number 0-7; halves and pairs name theirs with reg_is_a
    int reg2 = -1;           // index register (0-15, 8+ for An) or the pair's second register
    bool reg_is_a = false;   // register operand is An (halves, pairs' first)
    bool reg2_is_a = false;  // pair's second register is An
    std::int64_t value = 0;  // value, shift code (1 for <<, 3 for >>) or register-list mask
    bool empty = false;      // value text was empty
    bool undefined = false;  // the value names something not (yet) defined (cross assembler)
    bool bare = false;       // an address the branch instructions take as their target
    char size_mark = 0;      // 'W' or 'L' written after an absolute address
    bool masked = false;     // "&" after a memory operand (MAC loads)
    bool upper = false;      // register half .U (else .L)
    bool has_base = true;    // indexed: base register given (false for ZPC and "(d,,Xi)")
    int index_scale = 0;     // 0..3 for *1 *2 *4 *8
};

// Whether the operand is an effective address (a register, a memory form or an immediate).
bool cf_is_effective_address(const CfOperand& o);

// Values inside operands: where one ends and what it is.
class CfValueReader {
public:
    virtual ~CfValueReader() = default;
    // The end of the value that starts at `pos`.
    virtual std::size_t value_end(std::size_t pos) = 0;
    // The value of the text [b, e) that value_end delimited, into o.value, o.empty and
    // o.undefined.
    virtual void evaluate(std::size_t b, std::size_t e, CfOperand& o) = 0;
};

class CfOperandParser {
public:
    // `text` up to `end` holds the operands; positions are offsets into it. `address` is the
    // instruction's (the line assembler reads a PC-relative form by its distance).
    CfOperandParser(std::string_view text, std::size_t end, CfDialect dialect, CfValueReader& values,
                    std::uint32_t address);

    // The operand at `pos`; `pos` moves past its text (not past the comma after it). The form
    // is kUnknown when no form fits (the line assembler has then skipped to the next comma).
    CfOperand parse(std::size_t& pos);

    char at(std::size_t i) const { return i < up_.size() ? up_[i] : '\0'; }
    std::size_t size() const { return up_.size(); }

private:
    CfOperand parse_line_assembler(std::size_t& pos);
    CfOperand parse_assembler(std::size_t& pos);
    CfOperand assembler_parenthesised(std::size_t& pos);

    bool ends(std::size_t i) const { return i >= up_.size() || up_[i] == ','; }
    bool word_char(std::size_t i) const;
    bool blank(std::size_t i) const { return at(i) == ' ' || at(i) == '\t'; }
    bool blank_edged(std::size_t b, std::size_t e) const { return e > b && (blank(b) || blank(e - 1)); }
    bool word_at(std::size_t i, std::string_view w) const { return up_.compare(i, w.size(), w) == 0; }
    bool register_at(std::size_t i, char letter, int& reg) const;
    // Dn or An at i: 0-7 for D, 8-15 for A.
    bool any_register_at(std::size_t i, int& reg16) const;
    // The cross assembler's register names end where a name would: not before a letter,
    // digit or "_".
    bool whole_register_at(std::size_t i, int& reg16) const;
    bool whole_word_at(std::size_t i, std::string_view w) const;
    // "Xn[.L][*s])" at i (".W" too where `word_ok`); sets the index register and scale, i after ")".
    bool index_at(std::size_t& i, CfOperand& op, bool word_ok) const;
    // Registers and ranges joined by "/"; the line assembler keeps a range within one bank.
    bool register_list_at(std::size_t& i, CfOperand& op) const;
    CfOperand unknown(std::size_t& pos) const;
    // The cross assembler's pieces: a memory form with the "&" of MAC loads after it, and an
    // absolute address with ".W" or ".L" (ended like a name); both give the position after.
    std::size_t masked_at(std::size_t i, CfForm form, CfOperand& op) const;
    std::size_t absolute_at(std::size_t q, CfOperand& op) const;

    std::string up_;
    CfDialect dialect_;
    CfValueReader& values_;
    std::uint32_t address_;
};

} // namespace varnok::coldfire
