// The cross assembler and the debugger's disassembler read two different instruction tables;
// every encoding the assembler was checked to produce must disassemble to an instruction of
// the same length and the same mnemonic, or one of the two tables is wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/coldfire/code_memory.h"
#include "cpu/coldfire/disassembler.h"
#include "platform/text.h"

namespace varnok::coldfire {
namespace {

struct Row {
    int line = 0;
    std::string cpu;
    std::vector<std::uint8_t> bytes;
    std::string source;
    std::string note;
};

std::vector<Row> read_fixture() {
    std::ifstream in(GAS_FIXTURE);
    std::vector<Row> rows;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty() || text[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(text);
        for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
        if (cols.size() < 5) continue;
        Row row{line, cols[0], {}, cols[2], cols[4]};
        for (std::size_t i = 0; i + 1 < cols[1].size(); i += 2)
            row.bytes.push_back(*text::hex_byte_at(cols[1], i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The mnemonic of an assembler line or disassembly text: up to the size suffix or a blank.
std::string mnemonic(std::string_view instruction) {
    std::string m;
    for (char c : instruction) {
        if (c == '.' || c == ' ' || c == '\t') break;
        m += text::to_upper(c);
    }
    return m;
}

// Names the two tables spell apart for one instruction.
std::string canonical(std::string m) {
    static const std::map<std::string, std::string> same = {
        {"TPF", "TRAPF"}, {"MACL", "MAC"}, {"MSACL", "MSAC"},
        {"REMS", "DIVS"}, {"REMU", "DIVU"},
        // MOVE to an address register is MOVEA; the assembler takes either spelling.
        {"MOVEA", "MOVE"},
    };
    const auto it = same.find(m);
    return it == same.end() ? m : it->second;
}

TEST(ColdFireCrossCheck, EveryAssembledFormDisassemblesToTheSameLengthAndMnemonic) {
    const auto rows = read_fixture();
    ASSERT_GT(rows.size(), 1000u) << "fixture not found or empty: " << GAS_FIXTURE;
    std::size_t checked = 0;
    for (const Row& row : rows) {
        // CPU32-only forms are not ColdFire instructions; the disassembler shows ColdFire.
        if (row.cpu != "5407") continue;
        ImageMemory memory(0x10000, 0x100);
        memory.load(0x10010, row.bytes);
        CfDisassembler disassembler(memory);
        std::uint32_t address = 0x10010;
        const std::string line = disassembler.cf_disassemble_text(address);
        SCOPED_TRACE("fixture line " + std::to_string(row.line) + ": " + row.source + " -> " + line);
        EXPECT_EQ(address - 0x10010, row.bytes.size());
        // gas turned these into the immediate forms (ADDI and so on): only lengths compare.
        if (row.note == "relaxed") continue;
        EXPECT_EQ(canonical(mnemonic(cf_instruction_text(line))), canonical(mnemonic(row.source)));
        ++checked;
    }
    EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace varnok::coldfire
