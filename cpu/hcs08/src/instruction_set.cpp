// The HCS08 instruction set, described once, and the tables derived from it: the debugger's
// opcode table (rows in the order its constant-array form fixes) and the cross assembler's
// operand patterns. The encodings are checked against an independent assembler by the tests
// (fixtures/sdas) and against the simulator's own decoder.
#include "cpu/hcs08/instruction_set.h"

#include <algorithm>
#include <cstdio>

#include "cpu/hcs08/opcode_table.h"

namespace varnok::hcs08 {

namespace {

using M = AddrMode;

// The default for a row: the instruction exists on every core listed here.
constexpr std::uint8_t kAllCores = core::kHc08 | core::kHcs08 | core::kHcs08Paged;
// Used for the forms that the plain HC08 core lacks, such as BGND and the extended, indexed and
// stack forms of LDHX.
constexpr std::uint8_t kHcs08Cores = core::kHcs08 | core::kHcs08Paged;
// The paging instructions: the debugger decodes and the line assembler writes them; the cross
// assembler writes 0x8D only under its own name CMS2 (aliases below) and has no CALL.
constexpr std::uint8_t kDebuggerTools = tool::kDisassembler | tool::kLineAssembler;

// One line of the description below. The defaulted members at the end let an ordinary instruction
// be written with four values, so their order matters to each row that names cores, tools or an
// immediate kind.
struct Row {
    std::string_view mnemonic;
    M mode;
    std::uint16_t opcode;
    std::uint8_t cycles;
    std::uint8_t cores = kAllCores;
    std::uint8_t tools = tool::kAll;
    // Only looked at for 8-bit immediates; it tells signed and compare operands from plain bytes.
    Field immediate = Field::kByte;
};

// mnemonic, addressing mode, opcode (0x9Exx on the second page), bus cycles; then the cores
// and tools where not all, and the kind of an immediate byte where not plain. BRSET, BRCLR,
// BSET and BCLR are given for bit 0; bits 1 to 7 follow at opcode + 2n.
constexpr Row kRows[] = {
    {"ADC", M::kImm, 0xA9, 2}, {"ADC", M::kDir, 0xB9, 3}, {"ADC", M::kExt, 0xC9, 4}, {"ADC", M::kIx2, 0xD9, 4},
    {"ADC", M::kIx1, 0xE9, 3}, {"ADC", M::kIx, 0xF9, 3}, {"ADC", M::kSp2, 0x9ED9, 5}, {"ADC", M::kSp1, 0x9EE9, 4},
    {"ADD", M::kImm, 0xAB, 2}, {"ADD", M::kDir, 0xBB, 3}, {"ADD", M::kExt, 0xCB, 4}, {"ADD", M::kIx2, 0xDB, 4},
    {"ADD", M::kIx1, 0xEB, 3}, {"ADD", M::kIx, 0xFB, 3}, {"ADD", M::kSp2, 0x9EDB, 5}, {"ADD", M::kSp1, 0x9EEB, 4},
    {"AIS", M::kImm, 0xA7, 2, kAllCores, tool::kAll, Field::kSignedByte},
    {"AIX", M::kImm, 0xAF, 2, kAllCores, tool::kAll, Field::kSignedByte},
    {"AND", M::kImm, 0xA4, 2}, {"AND", M::kDir, 0xB4, 3}, {"AND", M::kExt, 0xC4, 4}, {"AND", M::kIx2, 0xD4, 4},
    {"AND", M::kIx1, 0xE4, 3}, {"AND", M::kIx, 0xF4, 3}, {"AND", M::kSp2, 0x9ED4, 5}, {"AND", M::kSp1, 0x9EE4, 4},
    {"ASL", M::kDir, 0x38, 5}, {"ASLA", M::kInh, 0x48, 1}, {"ASLX", M::kInh, 0x58, 1}, {"ASL", M::kIx1, 0x68, 5},
    {"ASL", M::kIx, 0x78, 4}, {"ASL", M::kSp1, 0x9E68, 6},
    {"ASR", M::kDir, 0x37, 5}, {"ASRA", M::kInh, 0x47, 1}, {"ASRX", M::kInh, 0x57, 1}, {"ASR", M::kIx1, 0x67, 5},
    {"ASR", M::kIx, 0x77, 4}, {"ASR", M::kSp1, 0x9E67, 6},
    {"BCC", M::kRel, 0x24, 3}, {"BCS", M::kRel, 0x25, 3}, {"BEQ", M::kRel, 0x27, 3}, {"BGE", M::kRel, 0x90, 3},
    {"BGND", M::kInh, 0x82, 5, kHcs08Cores},
    {"BGT", M::kRel, 0x92, 3}, {"BHCC", M::kRel, 0x28, 3}, {"BHCS", M::kRel, 0x29, 3}, {"BHI", M::kRel, 0x22, 3},
    {"BIH", M::kRel, 0x2F, 3}, {"BIL", M::kRel, 0x2E, 3},
    {"BIT", M::kImm, 0xA5, 2}, {"BIT", M::kDir, 0xB5, 3}, {"BIT", M::kExt, 0xC5, 4}, {"BIT", M::kIx2, 0xD5, 4},
    {"BIT", M::kIx1, 0xE5, 3}, {"BIT", M::kIx, 0xF5, 3}, {"BIT", M::kSp2, 0x9ED5, 5}, {"BIT", M::kSp1, 0x9EE5, 4},
    {"BLE", M::kRel, 0x93, 3}, {"BLS", M::kRel, 0x23, 3}, {"BLT", M::kRel, 0x91, 3}, {"BMC", M::kRel, 0x2C, 3},
    {"BMI", M::kRel, 0x2B, 3}, {"BMS", M::kRel, 0x2D, 3}, {"BNE", M::kRel, 0x26, 3}, {"BPL", M::kRel, 0x2A, 3},
    {"BRA", M::kRel, 0x20, 3},
    {"BRCLR", M::kDirBitRel, 0x01, 5}, {"BRN", M::kRel, 0x21, 3}, {"BRSET", M::kDirBitRel, 0x00, 5},
    {"BCLR", M::kDirBit, 0x11, 5}, {"BSET", M::kDirBit, 0x10, 5}, {"BSR", M::kRel, 0xAD, 5},
    {"CALL", M::kCall, 0xAC, 8, core::kHcs08Paged, kDebuggerTools},
    {"CBEQ", M::kDirRel, 0x31, 5}, {"CBEQ", M::kIx1pRel, 0x61, 5}, {"CBEQ", M::kIxpRel, 0x71, 5},
    {"CBEQ", M::kSp1Rel, 0x9E61, 6}, {"CBEQA", M::kImmRel, 0x41, 4}, {"CBEQX", M::kImmRel, 0x51, 4},
    {"CLC", M::kInh, 0x98, 1}, {"CLI", M::kInh, 0x9A, 1},
    {"CLR", M::kDir, 0x3F, 5}, {"CLRA", M::kInh, 0x4F, 1}, {"CLRX", M::kInh, 0x5F, 1}, {"CLR", M::kIx1, 0x6F, 5},
    {"CLR", M::kIx, 0x7F, 4}, {"CLR", M::kSp1, 0x9E6F, 6}, {"CLRH", M::kInh, 0x8C, 1},
    {"CMP", M::kImm, 0xA1, 2, kAllCores, tool::kAll, Field::kCompareByte}, {"CMP", M::kDir, 0xB1, 3},
    {"CMP", M::kExt, 0xC1, 4}, {"CMP", M::kIx2, 0xD1, 4}, {"CMP", M::kIx1, 0xE1, 3}, {"CMP", M::kIx, 0xF1, 3},
    {"CMP", M::kSp2, 0x9ED1, 5}, {"CMP", M::kSp1, 0x9EE1, 4},
    {"COM", M::kDir, 0x33, 5}, {"COMA", M::kInh, 0x43, 1}, {"COMX", M::kInh, 0x53, 1}, {"COM", M::kIx1, 0x63, 5},
    {"COM", M::kIx, 0x73, 4}, {"COM", M::kSp1, 0x9E63, 6},
    {"CPHX", M::kImm16, 0x65, 3}, {"CPHX", M::kDir, 0x75, 5}, {"CPHX", M::kExt, 0x3E, 6, kHcs08Cores},
    {"CPHX", M::kSp1, 0x9EF3, 6, kHcs08Cores},
    {"CPX", M::kImm, 0xA3, 2, kAllCores, tool::kAll, Field::kCompareByte}, {"CPX", M::kDir, 0xB3, 3},
    {"CPX", M::kExt, 0xC3, 4}, {"CPX", M::kIx2, 0xD3, 4}, {"CPX", M::kIx1, 0xE3, 3}, {"CPX", M::kIx, 0xF3, 3},
    {"CPX", M::kSp2, 0x9ED3, 5}, {"CPX", M::kSp1, 0x9EE3, 4},
    {"DAA", M::kInh, 0x72, 1},
    {"DBNZ", M::kDirRel, 0x3B, 7}, {"DBNZA", M::kRel, 0x4B, 4}, {"DBNZX", M::kRel, 0x5B, 4},
    {"DBNZ", M::kIx1Rel, 0x6B, 7}, {"DBNZ", M::kIxRel, 0x7B, 6}, {"DBNZ", M::kSp1Rel, 0x9E6B, 8},
    {"DEC", M::kDir, 0x3A, 5}, {"DECA", M::kInh, 0x4A, 1}, {"DECX", M::kInh, 0x5A, 1}, {"DEC", M::kIx1, 0x6A, 5},
    {"DEC", M::kIx, 0x7A, 4}, {"DEC", M::kSp1, 0x9E6A, 6},
    {"DIV", M::kInh, 0x52, 6},
    {"EOR", M::kImm, 0xA8, 2}, {"EOR", M::kDir, 0xB8, 3}, {"EOR", M::kExt, 0xC8, 4}, {"EOR", M::kIx2, 0xD8, 4},
    {"EOR", M::kIx1, 0xE8, 3}, {"EOR", M::kIx, 0xF8, 3}, {"EOR", M::kSp2, 0x9ED8, 5}, {"EOR", M::kSp1, 0x9EE8, 4},
    {"INC", M::kDir, 0x3C, 5}, {"INCA", M::kInh, 0x4C, 1}, {"INCX", M::kInh, 0x5C, 1}, {"INC", M::kIx1, 0x6C, 5},
    {"INC", M::kIx, 0x7C, 4}, {"INC", M::kSp1, 0x9E6C, 6},
    {"JMP", M::kDir, 0xBC, 3}, {"JMP", M::kExt, 0xCC, 4}, {"JMP", M::kIx2, 0xDC, 4}, {"JMP", M::kIx1, 0xEC, 3},
    {"JMP", M::kIx, 0xFC, 3},
    {"JSR", M::kDir, 0xBD, 5}, {"JSR", M::kExt, 0xCD, 6}, {"JSR", M::kIx2, 0xDD, 6}, {"JSR", M::kIx1, 0xED, 5},
    {"JSR", M::kIx, 0xFD, 5},
    {"LDA", M::kImm, 0xA6, 2}, {"LDA", M::kDir, 0xB6, 3}, {"LDA", M::kExt, 0xC6, 4}, {"LDA", M::kIx2, 0xD6, 4},
    {"LDA", M::kIx1, 0xE6, 3}, {"LDA", M::kIx, 0xF6, 3}, {"LDA", M::kSp2, 0x9ED6, 5}, {"LDA", M::kSp1, 0x9EE6, 4},
    {"LDHX", M::kImm16, 0x45, 3}, {"LDHX", M::kDir, 0x55, 4}, {"LDHX", M::kExt, 0x32, 5, kHcs08Cores},
    {"LDHX", M::kIx, 0x9EAE, 5, kHcs08Cores}, {"LDHX", M::kIx2, 0x9EBE, 6, kHcs08Cores},
    {"LDHX", M::kIx1, 0x9ECE, 5, kHcs08Cores}, {"LDHX", M::kSp1, 0x9EFE, 5, kHcs08Cores},
    {"LDX", M::kImm, 0xAE, 2}, {"LDX", M::kDir, 0xBE, 3}, {"LDX", M::kExt, 0xCE, 4}, {"LDX", M::kIx2, 0xDE, 4},
    {"LDX", M::kIx1, 0xEE, 3}, {"LDX", M::kIx, 0xFE, 3}, {"LDX", M::kSp2, 0x9EDE, 5}, {"LDX", M::kSp1, 0x9EEE, 4},
    {"LSR", M::kDir, 0x34, 5}, {"LSRA", M::kInh, 0x44, 1}, {"LSRX", M::kInh, 0x54, 1}, {"LSR", M::kIx1, 0x64, 5},
    {"LSR", M::kIx, 0x74, 4}, {"LSR", M::kSp1, 0x9E64, 6},
    {"MOV", M::kDirDir, 0x4E, 5}, {"MOV", M::kDirIxp, 0x5E, 5}, {"MOV", M::kImmDir, 0x6E, 4},
    {"MOV", M::kIxpDir, 0x7E, 5},
    {"MUL", M::kInh, 0x42, 5},
    {"NEG", M::kDir, 0x30, 5}, {"NEGA", M::kInh, 0x40, 1}, {"NEGX", M::kInh, 0x50, 1}, {"NEG", M::kIx1, 0x60, 5},
    {"NEG", M::kIx, 0x70, 4}, {"NEG", M::kSp1, 0x9E60, 6},
    {"NOP", M::kInh, 0x9D, 1}, {"NSA", M::kInh, 0x62, 1},
    {"ORA", M::kImm, 0xAA, 2}, {"ORA", M::kDir, 0xBA, 3}, {"ORA", M::kExt, 0xCA, 4}, {"ORA", M::kIx2, 0xDA, 4},
    {"ORA", M::kIx1, 0xEA, 3}, {"ORA", M::kIx, 0xFA, 3}, {"ORA", M::kSp2, 0x9EDA, 5}, {"ORA", M::kSp1, 0x9EEA, 4},
    {"PSHA", M::kInh, 0x87, 2}, {"PSHH", M::kInh, 0x8B, 2}, {"PSHX", M::kInh, 0x89, 2},
    {"PULA", M::kInh, 0x86, 3}, {"PULH", M::kInh, 0x8A, 3}, {"PULX", M::kInh, 0x88, 3},
    {"ROL", M::kDir, 0x39, 5}, {"ROLA", M::kInh, 0x49, 1}, {"ROLX", M::kInh, 0x59, 1}, {"ROL", M::kIx1, 0x69, 5},
    {"ROL", M::kIx, 0x79, 4}, {"ROL", M::kSp1, 0x9E69, 6},
    {"ROR", M::kDir, 0x36, 5}, {"RORA", M::kInh, 0x46, 1}, {"RORX", M::kInh, 0x56, 1}, {"ROR", M::kIx1, 0x66, 5},
    {"ROR", M::kIx, 0x76, 4}, {"ROR", M::kSp1, 0x9E66, 6},
    {"RSP", M::kInh, 0x9C, 1},
    {"RTC", M::kInh, 0x8D, 7, core::kHcs08Paged, kDebuggerTools},
    {"RTI", M::kInh, 0x80, 9}, {"RTS", M::kInh, 0x81, 6},
    {"SBC", M::kImm, 0xA2, 2}, {"SBC", M::kDir, 0xB2, 3}, {"SBC", M::kExt, 0xC2, 4}, {"SBC", M::kIx2, 0xD2, 4},
    {"SBC", M::kIx1, 0xE2, 3}, {"SBC", M::kIx, 0xF2, 3}, {"SBC", M::kSp2, 0x9ED2, 5}, {"SBC", M::kSp1, 0x9EE2, 4},
    {"SEC", M::kInh, 0x99, 1}, {"SEI", M::kInh, 0x9B, 1},
    {"STA", M::kDir, 0xB7, 3}, {"STA", M::kExt, 0xC7, 4}, {"STA", M::kIx2, 0xD7, 4}, {"STA", M::kIx1, 0xE7, 3},
    {"STA", M::kIx, 0xF7, 2}, {"STA", M::kSp2, 0x9ED7, 5}, {"STA", M::kSp1, 0x9EE7, 4},
    {"STHX", M::kDir, 0x35, 4}, {"STHX", M::kExt, 0x96, 5, kHcs08Cores}, {"STHX", M::kSp1, 0x9EFF, 5, kHcs08Cores},
    {"STOP", M::kInh, 0x8E, 2},
    {"STX", M::kDir, 0xBF, 3}, {"STX", M::kExt, 0xCF, 4}, {"STX", M::kIx2, 0xDF, 4}, {"STX", M::kIx1, 0xEF, 3},
    {"STX", M::kIx, 0xFF, 2}, {"STX", M::kSp2, 0x9EDF, 5}, {"STX", M::kSp1, 0x9EEF, 4},
    {"SUB", M::kImm, 0xA0, 2}, {"SUB", M::kDir, 0xB0, 3}, {"SUB", M::kExt, 0xC0, 4}, {"SUB", M::kIx2, 0xD0, 4},
    {"SUB", M::kIx1, 0xE0, 3}, {"SUB", M::kIx, 0xF0, 3}, {"SUB", M::kSp2, 0x9ED0, 5}, {"SUB", M::kSp1, 0x9EE0, 4},
    {"SWI", M::kInh, 0x83, 11}, {"TAP", M::kInh, 0x84, 1}, {"TAX", M::kInh, 0x97, 1}, {"TPA", M::kInh, 0x85, 1},
    {"TST", M::kDir, 0x3D, 4}, {"TSTA", M::kInh, 0x4D, 1}, {"TSTX", M::kInh, 0x5D, 1}, {"TST", M::kIx1, 0x6D, 4},
    {"TST", M::kIx, 0x7D, 3}, {"TST", M::kSp1, 0x9E6D, 5},
    {"TSX", M::kInh, 0x95, 2}, {"TXA", M::kInh, 0x9F, 1}, {"TXS", M::kInh, 0x94, 2}, {"WAIT", M::kInh, 0x8F, 2},
};

// Other names. CMS2 is the cross assembler's name for 0x8D; CMPHX takes only its immediate and
// direct forms there.
constexpr Alias kAliases[] = {
    {"BHS", "BCC", tool::kLineAssembler | tool::kAssembler, false},
    {"BLO", "BCS", tool::kLineAssembler | tool::kAssembler, false},
    {"CMPA", "CMP", tool::kLineAssembler | tool::kAssembler, false},
    {"CMPX", "CPX", tool::kLineAssembler | tool::kAssembler, false},
    {"LSL", "ASL", tool::kLineAssembler | tool::kAssembler, false},
    {"LSLA", "ASLA", tool::kLineAssembler | tool::kAssembler, false},
    {"LSLX", "ASLX", tool::kLineAssembler | tool::kAssembler, false},
    {"INX", "INCX", tool::kLineAssembler, false},
    {"DEX", "DECX", tool::kLineAssembler, false},
    {"CMS2", "RTC", tool::kAssembler, false},
    {"CMPHX", "CPHX", tool::kAssembler, true},
};

// ---- the machine instructions in decode order ------------------------------------------

constexpr bool is_bit_mode(M m) { return m == M::kDirBit || m == M::kDirBitRel; }

// Has to expand the bit instructions exactly as build_instructions does, because its result is the
// size of the array filled there. One BSET row counts as 8.
constexpr std::size_t count_instructions() {
    std::size_t n = 0;
    for (const Row& r : kRows) n += is_bit_mode(r.mode) ? 8 : 1;
    return n;
}
constexpr std::size_t kInstructionCount = count_instructions();

// Expands the rows into one entry per opcode and sorts them. Everything below works on this array,
// and the positions in it serve as instruction indexes.
constexpr std::array<Instruction, kInstructionCount> build_instructions() {
    std::array<Instruction, kInstructionCount> out{};
    std::size_t n = 0;
    for (const Row& r : kRows) {
        // BRSET is given as 0x00 and yields 0x00, 0x02 up to 0x0E; BRCLR starts at 0x01 and fills
        // the odd opcodes between them.
        const int copies = is_bit_mode(r.mode) ? 8 : 1;
        for (int bit = 0; bit < copies; ++bit)
            out[n++] = Instruction{r.mnemonic, r.mode, static_cast<std::uint16_t>(r.opcode + 2 * bit), r.cycles,
                                   r.cores, r.tools, r.immediate};
    }
    // Opcodes compare as 16-bit numbers, so the whole first page comes before the 0x9Exx entries.
    // The sort is not stable, but with unique opcodes there is only one possible order.
    std::sort(out.begin(), out.end(), [](const Instruction& a, const Instruction& b) { return a.opcode < b.opcode; });
    return out;
}
constexpr std::array<Instruction, kInstructionCount> kInstructions = build_instructions();

// Comparing neighbours is enough because the array is sorted. A mistyped opcode that collides with
// another one stops the build here, where otherwise one of the two would silently hide the other.
constexpr bool opcodes_unique() {
    for (std::size_t i = 1; i < kInstructions.size(); ++i)
        if (kInstructions[i - 1].opcode == kInstructions[i].opcode) return false;
    return true;
}
static_assert(opcodes_unique(), "an opcode is described twice");

// Returns the position in kInstructions, or -1 when no instruction has the opcode. Second-page
// opcodes are passed with their prefix, as 0x9ED6. The linear search is meant for building tables;
// run-time decoding goes through the index in find_instruction.
constexpr int instruction_index(std::uint16_t opcode) {
    for (std::size_t i = 0; i < kInstructions.size(); ++i)
        if (kInstructions[i].opcode == opcode) return static_cast<int>(i);
    return -1;
}

// For the bit modes eight entries share mnemonic and mode, and only the one for bit 0 is returned.
// Callers add the real bit number to the opcode later, so another entry would give a wrong base.
// An alias such as "LSL" is not resolved here and gives -1.
constexpr int instruction_index(std::string_view mnemonic, M mode) {
    for (std::size_t i = 0; i < kInstructions.size(); ++i)
        if (kInstructions[i].mnemonic == mnemonic && kInstructions[i].mode == mode &&
            !(is_bit_mode(mode) && kInstructions[i].bit() != 0))
            return static_cast<int>(i);
    return -1;
}

constexpr bool has_mode(std::string_view mnemonic, M mode) { return instruction_index(mnemonic, mode) >= 0; }

// ---- text building at compile time -------------------------------------------------------

using Text = std::array<char, 17>;

// Appends to a zero-filled buffer, so the text ends at the first NUL and no terminator has to be
// written. There is no length check: in the constant evaluations that build the tables, writing
// past the 17 characters is a compile error.
struct TextBuilder {
    Text t{};
    std::size_t n = 0;
    constexpr TextBuilder& add(std::string_view s) {
        for (char c : s) t[n++] = c;
        return *this;
    }
    constexpr TextBuilder& add(char c) {
        t[n++] = c;
        return *this;
    }
};

// The operand shape of a mode as the debugger prints it ("^" per printed operand).
constexpr std::string_view mode_shape(M mode) {
    // The lower-case n stands for the bit number and is replaced by pattern_text; the other
    // letters are upper case, so it can't be confused with a register. The number of carets has to
    // agree with what the disassembler takes from the matching table mode, since it fills them
    // from left to right.
    switch (mode) {
    case M::kInh: return "";
    case M::kIx: return ",X";
    case M::kImm:
    case M::kImm16: return "#^";
    case M::kDir:
    case M::kExt:
    case M::kRel: return "^";
    case M::kIx1:
    case M::kIx2: return "^,X";
    case M::kSp1:
    case M::kSp2: return "^,SP";
    case M::kDirRel:
    case M::kDirDir:
    case M::kCall: return "^,^";
    case M::kImmRel:
    case M::kImmDir: return "#^,^";
    case M::kIx1pRel: return "^,X+,^";
    case M::kIxpRel: return ",X+,^";
    case M::kIx1Rel: return "^,X,^";
    case M::kIxRel: return ",X,^";
    case M::kSp1Rel: return "^,SP,^";
    case M::kDirBit: return "n,^";
    case M::kDirBitRel: return "n,^,^";
    case M::kDirIxp: return "^,X+";
    case M::kIxpDir: return "X+,^";
    }
    return "";
}

// "LDA ^,X"; `mark` ('<' or '>') goes before the first "^"; a bit mode prints its bit number,
// or "^" for the line assembler's spelling with the bit as an operand.
constexpr Text pattern_text(std::string_view mnemonic, M mode, int bit, char mark = 0, bool bit_operand = false) {
    // BSET with bit 3 gives "BSET 3,^", and with bit_operand "BSET ^,^". LDA in mode kIx1 with the
    // mark '<' gives "LDA <^,X".
    TextBuilder b;
    b.add(mnemonic);
    const std::string_view shape = mode_shape(mode);
    // Inherent instructions get no trailing blank, so the pattern is the bare mnemonic.
    if (shape.empty()) return b.t;
    b.add(' ');
    bool marked = false;
    for (char c : shape) {
        // The bit number is a single digit from 0 to 7, so adding it to '0' is enough.
        if (c == 'n' && !bit_operand) {
            b.add(static_cast<char>('0' + bit));
            continue;
        }
        // The change comes before the mark test, so a mark can land in front of the bit operand,
        // as in "BSET #^,^".
        if (c == 'n') c = '^';
        if (c == '^' && mark && !marked) {
            b.add(mark);
            marked = true;
        }
        b.add(c);
    }
    return b.t;
}

// The view points into t and is valid only as long as t is. It must not be taken from a temporary
// Text.
constexpr std::string_view text_view(const Text& t) {
    std::size_t n = 0;
    while (n < t.size() && t[n] != '\0') ++n;
    return {t.data(), n};
}

// ---- the debugger's opcode table -------------------------------------------------------

// Whether the mnemonic has a 16-bit address or offset in any form.
constexpr bool has_wide_form(std::string_view mnemonic) {
    // Decides which stack mode number an 8-bit stack form gets in table_mode.
    return has_mode(mnemonic, M::kExt) || has_mode(mnemonic, M::kIx2) || has_mode(mnemonic, M::kSp2);
}

// The table's addressing-mode number of an instruction.
constexpr std::uint8_t table_mode(const Instruction& i) {
    // Several instruction modes fall together because the table only records which operands are
    // printed. Registers are part of the pattern text: ",X+,^" has one caret, so kIxpRel counts as
    // a plain relative branch. A change here has to be matched by operands_for in the
    // disassembler.
    switch (i.mode) {
    case M::kInh:
    case M::kIx: return mode::kInherent;
    case M::kRel:
    case M::kIxpRel:
    case M::kIxRel: return mode::kRelative;
    case M::kImm16: return mode::kImmediate16;
    case M::kDirRel: return mode::kDirectRel;
    // LDA has an extended form, so its direct form gets the mode shared by both sizes; NEG has
    // none and gets the direct-only mode.
    case M::kDir: return has_mode(i.mnemonic, M::kExt) ? mode::kDirOrExt : mode::kDirect;
    case M::kDirIxp:
    case M::kIxpDir: return mode::kDirect;
    case M::kDirBit: return mode::kBitDirect;
    case M::kDirDir: return mode::kMoveDirDir;
    case M::kDirBitRel: return mode::kBitBranch;
    case M::kImmRel:
    case M::kIx1pRel:
    case M::kIx1Rel: return mode::kByteRel;
    case M::kImmDir: return mode::kMoveImmDir;
    case M::kExt: return mode::kDirOrExt;
    // The same split for indexed forms: LDA also has a 16-bit offset and is kIndexed, while NEG
    // has only the 8-bit one and is kByte.
    case M::kIx1: return has_mode(i.mnemonic, M::kIx2) ? mode::kIndexed : mode::kByte;
    case M::kIx2: return mode::kIndexed;
    // An instruction without any 16-bit form has the 8-bit stack mode; the others the sized
    // one (LDHX, STHX and CPHX take only 8 bits there all the same).
    case M::kSp1: return has_wide_form(i.mnemonic) ? mode::kStack : mode::kStack8;
    case M::kSp2: return mode::kStack;
    case M::kSp1Rel: return mode::kStackRel;
    // Only AIS and AIX carry signed immediates. The compare kind makes no difference to the table
    // and is treated as a plain byte.
    case M::kImm: return i.immediate == Field::kSignedByte ? mode::kSigned : mode::kByte;
    case M::kCall: return mode::kCall;
    }
    return mode::kNone;
}

// An OpcodeRow that owns its text. The public rows hold only views, so the characters need a place
// to live.
struct TableRow {
    Text text{};
    std::uint8_t mode = 0, length = 0, cycles = 0, page_byte = 0;
};

// The page byte is the second opcode byte of a prefixed instruction and 0 for a first-page one.
// The length includes the prefix.
constexpr TableRow machine_row(const Instruction& i) {
    return {pattern_text(i.mnemonic, i.mode, i.bit()), table_mode(i), static_cast<std::uint8_t>(i.length()),
            i.cycles, static_cast<std::uint8_t>(i.prefixed() ? i.opcode_byte() : 0)};
}

// Rows that stand for no instruction. Their cycle count stays 0, and a page byte is given only for
// gaps in the 0x9E page.
constexpr TableRow text_row(std::string_view text, std::uint8_t mode, std::uint8_t length, std::uint8_t page_byte = 0) {
    TableRow r;
    r.text = TextBuilder{}.add(text).t;
    r.mode = mode;
    r.length = length;
    r.page_byte = page_byte;
    return r;
}

// A line-assembler spelling of the first-page opcode `op`: under another mnemonic, with a size
// mark, or with the bit number as an operand. Column C holds the opcode it stands for.
constexpr TableRow alias_row(std::uint8_t op, std::string_view spelling = {}, char mark = 0, bool bit_operand = false) {
    // The opcode must be one of the described ones: the index is not tested, and -1 would become a
    // huge subscript that fails the compile-time build.
    const Instruction& i = kInstructions[static_cast<std::size_t>(instruction_index(op))];
    // Length and mode come from the real instruction, so an alias row differs only in its text,
    // its cycles column and its page byte.
    TableRow r = machine_row(i);
    r.text = pattern_text(spelling.empty() ? i.mnemonic : spelling, i.mode, i.bit(), mark, bit_operand);
    // In these rows the cycles column is not a cycle count. The row for "BHS ^" holds 0x24, the
    // opcode of BCC.
    r.cycles = op;
    r.page_byte = 0;
    return r;
}

// Fills the rows strictly in sequence. Row numbers are positions, so adding, dropping or moving a
// row shifts the ones after it. The first 256 rows must stay indexed by opcode, because the
// disassembler uses the opcode byte directly as row number.
constexpr std::array<TableRow, kOpcodeRows> build_table() {
    std::array<TableRow, kOpcodeRows> t{};
    for (int op = 0; op < 256; ++op) {
        const int i = instruction_index(static_cast<std::uint16_t>(op));
        // 0x9E is the only first-page value without an instruction, so this fallback gives the
        // prefix row.
        t[static_cast<std::size_t>(op)] = i >= 0 ? machine_row(kInstructions[static_cast<std::size_t>(i)])
                                                 : text_row("pre-byte", mode::kPreByte, 1);
    }
    t[kRowUninitialized] = text_row("uninitialized", mode::kNone, 1);
    t[kRowUnimplemented] = text_row("unimplemented", mode::kNone, 1);

    // The line assembler's other spellings, in the order the table has always held them.
    std::size_t n = kFirstAliasRow;
    auto add = [&](TableRow r) { t[n++] = r; };
    // The direct forms from SUB to STX. Both marks are stored against the direct opcode, so "LDA
    // <^" and "LDA >^" each hold 0xB6.
    for (int op = 0xB0; op <= 0xBF; ++op) {
        add(alias_row(static_cast<std::uint8_t>(op), {}, '<'));
        add(alias_row(static_cast<std::uint8_t>(op), {}, '>'));
    }
    // The direct forms of LDHX, CPHX and STHX, in that order. They lie outside the 0xB0 block but
    // have an extended form too, so they get both marks.
    for (std::uint8_t op : {0x55, 0x75, 0x35}) {
        add(alias_row(op, {}, '<'));
        add(alias_row(op, {}, '>'));
    }
    // The forms with a 16-bit offset, again with both marks held against one opcode.
    for (int op = 0xD0; op <= 0xDF; ++op) {
        add(alias_row(static_cast<std::uint8_t>(op), {}, '<'));
        add(alias_row(static_cast<std::uint8_t>(op), {}, '>'));
    }
    for (const Alias& a : kAliases) {
        // The other aliases are added one by one further down, because the row order does not
        // follow kAliases.
        if (a.spelling != "CMPA" && a.spelling != "CMPX") continue;
        // Looking the opcodes up by mode keeps these rows tied to the description of CMP and CPX.
        // Each of the two aliases adds eight rows: one immediate, three direct, three with a
        // 16-bit offset and one without offset.
        const std::uint8_t imm = kInstructions[static_cast<std::size_t>(instruction_index(a.mnemonic, M::kImm))].opcode_byte();
        const std::uint8_t dir = kInstructions[static_cast<std::size_t>(instruction_index(a.mnemonic, M::kDir))].opcode_byte();
        const std::uint8_t ix2 = kInstructions[static_cast<std::size_t>(instruction_index(a.mnemonic, M::kIx2))].opcode_byte();
        const std::uint8_t ix = kInstructions[static_cast<std::size_t>(instruction_index(a.mnemonic, M::kIx))].opcode_byte();
        add(alias_row(imm, a.spelling));
        for (std::uint8_t op : {dir, ix2}) {
            add(alias_row(op, a.spelling));
            add(alias_row(op, a.spelling, '<'));
            add(alias_row(op, a.spelling, '>'));
        }
        add(alias_row(ix, a.spelling));
    }
    for (int op = 0x30; op <= 0x3F; ++op) {
        const int i = instruction_index(static_cast<std::uint16_t>(op));
        // All opcodes from 0x30 to 0x3F are described, so the index needs no test. The condition
        // drops CBEQ and DBNZ, which are not plain direct, and the LDHX, STHX and CPHX opcodes,
        // whose mnemonics have an extended form. NEG, COM and the like remain and take only '<'.
        if (kInstructions[static_cast<std::size_t>(i)].mode == M::kDir && !has_mode(kInstructions[static_cast<std::size_t>(i)].mnemonic, M::kExt))
            add(alias_row(static_cast<std::uint8_t>(op), {}, '<'));
    }
    // 0x38 is described as ASL, so the loop above wrote "ASL <^"; the other name needs its own
    // row.
    add(alias_row(0x38, "LSL", '<'));
    // CBEQ and DBNZ with a direct address and the two MOV forms with X+. The mark goes to the only
    // address in the MOV patterns, so 0x7E reads "MOV X+,<^".
    for (std::uint8_t op : {0x31, 0x3B, 0x5E, 0x7E}) add(alias_row(op, {}, '<'));
    add(alias_row(0x24, "BHS"));
    add(alias_row(0x25, "BLO"));
    add(alias_row(0x5C, "INX"));
    add(alias_row(0x5A, "DEX"));
    // BCLR, BRCLR, BRSET and BSET with the bit as an operand. The opcode held is the one for bit
    // 0, so 0x10 stands for "BSET ^,^" whatever the bit.
    for (std::uint8_t op : {0x11, 0x01, 0x00, 0x10}) add(alias_row(op, {}, 0, true));
    add(alias_row(0x38, "LSL"));
    add(alias_row(0x48, "LSLA"));
    add(alias_row(0x58, "LSLX"));
    add(alias_row(0x68, "LSL"));
    add(alias_row(0x78, "LSL"));

    // The 0x9E page: the stack-pointer forms of the first-page rows 0x60-0x6F and 0xD0-0xEF
    // at their second byte, "unimplemented" where there is none, a filler row, then the
    // instructions with modes of their own.
    auto page_row = [&](int b) {
        // Each value in the two ranges produces a row even without an instruction, so a row's
        // position follows from its second byte. For example 0x9E62 is not described and becomes
        // an "unimplemented" row of length 2.
        const int i = instruction_index(static_cast<std::uint16_t>(0x9E00 | b));
        add(i >= 0 ? machine_row(kInstructions[static_cast<std::size_t>(i)])
                   : text_row("unimplemented", mode::kNone, 2, static_cast<std::uint8_t>(b)));
    };
    for (int b = 0x60; b <= 0x6F; ++b) page_row(b);
    for (int b = 0xD0; b <= 0xEF; ++b) page_row(b);
    // An extra row, also with page byte 0x62, between the two ranges and the remaining
    // instructions. Leaving it out would move the rows after it up by one.
    add(text_row("unimplemented", mode::kNone, 2, 0x62));
    for (const Instruction& i : kInstructions) {
        const int b = i.opcode_byte();
        // Skips what the two ranges have already written. What is left are six instructions in
        // opcode order: LDHX at 0xAE, 0xBE, 0xCE and 0xFE, CPHX at 0xF3 and STHX at 0xFF.
        if (i.prefixed() && !(b >= 0x60 && b <= 0x6F) && !(b >= 0xD0 && b <= 0xEF)) add(machine_row(i));
    }
    // A throw can't be part of a constant evaluation, so too few rows stop the build instead of
    // leaving empty ones at the end. Too many already fail when a write goes past the array.
    if (n != kOpcodeRows) throw "opcode table row count";  // compile-time check
    return t;
}

// Needs static storage: the public table keeps views into the texts held here.
constexpr std::array<TableRow, kOpcodeRows> kTableRows = build_table();

// Reads kTableRows by reference. Views into a local copy of a row would be left without their text
// when the function returns.
constexpr std::array<OpcodeRow, kOpcodeRows> build_opcode_rows() {
    std::array<OpcodeRow, kOpcodeRows> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow& r = kTableRows[i];
        rows[i] = OpcodeRow{text_view(r.text), r.mode, r.length, r.cycles, r.page_byte};
    }
    return rows;
}

// ---- the cross assembler's patterns ----------------------------------------------------

struct SpellingBuilder {
    // The capacity is fixed in advance and n counts the rows in use. A row beyond 512 is an error
    // at compile time, not a run-time overflow.
    std::array<Spelling, 512> rows{};
    std::size_t n = 0;

