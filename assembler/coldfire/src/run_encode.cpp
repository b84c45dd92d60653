// Instructions: the rows of the ColdFire instruction description for the mnemonic, tried in
// turn with the shared encoder; the cross assembler's value ranges, errors and sizing.
#include "run.h"

namespace varnok::asmcf {

namespace {

using coldfire::CfForm;
using coldfire::CfOutcome;
using coldfire::CfValue;
namespace op_size = coldfire::op_size;

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

}  // namespace

// Values are checked in pass 2 only; a value out of its range is the error the language gives
// it and ends the line.
class AsmEncodeHost final : public coldfire::CfEncodeHost {
public:
    explicit AsmEncodeHost(Run& run) : run_(run) {}

    coldfire::CfTool tool() const override { return coldfire::CfTool::kAssembler; }
    std::int64_t value(const CfOperand& o) override { return run_.needed(o); }
    bool long_address(const CfOperand& o) override { return run_.absolute_long(o); }
    bool short_branch(const CfOperand& target, bool fits_a_byte, int size, bool size_given) override {
        if (size_given) return size == op_size::kByte;
        if (!run_.sizing_) return false;
        return run_.sizing_choice(!target.undefined && fits_a_byte ? 1 : 2) == 1;
    }
    bool check(CfValue kind, std::int64_t v, const CfOperand*, int) override {
        if (run_.pass_ != 2) return true;
        auto within = [&](std::int64_t lo, std::int64_t hi, int error) {
            if (!in_range(v, lo, hi)) run_.fail(error);
            return true;
        };
        switch (kind) {
        // Immediates keep the bits their size has room for, register lists the low 16.
        case CfValue::kImmediate:
        case CfValue::kRegisterMask:
        case CfValue::kTrapWord:
        case CfValue::kSizeWithoutOperand: return true;
        // A short address is sign-extended by the processor: -32768 to -1 name the top of
        // memory, as the writer means.
        case CfValue::kAbsoluteShort: return within(-32768, 0xFFFF, kErrNotWord);
        case CfValue::kDisplacement:
        case CfValue::kPcDisplacement: return within(-32768, 32767, kErrNotWord);
        case CfValue::kBrief:
        case CfValue::kPcBrief: return within(-128, 127, kErrNotByte);
        case CfValue::kMoveqData: return within(0, 255, kErrNotByte);
        case CfValue::kBitNumber: return within(0, 255, kErrForm);
        case CfValue::kQuickData:
        case CfValue::kShiftCount: return within(1, 8, kErrForm);
        case CfValue::kTrapVector: return within(0, 15, kErrForm);
        case CfValue::kStopData:
        case CfValue::kDataWord: return within(0, 0xFFFF, kErrNotWord);
        case CfValue::kLinkDisplacement: return within(-32767, 32767, kErrWordBranch);
        case CfValue::kControlRegister: return within(0, 0xFFF, kErrForm);
        case CfValue::kMov3qData: return within(-1, 7, kErrForm);
        case CfValue::kBranchByte:
            if (!in_range(v, -128, 127) || v == 0 || v == -1) run_.fail(kErrByteBranch);
            return true;
        case CfValue::kBranchWord: return within(-32768, 32767, kErrWordBranch);
        }
        return true;
    }

private:
    Run& run_;
};

// The value an operand must have in pass 2.
std::int64_t Run::needed(const CfOperand& o) {
    if (pass_ == 2 && o.undefined) fail(kErrUnableToEvaluate);
    return o.value;
}

// Pass 1 decides a size and records it; pass 2 takes the decisions in the same order.
std::uint8_t Run::sizing_choice(std::uint8_t pass1_choice) {
    if (pass_ == 1) {
        store([&] { size_choices_.push_back(pass1_choice); });
        return pass1_choice;
    }
    return choice_index_ < size_choices_.size() ? size_choices_[choice_index_++] : pass1_choice;
}

bool Run::absolute_long(const CfOperand& o) {
    if (o.size_mark) return o.size_mark == 'L';
    if (!sizing_) return false;
    return sizing_choice(o.undefined || !in_range(o.value, -32768, 32767) ? 1 : 0) == 1;
}

// Operands that no row of the mnemonic takes: error 99 when one of them is no effective
// address and the rows say so, else a form error. Bit operations and MOVE check their
// operand count first, and MOVE with CCR, SR or a MAC register is one of the moves of those.
int Run::form_error(const coldfire::CfOpcodeRow& first_row) const {
    if (!(first_row.flags & coldfire::row_flag::kAsmOperandKind)) return kErrForm;
    const bool counted = first_row.kind == coldfire::CfKind::kBitDynamic || first_row.kind == coldfire::CfKind::kMove;
    if (counted && operand_count_ != 2) return kErrForm;
    for (int k = 0; k < operand_count_; ++k) {
        const CfForm f = ops_[static_cast<std::size_t>(k)].form;
        if (first_row.kind == coldfire::CfKind::kMove &&
            (f == CfForm::kCcr || f == CfForm::kSr || f == CfForm::kAcc || f == CfForm::kMacsr || f == CfForm::kMask))
            return kErrForm;
    }
    for (int k = 0; k < operand_count_; ++k)
        if (!coldfire::cf_is_effective_address(ops_[static_cast<std::size_t>(k)])) return kErrOperandKind;
    return kErrForm;
}

void Run::encode_instruction() {
    if (pass_ == 2 && (line_address_ & 1) != 0) fail(kErrOddAddress);
    parse_operands();
    const char size = p_.size;
    const std::uint8_t size_bit = size == 'B' ? kSizeB : size == 'W' ? kSizeW : size == 'L' ? kSizeL : 0;
    const int op_size = size == 'B' ? op_size::kByte : size == 'W' ? op_size::kWord : op_size::kLong;
    AsmEncodeHost host(*this);
    std::vector<std::uint16_t> words(1, 0);
    // The line keeps the words made before an error: the operation word's place (0) and the
    // extension words before the refused value.
    auto keep = [&] {
        byte_count_ = 0;
        for (std::uint16_t w : words) {
            bytes_[byte_count_++] = static_cast<std::uint8_t>(w >> 8);
            bytes_[byte_count_++] = static_cast<std::uint8_t>(w);
        }
    };
    const coldfire::CfOpcodeRow* first_row = nullptr;
    try {
        for (const coldfire::CfOpcodeRow& row : coldfire::cf_opcode_table()) {
            if (!row.cross_assembles() || row.mnemonic != p_.row->mnemonic) continue;
            if (!first_row) first_row = &row;
            // Each row takes the sizes of its column; a mnemonic without sizes has rows without.
            if (size_bit ? !(row.asm_sizes & size_bit) : row.asm_sizes != 0) continue;
            const CfOutcome outcome = coldfire::cf_encode(row, op_size, p_.size_written, ops_, line_address_, host, words);
            if (outcome == CfOutcome::kWrongSize) fail(kErrSize);
            if (outcome == CfOutcome::kDone) {
                keep();
                lc_ += static_cast<std::int32_t>(byte_count_);
                return;
            }
            words.assign(1, 0);
        }
        fail(first_row ? form_error(*first_row) : kErrForm);
    } catch (const LineStop&) {
        keep();
        throw;
    }
}

}  // namespace varnok::asmcf
