// The 493-row operation table: the instruction patterns come from the HCS08 instruction
// description (cpu/hcs08), the directives are the assembler's own; sorted for binary search.
#include "assembler/hcs08/pattern_table.h"

#include <algorithm>
#include <vector>

#include "cpu/hcs08/instruction_set.h"

namespace varnok::asm08 {
namespace {

struct Directive {
    std::string_view name;
    std::uint8_t form;
};

// These words stand alone, so the row key is the bare word. Synonyms such as EJECT and PAGE share
// a form and get the same handling.
constexpr Directive kNoOperandDirectives[] = {
    {"ALIGN.L", kFormAlignLong}, {"ALIGN.W", kFormAlignWord}, {"ALIGN_LONG", kFormAlignLong},
    {"ALIGN_WORD", kFormAlignWord}, {"CYCLE_ADDER_OFF", kFormCycleOff},
    {"CYCLE_ADDER_ON", kFormCycleOn}, {"EJECT", kFormPage}, {"ELSE", kFormElse},
    {"ELSEIF", kFormElse}, {"END", kFormEnd}, {"ENDIF", kFormEndif}, {"LIST", kFormList},
    {"MACROEND", kFormMacroEnd}, {"MAP", kFormMap}, {"NOLIST", kFormNoList},
    {"NOMAP", kFormNoMap}, {"PAGE", kFormPage},
};

// Words sharing a form cannot be told apart by it: IFCOND and IFNCOND both carry kFormIfCond, so
// code that treats them differently must look at the operation word.
constexpr Directive kOneOperandDirectives[] = {
    {"BASE", kFormBase}, {"DEFINE", kFormDefine}, {"DS", kFormSpace}, {"DS.B", kFormSpace},
    {"DS.L", kFormSpaceL}, {"DS.W", kFormSpaceW}, {"EQU", kFormEqu}, {"HEADER", kFormHeader},
    {"IF", kFormIf}, {"IFCOND", kFormIfCond}, {"IFDEF", kFormIf}, {"IFNCOND", kFormIfCond},
    {"IFNDEF", kFormIfNdef}, {"IFNOT", kFormIfNdef}, {"INCLUDE", kFormInclude},
    {"PAGELENGTH", kFormPageLength}, {"PAGEWIDTH", kFormPageWidth}, {"RMB", kFormSpace},
    {"SET", kFormDefine}, {"SETNOT", kFormSetNot}, {"SUBHEADER", kFormSubheader},
};

// Each of these gets three rows, for one, two and three operands.
constexpr Directive kListDirectives[] = {
    {"MACRO", kFormMacro},    {"DB", kFormDataByte},   {"DC.B", kFormDataByte},
    {"FCB", kFormDataByte},   {"FCC", kFormDataByte},  {"DW", kFormDataWord},
    {"DC.W", kFormDataWord},  {"FDB", kFormDataWord},  {"DL", kFormDataLong},
    {"DC.L", kFormDataLong},
};

constexpr std::string_view kFillDirectives[] = {"FILL.B", "FILL.W", "FILL.L",
                                                "MDB",    "MDW",    "MDL"};

using hcs08::AddrMode;
using hcs08::SizeChoice;

// The handler form of an instruction pattern, from the instructions it stands for.
std::uint8_t form_of(const hcs08::Spelling& s) {
    const hcs08::Instruction& f = s.form(0);
    if (s.choice == SizeChoice::kShortOrLong) return f.prefixed() ? kFormSizedPrefixed : kFormSizedDirect;
    if (s.choice == SizeChoice::kOffset) return kFormSizedIndexed;
    switch (f.mode) {
    case AddrMode::kInh:
    case AddrMode::kIx: return kFormInherent;
    case AddrMode::kRel:
    case AddrMode::kIxpRel:
    // A nonzero first slot means the pattern's value belongs to the second expression, as in CBEQ
    // ,X+ where nothing is written before the comma.
    case AddrMode::kIxRel: return s.first_slot ? kFormBranchSlot2 : kFormBranch;
    case AddrMode::kDirDir:
    case AddrMode::kImmDir: return kFormMovTwo;
    case AddrMode::kDirRel:
    case AddrMode::kImmRel:
    case AddrMode::kIx1pRel:
    case AddrMode::kIx1Rel:
    case AddrMode::kSp1Rel: return kFormCompareBranch;
    case AddrMode::kIxpDir:
        if (s.first_slot) return kFormMovPostInc;
        // Without a first slot this is an ordinary one-value pattern, so it leaves the switch and
        // takes the general form below. Other immediates do the same.
        break;
    case AddrMode::kImm:
        if (f.immediate == hcs08::Field::kSignedByte) return kFormAddImmediate;
        if (f.immediate == hcs08::Field::kCompareByte) return kFormCompareImmediate;
        break;
    case AddrMode::kDirBit: return kFormBitSetClear;
    case AddrMode::kDirBitRel: return kFormBitBranch;
    default: break;
    }
    return f.prefixed() ? kFormPrefixedValue : kFormValue;
}

// Name, blank and shapes together must fit the 17 characters of the key: "SEGMENT ^,^,^" takes 13.
// The rest of the key stays NUL, which is how pattern() finds the end.
PatternRow row_of(std::string_view name, std::string_view shapes, std::uint8_t form) {
    PatternRow r;
    std::size_t n = 0;
    for (char c : name) r.key[n++] = c;
    if (!shapes.empty()) {
        r.key[n++] = ' ';
        for (char c : shapes) r.key[n++] = c;
    }
    r.form = form;
    return r;
}

// An instruction row: its size before any size choice is that of the longest form; the
// opcode bytes are the prefix (once) and each form's opcode, shortest first.
PatternRow instruction_row(const hcs08::Spelling& s) {
    // The spelling's pattern already contains its operand shapes, so it goes in whole as the name.
    PatternRow r = row_of(s.pattern(), {}, form_of(s));
    // The row keeps only a pointer, so the instruction description must outlive the table.
    r.spelling = &s;
    r.size = static_cast<std::uint8_t>(s.form(s.count - 1).length());
    if (s.form(0).prefixed()) r.op[r.op_count++] = 0x9E;
    // LDA ^,X, for example, gets F6, E6 and D6 for no offset, 8-bit and 16-bit offset, an op_count
    // of 3 and a size of 3. A prefixed pattern has 9E in op[0], which moves its opcodes up by one.
    for (int i = 0; i < s.count; ++i) r.op[r.op_count++] = s.form(i).opcode_byte();
    return r;
}

std::vector<PatternRow> build_table() {
    std::vector<PatternRow> rows;
    // The directives below contribute 79 of these rows and the instruction description the others.
    // The figure only sizes the allocation here; the vector would grow past it.
    rows.reserve(kPatternRowCount);
    for (const hcs08::Spelling& s : hcs08::assembler_spellings()) rows.push_back(instruction_row(s));
    for (const Directive& d : kNoOperandDirectives) rows.push_back(row_of(d.name, "", d.form));
    for (const Directive& d : kOneOperandDirectives) rows.push_back(row_of(d.name, "^", d.form));
    rows.push_back(row_of("ORG", "^", kFormOrg));
    rows.push_back(row_of("ORG", "^,^", kFormOrgLimit));
    rows.push_back(row_of("SEGMENT", "^", kFormSegment1));
    rows.push_back(row_of("SEGMENT", "^,^", kFormSegment2));
    rows.push_back(row_of("SEGMENT", "^,^,^", kFormSegment3));
    for (const Directive& d : kListDirectives) {
        rows.push_back(row_of(d.name, "^", d.form));
        rows.push_back(row_of(d.name, "^,^", d.form));
        rows.push_back(row_of(d.name, "^,^,^", d.form));
    }
    for (std::string_view name : kFillDirectives) rows.push_back(row_of(name, "^,^", kFormFillMd));
    // Both lookups search with this same comparison, so the order and the searches must change
    // together. A blank sorts before a dot, which puts "DS ^" ahead of "DS.B ^".
    std::sort(rows.begin(), rows.end(), [](const PatternRow& x, const PatternRow& y) { return x.pattern() < y.pattern(); });
    return rows;
}

std::span<const PatternRow> table() {
    // Built on the first call and not changed afterwards, so row pointers handed out by
    // find_pattern stay valid while the program runs.
    static const std::vector<PatternRow> rows = build_table();
    return rows;
}

}  // namespace

std::span<const PatternRow> pattern_table() { return table(); }

const PatternRow* find_pattern(std::string_view pattern) {
    const auto t = table();
    auto it = std::lower_bound(t.begin(), t.end(), pattern,
                               [](const PatternRow& r, std::string_view p) { return r.pattern() < p; });
    // lower_bound gives the first row not below the pattern, which may be a different one, so
    // equality still has to be checked.
    if (it == t.end() || it->pattern() != pattern) return nullptr;
    return &*it;
}

bool is_operation_word(std::string_view upper_word) {
    if (upper_word.empty()) return false;
    const auto t = table();
    auto it = std::lower_bound(t.begin(), t.end(), upper_word,
                               [](const PatternRow& r, std::string_view p) { return r.pattern() < p; });
    if (it == t.end()) return false;
    std::string_view p = it->pattern();
    // The first row not below the word is the word alone or the word followed by a blank, if
    // either exists. "DS" finds "DS ^" and is accepted; "FILL" finds "FILL.B ^,^", where a dot
    // follows, and is refused.
    return p == upper_word || (p.size() > upper_word.size() && p.substr(0, upper_word.size()) == upper_word &&
                               p[upper_word.size()] == ' ');
}

int listed_cycles(const hcs08::Instruction& form) {
    return (form.tools & hcs08::tool::kAssembler) ? form.cycles : 0;
}

int cycle_count(std::uint8_t first, std::uint8_t second) {
    if (const hcs08::Instruction* form = hcs08::find_instruction(first, second)) return listed_cycles(*form);
    if (first != 0x9E) return 0;
    // A second byte without an instruction counts as its first-page byte and one more.
    const hcs08::Instruction* page0 = second == 0x9E ? nullptr : hcs08::find_instruction(second, 0);
    // If the second byte alone would take 3 cycles, the result is 4; if it has no instruction
    // either, the result is 1. A second 9E is not looked up, being a prefix itself.
    return (page0 ? listed_cycles(*page0) : 0) + 1;
}

}  // namespace varnok::asm08