    // The forms are indexes into kInstructions, in the order the size choice expects them.
    // first_slot is the position of the first operand that counts: 1 when the pattern starts with
    // a comma and the operand before it is empty.
    constexpr void add(Text text, SizeChoice choice, std::initializer_list<int> forms, int first_slot = 0) {
        Spelling& s = rows[n++];
        s.text = text;
        s.choice = choice;
        s.first_slot = static_cast<std::uint8_t>(first_slot);
        for (int f : forms) s.forms[s.count++] = static_cast<std::int16_t>(f);
    }
};

// The patterns of one mnemonic as the cross assembler spells it, from the forms of `target`.
constexpr void add_assembler_spellings(SpellingBuilder& b, std::string_view name, std::string_view target,
                                       bool immediate_and_direct_only) {
    // For the bit modes this is the entry for bit 0; encode adds the bit number given as an
    // operand.
    auto form = [&](M m) { return instruction_index(target, m); };
    // The bit is written as an operand here, so the digit argument of 0 is never printed.
    auto text = [&](M m, char mark = 0) { return pattern_text(name, m, 0, mark, true); };
    // A text with an extra leading part: ",X+,^" and "X+,^" for the same instruction.
    auto text_of = [&](std::string_view shape) { return TextBuilder{}.add(name).add(' ').add(shape).t; };
    auto fixed = [&](Text t, int f, int first_slot = 0) { b.add(t, SizeChoice::kFixed, {f}, first_slot); };

    if (form(M::kInh) >= 0) fixed(text(M::kInh), form(M::kInh));
    if (form(M::kImm) >= 0) fixed(text(M::kImm), form(M::kImm));
    if (form(M::kImm16) >= 0) fixed(text(M::kImm16), form(M::kImm16));
    // Stops after the plain direct pattern, without a '<' spelling. The direct form is used
    // untested, so an alias with this flag must name an instruction that has one, as CPHX does.
    if (immediate_and_direct_only) {
        fixed(text(M::kDir), form(M::kDir));
        return;
    }
    // LDA gets three patterns: "<^" for the direct form, ">^" for the extended one, and a bare "^"
    // that lists both and leaves the choice to the operand. NEG has no extended form, so its bare
    // "^" is fixed.
    if (form(M::kDir) >= 0) {
        fixed(text(M::kDir, '<'), form(M::kDir));
        if (form(M::kExt) >= 0) {
            fixed(text(M::kExt, '>'), form(M::kExt));
            // The short form comes first in the list, then the long one; the same order is kept
            // for offsets and stack forms below.
            b.add(text(M::kDir), SizeChoice::kShortOrLong, {form(M::kDir), form(M::kExt)});
        } else {
            fixed(text(M::kDir), form(M::kDir));
        }
    }
    if (form(M::kIx) >= 0) fixed(text(M::kIx), form(M::kIx));
    // Laid out like the direct forms: a mark forces the size, and the unmarked text is open only
    // where a 16-bit offset exists as well.
    if (form(M::kIx1) >= 0) {
        fixed(text(M::kIx1, '<'), form(M::kIx1));
        if (form(M::kIx2) >= 0) {
            fixed(text(M::kIx2, '>'), form(M::kIx2));
            // The first-page group also picks the form without offset; the prefixed LDHX
            // chooses only between its 8-bit and 16-bit offsets.
            if (!kInstructions[static_cast<std::size_t>(form(M::kIx1))].prefixed())
                b.add(text(M::kIx1), SizeChoice::kOffset, {form(M::kIx), form(M::kIx1), form(M::kIx2)});
            else
                b.add(text(M::kIx1), SizeChoice::kShortOrLong, {form(M::kIx1), form(M::kIx2)});
        } else {
            fixed(text(M::kIx1), form(M::kIx1));
        }
    }
    // ADC has both stack sizes and leaves "^,SP" open; NEG, CPHX and the other mnemonics without a
    // 16-bit stack form accept the marked and the plain text for the same instruction.
    if (form(M::kSp1) >= 0) {
        fixed(text(M::kSp1, '<'), form(M::kSp1));
        if (form(M::kSp2) >= 0) {
            fixed(text(M::kSp2, '>'), form(M::kSp2));
            b.add(text(M::kSp1), SizeChoice::kShortOrLong, {form(M::kSp1), form(M::kSp2)});
        } else {
            fixed(text(M::kSp1), form(M::kSp1));
        }
    }
    if (form(M::kRel) >= 0) fixed(text(M::kRel), form(M::kRel));
    // Forms with an 8-bit address first: plain and with "<".
    for (M m : {M::kDirRel, M::kIx1pRel, M::kIx1Rel, M::kSp1Rel, M::kDirIxp}) {
        if (form(m) < 0) continue;
        fixed(text(m, '<'), form(m));
        fixed(text(m), form(m));
    }
    if (form(M::kImmRel) >= 0) fixed(text(M::kImmRel), form(M::kImmRel));
    // ",X+,^" counts an empty first operand; "X+,^" is the same instruction.
    if (form(M::kIxpRel) >= 0) {
        // Both spellings produce the same bytes. In the first the branch target is the second
        // operand, after the empty one, hence the first slot of 1; in the second it is the first.
        fixed(text(M::kIxpRel), form(M::kIxpRel), 1);
        fixed(text_of("X+,^"), form(M::kIxpRel));
    }
    if (form(M::kIxRel) >= 0) {
        fixed(text(M::kIxRel), form(M::kIxRel), 1);
        // The DBNZ counterpart: "DBNZ ,X,^" and "DBNZ X,^" name one instruction.
        fixed(text_of("X,^"), form(M::kIxRel));
    }
    for (M m : {M::kDirBit, M::kDirBitRel}) {
        if (form(m) < 0) continue;
        // The mark lands before the bit number, not the address, so "BSET #^,^" and "BSET ^,^" are
        // both accepted.
        fixed(text(m, '#'), form(m));
        fixed(text(m), form(m));
    }
    if (form(M::kDirDir) >= 0) {
        // pattern_text can mark only the first caret, so the combinations with a mark on the
        // second address are written out. They all lead to the same form, since both addresses are
        // 8 bits wide anyway.
        for (std::string_view s : {"<^,<^", "<^,^", "^,<^", "^,^"}) fixed(text_of(s), form(M::kDirDir));
    }
    if (form(M::kImmDir) >= 0) {
        for (std::string_view s : {"#^,<^", "#^,^"}) fixed(text_of(s), form(M::kImmDir));
    }
    if (form(M::kIxpDir) >= 0) {
        for (std::string_view s : {"X+,<^", "X+,^"}) fixed(text_of(s), form(M::kIxpDir));
        // With the leading comma there is again an empty operand before the address.
        for (std::string_view s : {",X+,<^", ",X+,^"}) fixed(text_of(s), form(M::kIxpDir), 1);
    }
}

// Goes through the instructions in opcode order, then the aliases, so the order of the spellings
// follows from the two tables.
constexpr SpellingBuilder build_spellings() {
    SpellingBuilder b;
    // Every mnemonic once, under its own name where the cross assembler has it.
    for (std::size_t i = 0; i < kInstructions.size(); ++i) {
        const Instruction& ins = kInstructions[i];
        // Drops CALL and RTC, which are marked for the debugger's tools only.
        if (!(ins.tools & tool::kAssembler)) continue;
        bool first = true;
        // A mnemonic is handled at its first entry, because add_assembler_spellings looks up all
        // its modes at once. Without this test the patterns of LDA would be added once for each of
        // its forms.
        for (std::size_t j = 0; j < i; ++j)
            if (kInstructions[j].mnemonic == ins.mnemonic) first = false;
        if (first) add_assembler_spellings(b, ins.mnemonic, ins.mnemonic, false);
    }
    for (const Alias& a : kAliases)
        if (a.tools & tool::kAssembler) add_assembler_spellings(b, a.spelling, a.mnemonic, a.immediate_and_direct_only);
    return b;
}

constexpr SpellingBuilder kSpellingBuilder = build_spellings();

} // namespace

