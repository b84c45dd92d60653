// Every row of the HCS08 instruction description through the encoder and back through the
// disassembler, and against the simulator's own decoder (length and cycles), which is how a
// wrong row shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cpu/hcs08/disassembler.h"
#include "cpu/hcs08/instruction_set.h"
#include "cpu/hcs08/opcode_table.h"
#include "sim/hcs08/opcodes.h"

namespace varnok::hcs08 {
namespace {

// Encoding and loading have to use the same address, since relative operands depend on where the
// instruction stands.
constexpr std::uint16_t kAt = 0x8000;

// Values that fit each field: the row's own bit number, a branch 5 bytes on.
class SampleValues final : public OperandValues {
public:
    // Only a reference to the row is kept, so the row must live as long as this object; rows from
    // the instruction tables do.
    explicit SampleValues(const Instruction& form) : form_(form) {}
    bool value(int index, Field kind, std::int64_t& v) override {
        switch (kind) {
        // Another bit number would change the opcode into that of a neighbouring row, and the
        // look-up of the encoded bytes would no longer lead back to this one.
        case Field::kBit: v = form_.bit(); break;
        case Field::kByte:
        // Adding the index gives different values to two byte operands of one instruction, 12 and
        // 13 for fields 0 and 1.
        case Field::kCompareByte: v = 0x12 + index; break;
        case Field::kSignedByte: v = -3; break;
        case Field::kWord: v = 0x1234; break;
        // The base is the next instruction, so the encoded offset is 5 for every length: a
        // two-byte branch at 8000 gets target 8007.
        case Field::kRelative: v = kAt + form_.length() + 5; break;
        }
        return true;
    }
    // The sample values are meant to fit their fields, so a call here is itself a failure;
    // returning false also makes encode give up.
    bool out_of_range(int index, Field kind, std::int64_t v) override {
        ADD_FAILURE() << form_.mnemonic << " field " << index << " kind " << static_cast<int>(kind) << " value " << v;
        return false;
    }

private:
    const Instruction& form_;
};

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, hence the step through unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string disassembled_mnemonic(const std::string& line) {
    // The column constant counts from 1 and substr from 0. The mnemonic ends at the first blank,
    // which the padding provides even when there are no operands.
    const std::string text = line.substr(kListingTextColumn - 1);
    return text.substr(0, text.find(' '));
}

struct Decoded {
    std::vector<std::uint8_t> bytes;
    std::string line;
    std::uint32_t length = 0;
};

Decoded encode_and_disassemble(const Instruction& form) {
    SampleValues values(form);
    EncodedBytes out;
    // The fatal ASSERT macros work only in functions returning void, so a failed encode is noted
    // here and the function goes on.
    EXPECT_TRUE(encode(form, kAt, values, out)) << form.mnemonic;
    Decoded d;
    // The byte buffer can be larger than the instruction, so just the first out.length bytes are
    // taken.
    d.bytes.assign(out.bytes.begin(), out.bytes.begin() + out.length);
    FlatMemory memory(0x9D);
    memory.load(kAt, d.bytes);
    Hcs08Disassembler dis(memory);
    std::uint32_t a = kAt;
    d.line = dis.disassemble_at(a);
    d.length = a - kAt;
    return d;
}

TEST(InstructionSet, EveryRowEncodesAndDisassemblesToItself) {
    for (const Instruction& form : instruction_set()) {
        const Decoded d = encode_and_disassemble(form);
        const std::string what = std::string(form.mnemonic) + " " + std::to_string(form.opcode);
        // Fatal, because the lines below index d.bytes and would have nothing to read after a
        // failed encode.
        ASSERT_EQ(d.bytes.size(), static_cast<std::size_t>(form.length())) << what;
        EXPECT_EQ(d.length, d.bytes.size()) << what << ": " << d.line;
        // Pointers are compared, so the look-up must return this very row; a second row with the
        // same opcode would show up here. One-byte instructions pass 0 as the second byte.
        EXPECT_EQ(find_instruction(d.bytes[0], d.bytes.size() > 1 ? d.bytes[1] : 0), &form) << what;
        EXPECT_EQ(disassembled_mnemonic(d.line), form.mnemonic) << what << ": " << d.line;
        // The table row the disassembler used carries the row's length and cycles.
        const int row = form.prefixed() ? page9e_row(form.opcode_byte()) : form.opcode_byte();
        // Prefixed opcodes have their own rows, found through page9e_row. A negative result must
        // not reach the length and cycle look-ups, so the test stops here.
        ASSERT_GE(row, 0) << what;
        EXPECT_EQ(opcode_length(row), form.length()) << what;
        EXPECT_EQ(opcode_cycles(row), form.cycles) << what;
    }
}

TEST(InstructionSet, EveryRowAgreesWithTheSimulatorsDecoder) {
    // The simulated core is an HCS08 without the paging unit; the two decoders spell ASL/LSL
    // and the paging instructions differently or not at all.
    const std::map<std::string, std::string> same = {{"asl", "lsl"}, {"asla", "lsla"}, {"aslx", "lslx"}};
    std::set<std::uint16_t> described;
    for (const Instruction& form : instruction_set()) {
        described.insert(form.opcode);
        // The first argument is the prefix for a prefixed row and the opcode itself otherwise; the
        // second is the opcode in both cases.
        const auto& info = sim::hcs08::opcode_info(form.prefixed() ? 0x9E : form.opcode_byte(), form.opcode_byte());
        const std::string what = std::string(form.mnemonic) + " " + std::to_string(form.opcode);
        // Rows for other cores must be illegal in the simulator, and there is then no length or
        // timing to compare.
        if (!(form.cores & core::kHcs08)) {
            EXPECT_EQ(info.mode, sim::hcs08::AddrMode::Illegal) << what;
            continue;
        }
        ASSERT_NE(info.mode, sim::hcs08::AddrMode::Illegal) << what;
        EXPECT_EQ(info.length, form.length()) << what;
        EXPECT_EQ(info.cycles, form.cycles) << what;
        std::string name = lower(form.mnemonic);
        // The table maps one way, from the description's spelling to the simulator's: asl is
        // compared as lsl, and a name not listed is compared unchanged.
        if (auto it = same.find(name); it != same.end()) name = it->second;
        EXPECT_EQ(info.mnemonic, name) << what;
    }
    // Nothing the simulator executes is missing from the description.
    for (unsigned page = 0; page < 2; ++page) {
        for (unsigned op = 0; op < 256; ++op) {
            // On the first page the prefix byte is not an instruction of its own; its opcodes are
            // covered by the second pass.
            if (!page && op == sim::hcs08::kPagePrefix) continue;
            const auto& info = page ? sim::hcs08::prefix_page_opcodes()[op] : sim::hcs08::first_page_opcodes()[op];
            if (info.mode == sim::hcs08::AddrMode::Illegal) continue;
            // The page is part of the key, so 61 and 9E61 count as two separate instructions and
            // one cannot stand in for the other.
            EXPECT_TRUE(described.count(static_cast<std::uint16_t>(page ? 0x9E00 | op : op)))
                << (page ? "9E " : "") << op << " " << info.mnemonic;
        }
    }
}

TEST(InstructionSet, EveryAssemblerPatternEncodesEachOfItsForms) {
    std::set<std::string_view> patterns;
    for (const Spelling& s : assembler_spellings()) {
        // insert reports false for a pattern already seen, so two spellings with the same pattern
        // fail here.
        EXPECT_TRUE(patterns.insert(s.pattern()).second) << s.pattern();
        ASSERT_GE(s.count, 1) << s.pattern();
        // One "^" per field after the empty first operand, whichever form is chosen.
        const auto marks = static_cast<std::size_t>(std::count(s.pattern().begin(), s.pattern().end(), '^'));
        for (int i = 0; i < s.count; ++i) {
            const Instruction& form = s.form(i);
            // The plain indexed form has no operand bytes, so its field count is 0 even when the
            // pattern it shares with longer forms has a mark.
            EXPECT_EQ(form.fields().size(), form.mode == AddrMode::kIx ? 0 : marks) << s.pattern() << " form " << i;
            // & binds tighter than ||: a form must be marked for the assembler unless its pattern
            // starts with CMS2.
            EXPECT_TRUE(form.tools & tool::kAssembler || s.pattern().substr(0, 4) == "CMS2") << s.pattern();
            if (i > 0) {
                // Lengths must rise strictly, so two forms of equal length fail as well. A tool
                // that takes the first form whose values fit then gets the shortest.
                EXPECT_GT(form.length(), s.form(i - 1).length()) << s.pattern() << ": shortest first";
            }
            const Decoded d = encode_and_disassemble(form);
            EXPECT_EQ(d.length, static_cast<std::uint32_t>(form.length())) << s.pattern() << ": " << d.line;
        }
    }
}

TEST(InstructionSet, AliasesNameDescribedMnemonics) {
    for (const Alias& a : aliases()) {
        bool found = false;
        for (const Instruction& form : instruction_set()) found = found || form.mnemonic == a.mnemonic;
        EXPECT_TRUE(found) << a.spelling << " -> " << a.mnemonic;
        // An alias is accepted as input but must not be marked for the disassembler, or one opcode
        // would have two printed names.
        EXPECT_EQ(a.tools & tool::kDisassembler, 0) << a.spelling << ": the disassembler prints one name";
    }
}

// What a tool that stops at the first bad value sees.
class ScriptedValues final : public OperandValues {
public:
    explicit ScriptedValues(std::vector<std::int64_t> v) : values_(std::move(v)) {}
    bool value(int index, Field, std::int64_t& v) override {
        // at() throws if a case lists fewer values than the instruction has fields.
        v = values_.at(static_cast<std::size_t>(index));
        return true;
    }
    bool out_of_range(int index, Field kind, std::int64_t) override {
        bad.push_back({index, kind});
        // The bad field is recorded either way. False makes encode stop and fail; true lets it go
        // on with the value cut to the field's width.
        return keep_going;
    }
    std::vector<std::pair<int, Field>> bad;
    bool keep_going = false;

private:
    std::vector<std::int64_t> values_;
};

TEST(InstructionSet, EncoderRangesAndCutValues) {
    struct Case {
        std::uint16_t opcode;
        std::vector<std::int64_t> values;
        std::int64_t address;
        std::vector<std::uint8_t> bytes;  // with the bad values cut
        std::vector<Field> bad;
    };
    // A branch at 8000 counts from 8002, so 8081 is the farthest target forward (offset 7F) and
    // 7F82 the farthest back (80). One step further, 8082, also encodes as 80 but is reported. Bit
    // 5 turns 10 into 10 + 2 * 5 = 1A, and bit 9 is cut to 1, giving 12.
    const Case cases[] = {
        {0xA6, {0xFF}, kAt, {0xA6, 0xFF}, {}},
        {0xA6, {0x123}, kAt, {0xA6, 0x23}, {Field::kByte}},
        {0xA6, {-1}, kAt, {0xA6, 0xFF}, {Field::kByte}},
        {0xA1, {-1}, kAt, {0xA1, 0xFF}, {Field::kCompareByte}},
        {0xA7, {-128}, kAt, {0xA7, 0x80}, {}},
        {0xA7, {128}, kAt, {0xA7, 0x80}, {Field::kSignedByte}},
        {0xC6, {0x10000}, kAt, {0xC6, 0x00, 0x00}, {Field::kWord}},
        {0x20, {kAt + 2 + 127}, kAt, {0x20, 0x7F}, {}},
        {0x20, {kAt + 2 - 128}, kAt, {0x20, 0x80}, {}},
        {0x20, {kAt + 2 + 128}, kAt, {0x20, 0x80}, {Field::kRelative}},
        // A relative target counts from the next instruction: after the prefix too.
        {0x9E61, {0x44, kAt + 4}, kAt, {0x9E, 0x61, 0x44, 0x00}, {}},
        // The bit number goes into the opcode of the bit-0 form, whichever row is given.
        {0x16, {5, 0x80}, kAt, {0x1A, 0x80}, {}},
        {0x01, {7, 0x80, kAt + 3}, kAt, {0x0F, 0x80, 0x00}, {}},
        {0x10, {9, 0x80}, kAt, {0x12, 0x80}, {Field::kBit}},
        {0xAC, {0x03, 0x8123}, kAt, {0xAC, 0x03, 0x81, 0x23}, {}},
    };
    for (const Case& c : cases) {
        // A code above FF stands for a prefixed instruction and is split into 9E and its low byte;
        // for the others the second argument just repeats the opcode.
        const Instruction* form = find_instruction(c.opcode > 0xFF ? 0x9E : static_cast<std::uint8_t>(c.opcode),
                                                   static_cast<std::uint8_t>(c.opcode & 0xFF));
        ASSERT_NE(form, nullptr) << c.opcode;
        ScriptedValues strict(c.values);
        EncodedBytes out;
        // With the strict values encode succeeds exactly when the case lists no bad field.
        EXPECT_EQ(encode(*form, c.address, strict, out), c.bad.empty()) << c.opcode;
        ScriptedValues lenient(c.values);
        lenient.keep_going = true;
        ASSERT_TRUE(encode(*form, c.address, lenient, out)) << c.opcode;
        // Bytes are compared after the lenient run, where even out-of-range values have been cut
        // and written.
        EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin(), out.bytes.begin() + out.length), c.bytes) << c.opcode;
        std::vector<Field> bad;
        for (const auto& b : lenient.bad) bad.push_back(b.second);
        EXPECT_EQ(bad, c.bad) << c.opcode;
    }
}

TEST(InstructionSet, RelativeTargetsWrapUnderTheAddressMask) {
    const Instruction* bra = find_instruction(0x20, 0);
    ASSERT_NE(bra, nullptr);
    ScriptedValues values({0x0010});
    EncodedBytes out;
    // At 0xFFFE the next instruction is at 0x0000 in a 16-bit space.
    ASSERT_TRUE(encode(*bra, 0xFFFE, values, out, 0xFFFF));
    // The address after the branch, 10000, is masked to 0000, so target 0010 is 10 bytes ahead.
    EXPECT_EQ(out.bytes[1], 0x10);
    ScriptedValues unmasked({0x0010});
    // Without the mask the distance is 0010 - 10000, far below -128, and the strict values make
    // encode fail.
    EXPECT_FALSE(encode(*bra, 0xFFFE, unmasked, out));
}

} // namespace
} // namespace varnok::hcs08
