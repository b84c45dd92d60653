/*
 * Table-driven checks of the next-PC predictor. A table row describes one instruction placed at
 * 0x8000 with the registers, flags and memory cells it depends on; run() turns that into predictor
 * inputs and a flat memory, and check() compares the answer with the row's expected address. Every
 * run builds its own memory and inputs, so rows do not influence each other and may be reordered.
 * The last test skips the rows and feeds the predictor a register model instead.
 */
#include "cpu/hcs08/predictor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varnok::hcs08 {
namespace {

// Rows are filled by position, so a new field in the middle would shift the values of every table
// below. x and hx are separate inputs that run() does not tie together: the CBEQX row sets x to
// 0x12 and leaves hx at 0.
struct Case {
    const char* name;
    std::vector<std::uint8_t> code;  // at 0x8000
    const char* flags;               // set flags among "CNZVHI"
    std::uint8_t a, x;
    std::uint16_t hx, sp;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> memory;  // value 256/257: unreadable
    std::int32_t expected;
};

// Expected result for rows where the next address cannot be told from the registers and memory
// given.
constexpr std::int32_t U = kNextPcUnknown;

std::int32_t run(const Case& c) {
    FlatMemory mem(0x00);
    mem.load(0x8000, c.code);
    // Cells go in after the code, so a row can also reach into the instruction itself: code {0x20}
    // with cell 0x8001 set to kBusError is a branch whose offset cannot be read.
    for (auto [address, value] : c.memory) mem.set_cell(address, value);
    PredictorInputs in;
    in.pc = 0x8000;
    in.a = c.a;
    in.x = c.x;
    in.hx = c.hx;
    in.sp = c.sp;
    // Flags not named in the string stay clear, and a letter outside the six is ignored without a
    // failure.
    for (const char* f = c.flags; *f; ++f) {
        switch (*f) {
        case 'C': in.c = true; break;
        case 'N': in.n = true; break;
        case 'Z': in.z = true; break;
        case 'V': in.v = true; break;
        case 'H': in.h = true; break;
        case 'I': in.i = true; break;
        }
    }
    return predict_next_pc(in, mem);
}

void check(const std::vector<Case>& cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the name tells which
    // row failed.
    for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

TEST(Predictor, ConditionalBranchesTakenAndNot) {
    // Offset 0x10 from the address after the 2-byte branch: taken 0x8012, not taken 0x8002.
    struct B { std::uint8_t op; const char* taken; const char* not_taken; };
    // A nullptr means the branch can never go that way, while an empty string means it goes that
    // way with all flags clear. The signed branches compare N with V: 0x90 is taken with both set
    // or both clear and not taken with just one set, and 0x92 also needs Z clear.
    const B branches[] = {
        {0x20, "", nullptr}, {0x21, nullptr, ""},
        {0x22, "", "C"}, {0x22, "", "Z"}, {0x23, "C", ""}, {0x23, "Z", ""},
        {0x24, "", "C"}, {0x25, "C", ""}, {0x26, "", "Z"}, {0x27, "Z", ""},
        {0x28, "", "H"}, {0x29, "H", ""}, {0x2A, "", "N"}, {0x2B, "N", ""},
        {0x2C, "", "I"}, {0x2D, "I", ""},
        {0x90, "NV", "N"}, {0x90, "", "V"}, {0x91, "N", "NV"}, {0x91, "V", ""},
        {0x92, "NV", "Z"}, {0x92, "", "N"}, {0x93, "Z", "NV"}, {0x93, "V", ""},
        {0xAD, "", nullptr},
    };
    for (const B& b : branches) {
        if (b.taken) {
            // run() does not look at the expected value inside the row, so the address to compare
            // with is given a second time outside it.
            EXPECT_EQ(run({"taken", {b.op, 0x10}, b.taken, 0, 0, 0, 0, {}, 0x8012}), 0x8012) << std::hex << int(b.op) << " " << b.taken;
        }
        if (b.not_taken) {
            EXPECT_EQ(run({"not", {b.op, 0x10}, b.not_taken, 0, 0, 0, 0, {}, 0x8002}), 0x8002) << std::hex << int(b.op) << " " << b.not_taken;
        }
    }
    // Offsets are signed and count from the following instruction: 0xFE is -2, and 0x8002 - 2 is
    // 0x8000 again. The two pin branches stay unknown because the pin level is not among the
    // inputs.
    check({
        {"BEQ to itself", {0x27, 0xFE}, "Z", 0, 0, 0, 0, {}, 0x8000},
        {"BEQ not taken", {0x27, 0xFE}, "", 0, 0, 0, 0, {}, 0x8002},
        {"BIL depends on the pin", {0x2E, 0x10}, "", 0, 0, 0, 0, {}, U},
        {"BIH depends on the pin", {0x2F, 0x10}, "", 0, 0, 0, 0, {}, U},
    });
}

TEST(Predictor, BitTestBranches) {
    // The opcode holds the bit number in its upper bits and the sense in bit 0: 0x06 tests bit 3
    // (mask 0x08) for set, 0x0F tests bit 7 for clear. The value 0xF7 has every bit but bit 3 set,
    // so a wrong mask shows up. The offset counts from 0x8003, and 0xF0 is -16, which gives
    // 0x7FF3.
    check({
        {"BRSET 3 set", {0x06, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, 0x08}}, 0x8013},
        {"BRSET 3 clear", {0x06, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, 0xF7}}, 0x8003},
        {"BRCLR 7 clear", {0x0F, 0x80, 0xF0}, "", 0, 0, 0, 0, {{0x80, 0x7F}}, 0x7FF3},
        {"BRCLR 7 set", {0x0F, 0x80, 0xF0}, "", 0, 0, 0, 0, {{0x80, 0x80}}, 0x8003},
        {"BRCLR unreadable", {0x01, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, kBusError}}, U},
        {"BRSET unimplemented", {0x00, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, kUnimplemented}}, U},
    });
}

