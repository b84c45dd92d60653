// Operands: the addressing modes and register forms of an instruction's operand field, read
// with the ColdFire operand grammar in the cross assembler's dialect.
#include "run.h"

namespace varnok::asmcf {

void Run::parse_operands() {
    operand_count_ = 0;
    ops_.fill(CfOperand{});
    const std::string& t = line_.text;
    std::size_t pos = p_.operand_begin;
    const std::size_t end = p_.code_end;
    if (pos >= end || t[pos] == ' ' || t[pos] == '\t') return;
    coldfire::CfOperandParser parser(t, end, coldfire::CfDialect::kAssembler, *this,
                                     static_cast<std::uint32_t>(line_address_));
    while (true) {
        if (operand_count_ == 5) fail(kErrForm);
        CfOperand& o = ops_[static_cast<std::size_t>(operand_count_++)];
        o = parser.parse(pos);
        if (o.form == coldfire::CfForm::kUnknown) fail(kErrForm);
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
std::size_t Run::evaluate_at(std::size_t pos, std::size_t end, CfOperand& o) {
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

std::size_t Run::value_end(std::size_t pos) {
    evaluated_ = CfOperand{};
    evaluated_at_ = pos;
    return evaluate_at(pos, p_.code_end, evaluated_);
}

void Run::evaluate(std::size_t, std::size_t, CfOperand& o) {
    o.value = evaluated_.value;
    o.undefined = evaluated_.undefined;
    o.empty = evaluated_.empty;
}

}  // namespace varnok::asmcf
