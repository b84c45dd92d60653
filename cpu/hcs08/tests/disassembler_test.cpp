/*
 * Pins the exact text of the disassembler's listing lines and how far each call moves the address.
 * A test fills a FlatMemory, builds an Hcs08Disassembler on it and passes an address variable,
 * which is moved past what was listed, so repeated calls walk through the code. Most expected
 * lines come from listing(), which builds the column layout without using the disassembler. Labels
 * are optional and come from an AddressNamer, and cells that cannot be read must still give a
 * line. The number formatting helpers are checked directly at the end.
 */
#include "cpu/hcs08/disassembler.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace varnok::hcs08 {
namespace {

// The fixed-column line: location (11), blank, bytes (9), the filled pattern followed by
// the blanks its 16-character field had left, then 14 blanks.
std::string listing(std::string location, std::string bytes, const std::string& text, std::size_t pattern_length) {
    // resize both pads and cuts: "8000" gets seven blanks, and a label longer than 11 characters
    // loses its tail.
    location.resize(11, ' ');
    bytes.resize(9, ' ');
    // The padding follows the pattern's length, not the text's, so a long operand pushes the line
    // out instead of using up blanks. pattern_length must not exceed 16, or the unsigned
    // subtraction wraps.
    return location + " " + bytes + text + std::string(16 - pattern_length, ' ') + std::string(14, ' ');
}

TEST(Disassembler, FixedColumnsForLdaImmediate) {
    FlatMemory mem;
    mem.load(0x8000, std::vector<std::uint8_t>{0xA6, 0x12});
    Hcs08Disassembler d(mem);
    std::uint32_t a = 0x8000;
    // The pattern counts the operand as one character, so "LDA #" plus one mark is 6 long and
    // leaves 16 - 6 = 10 blanks, although the printed text has 7 characters.
    EXPECT_EQ(d.disassemble_at(a), "8000        A612     LDA #12" + std::string(10 + 14, ' '));
    EXPECT_EQ(a, 0x8002u);
}

// One instruction placed at 8000, with the text after operands are filled in, the pattern length
// with each operand counted as one character, and the number of bytes the address must move.
struct Case {
    std::vector<std::uint8_t> bytes;
    const char* bytes_field;
    const char* text;
    std::size_t pattern_length;
    std::uint32_t advance;
};

TEST(Disassembler, EveryAddressingModeAtFixedColumns) {
    // Branch operands print the target, counted from the next instruction. 20 FE at 8000 gives
    // 8002 - 2 = 8000, and 6B 10 80 gives 8003 - 128 = 7F83. With the prefix the instruction is
    // longer: 9E 61 05 FC gives 8004 - 4 = 8000.
    const Case cases[] = {
        {{0x9D}, "9D", "NOP", 3, 1},                                   // 0
        {{0x20, 0xFE}, "20FE", "BRA 8000", 5, 2},                      // 9
        {{0x71, 0xFE}, "71FE", "CBEQ ,X+,8000", 10, 2},                // 9, second operand form
        {{0x45, 0x12, 0x34}, "451234", "LDHX #1234", 7, 3},            // 10
        {{0x31, 0x80, 0xFD}, "3180FD", "CBEQ 0080,8000", 8, 3},        // 20
        {{0x38, 0x80}, "3880", "ASL 0080", 5, 2},                      // 21
        {{0x5E, 0x80}, "5E80", "MOV 0080,X+", 8, 2},                   // 21
        {{0x10, 0x80}, "1080", "BSET 0,0080", 8, 2},                   // 22
        {{0x4E, 0x80, 0x81}, "4E8081", "MOV 0080,0081", 7, 3},         // 23
        {{0x0F, 0x10, 0xFD}, "0F10FD", "BRCLR 7,0010,8000", 11, 3},    // 24
        {{0x41, 0x0A, 0x02}, "410A02", "CBEQA #0A,8005", 10, 3},       // 25
        {{0x6B, 0x10, 0x80}, "6B1080", "DBNZ 10,X,7F83", 10, 3},       // 25, backwards
        {{0x6E, 0x12, 0x80}, "6E1280", "MOV #12,80", 8, 3},            // 26
        {{0xB6, 0x80}, "B680", "LDA 0080", 5, 2},                      // 30 direct
        {{0xC6, 0x12, 0x34}, "C61234", "LDA 1234", 5, 3},              // 30 extended
        {{0x32, 0x12, 0x34}, "321234", "LDHX 1234", 6, 3},             // 30, row 50
        {{0x96, 0x00, 0x40}, "960040", "STHX 0040", 6, 3},             // 30, row 150
        {{0xD6, 0x01, 0x00}, "D60100", "LDA 0100,X", 7, 3},            // 31 16-bit
        {{0xE6, 0xFF}, "E6FF", "LDA 0FF,X", 7, 2},                     // 31 8-bit
        {{0x9E, 0x60, 0x05}, "9E6005", "NEG 5,SP", 8, 3},              // 32
        {{0x9E, 0xD6, 0x01, 0x00}, "9ED60100", "LDA 100,SP", 8, 4},    // 33 16-bit
        {{0x9E, 0xF3, 0x05}, "9EF305", "CPHX 5,SP", 9, 3},             // 33 8-bit
        {{0x9E, 0x61, 0x05, 0xFC}, "9E6105FC", "CBEQ 5,SP,8000", 11, 4},  // 34
        {{0x9E, 0xBE, 0x12, 0x34}, "9EBE1234", "LDHX 1234,X", 8, 4},   // 31, row 423
        {{0x9E, 0xAE}, "9EAE", "LDHX ,X", 7, 2},
        {{0xA6, 0x00}, "A600", "LDA #0", 6, 2},                        // 51
        {{0xA7, 0xFC}, "A7FC", "AIS #-4", 6, 2},                       // 52
        {{0xAF, 0x80}, "AF80", "AIX #-80", 6, 2},
        {{0xAF, 0x7F}, "AF7F", "AIX #7F", 6, 2},
        {{0xAC, 0x02, 0x80, 0x00}, "AC028000", "CALL 2,8000", 8, 4},   // 55
        {{0x8D}, "8D", "RTC", 3, 1},
        {{0x9E, 0x62}, "9E62", "unimplemented", 13, 2},                // 98 on the 0x9E page
    };
    for (const Case& c : cases) {
        FlatMemory mem;
        mem.load(0x8000, c.bytes);
        Hcs08Disassembler d(mem);
        std::uint32_t a = 0x8000;
        EXPECT_EQ(d.disassemble_at(a), listing("8000", c.bytes_field, c.text, c.pattern_length)) << c.text;
        EXPECT_EQ(a, 0x8000 + c.advance) << c.text;
    }
}

TEST(Disassembler, UnreadableBytesNeverStopTheListing) {
    struct Unreadable {
        // Cells are wider than a byte so that the markers for unreadable memory can stand next to
        // ordinary byte values.
        std::vector<std::uint16_t> cells;
        std::string expected;
        std::uint32_t advance;
    };
    // One unreadable byte spoils its whole operand: CD XX 12 prints XXXX although 12 was read, and
    // the address still moves 3. After a prefix with no valid second byte it moves 1, so the next
    // line starts at that second byte.
    const Unreadable cases[] = {
        {{kBusError}, listing("8000", "XX", "uninitialized", 13), 1},
        {{kUnimplemented}, listing("8000", "UU", "unimplemented", 13), 1},
        {{0xA6, kBusError}, listing("8000", "A6XX", "LDA #XX", 6), 2},
        {{0xCD, kBusError, 0x12}, listing("8000", "CDXX12", "JSR XXXX", 5), 3},
        {{0x20, kUnimplemented}, listing("8000", "20UU", "BRA UUUU", 5), 2},
        // An unreadable second byte is no 0x9E-page instruction.
        {{0x9E, kBusError}, "8000        9E         Invalid pre-byte" + std::string(14, ' '), 1},
        {{0x9E, 0x00}, "8000        9E         Invalid pre-byte" + std::string(14, ' '), 1},
    };
    for (const Unreadable& c : cases) {
        // The NOP fill makes the cells behind the listed ones readable, so each row contains just
        // the unreadable cells it names.
        FlatMemory mem(0x9D);
        for (std::size_t i = 0; i < c.cells.size(); ++i) mem.set_cell(0x8000 + static_cast<std::uint32_t>(i), c.cells[i]);
        Hcs08Disassembler d(mem);
        std::uint32_t a = 0x8000;
        EXPECT_EQ(d.disassemble_at(a), c.expected);
        EXPECT_EQ(a, 0x8000 + c.advance);
    }
}

class MapNamer : public AddressNamer {
public:
    std::map<std::uint32_t, std::string> labels;
    // An empty view means no label. Otherwise the view points into the map's string, so the entry
    // must not change while the view is in use.
    std::string_view label_at(std::uint32_t address) const override {
        auto it = labels.find(address);
        return it == labels.end() ? std::string_view() : std::string_view(it->second);
    }
};

TEST(Disassembler, LabelsNameLocationsAndOperands) {
    MapNamer namer;
    namer.labels = {{0x8000, "START"}, {0x0080, "PORTA"}, {0x9000, "AVERYLONGLABELNAME"}};
    FlatMemory mem;
    mem.load(0x8000, std::vector<std::uint8_t>{0x20, 0xFE, 0xB6, 0x80});
    mem.load(0x9000, std::vector<std::uint8_t>{0xCC, 0x80, 0x00});
    // The disassembler gets the namer by pointer, so the namer is declared first and outlives it.
    Hcs08Disassembler d(mem, &namer);
    std::uint32_t a = 0x8000;
    EXPECT_EQ(d.disassemble_at(a), listing("START", "20FE", "BRA START", 5));
    // The address is not reset: the first call left it at 8002, which has no label and prints as a
    // number. The direct operand 80 is looked up as address 0080 and found as PORTA.
    EXPECT_EQ(d.disassemble_at(a), listing("8002", "B680", "LDA PORTA", 5));
    a = 0x9000;
    EXPECT_EQ(d.disassemble_at(a), listing("AVERYLONGLA", "CC8000", "JMP START", 5));
}

TEST(Disassembler, BranchTargetsWrapAtTheTopOfMemory) {
    FlatMemory mem;
    mem.load(0xFFFF, std::vector<std::uint8_t>{0x20});
    mem.load(0x0000, std::vector<std::uint8_t>{0x00});
    Hcs08Disassembler d(mem);
    std::uint32_t a = 0xFFFF;
    // Both the operand fetch and the target wrap at 16 bits. The opcode is at FFFF and its offset
    // at 0000, so the next instruction is 0001 and an offset of 0 points there, not to 10001.
    EXPECT_EQ(d.disassemble_at(a), listing("FFFF", "2000", "BRA 0001", 5));
}

TEST(Disassembler, LastLineKeepsAtMostEightyCharacters) {
    FlatMemory mem;
    mem.load(0x8000, std::vector<std::uint8_t>{0x9E, 0x61, 0x05, 0xFC, 0x9D});
    Hcs08Disassembler d(mem);
    std::uint32_t a = 0x8000;
    const std::string full = Hcs08Disassembler(mem).disassemble_at(a);
    a = 0x8000;
    // The result refers to the line stored inside d, so the next disassemble_line call replaces
    // the text seen through kept; the checks on it come before that call.
    const std::string& kept = d.disassemble_line(a);
    EXPECT_EQ(&kept, &d.last_line());
    EXPECT_EQ(kept, full.substr(0, 80));
    EXPECT_EQ(a, 0x8004u);
    d.disassemble_line(a);
    EXPECT_EQ(d.last_line(), listing("8004", "9D", "NOP", 3));
}

TEST(Disassembler, NumberOperandForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"0000", "0"}, {"0012", "12"}, {"000A", "0A"}, {"00FF", "0FF"}, {"1234", "1234"}, {"00ab", "0AB"}};
    // Leading zeros go, but at least one digit stays, and a 0 is put before a number that would
    // start with a letter: 0012 becomes 12, 00FF becomes 0FF. Lower case input comes out in
    // capitals.
    for (const auto& [in, out] : cases) EXPECT_EQ(number_operand_text(std::string_view(in)), out) << in;
    EXPECT_EQ(number_operand_text(0xBEEFu), "0BEEF");
    EXPECT_EQ(byte_hex_or_unknown(0x0A), "0A");
    EXPECT_EQ(byte_hex_or_unknown(kBusError), "XX");
    EXPECT_EQ(byte_hex_or_unknown(kUnimplemented), "UU");
    // 300 is neither a byte nor one of the two markers; such a value prints as unknown rather than
    // being cut to two digits.
    EXPECT_EQ(byte_hex_or_unknown(300), "XX");
}

} // namespace
} // namespace varnok::hcs08
