// The 493-row operation table, built at compile time from the instruction groups so the
// rows cannot drift from the encoding rules, then sorted for binary search.
#include "assembler/hcs08/pattern_table.h"

#include <algorithm>
#include <initializer_list>

namespace varnok::asm08 {
namespace {

struct Builder {
    std::array<PatternRow, kPatternRowCount> rows{};
    std::size_t count = 0;

    constexpr void add(std::string_view word, std::string_view shapes, std::uint8_t form,
                       std::uint8_t size, std::initializer_list<std::uint8_t> ops) {
        PatternRow& r = rows[count++];
        std::size_t n = 0;
        for (char c : word) r.key[n++] = c;
        if (!shapes.empty()) {
            r.key[n++] = ' ';
            for (char c : shapes) r.key[n++] = c;
        }
        r.form = form;
        r.size = size;
        for (std::uint8_t b : ops) r.op[r.op_count++] = b;
    }
};

struct AluOp {
    std::string_view name;
    std::uint8_t nibble;
    bool immediate;          // has "#^"
    bool compare;            // immediate is form 41
};

constexpr AluOp kAluOps[] = {
    {"ADC", 0x9, true, false}, {"ADD", 0xB, true, false}, {"AND", 0x4, true, false},
    {"BIT", 0x5, true, false}, {"CMP", 0x1, true, true},  {"CMPA", 0x1, true, true},
    {"CMPX", 0x3, true, true}, {"CPX", 0x3, true, true},  {"EOR", 0x8, true, false},
    {"LDA", 0x6, true, false}, {"LDX", 0xE, true, false}, {"ORA", 0xA, true, false},
    {"SBC", 0x2, true, false}, {"SUB", 0x0, true, false}, {"STA", 0x7, false, false},
    {"STX", 0xF, false, false},
};

struct RmwOp {
    std::string_view name;
    std::string_view a_form;
    std::string_view x_form;
    std::uint8_t nibble;
};

constexpr RmwOp kRmwOps[] = {
    {"ASL", "ASLA", "ASLX", 0x8}, {"ASR", "ASRA", "ASRX", 0x7}, {"CLR", "CLRA", "CLRX", 0xF},
    {"COM", "COMA", "COMX", 0x3}, {"DEC", "DECA", "DECX", 0xA}, {"INC", "INCA", "INCX", 0xC},
    {"LSL", "LSLA", "LSLX", 0x8}, {"LSR", "LSRA", "LSRX", 0x4}, {"NEG", "NEGA", "NEGX", 0x0},
    {"ROL", "ROLA", "ROLX", 0x9}, {"ROR", "RORA", "RORX", 0x6}, {"TST", "TSTA", "TSTX", 0xD},
};

struct Fixed {
    std::string_view name;
    std::uint8_t op;
};

constexpr Fixed kBranches[] = {
    {"BCC", 0x24},  {"BCS", 0x25},  {"BEQ", 0x27}, {"BGE", 0x90}, {"BGT", 0x92},
    {"BHCC", 0x28}, {"BHCS", 0x29}, {"BHI", 0x22}, {"BHS", 0x24}, {"BIH", 0x2F},
    {"BIL", 0x2E},  {"BLE", 0x93},  {"BLO", 0x25}, {"BLS", 0x23}, {"BLT", 0x91},
    {"BMC", 0x2C},  {"BMI", 0x2B},  {"BMS", 0x2D}, {"BNE", 0x26}, {"BPL", 0x2A},
    {"BRA", 0x20},  {"BRN", 0x21},  {"BSR", 0xAD}, {"DBNZA", 0x4B}, {"DBNZX", 0x5B},
};

constexpr Fixed kInherent[] = {
    {"BGND", 0x82}, {"CLC", 0x98}, {"CLI", 0x9A}, {"CLRH", 0x8C}, {"CMS2", 0x8D},
    {"DAA", 0x72},  {"DIV", 0x52}, {"MUL", 0x42}, {"NOP", 0x9D},  {"NSA", 0x62},
    {"PSHA", 0x87}, {"PSHH", 0x8B}, {"PSHX", 0x89}, {"PULA", 0x86}, {"PULH", 0x8A},
    {"PULX", 0x88}, {"RSP", 0x9C}, {"RTI", 0x80}, {"RTS", 0x81},  {"SEC", 0x99},
    {"SEI", 0x9B},  {"STOP", 0x8E}, {"SWI", 0x83}, {"TAP", 0x84}, {"TAX", 0x97},
    {"TPA", 0x85},  {"TSX", 0x95}, {"TXA", 0x9F}, {"TXS", 0x94},  {"WAIT", 0x8F},
};

struct Directive {
    std::string_view name;
    std::uint8_t form;
};

constexpr Directive kNoOperandDirectives[] = {
    {"ALIGN.L", kFormAlignLong}, {"ALIGN.W", kFormAlignWord}, {"ALIGN_LONG", kFormAlignLong},
    {"ALIGN_WORD", kFormAlignWord}, {"CYCLE_ADDER_OFF", kFormCycleOff},
    {"CYCLE_ADDER_ON", kFormCycleOn}, {"EJECT", kFormPage}, {"ELSE", kFormElse},
    {"ELSEIF", kFormElse}, {"END", kFormEnd}, {"ENDIF", kFormEndif}, {"LIST", kFormList},
    {"MACROEND", kFormMacroEnd}, {"MAP", kFormMap}, {"NOLIST", kFormNoList},
    {"NOMAP", kFormNoMap}, {"PAGE", kFormPage},
};

constexpr Directive kOneOperandDirectives[] = {
    {"BASE", kFormBase}, {"DEFINE", kFormDefine}, {"DS", kFormSpace}, {"DS.B", kFormSpace},
    {"DS.L", kFormSpaceL}, {"DS.W", kFormSpaceW}, {"EQU", kFormEqu}, {"HEADER", kFormHeader},
    {"IF", kFormIf}, {"IFCOND", kFormIfCond}, {"IFDEF", kFormIf}, {"IFNCOND", kFormIfCond},
    {"IFNDEF", kFormIfNdef}, {"IFNOT", kFormIfNdef}, {"INCLUDE", kFormInclude},
    {"PAGELENGTH", kFormPageLength}, {"PAGEWIDTH", kFormPageWidth}, {"RMB", kFormSpace},
    {"SET", kFormDefine}, {"SETNOT", kFormSetNot}, {"SUBHEADER", kFormSubheader},
};

constexpr Directive kListDirectives[] = {
    {"MACRO", kFormMacro},    {"DB", kFormDataByte},   {"DC.B", kFormDataByte},
    {"FCB", kFormDataByte},   {"FCC", kFormDataByte},  {"DW", kFormDataWord},
    {"DC.W", kFormDataWord},  {"FDB", kFormDataWord},  {"DL", kFormDataLong},
    {"DC.L", kFormDataLong},
};

constexpr std::string_view kFillDirectives[] = {"FILL.B", "FILL.W", "FILL.L",
                                                "MDB",    "MDW",    "MDL"};

constexpr std::uint8_t u8(int v) { return static_cast<std::uint8_t>(v); }

constexpr std::array<PatternRow, kPatternRowCount> build_table() {
    Builder b;
    for (const AluOp& a : kAluOps) {
        const int n = a.nibble;
        if (a.immediate) b.add(a.name, "#^", a.compare ? kFormCompareImmediate : kFormValue, 2, {u8(0xA0 | n)});
        b.add(a.name, ",X", kFormInherent, 1, {u8(0xF0 | n)});
        b.add(a.name, "<^", kFormValue, 2, {u8(0xB0 | n)});
        b.add(a.name, "<^,SP", kFormPrefixedValue, 3, {0x9E, u8(0xE0 | n)});
        b.add(a.name, "<^,X", kFormValue, 2, {u8(0xE0 | n)});
        b.add(a.name, ">^", kFormValue, 3, {u8(0xC0 | n)});
        b.add(a.name, ">^,SP", kFormPrefixedValue, 4, {0x9E, u8(0xD0 | n)});
        b.add(a.name, ">^,X", kFormValue, 3, {u8(0xD0 | n)});
        b.add(a.name, "^", kFormSizedDirect, 3, {u8(0xB0 | n), u8(0xC0 | n)});
        b.add(a.name, "^,SP", kFormSizedPrefixed, 4, {0x9E, u8(0xE0 | n), u8(0xD0 | n)});
        b.add(a.name, "^,X", kFormSizedIndexed, 3, {u8(0xF0 | n), u8(0xE0 | n), u8(0xD0 | n)});
    }
    for (std::string_view name : {std::string_view("JMP"), std::string_view("JSR")}) {
        const int n = name == "JMP" ? 0xC : 0xD;
        b.add(name, ",X", kFormInherent, 1, {u8(0xF0 | n)});
        b.add(name, "<^", kFormValue, 2, {u8(0xB0 | n)});
        b.add(name, "<^,X", kFormValue, 2, {u8(0xE0 | n)});
        b.add(name, ">^", kFormValue, 3, {u8(0xC0 | n)});
        b.add(name, ">^,X", kFormValue, 3, {u8(0xD0 | n)});
        b.add(name, "^", kFormSizedDirect, 3, {u8(0xB0 | n), u8(0xC0 | n)});
        b.add(name, "^,X", kFormSizedIndexed, 3, {u8(0xF0 | n), u8(0xE0 | n), u8(0xD0 | n)});
    }
    for (const RmwOp& r : kRmwOps) {
        const int n = r.nibble;
        // Read-modify-write instructions have no 16-bit address: "^" is direct only.
        b.add(r.name, ",X", kFormInherent, 1, {u8(0x70 | n)});
        b.add(r.name, "<^", kFormValue, 2, {u8(0x30 | n)});
        b.add(r.name, "<^,SP", kFormPrefixedValue, 3, {0x9E, u8(0x60 | n)});
        b.add(r.name, "<^,X", kFormValue, 2, {u8(0x60 | n)});
        b.add(r.name, "^", kFormValue, 2, {u8(0x30 | n)});
        b.add(r.name, "^,SP", kFormPrefixedValue, 3, {0x9E, u8(0x60 | n)});
        b.add(r.name, "^,X", kFormValue, 2, {u8(0x60 | n)});
        b.add(r.a_form, "", kFormInherent, 1, {u8(0x40 | n)});
        b.add(r.x_form, "", kFormInherent, 1, {u8(0x50 | n)});
    }
    for (const Fixed& f : kBranches) b.add(f.name, "^", kFormBranch, 2, {f.op});
    for (const Fixed& f : kInherent) b.add(f.name, "", kFormInherent, 1, {f.op});

    b.add("AIS", "#^", kFormAddImmediate, 2, {0xA7});
    b.add("AIX", "#^", kFormAddImmediate, 2, {0xAF});
    for (std::string_view shapes : {std::string_view("#^,^"), std::string_view("^,^")}) {
        b.add("BSET", shapes, kFormBitSetClear, 2, {0x10});
        b.add("BCLR", shapes, kFormBitSetClear, 2, {0x11});
    }
    for (std::string_view shapes : {std::string_view("#^,^,^"), std::string_view("^,^,^")}) {
        b.add("BRSET", shapes, kFormBitBranch, 3, {0x00});
        b.add("BRCLR", shapes, kFormBitBranch, 3, {0x01});
    }

    b.add("CBEQ", ",X+,^", kFormBranchSlot2, 2, {0x71});
    b.add("CBEQ", "<^,SP,^", kFormCompareBranch, 4, {0x9E, 0x61});
    b.add("CBEQ", "<^,X+,^", kFormCompareBranch, 3, {0x61});
    b.add("CBEQ", "<^,^", kFormCompareBranch, 3, {0x31});
    b.add("CBEQ", "X+,^", kFormBranch, 2, {0x71});
    b.add("CBEQ", "^,SP,^", kFormCompareBranch, 4, {0x9E, 0x61});
    b.add("CBEQ", "^,X+,^", kFormCompareBranch, 3, {0x61});
    b.add("CBEQ", "^,^", kFormCompareBranch, 3, {0x31});
    b.add("CBEQA", "#^,^", kFormCompareBranch, 3, {0x41});
    b.add("CBEQX", "#^,^", kFormCompareBranch, 3, {0x51});

    b.add("DBNZ", ",X,^", kFormBranchSlot2, 2, {0x7B});
    b.add("DBNZ", "<^,SP,^", kFormCompareBranch, 4, {0x9E, 0x6B});
    b.add("DBNZ", "<^,X,^", kFormCompareBranch, 3, {0x6B});
    b.add("DBNZ", "<^,^", kFormCompareBranch, 3, {0x3B});
    b.add("DBNZ", "X,^", kFormBranch, 2, {0x7B});
    b.add("DBNZ", "^,SP,^", kFormCompareBranch, 4, {0x9E, 0x6B});
    b.add("DBNZ", "^,X,^", kFormCompareBranch, 3, {0x6B});
    b.add("DBNZ", "^,^", kFormCompareBranch, 3, {0x3B});

    b.add("MOV", "#^,<^", kFormMovTwo, 3, {0x6E});
    b.add("MOV", "#^,^", kFormMovTwo, 3, {0x6E});
    b.add("MOV", ",X+,<^", kFormMovPostInc, 2, {0x7E});
    b.add("MOV", ",X+,^", kFormMovPostInc, 2, {0x7E});
    b.add("MOV", "<^,<^", kFormMovTwo, 3, {0x4E});
    b.add("MOV", "<^,X+", kFormValue, 2, {0x5E});
    b.add("MOV", "<^,^", kFormMovTwo, 3, {0x4E});
    b.add("MOV", "X+,<^", kFormValue, 2, {0x7E});
    b.add("MOV", "X+,^", kFormValue, 2, {0x7E});
    b.add("MOV", "^,<^", kFormMovTwo, 3, {0x4E});
    b.add("MOV", "^,X+", kFormValue, 2, {0x5E});
    b.add("MOV", "^,^", kFormMovTwo, 3, {0x4E});

    b.add("LDHX", "#^", kFormValue, 3, {0x45});
    b.add("LDHX", ",X", kFormInherent, 2, {0x9E, 0xAE});
    b.add("LDHX", "<^", kFormValue, 2, {0x55});
    b.add("LDHX", "<^,SP", kFormPrefixedValue, 3, {0x9E, 0xFE});
    b.add("LDHX", "<^,X", kFormPrefixedValue, 3, {0x9E, 0xCE});
    b.add("LDHX", ">^", kFormValue, 3, {0x32});
    b.add("LDHX", ">^,X", kFormPrefixedValue, 4, {0x9E, 0xBE});
    b.add("LDHX", "^", kFormSizedDirect, 3, {0x55, 0x32});
    b.add("LDHX", "^,SP", kFormPrefixedValue, 3, {0x9E, 0xFE});
    b.add("LDHX", "^,X", kFormSizedPrefixed, 4, {0x9E, 0xCE, 0xBE});
    b.add("STHX", "<^", kFormValue, 2, {0x35});
    b.add("STHX", "<^,SP", kFormPrefixedValue, 3, {0x9E, 0xFF});
    b.add("STHX", ">^", kFormValue, 3, {0x96});
    b.add("STHX", "^", kFormSizedDirect, 3, {0x35, 0x96});
    b.add("STHX", "^,SP", kFormPrefixedValue, 3, {0x9E, 0xFF});
    b.add("CPHX", "#^", kFormValue, 3, {0x65});
    b.add("CPHX", "<^", kFormValue, 2, {0x75});
    b.add("CPHX", "<^,SP", kFormPrefixedValue, 3, {0x9E, 0xF3});
    b.add("CPHX", ">^", kFormValue, 3, {0x3E});
    b.add("CPHX", "^", kFormSizedDirect, 3, {0x75, 0x3E});
    b.add("CPHX", "^,SP", kFormPrefixedValue, 3, {0x9E, 0xF3});
    b.add("CMPHX", "#^", kFormValue, 3, {0x65});
    b.add("CMPHX", "^", kFormValue, 2, {0x75});

    for (const Directive& d : kNoOperandDirectives) b.add(d.name, "", d.form, 0, {});
    for (const Directive& d : kOneOperandDirectives) b.add(d.name, "^", d.form, 0, {});
    b.add("ORG", "^", kFormOrg, 0, {});
    b.add("ORG", "^,^", kFormOrgLimit, 0, {});
    b.add("SEGMENT", "^", kFormSegment1, 0, {});
    b.add("SEGMENT", "^,^", kFormSegment2, 0, {});
    b.add("SEGMENT", "^,^,^", kFormSegment3, 0, {});
    for (const Directive& d : kListDirectives) {
        b.add(d.name, "^", d.form, 0, {});
        b.add(d.name, "^,^", d.form, 0, {});
        b.add(d.name, "^,^,^", d.form, 0, {});
    }
    for (std::string_view name : kFillDirectives) b.add(name, "^,^", kFormFillMd, 0, {});

    if (b.count != kPatternRowCount) throw "pattern table row count";  // compile-time check
    std::sort(b.rows.begin(), b.rows.end(), [](const PatternRow& x, const PatternRow& y) {
        return x.pattern() < y.pattern();
    });
    return b.rows;
}

constexpr std::array<PatternRow, kPatternRowCount> kTable = build_table();

constexpr bool table_is_strictly_sorted() {
    for (std::size_t i = 1; i < kTable.size(); ++i)
        if (!(kTable[i - 1].pattern() < kTable[i].pattern())) return false;
    return true;
}
static_assert(table_is_strictly_sorted(), "patterns must be unique and sorted");

// Cycles per first opcode byte; rows are the high nibble.
constexpr std::uint8_t kCycles[256] = {
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,   //
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,   //
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,   //
    5, 5, 5, 5, 5, 4, 5, 5, 5, 5, 5, 7, 5, 4, 6, 5,   //
    1, 4, 5, 1, 1, 3, 1, 1, 1, 1, 1, 4, 1, 1, 5, 1,   //
    1, 4, 6, 1, 1, 4, 1, 1, 1, 1, 1, 4, 1, 1, 5, 1,   //
    5, 5, 1, 5, 5, 3, 5, 5, 5, 5, 5, 7, 5, 4, 4, 5,   //
    4, 5, 1, 4, 4, 5, 4, 4, 4, 4, 4, 6, 4, 3, 5, 4,   //
    9, 6, 5, 11, 1, 1, 3, 2, 3, 2, 3, 2, 1, 0, 2, 2,  //
    3, 3, 3, 3, 2, 2, 5, 1, 1, 1, 1, 1, 1, 1, 0, 1,   //
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 5, 2, 2,   //
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 3, 3,   //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 4, 4,   //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 6, 4, 4,   //
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 3, 3,   //
    3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 5, 3, 2,   //
};

}  // namespace

std::span<const PatternRow> pattern_table() { return kTable; }

const PatternRow* find_pattern(std::string_view pattern) {
    auto it = std::lower_bound(kTable.begin(), kTable.end(), pattern,
                               [](const PatternRow& r, std::string_view p) { return r.pattern() < p; });
    if (it == kTable.end() || it->pattern() != pattern) return nullptr;
    return &*it;
}

bool is_operation_word(std::string_view upper_word) {
    if (upper_word.empty()) return false;
    auto it = std::lower_bound(kTable.begin(), kTable.end(), upper_word,
                               [](const PatternRow& r, std::string_view p) { return r.pattern() < p; });
    if (it == kTable.end()) return false;
    std::string_view p = it->pattern();
    return p == upper_word || (p.size() > upper_word.size() && p.substr(0, upper_word.size()) == upper_word &&
                               p[upper_word.size()] == ' ');
}

int cycle_count(std::uint8_t first, std::uint8_t second) {
    if (first != 0x9E) return kCycles[first];
    switch (second) {
    case 0xAE:
    case 0xFE:
    case 0xFF: return 5;
    case 0xBE:
    case 0xF3: return 6;
    default: return kCycles[second] + 1;
    }
}

}  // namespace varnok::asm08