// The text views in these rows point into kTableRows, which lives as long as the program.
constexpr std::array<OpcodeRow, kOpcodeRows> opcode_table = build_opcode_rows();

// Lists the operands in the order they are encoded, which is also the order of the operand indexes
// seen by encode. A kBit entry takes an index but no byte, because the bit number goes into the
// opcode.
std::span<const Field> mode_fields(AddrMode mode) {
    using F = Field;
    // Static storage keeps the returned spans valid after the function has ended.
    static constexpr F kByte[] = {F::kByte};
    static constexpr F kWord[] = {F::kWord};
    static constexpr F kRel[] = {F::kRelative};
    static constexpr F kByteRel[] = {F::kByte, F::kRelative};
    static constexpr F kBitByte[] = {F::kBit, F::kByte};
    static constexpr F kBitByteRel[] = {F::kBit, F::kByte, F::kRelative};
    static constexpr F kByteByte[] = {F::kByte, F::kByte};
    static constexpr F kByteWord[] = {F::kByte, F::kWord};
    switch (mode) {
    // Neither mode has operand bytes; the X register is implied by the opcode.
    case M::kInh:
    case M::kIx: return {};
    case M::kImm:
    case M::kDir:
    case M::kIx1:
    case M::kSp1:
    case M::kDirIxp:
    case M::kIxpDir: return kByte;
    case M::kImm16:
    case M::kExt:
    case M::kIx2:
    case M::kSp2: return kWord;
    case M::kRel:
    case M::kIxpRel:
    case M::kIxRel: return kRel;
    case M::kDirRel:
    case M::kImmRel:
    case M::kIx1pRel:
    case M::kIx1Rel:
    case M::kSp1Rel: return kByteRel;
    case M::kDirBit: return kBitByte;
    case M::kDirBitRel: return kBitByteRel;
    case M::kDirDir:
    // Both MOV forms carry two bytes in written order, the source before the destination.
    case M::kImmDir: return kByteByte;
    case M::kCall: return kByteWord;
    }
    return {};
}