TEST(Predictor, CompareAndBranchFamily) {
    // The forms are two, three or four bytes long, so the offset counts from 0x8002, 0x8003 or
    // 0x8004. In the CBEQX row A is 0 and X equals the operand, so comparing the wrong register
    // would fail. The indexed rows add the operand byte to the base first: 0x0100 + 4 reads
    // 0x0104, and SP 0x00F0 + 2 reads 0x00F2.
    check({
        {"CBEQ dir equal", {0x31, 0x80, 0x10}, "", 0x55, 0, 0, 0, {{0x80, 0x55}}, 0x8013},
        {"CBEQ dir differs", {0x31, 0x80, 0x10}, "", 0x54, 0, 0, 0, {{0x80, 0x55}}, 0x8003},
        {"CBEQA equal", {0x41, 0x12, 0x10}, "", 0x12, 0, 0, 0, {}, 0x8013},
        {"CBEQA differs", {0x41, 0x12, 0x10}, "", 0x13, 0, 0, 0, {}, 0x8003},
        {"CBEQX compares X", {0x51, 0x12, 0x10}, "", 0x00, 0x12, 0, 0, {}, 0x8013},
        {"CBEQ ix1+", {0x61, 0x04, 0x10}, "", 0x77, 0, 0x0100, 0, {{0x0104, 0x77}}, 0x8013},
        {"CBEQ ,X+", {0x71, 0x10}, "", 0x77, 0, 0x0100, 0, {{0x0100, 0x77}}, 0x8012},
        {"CBEQ ,X+ differs", {0x71, 0x10}, "", 0x76, 0, 0x0100, 0, {{0x0100, 0x77}}, 0x8002},
        {"CBEQ sp", {0x9E, 0x61, 0x02, 0x10}, "", 0x33, 0, 0, 0x00F0, {{0x00F2, 0x33}}, 0x8014},
        {"CBEQ sp differs", {0x9E, 0x61, 0x02, 0x10}, "", 0x34, 0, 0, 0x00F0, {{0x00F2, 0x33}}, 0x8004},
        {"CBEQ unreadable", {0x31, 0x80, 0x10}, "", 0x00, 0, 0, 0, {{0x80, kBusError}}, U},
    });
}

