// The pure half of the line assembler: the mnemonic and size of a line, its operands read in
// the line assembler's dialect, and the rows of the mnemonic tried in turn with the shared
// encoder; the line assembler's value ranges and messages.
#include <array>

#include "cpu/coldfire/encoder.h"
#include "cpu/coldfire/line_assembler.h"
#include "platform/text.h"

namespace varnok::coldfire {

namespace {

using text::to_upper;
constexpr char upper(char c) { return to_upper(c); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_alnum(char c) {
    c = upper(c);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

using namespace op_size;

// A value text runs to the next "," or ")"; it is evaluated as a command parameter, "$" and
// "*" alone being the current address.
class LineValues final : public CfValueReader {
public:
    LineValues(std::string_view text, std::uint32_t address, CfValueEvaluator& evaluator, bool& failed)
        : text_(text), address_(address), evaluator_(evaluator), failed_(failed) {}

    std::size_t value_end(std::size_t i) override {
        while (i < text_.size() && text_[i] != ',' && text_[i] != ')') ++i;
        return i;
    }
    void evaluate(std::size_t b, std::size_t e, CfOperand& o) override {
        if (e - b > 80) e = b + 80;
        const std::string_view text = text_.substr(b, e - b);
        o.empty = text.empty();
        o.value = 0;
        if (o.empty) return;
        if (text == "$" || text == "*") {
            o.value = address_;
            return;
        }
        const std::optional<std::int64_t> v = evaluator_.evaluate(text);
        if (!v) {
            failed_ = true;
            return;
        }
        o.value = *v;
    }

private:
    std::string_view text_;
    std::uint32_t address_;
    CfValueEvaluator& evaluator_;
    bool& failed_;
};

// The line assembler's ranges and the debugger messages a value out of them gives.
class LineHost final : public CfEncodeHost {
public:
    explicit LineHost(CfAsmResult& out) : out_(out) {}

    CfTool tool() const override { return CfTool::kLineAssembler; }
    std::int64_t value(const CfOperand& o) override { return o.value; }
    bool long_address(const CfOperand& o) override { return o.form == CfForm::kAbsLong; }
    bool short_branch(const CfOperand&, bool, int size, bool) override { return size == kByte; }

    bool check(CfValue kind, std::int64_t v, const CfOperand* o, int size) override {
        auto within = [&](std::int64_t lo, std::int64_t hi, int message) { return (v >= lo && v <= hi) || error(message); };
        switch (kind) {
        case CfValue::kImmediate:
            if (size == kByte) return within(-128, 255, asm_message::kByteRange);
            if (size == kWord) return within(-32768, 0xFFFF, asm_message::kWordRange);
            return within(-0x80000000LL, 0xFFFFFFFFLL, asm_message::kWordRange);
        case CfValue::kAbsoluteShort:
            // The word is sign-extended by the processor, so FFFF8000-FFFFFFFF have a short form.
            return (v >= 0xFFFF8000LL && v <= 0xFFFFFFFFLL) || within(-32768, 0xFFFF, asm_message::kWordRange);
        case CfValue::kDisplacement:
        case CfValue::kPcDisplacement:
            return true;  // the operand was read as another form where these do not fit
        case CfValue::kBrief:
        case CfValue::kPcBrief:
            // The address-register form also takes the raw byte the disassembler shows (FC
            // for -4); an index register and a base register are needed.
            if (o->empty || !o->has_base || o->reg2 < 0) return error(asm_message::kByteRange);
            return within(-128, kind == CfValue::kBrief ? 255 : 127, asm_message::kByteRange);
        case CfValue::kMoveqData:
        case CfValue::kBitNumber: return within(0, 255, asm_message::kByteRange);
        case CfValue::kQuickData: return within(1, 8, asm_message::kBadOperand);
        case CfValue::kShiftCount: return within(1, 8, asm_message::kOneToEight);
        case CfValue::kTrapVector: return within(0, 15, asm_message::kBadOperand);
        case CfValue::kStopData:
        case CfValue::kRegisterMask:
        case CfValue::kTrapWord: return within(0, 0xFFFF, asm_message::kWordRange);
        case CfValue::kLinkDisplacement: return within(-32768, 0xFFFF, asm_message::kDisplacementWord);
        case CfValue::kControlRegister: return within(0, 0xFFF, asm_message::kBadOperand);
        case CfValue::kMov3qData: return (v != 0 && v >= -1 && v <= 7) || error(asm_message::kBadOperand);
        case CfValue::kBranchByte:
            return (v >= -128 && v <= 127 && v != 0 && v != -1) || error(asm_message::kDisplacementByte);
        case CfValue::kBranchWord: return within(-32768, 32767, asm_message::kRelativeRange);
        case CfValue::kDataWord: return within(-32768, 0xFFFF, asm_message::kWordRange);
        case CfValue::kSizeWithoutOperand: return error(asm_message::kSizeNotAllowed);
        }
        return true;
    }

private:
    bool error(int message) {
        out_.messages.push_back({CfStatusItem::Kind::kDebuggerMessage, message, {}});
        return false;
    }

    CfAsmResult& out_;
};

} // namespace

CfAsmResult cf_assemble_line(std::string_view line, std::uint32_t address, CfValueEvaluator& evaluator) {
    CfAsmResult out;
    auto bad_operand = [&] {
        out.messages.push_back({CfStatusItem::Kind::kDebuggerMessage, asm_message::kBadOperand, {}});
    };
    LineValues values(line, address, evaluator, out.evaluation_failed);
    CfOperandParser scan(line, line.size(), CfDialect::kLineAssembler, values, address);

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
        LineHost host(out);
        CfOutcome outcome = CfOutcome::kNoShape;
        for (std::size_t r = 0; r < table.size(); ++r) {
            const CfOpcodeRow& row = table[r];
            if (!row.assembles() || row.mnemonic != mnemonic) continue;
            // A row printed without a size also takes a line without one (MOVE CCR,Dn).
            const bool size_ok = (row.sizes & (1u << size)) != 0 || row.sizes == 0 ||
                                 (!size_given && row.suffix == CfSuffix::kNone);
            if (!size_ok) continue;
            outcome = cf_encode(row, size, size_given, ops, address, host, out.words);
            if (outcome == CfOutcome::kDone) out.row = static_cast<int>(r);
            if (outcome == CfOutcome::kDone || outcome == CfOutcome::kError) break;
        }
        if (outcome == CfOutcome::kNoShape || outcome == CfOutcome::kWrongSize) bad_operand();
    }
    if (!out.messages.empty()) {
        out.code = 50;
        out.words.clear();
    }
    return out;
}

} // namespace varnok::coldfire