std::span<const Field> Instruction::fields() const {
    // Only an 8-bit immediate can differ from what its mode says. AIS reports a signed byte and
    // CMP a compare byte; the remaining instructions use the list of their mode.
    if (mode != AddrMode::kImm || immediate == Field::kByte) return mode_fields(mode);
    static constexpr Field kSigned[] = {Field::kSignedByte};
    static constexpr Field kCompare[] = {Field::kCompareByte};
    return immediate == Field::kSignedByte ? std::span<const Field>(kSigned) : std::span<const Field>(kCompare);
}

// The entries are in opcode order, first page before second, and the bit instructions appear once
// per bit.
std::span<const Instruction> instruction_set() { return kInstructions; }

// The second byte matters only when the first is 0x9E and is ignored otherwise. The result is null
// for a second byte that is not described, and the pointer stays valid for the life of the
// program.
const Instruction* find_instruction(std::uint8_t first, std::uint8_t second) {
    // Index of every first byte and every second byte after the prefix, made once.
    struct Index {
        std::array<std::int16_t, 512> row{};
        Index() {
            // 0 is a valid position, that of BRSET for bit 0, so unused entries need a value of
            // their own.
            row.fill(-1);
            for (std::size_t i = 0; i < kInstructions.size(); ++i) {
                const Instruction& ins = kInstructions[i];
                // First-page opcodes occupy 0 to 255 and prefixed ones 256 to 511, so 0x9ED6 lands
                // at 256 + 0xD6 = 470.
                row[(ins.prefixed() ? 256u : 0u) + ins.opcode_byte()] = static_cast<std::int16_t>(i);
            }
        }
    };
    // Built by the first call; C++ guarantees that the initialization of a local static runs once
    // even when threads arrive together.
    static const Index index;
    const int r = index.row[first == 0x9E ? 256u + second : first];
    return r < 0 ? nullptr : &kInstructions[static_cast<std::size_t>(r)];
}