TEST(Predictor, DecrementAndBranchFamily) {
    // The branch depends on the counter after the decrement, while the inputs hold it before: 1
    // becomes 0 and falls through, 0 wraps to 0xFF and branches. The DBNZX row sets A to 1 and X
    // to 5, so using A by mistake would give 0x8002 instead of 0x7FF2.
    check({
        {"DBNZA reaches zero", {0x4B, 0x10}, "", 1, 0, 0, 0, {}, 0x8002},
        {"DBNZA wraps from zero", {0x4B, 0x10}, "", 0, 0, 0, 0, {}, 0x8012},
        {"DBNZX", {0x5B, 0xF0}, "", 1, 5, 0, 0, {}, 0x7FF2},
        {"DBNZ dir", {0x3B, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, 2}}, 0x8013},
        {"DBNZ dir last", {0x3B, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, 1}}, 0x8003},
        {"DBNZ ix1", {0x6B, 0x02, 0x10}, "", 0, 0, 0x0200, 0, {{0x0202, 9}}, 0x8013},
        {"DBNZ ,X", {0x7B, 0x10}, "", 0, 0, 0x0200, 0, {{0x0200, 1}}, 0x8002},
        {"DBNZ sp", {0x9E, 0x6B, 0x01, 0x10}, "", 0, 0, 0, 0x00F0, {{0x00F1, 3}}, 0x8014},
        {"DBNZ unreadable counter", {0x3B, 0x80, 0x10}, "", 0, 0, 0, 0, {{0x80, kBusError}}, U},
    });
}

TEST(Predictor, CallsJumpsAndReturns) {
    // SP points at the next free byte, so RTS takes the high byte from SP+1 and the low byte from
    // SP+2. RTI first passes CCR, A and X and finds the PC at SP+4 and SP+5. Address sums wrap at
    // 16 bits: SP 0xFFFC + 4 reads 0x0000, and 0xFF00 + 0x0200 jumps to 0x0100.
    check({
        {"RTS", {0x81}, "", 0, 0, 0, 0x00FD, {{0x00FE, 0x12}, {0x00FF, 0x34}}, 0x1234},
        {"RTI", {0x80}, "", 0, 0, 0, 0x00F0, {{0x00F4, 0xC0}, {0x00F5, 0x01}}, 0xC001},
        {"RTS unreadable stack", {0x81}, "", 0, 0, 0, 0x00FD, {{0x00FE, kBusError}}, U},
        {"RTI stack wraps", {0x80}, "", 0, 0, 0, 0xFFFC, {{0x0000, 0x12}, {0x0001, 0x34}}, 0x1234},
        {"JSR dir", {0xBD, 0x40}, "", 0, 0, 0, 0, {}, 0x0040},
        {"JSR ext", {0xCD, 0x10, 0x00}, "", 0, 0, 0, 0, {}, 0x1000},
        {"JSR ix2", {0xDD, 0x10, 0x00}, "", 0, 0, 0x0234, 0, {}, 0x1234},
        {"JSR ix1", {0xED, 0x10}, "", 0, 0, 0x0234, 0, {}, 0x0244},
        {"JSR ,X", {0xFD}, "", 0, 0, 0x0234, 0, {}, 0x0234},
        {"JMP dir", {0xBC, 0x40}, "", 0, 0, 0, 0, {}, 0x0040},
        {"JMP ext", {0xCC, 0xC0, 0x00}, "", 0, 0, 0, 0, {}, 0xC000},
        {"JMP ix2 wraps", {0xDC, 0xFF, 0x00}, "", 0, 0, 0x0200, 0, {}, 0x0100},
        {"JMP ix1", {0xEC, 0x01}, "", 0, 0, 0xFFFF, 0, {}, 0x0000},
        {"JMP ,X", {0xFC}, "", 0, 0, 0x0200, 0, {}, 0x0200},
        {"BSR", {0xAD, 0x10}, "", 0, 0, 0, 0, {}, 0x8012},
        {"SWI", {0x83}, "", 0, 0, 0, 0, {}, U},
        {"STOP", {0x8E}, "", 0, 0, 0, 0, {}, U},
        {"WAIT", {0x8F}, "", 0, 0, 0, 0, {}, U},
        {"BGND", {0x82}, "", 0, 0, 0, 0, {}, U},
        {"CALL", {0xAC, 0x01, 0x80, 0x00}, "", 0, 0, 0, 0, {}, U},
        {"RTC", {0x8D}, "", 0, 0, 0, 0, {}, U},
    });
}

