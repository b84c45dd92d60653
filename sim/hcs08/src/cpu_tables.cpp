/*
 * Builds the HCS08 opcode map as two 256-entry tables at compile time, one indexed by a single
 * opcode byte and one by the byte that follows the page prefix. Each builder marks all slots
 * illegal, fills the regular rows from base opcode plus low nibble, and then writes the irregular
 * opcodes one by one. Those single entries come last because some replace what a row loop has put
 * there. Lookups only index the finished tables, so nothing changes at run time and no call order
 * matters.
 */
#include "sim/hcs08/opcodes.h"

#include <array>

namespace varnok::sim::hcs08 {
namespace {

using Table = std::array<OpcodeInfo, 256>;
using M = AddrMode;

// Filler for unassigned opcodes: the mnemonic is null, so check the mode or the pointer before
// printing it.
constexpr OpcodeInfo kIllegal{nullptr, M::Illegal, 1, 0};

// Read-modify-write rows 0x3x..0x7x and 0x9E 0x6x share their low-nibble operations.
constexpr const char* kRmwNames[16] = {"neg", nullptr, nullptr, "com", "lsr", nullptr, "ror", "asr",
                                       "lsl", "rol",   "dec",   nullptr, "inc", "tst", nullptr, "clr"};
// Register/memory rows 0xAx..0xFx and 0x9E 0xDx/0xEx.
constexpr const char* kAluNames[16] = {"sub", "cmp", "sbc", "cpx", "and", "bit", "lda", "sta",
                                       "eor", "adc", "ora", "add", "jmp", "jsr", "ldx", "stx"};
// Indexed by the low nibble of 0x20 to 0x2F, so the order is the encoding: index 7 is beq, opcode
// 0x27.
constexpr const char* kBranchNames[16] = {"bra", "brn", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                          "bhcc", "bhcs", "bpl", "bmi", "bmc", "bms", "bil", "bih"};

struct RmwRow {
    std::uint8_t base;
    M mode;
    std::uint8_t length;
    std::uint8_t cycles;     // NEG/COM/.../CLR
    std::uint8_t tst_cycles; // TST reads only
};

constexpr Table build_first_page() {
    Table t{};
    for (auto& e : t)
        e = kIllegal;
    for (int n = 0; n < 8; ++n) {
        // The bit number sits in the opcode, not in the mnemonic: for bit 3 these four lines fill
        // 0x06, 0x07, 0x16 and 0x17.
        t[0x00 + 2 * n] = {"brset", M::DirBitRel, 3, 5};
        t[0x01 + 2 * n] = {"brclr", M::DirBitRel, 3, 5};
        t[0x10 + 2 * n] = {"bset", M::DirBit, 2, 5};
        t[0x11 + 2 * n] = {"bclr", M::DirBit, 2, 5};
    }
    for (int n = 0; n < 16; ++n)
        t[0x20 + n] = {kBranchNames[n], M::Rel, 2, 3};

    constexpr RmwRow rmw_rows[] = {
        {0x30, M::Dir, 2, 5, 4}, {0x40, M::Inh, 1, 1, 1}, {0x50, M::Inh, 1, 1, 1},
        {0x60, M::Ix1, 2, 5, 4}, {0x70, M::Ix, 1, 4, 3},
    };
    for (const auto& row : rmw_rows) {
        for (int n = 0; n < 16; ++n) {
            // Columns 1, 2, 5, B and E are null here; the single entries below fill them row by
            // row, each with its own mode and timing.
            if (!kRmwNames[n])
                continue;
            // Column D is TST: 0x3D gets 4 cycles where its neighbour 0x3C gets 5.
            t[row.base + n] = {kRmwNames[n], row.mode, row.length, n == 0xD ? row.tst_cycles : row.cycles};
        }
    }
    // Inherent A and X forms carry their register in the mnemonic.
    constexpr const char* a_names[16] = {"nega", nullptr, nullptr, "coma", "lsra", nullptr, "rora", "asra",
                                         "lsla", "rola",  "deca",  nullptr, "inca", "tsta", nullptr, "clra"};
    constexpr const char* x_names[16] = {"negx", nullptr, nullptr, "comx", "lsrx", nullptr, "rorx", "asrx",
                                         "lslx", "rolx",  "decx",  nullptr, "incx", "tstx", nullptr, "clrx"};
    // Only the mnemonic is replaced; mode, length and cycles from the row loop stay, so this must
    // run after it.
    for (int n = 0; n < 16; ++n) {
        if (a_names[n])
            t[0x40 + n].mnemonic = a_names[n];
        if (x_names[n])
            t[0x50 + n].mnemonic = x_names[n];
    }

    t[0x31] = {"cbeq", M::DirRel, 3, 5};
    t[0x32] = {"ldhx", M::Ext, 3, 5};
    t[0x35] = {"sthx", M::Dir, 2, 4};
    t[0x3B] = {"dbnz", M::DirRel, 3, 7};
    t[0x3E] = {"cphx", M::Ext, 3, 6};

    t[0x41] = {"cbeqa", M::ImmRel, 3, 4};
    t[0x42] = {"mul", M::Inh, 1, 5};
    t[0x45] = {"ldhx", M::Imm16, 3, 3};
    t[0x4B] = {"dbnza", M::Rel, 2, 4};
    t[0x4E] = {"mov", M::DirDir, 3, 5};

    t[0x51] = {"cbeqx", M::ImmRel, 3, 4};
    t[0x52] = {"div", M::Inh, 1, 6};
    t[0x55] = {"ldhx", M::Dir, 2, 4};
    t[0x5B] = {"dbnzx", M::Rel, 2, 4};
    t[0x5E] = {"mov", M::DirIxp, 2, 5};

    t[0x61] = {"cbeq", M::Ix1pRel, 3, 5};
    t[0x62] = {"nsa", M::Inh, 1, 1};
    t[0x65] = {"cphx", M::Imm16, 3, 3};
    t[0x6B] = {"dbnz", M::Ix1Rel, 3, 7};
    t[0x6E] = {"mov", M::ImmDir, 3, 4};

    t[0x71] = {"cbeq", M::IxpRel, 2, 5};
    t[0x72] = {"daa", M::Inh, 1, 1};
    t[0x75] = {"cphx", M::Dir, 2, 5};
    t[0x7B] = {"dbnz", M::IxRel, 2, 6};
    t[0x7E] = {"mov", M::IxpDir, 2, 5};

    t[0x80] = {"rti", M::Inh, 1, 9};
    t[0x81] = {"rts", M::Inh, 1, 6};
    t[0x82] = {"bgnd", M::Inh, 1, 5};
    t[0x83] = {"swi", M::Inh, 1, 11};
    t[0x84] = {"tap", M::Inh, 1, 1};
    t[0x85] = {"tpa", M::Inh, 1, 1};
    t[0x86] = {"pula", M::Inh, 1, 3};
    t[0x87] = {"psha", M::Inh, 1, 2};
    t[0x88] = {"pulx", M::Inh, 1, 3};
    t[0x89] = {"pshx", M::Inh, 1, 2};
    t[0x8A] = {"pulh", M::Inh, 1, 3};
    t[0x8B] = {"pshh", M::Inh, 1, 2};
    t[0x8C] = {"clrh", M::Inh, 1, 1};
    t[0x8E] = {"stop", M::Inh, 1, 2};
    t[0x8F] = {"wait", M::Inh, 1, 2};

    t[0x90] = {"bge", M::Rel, 2, 3};
    t[0x91] = {"blt", M::Rel, 2, 3};
    t[0x92] = {"bgt", M::Rel, 2, 3};
    t[0x93] = {"ble", M::Rel, 2, 3};
    t[0x94] = {"txs", M::Inh, 1, 2};
    t[0x95] = {"tsx", M::Inh, 1, 2};
    t[0x96] = {"sthx", M::Ext, 3, 5};
    t[0x97] = {"tax", M::Inh, 1, 1};
    t[0x98] = {"clc", M::Inh, 1, 1};
    t[0x99] = {"sec", M::Inh, 1, 1};
    t[0x9A] = {"cli", M::Inh, 1, 1};
    t[0x9B] = {"sei", M::Inh, 1, 1};
    t[0x9C] = {"rsp", M::Inh, 1, 1};
    t[0x9D] = {"nop", M::Inh, 1, 1};
    t[0x9E] = {"(prefix)", M::Illegal, 1, 0};
    t[0x9F] = {"txa", M::Inh, 1, 1};

    // Register/memory rows: base, mode, length, cycles for reads/stores, JMP, JSR.
    struct AluRow {
        std::uint8_t base;
        M mode;
        std::uint8_t length, cycles, store_cycles, jmp_cycles, jsr_cycles;
    };
    // The zero cycle counts in the 0xA0 row belong to columns 7, C, D and F, which have no
    // immediate form; the entries after the loop replace all four, so no zero reaches a legal
    // opcode.
    constexpr AluRow alu_rows[] = {
        {0xA0, M::Imm, 2, 2, 0, 0, 0}, {0xB0, M::Dir, 2, 3, 3, 3, 5}, {0xC0, M::Ext, 3, 4, 4, 4, 6},
        {0xD0, M::Ix2, 3, 4, 4, 4, 6}, {0xE0, M::Ix1, 2, 3, 3, 3, 5}, {0xF0, M::Ix, 1, 3, 2, 3, 5},
    };
    for (const auto& row : alu_rows) {
        for (int n = 0; n < 16; ++n) {
            // Columns 7 and F store, C jumps and D calls. In the 0xF0 row lda at 0xF6 takes 3
            // cycles, sta at 0xF7 takes 2 and jsr at 0xFD takes 5.
            std::uint8_t cycles = row.cycles;
            if (n == 0x7 || n == 0xF)
                cycles = row.store_cycles;
            else if (n == 0xC)
                cycles = row.jmp_cycles;
            else if (n == 0xD)
                cycles = row.jsr_cycles;
            t[row.base + n] = {kAluNames[n], row.mode, row.length, cycles};
        }
    }
    t[0xA7] = {"ais", M::Imm, 2, 2};
    t[0xAC] = kIllegal;
    t[0xAD] = {"bsr", M::Rel, 2, 5};
    t[0xAF] = {"aix", M::Imm, 2, 2};
    return t;
}

// Indexed by the second byte; lengths include the prefix, so an Sp1 entry of 3 is prefix, opcode
// and one offset byte.
constexpr Table build_prefix_page() {
    Table t{};
    for (auto& e : t)
        e = kIllegal;
    for (int n = 0; n < 16; ++n) {
        if (kRmwNames[n])
            t[0x60 + n] = {kRmwNames[n], M::Sp1, 3, static_cast<std::uint8_t>(n == 0xD ? 5 : 6)};
    }
    t[0x61] = {"cbeq", M::Sp1Rel, 4, 6};
    t[0x6B] = {"dbnz", M::Sp1Rel, 4, 8};
    for (int n = 0; n < 16; ++n) {
        if (n == 0xC || n == 0xD)
            continue; // no JMP/JSR through the stack pointer
        t[0xD0 + n] = {kAluNames[n], M::Sp2, 4, 5};
        t[0xE0 + n] = {kAluNames[n], M::Sp1, 3, 4};
    }
    t[0xAE] = {"ldhx", M::Ix, 2, 5};
    t[0xBE] = {"ldhx", M::Ix2, 4, 6};
    t[0xCE] = {"ldhx", M::Ix1, 3, 5};
    t[0xF3] = {"cphx", M::Sp1, 3, 6};
    t[0xFE] = {"ldhx", M::Sp1, 3, 5};
    t[0xFF] = {"sthx", M::Sp1, 3, 5};
    return t;
}

constexpr Table kFirstPage = build_first_page();
constexpr Table kPrefixPage = build_prefix_page();

} // namespace

// The span refers to a table with static storage, so it stays valid for the whole run. It includes
// the illegal slots.
std::span<const OpcodeInfo, 256> first_page_opcodes() { return kFirstPage; }
std::span<const OpcodeInfo, 256> prefix_page_opcodes() { return kPrefixPage; }

// The second byte counts only after the page prefix and is ignored otherwise: 0xA6 gives immediate
// lda whatever follows. An unassigned opcode gives an entry with mode Illegal, not an error.
const OpcodeInfo& opcode_info(std::uint8_t first, std::uint8_t second) {
    if (first == kPagePrefix)
        return kPrefixPage[second];
    return kFirstPage[first];
}

} // namespace varnok::sim::hcs08
