// Every HCS08 instruction form against bytes produced by an independent assembler
// (fixtures/sdas, made by make_sdas_reference.py with sdas6808 and sdld6808).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "cpu/hcs08/disassembler.h"
#include "cpu/hcs08/line_assembler.h"
#include "cpu/hcs08/opcode_table.h"

namespace varnok::hcs08 {
namespace {

// One line of the reference file, its six tab-separated columns in the order of these fields. The
// key is two hex digits for a plain opcode, 9E and two more for a prefixed one, or the word alias
// for a line that is tied to no table row.
struct Form {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;
    int cycles = 0;
    std::string input;
    std::string disassembly;
    std::string key;
};

std::vector<Form> load_forms() {
    const char* root = std::getenv("VARNOK_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/cpu/hcs08/tests/fixtures/sdas/sdas_reference.txt";
    std::ifstream in(path);
    // ASSERT cannot be used in a function that returns a value. A file that does not open
    // therefore yields an empty list, which the size check of the coverage test turns into a
    // failure.
    EXPECT_TRUE(in) << path;
    std::vector<Form> forms;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t')) f.push_back(part);
        EXPECT_EQ(f.size(), 6u) << line;
        // A malformed line has been reported just above; skipping it keeps the column accesses
        // below within bounds.
        if (f.size() != 6) continue;
        Form form;
        form.address = static_cast<std::uint16_t>(std::stoul(f[0], nullptr, 16));
        for (std::size_t i = 0; i + 1 < f[1].size(); i += 2)
            form.bytes.push_back(static_cast<std::uint8_t>(std::stoul(f[1].substr(i, 2), nullptr, 16)));
        form.cycles = std::stoi(f[2]);
        form.input = f[3];
        form.disassembly = f[4];
        form.key = f[5];
        forms.push_back(std::move(form));
    }
    return forms;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

std::string text_of(const std::string& line) {
    // The column constant counts from 1 and substr from 0. A line shorter than that column would
    // make substr throw.
    std::string t = line.substr(kListingTextColumn - 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

class SdasReference : public ::testing::Test {
protected:
    // The file is parsed once for the whole suite, and the tests share the list without changing
    // it.
    static void SetUpTestSuite() { forms_ = new std::vector<Form>(load_forms()); }
    static void TearDownTestSuite() { delete forms_; }
    static std::vector<Form>* forms_;
};
std::vector<Form>* SdasReference::forms_ = nullptr;

TEST_F(SdasReference, CoversEveryOpcodeButCallAndRtc) {
    ASSERT_GT(forms_->size(), 300u);
    std::set<std::string> keys;
    for (const Form& f : *forms_) keys.insert(f.key);
    char key[8];
    for (int op = 0; op < 256; ++op) {
        if (op == 0x9E || op == 0x8D || op == 0xAC) continue;  // prefix; CALL/RTC unknown to sdas
        std::snprintf(key, sizeof key, "%02X", op);
        EXPECT_TRUE(keys.count(key)) << key;
    }
    // Prefixed opcodes have rows of their own after the first page, so the key is built from the
    // row's second byte: 0x60 becomes 9E60. Rows without an addressing mode are not required to
    // appear.
    for (int row = kFirstPage9ERow; row < kOpcodeRows; ++row) {
        if (opcode_mode(row) == mode::kNone) continue;
        std::snprintf(key, sizeof key, "9E%02X", opcode_page_byte(row));
        EXPECT_TRUE(keys.count(key)) << key;
    }
}

TEST_F(SdasReference, DisassemblyMatchesTextBytesAndLength) {
    for (const Form& f : *forms_) {
        FlatMemory mem;
        mem.load(f.address, f.bytes);
        Hcs08Disassembler d(mem);
        std::uint32_t a = f.address;
        // The disassembler moves the address past the instruction, so the difference from the
        // start is the length it decoded.
        const std::string line = d.disassemble_at(a);
        EXPECT_EQ(a - f.address, f.bytes.size()) << f.disassembly;
        // The byte column is nine characters wide, enough for four bytes in hex and a space;
        // shorter code is padded, so A612 is compared with five spaces after it.
        EXPECT_EQ(line.substr(12, 9), (hex(f.bytes) + "         ").substr(0, 9)) << f.disassembly;
        EXPECT_EQ(text_of(line), f.disassembly);
    }
}

TEST_F(SdasReference, AssemblerBytesEqualTheReference) {
    NumberEvaluator eval;
    for (const Form& f : *forms_) {
        const AssembledInstruction r = assemble_instruction(cut_assembler_line(f.input), f.address, eval);
        ASSERT_EQ(r.error, AsmError::kNone) << f.input;
        // Only the first length entries of the result belong to the instruction.
        EXPECT_EQ(hex(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + r.length)), hex(f.bytes)) << f.input;
    }
}

TEST_F(SdasReference, CanonicalFormsRoundTrip) {
    NumberEvaluator eval;
    for (const Form& f : *forms_) {
        FlatMemory mem(0x9D);  // writable memory: unimplemented cells are read-only
        // Assembler and disassembler share this memory: the text is assembled into it, read back
        // and must come out unchanged, with both addresses ending at the same place.
        Hcs08LineAssembler assembler(mem, eval);
        assembler.set_address(f.address);
        bool accepted = false;
        assembler.AssembleString(f.disassembly, accepted);
        ASSERT_TRUE(accepted) << f.disassembly;
        Hcs08Disassembler d(mem);
        std::uint32_t a = f.address;
        EXPECT_EQ(text_of(d.disassemble_at(a)), f.disassembly);
        EXPECT_EQ(a, assembler.address());
    }
}

TEST_F(SdasReference, CycleColumnAgreesWithTheReference) {
    // The reference assembler counts 4 cycles for BSET/BCLR n>0 and 6 for MOV dir,dir where
    // the HCS08 takes 5; the table keeps the CPU's own counts.
    const std::set<std::string> differ = {"11", "12", "13", "14", "15", "16", "17", "18", "19",
                                          "1A", "1B", "1C", "1D", "1E", "1F", "4E"};
    for (const Form& f : *forms_) {
        if (f.key == "alias" || differ.count(f.key)) continue;
        // A two-digit key is the row number itself. A prefixed key such as 9E60 drops its first
        // two digits, and page9e_row finds the row for 0x60.
        const int row = f.key.size() == 2 ? std::stoi(f.key, nullptr, 16)
                                          : page9e_row(static_cast<std::uint16_t>(std::stoi(f.key.substr(2), nullptr, 16)));
        EXPECT_EQ(opcode_cycles(row), f.cycles) << f.key;
    }
}

TEST(Page9E, EverySecondByteDecodesOrIsRejected) {
    // Bytes the table does not know give "Invalid pre-byte" and advance one; known
    // unimplemented ones give a two-byte "unimplemented" line.
    for (int b = 0; b < 256; ++b) {
        FlatMemory mem(0x9D);
        // The two bytes after the pair serve as operands, so the longest prefixed forms, four
        // bytes, are also complete.
        mem.load(0x8000, std::vector<std::uint8_t>{0x9E, static_cast<std::uint8_t>(b), 0x01, 0x02});
        Hcs08Disassembler d(mem);
        std::uint32_t a = 0x8000;
        const std::string text = text_of(d.disassemble_at(a));
        const int row = page9e_row(static_cast<std::uint16_t>(b));
        if (row < 0) {
            // Only the prefix is consumed, so decoding goes on at the second byte as an opcode of
            // its own.
            EXPECT_EQ(a, 0x8001u) << b;
            EXPECT_NE(text.find("Invalid pre-byte"), std::string::npos) << b;
        } else {
            EXPECT_EQ(a - 0x8000, static_cast<std::uint32_t>(opcode_length(row))) << b;
        }
    }
}

} // namespace
} // namespace varnok::hcs08