TEST(Predictor, SequentialInstructions) {
    // Straight-line code only needs the instruction length, where the 0x9E prefix counts as a
    // byte: 9E D5 01 00 continues at 0x8004. The LDHX, CPHX and STHX rows pin the answer as
    // unknown although all their bytes are readable.
    check({
        {"LDA #1", {0xA6, 0x01}, "", 0, 0, 0, 0, {}, 0x8002},
        {"NOP", {0x9D}, "", 0, 0, 0, 0, {}, 0x8001},
        {"LDA ext", {0xC6, 0x12, 0x34}, "", 0, 0, 0, 0, {}, 0x8003},
        {"MOV", {0x4E, 0x80, 0x81}, "", 0, 0, 0, 0, {}, 0x8003},
        {"BIT 0x0100,SP", {0x9E, 0xD5, 0x01, 0x00}, "", 0, 0, 0, 0, {}, 0x8004},
        {"LDA 5,SP", {0x9E, 0xE6, 0x05}, "", 0, 0, 0, 0, {}, 0x8003},
        {"NEG 5,SP", {0x9E, 0x60, 0x05}, "", 0, 0, 0, 0, {}, 0x8003},
        {"LDHX ext stays unknown", {0x32, 0x12, 0x34}, "", 0, 0, 0, 0, {}, U},
        {"CPHX ext", {0x3E, 0x12, 0x34}, "", 0, 0, 0, 0, {}, U},
        {"STHX ext", {0x96, 0x12, 0x34}, "", 0, 0, 0, 0, {}, U},
        {"LDHX sp form", {0x9E, 0xFE, 0x05}, "", 0, 0, 0, 0, {}, U},
    });
}

TEST(Predictor, IllegalAndUnreadableCodeIsUnknown) {
    // Every byte of the instruction has to be readable, even one that does not affect the result:
    // LDA # with an unreadable operand is unknown although its opcode already gives the length.
    check({
        {"JMP sp2 does not exist", {0x9E, 0xDC, 0x01, 0x00}, "", 0, 0, 0, 0, {}, U},
        {"JSR sp1 does not exist", {0x9E, 0xED, 0x01}, "", 0, 0, 0, 0, {}, U},
        {"9E62", {0x9E, 0x62, 0x01}, "", 0, 0, 0, 0, {}, U},
        {"9E00", {0x9E, 0x00}, "", 0, 0, 0, 0, {}, U},
        {"opcode unreadable", {}, "", 0, 0, 0, 0, {{0x8000, kBusError}}, U},
        {"second byte unreadable", {0x9E}, "", 0, 0, 0, 0, {{0x8001, kUnimplemented}}, U},
        {"branch offset unreadable", {0x20}, "", 0, 0, 0, 0, {{0x8001, kBusError}}, U},
        {"operand unreadable", {0xA6}, "", 0, 0, 0, 0, {{0x8001, kBusError}}, U},
    });
}

TEST(Predictor, ReadsTheRegisterModel) {
    FlatMemory mem(0x00);
    mem.load(0x8000, std::vector<std::uint8_t>{0xFC});  // JMP ,X
    TMCURegisters regs;
    regs.pc = 0x8000;
    regs.h = 0x12;
    regs.x = 0x34;
    EXPECT_EQ(predict_next_pc(regs, mem), 0x1234);
    // The new code replaces the jump at the same address, and the registers are used again as they
    // stand, so this also relies on the first prediction leaving the PC at 0x8000.
    mem.load(0x8000, std::vector<std::uint8_t>{0x27, 0x10});  // BEQ
    // 0x02 is the Z bit, which makes BEQ go to 0x8002 + 0x10.
    regs.SetCCR(0x02);
    EXPECT_EQ(predict_next_pc(regs, mem), 0x8012);
}

} // namespace
} // namespace varnok::hcs08
