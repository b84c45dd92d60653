#include "cpu/hcs08/opcode_table.h"

#include <cstdio>

namespace varnok::hcs08 {

// The table's rows are derived from the instruction description (instruction_set.cpp); here
// are the lookups the disassembler, the predictor and the line assembler make in it.

namespace {

// Second byte -> row of the 0x9E page, built once from the table (first match wins).
struct Page9EIndex {
    std::array<std::int16_t, 256> row{};
    Page9EIndex() {
        row.fill(-1);
        for (int r = kOpcodeRows - 1; r >= kFirstPage9ERow; --r) row[opcode_table[r].page_byte] = static_cast<std::int16_t>(r);
    }
};

const Page9EIndex& page9e_index() {
    static const Page9EIndex index;
    return index;
}

bool valid_row(int row) { return row >= 0 && row < kOpcodeRows; }

} // namespace

std::string opcode_template(int row) {
    std::string t = valid_row(row) ? std::string(opcode_table[row].pattern) : std::string();
    t.resize(16, ' ');
    return t;
}

int opcode_mode(int row) { return valid_row(row) ? opcode_table[row].mode : 0; }
int opcode_length(int row) { return valid_row(row) ? opcode_table[row].length : 0; }
int opcode_cycles(int row) { return valid_row(row) ? opcode_table[row].cycles : 0; }
int opcode_page_byte(int row) { return valid_row(row) ? opcode_table[row].page_byte : 0; }

int page9e_row(std::uint16_t second_byte) {
    return second_byte < 256 ? page9e_index().row[second_byte] : -1;
}

bool row_has_word_operand(int row) {
    switch (opcode_mode(row)) {
    case mode::kDirOrExt: return row >= 192 || row == 50 || row == 62 || row == 150;
    case mode::kIndexed: return row < 224 || row == 423;
    case mode::kStack: return row < 405;
    default: return false;
    }
}

std::string opcode_table_constant_array() {
    std::string out;
    char buf[40];
    std::snprintf(buf, sizeof buf, "^%4d^%4d^", kOpcodeRows, 28);
    out += buf;
    for (const OpcodeRow& r : opcode_table) {
        std::string t(r.pattern);
        t.resize(16, ' ');
        std::snprintf(buf, sizeof buf, "%02d %3d%3d%3d", r.mode, r.length, r.cycles, r.page_byte);
        out += t;
        out += buf;
    }
    out += '^';
    return out;
}

} // namespace varnok::hcs08
