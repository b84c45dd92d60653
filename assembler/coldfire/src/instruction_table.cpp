/*
 * Builds the assembler's operation table on first use, from the ColdFire description's rows that
 * the cross assembler accepts plus its own directives, and answers lookups by mnemonic.
 * build_table() merges and sorts the rows, table() keeps the one result for the whole program, and
 * find_opcode() reaches it through a hash index of pointers into it. The table must therefore not
 * change once it is built.
 */
#include "assembler/coldfire/instruction_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "cpu/coldfire/opcode_table.h"

namespace varnok::asmcf {
namespace {

// Among the directives only the ALIGN family takes a size suffix; the others carry 0, which allows
// none.
constexpr std::uint8_t W = kSizeW;
constexpr std::uint8_t L = kSizeL;
constexpr std::uint8_t WL = kSizeW | kSizeL;

// The assembler's own directives; the instructions are the ColdFire description's.
constexpr OpcodeEntry kDirectives[] = {
    {"DL", kDataLong, 0},
    {"SIZING_ON", kSizingOn, 0},
    {"SIZING_OFF", kSizingOff, 0},
    {"MACRO", kMacroStart, 0},
    {"MACROEND", kMacroEnd, 0},
    {"SET", kSet, 0},
    {"SETNOT", kSetNot, 0},
    {"IF", kIf, 0},
    {"IFNOT", kIfNot, 0},
    {"ELSEIF", kElseIf, 0},
    {"ENDIF", kEndIf, 0},
    {"INCLUDE", kInclude, 0},
    {"BASE", kBase, 0},
    {"EJECT", kPage, 0},
    {"PAGE", kPage, 0},
    {"PAGELENGTH", kPageLength, 0},
    {"PAGEWIDTH", kPageWidth, 0},
    {"DW", kDataWord, 0},
    {"FDB", kDataWord, 0},
    {"SUBHEADER", kSubheader, 0},
    {"HEADER", kHeader, 0},
    {"NOTRUNK", kNoTrunk, 0},
    {"DS", kSpace, 0},
    {"RMB", kSpace, 0},
    {"EQU", kEqu, 0},
    {"ALIGN", kAlign, WL},
    {"ALIGN_LONG", kAlign, L},
    {"ALIGN_WORD", kAlign, W},
    {"DB", kDataByte, 0},
    {"FCB", kDataByte, 0},
    {"ORG", kOrg, 0},
    {"LIST", kList, 0},
    {"END", kNoList, 0},
    {"NOLIST", kNoList, 0},
};

std::vector<OpcodeEntry> build_table() {
    std::vector<OpcodeEntry> rows;
    rows.reserve(kOpcodeCount);
    // One entry per mnemonic the cross assembler writes; its sizes are its rows' together.
    for (const coldfire::CfOpcodeRow& r : coldfire::cf_opcode_table()) {
        if (!r.cross_assembles()) continue;
        auto it = std::find_if(rows.begin(), rows.end(), [&](const OpcodeEntry& e) { return e.mnemonic == r.mnemonic; });
        if (it == rows.end()) {
            rows.push_back({r.mnemonic, kInstruction, r.asm_sizes});
        } else {
            // A mnemonic with one row for W and another for L ends up with 0x02 | 0x04 = 0x06, so
            // either suffix is accepted.
            it->sizes |= r.asm_sizes;
        }
    }
    // Directives are appended without a merge, so none may share its name with an instruction: the
    // index would keep just one of the two.
    rows.insert(rows.end(), std::begin(kDirectives), std::end(kDirectives));
    std::sort(rows.begin(), rows.end(), [](const OpcodeEntry& a, const OpcodeEntry& b) { return a.mnemonic < b.mnemonic; });
    return rows;
}

const std::vector<OpcodeEntry>& table() {
    // A function-local static is built once, at the first call, even if several threads arrive
    // together.
    static const std::vector<OpcodeEntry> rows = build_table();
    return rows;
}

}  // namespace

std::span<const OpcodeEntry> opcode_table() { return table(); }

const OpcodeEntry* find_opcode(std::string_view upper_mnemonic) {
    // Every line looks its mnemonic up: a hash of the table, made once.
    static const std::unordered_map<std::string_view, const OpcodeEntry*> index = [] {
        std::unordered_map<std::string_view, const OpcodeEntry*> m;
        m.reserve(table().size() * 2);
        for (const OpcodeEntry& e : table()) m.emplace(e.mnemonic, &e);
        return m;
    }();
    auto it = index.find(upper_mnemonic);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace varnok::asmcf
