// Every row of the ColdFire instruction description through the shared encoder, for each tool
// that writes it and each operand form the row takes there, and back through the disassembler:
// the words decode as the row's instruction with its length, and the line assembler writes the
// disassembly again as the same words.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "cpu/coldfire/disassembler.h"
#include "cpu/coldfire/encoder.h"
#include "cpu/coldfire/line_assembler.h"
#include "cpu/coldfire/opcode_table.h"
#include "test_evaluator.h"

namespace varnok::coldfire {
namespace {

constexpr std::uint32_t kAt = 0x20001000;

// Takes every value: the encodings themselves are under test here, not the ranges.
class OpenHost final : public CfEncodeHost {
public:
    explicit OpenHost(CfTool tool) : tool_(tool) {}
    CfTool tool() const override { return tool_; }
    std::int64_t value(const CfOperand& o) override { return o.value; }
    bool check(CfValue, std::int64_t, const CfOperand*, int) override { return true; }
    bool long_address(const CfOperand& o) override { return o.form == CfForm::kAbsLong; }
    bool short_branch(const CfOperand&, bool, int size, bool) override { return size == op_size::kByte; }

private:
    CfTool tool_;
};

CfOperand make(CfForm form, int reg = 0, std::int64_t value = 0) {
    CfOperand o;
    o.form = form;
    o.reg = reg;
    o.value = value;
    return o;
}

// A sample operand of each form; addresses are near the instruction for the PC forms.
CfOperand sample(CfForm form) {
    CfOperand o = make(form, 1);
    switch (form) {
    case CfForm::kDisp: o.value = 0x10; break;
    case CfForm::kIndexed:
        o.value = 4;
        o.reg2 = 2;
        o.index_scale = 1;
        break;
    case CfForm::kPcDisp: o.value = kAt + 0x40; break;
    case CfForm::kPcIndexed:
        o.value = kAt + 0x10;
        o.reg2 = 11;
        break;
    case CfForm::kAbsShort: o.value = 0x1234; break;
    case CfForm::kAbsLong:
        o.value = 0x12345678;
        o.size_mark = 'L';
        break;
    case CfForm::kImmediate: o.value = 3; break;
    default: break;
    }
    return o;
}

std::vector<CfForm> forms_of(std::uint32_t mask) {
    std::vector<CfForm> out;
    for (int f = static_cast<int>(CfForm::kDn); f < static_cast<int>(CfForm::kUnknown); ++f)
        if (mask & form_bit(static_cast<CfForm>(f))) out.push_back(static_cast<CfForm>(f));
    return out;
}

using Operands = std::array<CfOperand, 5>;

// Operand sets that each row kind takes, drawn from the row's forms for the tool.
std::vector<Operands> operand_sets(const CfOpcodeRow& row, std::uint32_t forms, int size) {
    std::vector<Operands> sets;
    auto add = [&](std::initializer_list<CfOperand> ops) {
        Operands a{};
        std::size_t i = 0;
        for (const CfOperand& o : ops) a[i++] = o;
        sets.push_back(a);
    };
    const CfOperand dn = make(CfForm::kDn, 3), an = make(CfForm::kAn, 2);
    auto each_form = [&](auto&& f) {
        for (CfForm form : forms_of(forms)) {
            if (form == CfForm::kAn && size == op_size::kByte) continue;
            f(sample(form));
        }
    };
    switch (row.kind) {
    case CfKind::kNone: add({}); break;
    case CfKind::kImmediate: add({sample(CfForm::kImmediate), dn}); break;
    case CfKind::kBitDynamic:
        each_form([&](CfOperand ea) {
            if ((size == op_size::kLong) == (ea.form == CfForm::kDn)) add({dn, ea});
        });
        add({sample(CfForm::kImmediate), size == op_size::kLong ? dn : sample(CfForm::kIndirect)});
        break;
    case CfKind::kDn: add({dn}); break;
    case CfKind::kAn: add({an}); break;
    case CfKind::kIndirectAn: add({sample(CfForm::kIndirect)}); break;
    case CfKind::kUnaryEa: each_form([&](CfOperand ea) { add({ea}); }); break;
    case CfKind::kEaDx:
    case CfKind::kMulLong:
    case CfKind::kDivLong: each_form([&](CfOperand ea) { add({ea, dn}); }); break;
    case CfKind::kRemLong: {
        CfOperand pair = make(CfForm::kPair, 1);
        pair.reg2 = 4;
        each_form([&](CfOperand ea) { add({ea, pair}); });
        break;
    }
    case CfKind::kEaAx:
    case CfKind::kMoveA: each_form([&](CfOperand ea) { add({ea, an}); }); break;
    case CfKind::kDxEa: each_form([&](CfOperand ea) { add({dn, ea}); }); break;
    case CfKind::kTwoOperand:
        each_form([&](CfOperand ea) { add({ea, dn}); });
        add({dn, sample(CfForm::kDisp)});
        break;
    case CfKind::kAddxSubx: add({dn, make(CfForm::kDn, 5)}); break;
    case CfKind::kMove:
        for (CfForm src : forms_of(forms::kSource | forms::kImm)) {
            if (src == CfForm::kAn && size == op_size::kByte) continue;
            add({sample(src), dn});
        }
        add({dn, sample(CfForm::kIndexed)});
        add({sample(CfForm::kDisp), sample(CfForm::kDisp)});
        break;
    case CfKind::kMoveq: add({make(CfForm::kImmediate, 0, 0x85), dn}); break;
    case CfKind::kMov3q: each_form([&](CfOperand ea) { add({make(CfForm::kImmediate, 0, 5), ea}); }); break;
    case CfKind::kFromSr: add({make(CfForm::kSr), dn}); break;
    case CfKind::kFromCcr: add({make(CfForm::kCcr), dn}); break;
    case CfKind::kToSr:
    case CfKind::kToCcr:
        each_form([&](CfOperand ea) { add({ea, make(row.kind == CfKind::kToSr ? CfForm::kSr : CfForm::kCcr)}); });
        break;
    case CfKind::kStldsr:
    case CfKind::kStop:
    case CfKind::kLpstop: add({make(CfForm::kImmediate, 0, 0x2700)}); break;
    case CfKind::kLinkW: add({an, make(CfForm::kImmediate, 0, -8)}); break;
    case CfKind::kTrap: add({make(CfForm::kImmediate, 0, 5)}); break;
    case CfKind::kMovec:
        add({dn, make(CfForm::kAbsShort, 0, 0x801)});
        add({make(CfForm::kAbsShort, 0, 0x801), an});
        break;
    case CfKind::kMovem: {
        CfOperand list = make(CfForm::kList, 0, 0x30F0);
        each_form([&](CfOperand ea) {
            add({list, ea});
            add({ea, list});
        });
        break;
    }
    case CfKind::kQuick: each_form([&](CfOperand ea) { add({make(CfForm::kImmediate, 0, 3), ea}); }); break;
    case CfKind::kTrapcc:
        add({});
        add({make(CfForm::kImmediate, 0, 0x1234)});
        break;
    case CfKind::kBranch: {
        CfOperand target = make(CfForm::kAbsShort, 0, kAt + 0x20);
        target.bare = true;
        add({target});
        break;
    }
    case CfKind::kShift:
        add({make(CfForm::kDn, 2), dn});
        add({make(CfForm::kImmediate, 0, 3), dn});
        break;
    case CfKind::kMacsrToCcr: add({make(CfForm::kMacsr), make(CfForm::kCcr)}); break;
    case CfKind::kMacMoveFrom:
    case CfKind::kMacMoveTo: {
        static constexpr CfForm kRegisters[3] = {CfForm::kAcc, CfForm::kMacsr, CfForm::kMask};
        const CfOperand mac = make(kRegisters[row.param]);
        each_form([&](CfOperand r) {
            if (row.kind == CfKind::kMacMoveFrom) add({mac, r});
            else add({r, mac});
        });
        break;
    }
    case CfKind::kMac:
    case CfKind::kMacl: {
        CfOperand x = make(size == op_size::kLong ? CfForm::kDn : CfForm::kHalf, 1);
        CfOperand y = make(size == op_size::kLong ? CfForm::kAn : CfForm::kHalf, 6);
        y.reg_is_a = true;
        y.upper = true;
        const CfOperand shift = make(CfForm::kShift, 0, 1);
        if (row.kind == CfKind::kMac) {
            add({x, y});
            add({x, y, shift});
        } else {
            add({x, y, sample(CfForm::kDisp), make(CfForm::kDn, 4)});
            add({x, y, shift, sample(CfForm::kPostinc), make(CfForm::kAn, 3)});
        }
        break;
    }
    case CfKind::kWdebug: each_form([&](CfOperand ea) { add({ea}); }); break;
    case CfKind::kDw:
    case CfKind::kDl: add({make(CfForm::kAbsShort, 0, 0x1234)}); break;
    case CfKind::kIllegal:
    case CfKind::kBitStatic:
    case CfKind::kLinkL:
    case CfKind::kBkpt:
    case CfKind::kMovclr:
    case CfKind::kAccToAcc: break;
    }
    return sets;
}

std::vector<int> sizes_of(std::uint8_t set) {
    std::vector<int> out;
    for (int s = 0; s < 3; ++s)
        if (set & (1u << s)) out.push_back(s);
    if (out.empty()) out.push_back(op_size::kLong);
    return out;
}

std::string mnemonic_of(std::string_view text) {
    const std::size_t end = text.find_first_of(". ");
    return std::string(text.substr(0, end));
}

TEST(CfInstructionSet, EveryRowEncodesAndDecodesAsItself) {
    test::TestEvaluator evaluator;
    std::size_t encoded = 0;
    std::set<std::string> missing;
    const auto table = cf_opcode_table();
    for (const CfOpcodeRow& row : table) {
        for (CfTool tool : {CfTool::kLineAssembler, CfTool::kAssembler}) {
            const bool line = tool == CfTool::kLineAssembler;
            if (line ? !row.assembles() : !row.cross_assembles()) continue;
            OpenHost host(tool);
            for (int size : sizes_of(line ? row.sizes : row.asm_sizes)) {
                const auto sets = operand_sets(row, line ? row.forms : row.asm_forms, size);
                if (sets.empty()) missing.insert(std::string(row.mnemonic));
                for (const Operands& ops : sets) {
                    const std::string what = std::string(row.mnemonic) + (line ? " line" : " cross") + " size " +
                                             std::to_string(size) + " form " + std::to_string(static_cast<int>(ops[0].form)) +
                                             "," + std::to_string(static_cast<int>(ops[1].form));
                    std::vector<std::uint16_t> words;
                    // The cross assembler spells MOVEA.B only to refuse it as a size error.
                    if (row.kind == CfKind::kMoveA && size == op_size::kByte) {
                        EXPECT_EQ(cf_encode(row, size, true, ops, kAt, host, words), CfOutcome::kWrongSize) << what;
                        continue;
                    }
                    ASSERT_EQ(cf_encode(row, size, true, ops, kAt, host, words), CfOutcome::kDone) << what;
                    ++encoded;
                    // Data words and the CPU32's LPSTOP have no instruction to decode here.
                    if (row.kind == CfKind::kDw || row.kind == CfKind::kDl || row.kind == CfKind::kLpstop) continue;
                    ImageMemory memory(kAt, 64, 0);
                    memory.load_words(kAt, words);
                    CfDisassembler dis(memory);
                    std::uint32_t a = kAt;
                    const std::string line_text(dis.cf_disassemble_text(a));
                    const std::string text(cf_instruction_text(line_text));
                    ASSERT_FALSE(dis.last_decoded().illegal) << what << ": " << text;
                    EXPECT_EQ(a - kAt, 2 * words.size()) << what << ": " << text;
                    EXPECT_EQ(mnemonic_of(text), row.mnemonic) << what << ": " << text;
                    // The line assembler writes what the disassembler shows as the same words.
                    if (!line) continue;
                    const CfAsmResult again = cf_assemble_line(text, kAt, evaluator);
                    ASSERT_TRUE(again.ok()) << what << ": " << text;
                    EXPECT_EQ(again.words, words) << what << ": " << text;
                }
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << *missing.begin();
    EXPECT_GT(encoded, 500u);
}

TEST(CfInstructionSet, DecodeOnlyRowsDecodeAsThemselves) {
    // The 68000-family and EMAC rows the assemblers do not write, by a word each matches.
    const auto table = cf_opcode_table();
    for (std::size_t r = 0; r < table.size(); ++r) {
        const CfOpcodeRow& row = table[r];
        if (!row.decodes() || row.assembles() || row.kind == CfKind::kIllegal) continue;
        bool found = false;
        for (std::uint32_t w = row.opcode; w <= 0xFFFF && !found; ++w) {
            if ((w & row.mask) != row.opcode || !row.matches(static_cast<std::uint16_t>(w)) ||
                !row.legal(static_cast<std::uint16_t>(w)))
                continue;
            found = cf_decode_row(static_cast<std::uint16_t>(w)) == static_cast<int>(r);
        }
        EXPECT_TRUE(found) << row.mnemonic << " " << row.opcode;
    }
}

TEST(CfInstructionSet, EveryCrossAssemblerRowHasItsColumns) {
    for (const CfOpcodeRow& row : cf_opcode_table()) {
        if (!row.cross_assembles()) continue;
        // A row of the cross assembler that reads an effective address says which forms.
        switch (row.kind) {
        case CfKind::kUnaryEa:
        case CfKind::kEaDx:
        case CfKind::kEaAx:
        case CfKind::kMoveA:
        case CfKind::kDxEa:
        case CfKind::kTwoOperand:
        case CfKind::kImmediate:
        case CfKind::kQuick:
        case CfKind::kMovem:
        case CfKind::kWdebug: EXPECT_NE(row.asm_forms, 0u) << row.mnemonic; break;
        default: break;
        }
    }
}

} // namespace
} // namespace varnok::coldfire