// The mnemonic has to match exactly, in upper case and by its main name; aliases give null. For a
// bit mode the result is the instruction for bit 0.
const Instruction* find_instruction(std::string_view mnemonic, AddrMode mode) {
    const int i = instruction_index(mnemonic, mode);
    return i < 0 ? nullptr : &kInstructions[static_cast<std::size_t>(i)];
}

std::span<const Alias> aliases() { return kAliases; }

// Only the rows in use are handed out; the rest of the 512 are empty.
std::span<const Spelling> assembler_spellings() {
    return std::span<const Spelling>(kSpellingBuilder.rows.data(), kSpellingBuilder.n);
}

// The comparison is exact, so the caller has to convert the word to upper case first. These are
// the register words that occur in the patterns.
bool is_register_word(std::string_view upper_word) {
    return upper_word == "X" || upper_word == "X+" || upper_word == "SP";
}

// Writes the bytes of one instruction placed at address, asking values for each operand in field
// order. False means that an operand had no value or that its range error was not accepted; out is
// then incomplete and must not be used.
bool encode(const Instruction& form, std::int64_t address, OperandValues& values, EncodedBytes& out,
            std::int64_t address_mask) {
    out = {};
    const bool bit_opcode = is_bit_mode(form.mode);
    // The opcode byte goes in when its bit number is known.
    std::uint8_t opcode = bit_opcode ? static_cast<std::uint8_t>(form.opcode_byte() & ~0x0E) : form.opcode_byte();
    if (form.prefixed()) out.bytes[static_cast<std::size_t>(out.length++)] = 0x9E;
    // Keeps the place of the opcode, which follows the prefix if there is one. The operands are
    // stored behind it while the opcode may still change.
    const int opcode_at = out.length++;
    // Branch offsets count from the next instruction. The mask makes this address wrap: with a
    // mask of 0xFFFF a two-byte branch at 0xFFFE continues at 0.
    const std::int64_t next = (address + form.length()) & address_mask;
    const std::span<const Field> fields = form.fields();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const int index = static_cast<int>(k);
        const Field kind = fields[k];
        std::int64_t v = 0;
        if (!values.value(index, kind, v)) return false;
        std::int64_t lo = 0, hi = 255;
        switch (kind) {
        case Field::kBit: hi = 7; break;
        case Field::kByte:
        case Field::kCompareByte: break;
        case Field::kSignedByte: lo = -128; hi = 127; break;
        case Field::kWord: hi = 0xFFFF; break;
        case Field::kRelative:
            // The operand is the target address, and from here on v is the offset. A two-byte
            // branch at 0x8000 to 0x7FF0 gives 0x7FF0 - 0x8002 = -18, stored as 0xEE.
            v -= next;
            lo = -128;
            hi = 127;
            break;
        }
        // The callback decides whether a value outside the range is an error. When it returns
        // true, encoding goes on and only the low bits of the value are stored. For a branch it is
        // given the offset, not the target.
        if ((v < lo || v > hi) && !values.out_of_range(index, kind, v)) return false;
        // Masking to 8 bits also yields the two's complement byte of a negative value: -2 is
        // stored as 0xFE.
        auto put = [&](std::int64_t b) { out.bytes[static_cast<std::size_t>(out.length++)] = static_cast<std::uint8_t>(b & 0xFF); };
        if (kind == Field::kBit) {
            // Bit 3 of BSET gives 0x10 + 6 = 0x16. The mask keeps an accepted out-of-range bit
            // number from running into another instruction's opcodes.
            opcode = static_cast<std::uint8_t>(opcode + 2 * (v & 7));
        } else if (kind == Field::kWord) {
            // The high byte goes first, as the HCS08 is big-endian: 0x1234 is stored as 12 34.
            put(v >> 8);
            put(v);
        } else {
            put(v);
        }
    }
    // Done last because a bit operand may have changed the opcode since its place was reserved.
    out.bytes[static_cast<std::size_t>(opcode_at)] = opcode;
    return true;
}

} // namespace varnok::hcs08
