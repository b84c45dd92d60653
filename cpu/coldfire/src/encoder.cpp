// The encoding rules of each kind of row of the ColdFire instruction description.
#include "cpu/coldfire/encoder.h"

#include <array>

namespace varnok::coldfire {

namespace {

using namespace op_size;

std::uint32_t bit(CfForm f) { return form_bit(f); }

// Encodes one instruction for one description row. run() reserves word 0, picks a case by the
// row's kind, and there tests the operand forms first; value() and check() are called after the
// forms have been accepted. Extension words are then pushed in instruction order and done() fills
// word 0 last. kNoShape therefore means the operands do not fit the row, while kError means a
// value was refused or an operand has no effective-address encoding.
class Encoder {
public:
    // The row, host and output vector are held by reference and the operands as a span, so an
    // Encoder must not outlive the call it was made for. The tool is asked once, here, and the
    // answer steers later choices between the two assemblers.
    Encoder(const CfOpcodeRow& row, std::span<const CfOperand, 5> ops, int size, bool size_given,
            std::int64_t address, CfEncodeHost& host, std::vector<std::uint16_t>& out)
        : row_(row), ops_(ops), size_(size), size_given_(size_given), address_(address), host_(host),
          assembler_(host.tool() == CfTool::kAssembler), out_(out) {}

    CfOutcome run();

private:
    const CfOperand& op(int i) const { return ops_[static_cast<std::size_t>(i)]; }
    bool is(int i, std::uint32_t forms) const { return (bit(op(i).form) & forms) != 0; }
    // True also for i == 5, where the loop does not run. mac() relies on this when a shift and a
    // load together fill all five slots.
    bool absent_from(int i) const {
        for (int k = i; k < 5; ++k)
            if (op(k).form != CfForm::kAbsent) return false;
        return true;
    }
    // The forms the row's tool takes for its effective address.
    std::uint32_t row_forms() const { return assembler_ ? row_.asm_forms : row_.forms; }
    // The row's effective-address forms, less An for .B where the row says so for the tool.
    bool ea_ok(int i, std::uint32_t forms) const {
        // Masked operands are refused here. mac() tests its memory operand with is() instead,
        // because there the mask is legal and becomes a bit of the extension word.
        if (!is(i, forms)) return false;
        const std::uint8_t no_an_byte = assembler_ ? row_flag::kAsmNoAnByte : row_flag::kNoAnByte;
        if (op(i).form == CfForm::kAn && size_ == kByte && (row_.flags & no_an_byte)) return false;
        if (op(i).masked) return false;
        return true;
    }
    std::int64_t value(int i) { return host_.value(op(i)); }
    // With i left at -1 the host gets a null operand, for a complaint that belongs to no operand,
    // such as a size written on an instruction without one.
    bool check(CfValue kind, std::int64_t v, int i = -1) {
        return host_.check(kind, v, i < 0 ? nullptr : &op(i), size_);
    }
    // Extension words go after the operation word's place as they are made, so that a host
    // that stops at a refused value finds the words made before it.
    void put(std::uint32_t w) { out_.push_back(static_cast<std::uint16_t>(w)); }
    // The mode/register field of operand i; its extension words are put. False after the host
    // refused a value.
    bool ea(int i, int size, std::uint32_t& field);
    // Overwrites the place run() reserved, so out_ must already hold at least one word. Coming
    // last lets the extension words be made before the operation word is complete.
    CfOutcome done(std::uint32_t first) {
        out_[0] = static_cast<std::uint16_t>(first);
        return CfOutcome::kDone;
    }
    // Puts the size in bits 7-6, where most sized instructions keep it: byte 0, word 0x40, long
    // 0x80. MOVE codes its size differently, see kSizeCode.
    std::uint32_t size_bits() const { return static_cast<std::uint32_t>(size_) << 6; }

    CfOutcome move();
    CfOutcome mac(bool load);

    const CfOpcodeRow& row_;
    std::span<const CfOperand, 5> ops_;
    int size_;
    bool size_given_;
    std::int64_t address_;
    CfEncodeHost& host_;
    bool assembler_;
    std::vector<std::uint16_t>& out_;
};

// The field is the mode times 8 plus the register, so (A3) gives 16 + 3 = 19. Modes from 56 up use
// the register bits to tell absolute, PC-relative and immediate forms apart. The size argument
// matters for immediates alone, where it sets how many words are put. Callers must not use field
// after a false return.
bool Encoder::ea(int i, int size, std::uint32_t& field) {
    std::vector<std::uint16_t>& ext = out_;
    const CfOperand& o = op(i);
    const auto reg = static_cast<std::uint32_t>(o.reg);
    auto brief = [&](CfValue kind, std::int64_t displacement) -> bool {
        if (!check(kind, displacement, i)) return false;
        // Brief extension word: index register in bits 15-12, bit 11 for a long index, scale code
        // in bits 10-9 and the displacement in the low byte. With reg2 = 2, index_scale = 1 and
        // displacement -4 this is 0x2000 + 0x800 + 0x200 + 0xFC = 0x2AFC.
        ext.push_back(static_cast<std::uint16_t>(o.reg2 * 4096 + 2048 + o.index_scale * 512 + (displacement & 0xFF)));
        return true;
    };
    switch (o.form) {
    case CfForm::kDn: field = reg; return true;
    case CfForm::kAn: field = 8 + reg; return true;
    case CfForm::kIndirect: field = 16 + reg; return true;
    case CfForm::kPostinc: field = 24 + reg; return true;
    case CfForm::kPredec: field = 32 + reg; return true;
    case CfForm::kDisp: {
        const std::int64_t d = value(i);
        if (!check(CfValue::kDisplacement, d, i)) return false;
        field = 40 + reg;
        // The cast keeps the low 16 bits, so -2 becomes 0xFFFE; the check before it has to catch
        // what does not fit.
        ext.push_back(static_cast<std::uint16_t>(d));
        return true;
    }
    case CfForm::kIndexed:
        // Without a base register the cross assembler writes A0's form.
        field = 48 + reg;
        return brief(CfValue::kBrief, value(i));
    case CfForm::kAbsShort:
    case CfForm::kAbsLong: {
        const std::int64_t v = value(i);
        // The host, not the form alone, decides between the long and the short encoding. The long
        // one stores the high half first: 0x12345678 gives 0x1234, 0x5678.
        if (host_.long_address(o)) {
            field = 57;
            ext.push_back(static_cast<std::uint16_t>(v >> 16));
            ext.push_back(static_cast<std::uint16_t>(v));
            return true;
        }
        // The word is sign-extended by the processor, so the top 32 KB have a short form.
        if (!check(CfValue::kAbsoluteShort, v, i)) return false;
        field = 56;
        ext.push_back(static_cast<std::uint16_t>(v));
        return true;
    }
    case CfForm::kPcDisp: {
        // The processor counts from the extension word, which is at address_ + 2 when it directly
        // follows the operation word. An instruction at 0x1000 with target 0x1010 gets
        // displacement 0x0E.
        const std::int64_t d = value(i) - address_ - 2;
        if (!check(CfValue::kPcDisplacement, d, i)) return false;
        field = 58;
        ext.push_back(static_cast<std::uint16_t>(d));
        return true;
    }
    case CfForm::kPcIndexed: {
        // ZPC (no base) takes its displacement as written.
        const std::int64_t v = value(i);
        field = 59;
        return brief(CfValue::kPcBrief, o.has_base ? v - address_ - 2 : v);
    }
    case CfForm::kImmediate: {
        const std::int64_t v = value(i);
        if (!check(CfValue::kImmediate, v, i)) return false;
        field = 60;
        if (size == kLong) ext.push_back(static_cast<std::uint16_t>(v >> 16));
        // The cross assembler keeps a byte immediate's low 16 bits; the line assembler its byte.
        ext.push_back(static_cast<std::uint16_t>(size == kByte && !assembler_ ? (v & 0xFF) : (v & 0xFFFF)));
        return true;
    }
    // Lists, status registers and the like have no mode/register encoding. Nothing has been
    // reported to the host at this point, so callers should screen the forms before they call
    // ea().
    default:
        return false;
    }
}

// Source and destination share a limit of two extension words. Sources in s1 need none and leave
// room for a long absolute destination; those in s2 need one and leave room for a displacement;
// those in s3 may need two, so their destination must need none.
CfOutcome Encoder::move() {
    namespace f = forms;
    const std::uint32_t s1 = f::kDn | f::kAn | bit(CfForm::kIndirect) | bit(CfForm::kPostinc) | bit(CfForm::kPredec);
    const std::uint32_t s2 = bit(CfForm::kDisp) | bit(CfForm::kPcDisp);
    const std::uint32_t s3 = bit(CfForm::kIndexed) | bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong) | f::kImm |
                             bit(CfForm::kPcIndexed);
    const std::uint32_t to_absolute = s1 | bit(CfForm::kDisp) | bit(CfForm::kIndexed) | bit(CfForm::kAbsShort) |
                                      bit(CfForm::kAbsLong);
    const std::uint32_t to_disp = s1 | bit(CfForm::kDisp);
    std::uint32_t dest;
    if (ea_ok(0, s1)) dest = to_absolute;
    else if (ea_ok(0, s2)) dest = to_disp;
    else if (ea_ok(0, s3)) dest = s1;
    else return CfOutcome::kNoShape;
    if (!ea_ok(1, dest) || !absent_from(2)) return CfOutcome::kNoShape;
    // ea_ok() refuses a byte-sized An only when the row's flags say so; as a destination it is
    // refused whatever the flags are.
    if (op(1).form == CfForm::kAn && size_ == kByte) return CfOutcome::kNoShape;
    // MOVE's own size code, indexed by size: byte 1, word 3, long 2.
    static constexpr std::uint32_t kSizeCode[3] = {1, 3, 2};
    std::uint32_t src, dst;
    // The source goes first because its extension words precede those of the destination. If it is
    // refused, the destination is not evaluated.
    if (!ea(0, size_, src) || !ea(1, size_, dst)) return CfOutcome::kError;
    // The destination has its register in bits 11-9 and its mode in bits 8-6, the reverse of the
    // source. MOVE.W D1,(A2) has src = 1 and dst = 18, which gives 0x3000 | 0x400 | 0x80 | 1 =
    // 0x3481.
    return done(kSizeCode[size_] << 12 | (dst & 7) << 9 | (dst >> 3) << 6 | src);
}

// Operands are two registers, an optional shift and, with load, a memory operand and the register
// it is loaded into. The load form needs the operation word for the memory address, so the two
// factors move to the extension word.
CfOutcome Encoder::mac(bool load) {
    const bool long_size = size_ == kLong;
    // A long multiply takes whole registers; otherwise both factors must be written as register
    // halves.
    auto reg_ok = [&](int i) { return long_size ? is(i, forms::kDn | forms::kAn) : op(i).form == CfForm::kHalf; };
    auto reg_a = [&](int i) { return op(i).form == CfForm::kAn || (op(i).form == CfForm::kHalf && op(i).reg_is_a); };
    if (!reg_ok(0) || !reg_ok(1)) return CfOutcome::kNoShape;
    int next = 2;
    std::uint32_t shift = 0;
    // The shift is optional, so the slot where the following operands start depends on it. Its
    // value goes into bits 10-9 of the extension word.
    if (op(2).form == CfForm::kShift) {
        shift = static_cast<std::uint32_t>(op(2).value);
        next = 3;
    }
    std::uint32_t e = row_.param | (long_size ? 0x0800u : 0u) | shift << 9;
    // Extension bit 7 marks the upper half of Rx, bit 6 that of Ry; Rx is the first register
    // without load and the second with load.
    if (!long_size) {
        const std::uint32_t first_upper = load ? 0x40u : 0x80u, second_upper = load ? 0x80u : 0x40u;
        e |= (op(0).upper ? first_upper : 0u) | (op(1).upper ? second_upper : 0u);
    }
    const auto r0 = static_cast<std::uint32_t>(op(0).reg), r1 = static_cast<std::uint32_t>(op(1).reg);
    if (!load) {
        if (!absent_from(next)) return CfOutcome::kNoShape;
        put(e);
        // The first register is in bits 11-9 with bit 6 marking an address register, the second in
        // bits 2-0 with bit 3 marking one. D3 and A2 add 0x600 and 0x00A to the opcode.
        return done(row_.opcode | r0 << 9 | (reg_a(0) ? 0x40u : 0u) | r1 | (reg_a(1) ? 8u : 0u));
    }
    const std::uint32_t memory = bit(CfForm::kIndirect) | bit(CfForm::kPostinc) | bit(CfForm::kPredec) |
                                 bit(CfForm::kDisp);
    if (!is(next, memory) || !is(next + 1, forms::kDn | forms::kAn) || !absent_from(next + 2))
        return CfOutcome::kNoShape;
    const CfOperand& w = op(next + 1);
    // With load the first register goes to bits 3-0 and the second to bits 15-12, the top bit of
    // each group marking an address register. Bit 5 asks for the address mask. D1 and A2 add
    // 0x0001 and 0xA000.
    e |= r0 | (reg_a(0) ? 8u : 0u) | r1 << 12 | (reg_a(1) ? 0x8000u : 0u) | (op(next).masked ? 0x20u : 0u);
    // Must come before ea(), since a displacement word follows the MAC extension word.
    put(e);
    std::uint32_t field;
    if (!ea(next, kLong, field)) return CfOutcome::kError;
    return done(row_.opcode | field | static_cast<std::uint32_t>(w.reg) << 9 | (w.form == CfForm::kAn ? 0x40u : 0u));
}

CfOutcome Encoder::run() {
    namespace f = forms;
    // Drops whatever an earlier attempt left in the vector and reserves the operation word's
    // place.
    out_.assign(1, 0);
    // Read before the forms are known; the numbers mean something only in cases that have found
    // the operand to be a register.
    const std::uint32_t n0 = static_cast<std::uint32_t>(op(0).reg), n1 = static_cast<std::uint32_t>(op(1).reg);
    // Only the MAC kinds take a third operand.
    if (row_.kind != CfKind::kMac && row_.kind != CfKind::kMacl && !absent_from(2)) return CfOutcome::kNoShape;
    std::uint32_t field = 0;
    switch (row_.kind) {
    case CfKind::kNone:
        if (!absent_from(0)) return CfOutcome::kNoShape;
        return done(row_.opcode);
    case CfKind::kImmediate:
        if (!is(0, f::kImm) || !ea_ok(1, row_forms())) return CfOutcome::kNoShape;
        if (!ea(0, size_, field)) return CfOutcome::kError;
        // The destination is encoded by its register number alone, with no mode bits and no call
        // to ea(), so the row's forms must be limited to Dn.
        return done(row_.opcode | size_bits() | n1);
    case CfKind::kBitDynamic: {
        // Bits 7-6 select the bit operation. They are all that is taken from the row's opcode; the
        // rest is rebuilt as 0x0100 for a number in Dn or 0x0800 for an immediate one.
        const std::uint32_t bits = row_.opcode & 0xC0;
        if (op(1).form == CfForm::kAbsent) return CfOutcome::kNoShape;
        // A written size must suit the destination: a byte in memory, a long in a register.
        const bool to_dn = op(1).form == CfForm::kDn;
        if (size_given_ && ((size_ == kByte && to_dn) || (size_ == kLong && !to_dn))) return CfOutcome::kWrongSize;
        if (op(0).form == CfForm::kDn && ea_ok(1, row_forms())) {
            if (!ea(1, kByte, field)) return CfOutcome::kError;
            // Operation bits 0xC0 with D2 and (A1) give 0x0100 | 0xC0 | 0x400 | 0x11 = 0x05D1.
            return done(0x0100 | bits | n0 << 9 | field);
        }
        // An immediate bit number already takes one extension word, so only destinations that need
        // at most one more are accepted, whatever the row's forms say.
        const std::uint32_t static_forms = f::kDn | bit(CfForm::kIndirect) | bit(CfForm::kPostinc) |
                                           bit(CfForm::kPredec) | bit(CfForm::kDisp);
        if (!is(0, f::kImm) || !ea_ok(1, static_forms)) return CfOutcome::kNoShape;
        const std::int64_t v = value(0);
        if (!check(CfValue::kBitNumber, v, 0)) return CfOutcome::kError;
        put(static_cast<std::uint32_t>(v & 0xFF));
        if (!ea(1, kByte, field)) return CfOutcome::kError;
        return done(0x0800 | bits | field);
    }
    case CfKind::kDn:
        if (op(0).form != CfForm::kDn || !absent_from(1)) return CfOutcome::kNoShape;
        // For rows with this suffix bit 6 tells long from word; the others carry their size in the
        // opcode.
        return done(row_.opcode | n0 | (row_.suffix == CfSuffix::kBit6 && size_ == kLong ? 0x40u : 0u));
    case CfKind::kAn:
        if (op(0).form != CfForm::kAn || !absent_from(1)) return CfOutcome::kNoShape;
        return done(row_.opcode | n0);
    case CfKind::kIndirectAn:
        if (op(0).form != CfForm::kIndirect || op(0).masked || !absent_from(1)) return CfOutcome::kNoShape;
        return done(row_.opcode | n0);
    case CfKind::kUnaryEa:
        if (!ea_ok(0, row_forms()) || !absent_from(1)) return CfOutcome::kNoShape;
        if (!ea(0, size_, field)) return CfOutcome::kError;
        return done(row_.opcode | (row_.suffix == CfSuffix::kSize76 ? size_bits() : 0u) | field);
    case CfKind::kEaDx:
        if (!ea_ok(0, row_forms()) || op(1).form != CfForm::kDn) return CfOutcome::kNoShape;
        if (!ea(0, size_, field)) return CfOutcome::kError;
        return done(row_.opcode | n1 << 9 | (row_.suffix == CfSuffix::kSize76 ? size_bits() : 0u) | field);
    case CfKind::kEaAx:
    case CfKind::kMoveA: {
        // There is no byte form: MOVEA.B would be a MOVE.B to an address register.
        if (row_.kind == CfKind::kMoveA && size_ == kByte) return CfOutcome::kWrongSize;
        if (!ea_ok(0, row_forms()) || op(1).form != CfForm::kAn) return CfOutcome::kNoShape;
        if (!ea(0, size_, field)) return CfOutcome::kError;
        std::uint32_t first = row_.opcode | n1 << 9 | field;
        // Here one bit holds the size: bit 8 set for long, clear for word.
        if (row_.suffix == CfSuffix::kBit8 && size_ == kLong) first |= 0x100;
        // The row's opcode is dropped and the word rebuilt as a MOVE with destination mode 1.
        // MOVEA.L D0,A1 gives 0x0040 | 0x2000 | 0x200 = 0x2240.
        if (row_.kind == CfKind::kMoveA) first = 0x0040 | (size_ == kWord ? 0x3000u : 0x2000u) | n1 << 9 | field;
        return done(first);
    }
    case CfKind::kDxEa:
        if (op(0).form != CfForm::kDn || !ea_ok(1, row_forms())) return CfOutcome::kNoShape;
        if (!ea(1, size_, field)) return CfOutcome::kError;
        return done(row_.opcode | n0 << 9 | size_bits() | field);
    case CfKind::kTwoOperand:
        // Tried first, so where the row's forms include Dn, a register-to-register operation takes
        // this direction. Bit 8, set below, marks the result going to memory.
        if (ea_ok(0, row_forms()) && op(1).form == CfForm::kDn) {
            if (!ea(0, size_, field)) return CfOutcome::kError;
            return done(row_.opcode | n1 << 9 | size_bits() | field);
        }
        if (op(0).form == CfForm::kDn && ea_ok(1, f::kMemory)) {
            if (!ea(1, size_, field)) return CfOutcome::kError;
            return done(row_.opcode | n0 << 9 | size_bits() | 0x100 | field);
        }
        return CfOutcome::kNoShape;
    case CfKind::kAddxSubx:
        if (op(0).form != CfForm::kDn || op(1).form != CfForm::kDn) return CfOutcome::kNoShape;
        // The destination register is in bits 11-9 and the source in bits 2-0.
        return done(row_.opcode | n1 << 9 | size_bits() | n0);
    case CfKind::kMove:
        return move();
    case CfKind::kMoveq: {
        if (!is(0, f::kImm) || op(1).form != CfForm::kDn) return CfOutcome::kNoShape;
        const std::int64_t v = value(0);
        if (!check(CfValue::kMoveqData, v, 0)) return CfOutcome::kError;
        return done(0x7000 | n1 << 9 | static_cast<std::uint32_t>(v & 0xFF));
    }
    case CfKind::kMov3q: {
        if (!is(0, f::kImm) || !ea_ok(1, row_forms())) return CfOutcome::kNoShape;
        std::int64_t q = value(0);
        // As a 32-bit pattern 0xFFFFFFFF is -1, so both spellings are taken.
        if (q == 0xFFFFFFFFLL) q = -1;
        if (!check(CfValue::kMov3qData, q, 0)) return CfOutcome::kError;
        if (!ea(1, kLong, field)) return CfOutcome::kError;
        // The three-bit field holds 1 to 7 as they are and uses 0 for -1. A value of 0 would
        // encode the same as -1, so telling them apart rests on the check above.
        return done(row_.opcode | static_cast<std::uint32_t>(q < 0 ? 0 : q & 7) << 9 | field);
    }
    case CfKind::kFromSr:
    case CfKind::kFromCcr:
        if (op(0).form != (row_.kind == CfKind::kFromSr ? CfForm::kSr : CfForm::kCcr) || op(1).form != CfForm::kDn)
            return CfOutcome::kNoShape;
        return done(row_.opcode | n1);
    case CfKind::kToCcr:
    case CfKind::kToSr:
        if (!is(0, row_forms()) || op(1).form != (row_.kind == CfKind::kToSr ? CfForm::kSr : CfForm::kCcr))
            return CfOutcome::kNoShape;
        // The status registers are loaded from a word, so an immediate takes one extension word
        // whatever size was written.
        if (!ea(0, kWord, field)) return CfOutcome::kError;
        return done(row_.opcode | field);
    case CfKind::kStldsr: {
        if (!is(0, f::kImm) || !absent_from(1)) return CfOutcome::kNoShape;
        const std::int64_t v = value(0);
        if (!check(CfValue::kStopData, v, 0)) return CfOutcome::kError;
        // The second word is the operation word of MOVE #data,SR, and the data follows it.
        put(0x46FC);
        put(static_cast<std::uint32_t>(v));
        return done(row_.opcode);
    }
    case CfKind::kLinkW: {
        if (op(0).form != CfForm::kAn || !is(1, f::kImm)) return CfOutcome::kNoShape;
        const std::int64_t v = value(1);
        if (!check(CfValue::kLinkDisplacement, v, 1)) return CfOutcome::kError;
        put(static_cast<std::uint32_t>(v));
        return done(row_.opcode | n0);
    }
    case CfKind::kTrap: {
        if (!is(0, f::kImm) || !absent_from(1)) return CfOutcome::kNoShape;
        const std::int64_t v = value(0);
        if (!check(CfValue::kTrapVector, v, 0)) return CfOutcome::kError;
        return done(row_.opcode | static_cast<std::uint32_t>(v & 0xF));
    }
    case CfKind::kStop:
    case CfKind::kLpstop: {
        if (!is(0, f::kImm) || !absent_from(1)) return CfOutcome::kNoShape;
        const std::int64_t v = value(0);
        if (!check(CfValue::kStopData, v, 0)) return CfOutcome::kError;
        // LPSTOP has this fixed word between the operation word and the status data; STOP has the
        // data directly.
        if (row_.kind == CfKind::kLpstop) put(0x01C0);
        put(static_cast<std::uint32_t>(v));
        return done(row_.opcode);
    }
    case CfKind::kMovec: {
        // The control register is written as a number; the cross assembler takes it without a
        // size mark only.
        const std::uint32_t absolute = bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong);
        auto number = [&](int i) { return is(i, absolute) && (!assembler_ || op(i).size_mark == 0); };
        int value_op, reg_op;
        if (number(0) && is(1, f::kDn | f::kAn)) {
            value_op = 0;
            reg_op = 1;
        } else if (is(0, f::kDn | f::kAn) && number(1)) {
            value_op = 1;
            reg_op = 0;
        } else {
            return CfOutcome::kNoShape;
        }
        const std::int64_t cr = value(value_op);
        if (!check(CfValue::kControlRegister, cr, value_op)) return CfOutcome::kError;
        const CfOperand& r = op(reg_op);
        // Control register in bits 11-0, general register in bits 14-12, bit 15 for an address
        // register. A1 with control register 0x801 gives 0x801 + 0x1000 + 0x8000 = 0x9801.
        put((static_cast<std::uint32_t>(cr) & 0xFFF) + static_cast<std::uint32_t>(r.reg) * 4096 +
            (r.form == CfForm::kAn ? 0x8000u : 0u));
        // Bit 0 gives the direction: set when the general register is written first and so is the
        // source.
        return done(row_.opcode | (reg_op == 0 ? 1u : 0u));
    }
    case CfKind::kMovem: {
        // A single register or an immediate mask may stand in for a register list.
        const std::uint32_t lists = bit(CfForm::kList) | f::kDn | f::kAn | f::kImm;
        int list_op, mem_op;
        if (is(0, lists) && ea_ok(1, row_forms())) {
            list_op = 0;
            mem_op = 1;
        } else if (ea_ok(0, row_forms()) && is(1, lists)) {
            list_op = 1;
            mem_op = 0;
        } else {
            return CfOutcome::kNoShape;
        }
        const CfOperand& l = op(list_op);
        std::int64_t mask = l.value;
        // D0 is bit 0 and A0 bit 8, so D3 alone gives 0x0008 and A2 alone 0x0400.
        if (l.form == CfForm::kDn) mask = 1 << l.reg;
        if (l.form == CfForm::kAn) mask = 1 << (8 + l.reg);
        if (l.form == CfForm::kImmediate) mask = value(list_op);
        if (!check(CfValue::kRegisterMask, mask, list_op)) return CfOutcome::kError;
        // The mask word comes before any displacement, so it is put before ea() runs.
        put(static_cast<std::uint32_t>(mask & 0xFFFF));
        if (!ea(mem_op, kLong, field)) return CfOutcome::kError;
        // Bit 6 selects long transfers, and 0x400 marks memory to registers.
        return done(row_.opcode | 0x40 | (mem_op == 0 ? 0x400u : 0u) | field);
    }
    case CfKind::kMulLong:
    case CfKind::kDivLong:
    case CfKind::kRemLong: {
        if (!ea_ok(0, row_forms())) return CfOutcome::kNoShape;
        std::uint32_t ext;
        if (row_.kind == CfKind::kRemLong) {
            const CfOperand& p = op(1);
            // The remainder and quotient must be two different data registers. With the same
            // number in both fields the word would take the shape kDivLong builds below, which
            // repeats its one register.
            if (p.form != CfForm::kPair || p.reg_is_a || p.reg2_is_a || p.reg == p.reg2) return CfOutcome::kNoShape;
            ext = row_.param | static_cast<std::uint32_t>(p.reg2) << 12 | static_cast<std::uint32_t>(p.reg);
        } else {
            if (op(1).form != CfForm::kDn) return CfOutcome::kNoShape;
            ext = row_.param | n1 << 12 | (row_.kind == CfKind::kDivLong ? n1 : 0u);
        }
        put(ext);
        if (!ea(0, kLong, field)) return CfOutcome::kError;
        return done(row_.opcode | field);
    }
    case CfKind::kQuick: {
        if (!is(0, f::kImm) || !ea_ok(1, row_forms())) return CfOutcome::kNoShape;
        const std::int64_t q = value(0);
        if (!check(CfValue::kQuickData, q, 0)) return CfOutcome::kError;
        if (!ea(1, size_, field)) return CfOutcome::kError;
        // The field has three bits and 8 is stored as 0; 1 to 7 are stored as they are.
        return done(row_.opcode | static_cast<std::uint32_t>(q & 7) << 9 | size_bits() | field);
    }
    case CfKind::kTrapcc:
        if (op(0).form == CfForm::kAbsent) {
            if (size_given_ && !check(CfValue::kSizeWithoutOperand, 0)) return CfOutcome::kError;
            // The low bits tell how much data follows: 4 for none, 2 for a word, 3 for a long.
            return done(row_.opcode | 4);
        }
        if (!is(0, f::kImm) || !absent_from(1)) return CfOutcome::kNoShape;
        if (size_ == kWord) {
            const std::int64_t v = value(0);
            if (!check(CfValue::kTrapWord, v, 0)) return CfOutcome::kError;
            put(static_cast<std::uint32_t>(v));
            return done(row_.opcode | 2);
        }
        {
            const std::int64_t v = value(0);
            put(static_cast<std::uint32_t>(v >> 16));
            put(static_cast<std::uint32_t>(v));
        }
        return done(row_.opcode | 3);
    case CfKind::kBranch: {
        const CfOperand& t = op(0);
        if (!is(0, bit(CfForm::kAbsShort)) || !t.bare || t.empty || !absent_from(1)) return CfOutcome::kNoShape;
        // The line assembler refuses an odd target, which would stop the processor.
        if (!assembler_ && (t.value & 1)) return CfOutcome::kNoShape;
        const std::int64_t d = value(0) - address_ - 2;
        // Displacement bytes 0x00 and 0xFF are markers for a longer displacement, so 0 and -1
        // cannot be short. A branch to the next instruction, address_ + 2, has d = 0 and is such a
        // case.
        const bool fits_a_byte = d >= -128 && d <= 127 && d != 0 && d != -1;
        // The fit is only a hint; the host chooses the length, so the byte range is still checked
        // afterwards.
        if (host_.short_branch(t, fits_a_byte, size_, size_given_)) {
            if (!check(CfValue::kBranchByte, d, 0)) return CfOutcome::kError;
            return done(row_.opcode | static_cast<std::uint32_t>(d & 0xFF));
        }
        if (!check(CfValue::kBranchWord, d, 0)) return CfOutcome::kError;
        put(static_cast<std::uint32_t>(d));
        // With the low byte left at zero the processor reads the displacement from the following
        // word.
        return done(row_.opcode);
    }
    case CfKind::kShift:
        if (op(1).form != CfForm::kDn) return CfOutcome::kNoShape;
        // Bit 5 says that bits 11-9 name a count register and not an immediate count.
        if (op(0).form == CfForm::kDn) return done(row_.opcode | n0 << 9 | size_bits() | 0x20 | n1);
        if (!is(0, f::kImm)) return CfOutcome::kNoShape;
        {
            const std::int64_t v = value(0);
            if (!check(CfValue::kShiftCount, v, 0)) return CfOutcome::kError;
            // As with the quick data, a count of 8 is stored as 0.
            return done(row_.opcode | static_cast<std::uint32_t>(v & 7) << 9 | size_bits() | n1);
        }
    case CfKind::kMacsrToCcr:
        if (op(0).form != CfForm::kMacsr || op(1).form != CfForm::kCcr) return CfOutcome::kNoShape;
        return done(row_.opcode);
    case CfKind::kMacMoveFrom:
    case CfKind::kMacMoveTo: {
        static constexpr CfForm kRegisters[3] = {CfForm::kAcc, CfForm::kMacsr, CfForm::kMask};
        // Keeps the index inside kRegisters.
        if (row_.param > 2) return CfOutcome::kNoShape;
        const CfForm mac_register = kRegisters[row_.param];
        const bool from = row_.kind == CfKind::kMacMoveFrom;
        // The special register is operand 0 when moving from it and operand 1 when moving to it;
        // the general operand is the other one.
        if (op(from ? 0 : 1).form != mac_register || !is(from ? 1 : 0, row_forms())) return CfOutcome::kNoShape;
        if (!ea(from ? 1 : 0, kLong, field)) return CfOutcome::kError;
        return done(row_.opcode | field);
    }
    case CfKind::kMac:
        return mac(false);
    case CfKind::kMacl:
        return mac(true);
    case CfKind::kWdebug:
        if (!ea_ok(0, row_forms()) || !absent_from(1)) return CfOutcome::kNoShape;
        // This fixed extension word precedes any displacement of the address.
        put(0x0003);
        if (!ea(0, kLong, field)) return CfOutcome::kError;
        return done(row_.opcode | field);
    case CfKind::kDw:
    case CfKind::kDl: {
        // Data rows have no operation word: the row's opcode is unused and the value itself fills
        // word 0.
        if (!is(0, bit(CfForm::kAbsShort) | bit(CfForm::kAbsLong)) || !absent_from(1)) return CfOutcome::kNoShape;
        const std::int64_t v = value(0);
        if (row_.kind == CfKind::kDl) {
            // The low half is pushed first, but it lands behind the high half because done()
            // writes word 0. The value 0x12345678 gives 0x1234, 0x5678.
            put(static_cast<std::uint32_t>(v));
            return done(static_cast<std::uint32_t>(v >> 16));
        }
        if (!check(CfValue::kDataWord, v, 0)) return CfOutcome::kError;
        return done(static_cast<std::uint32_t>(v));
    }
    // These kinds are named so that the switch covers them, but no operands are accepted for them.
    case CfKind::kIllegal:
    case CfKind::kBitStatic:
    case CfKind::kLinkL:
    case CfKind::kBkpt:
    case CfKind::kMovclr:
    case CfKind::kAccToAcc:
        return CfOutcome::kNoShape;
    }
    return CfOutcome::kNoShape;
}

} // namespace

// The words form an instruction only after kDone. After kError word 0 is still zero and the
// extension words made before the refusal follow it; after kNoShape or kWrongSize only the zero
// word is there. The vector is reset at the start, so it can be reused for the next row.
CfOutcome cf_encode(const CfOpcodeRow& row, int size, bool size_given, std::span<const CfOperand, 5> operands,
                    std::int64_t address, CfEncodeHost& host, std::vector<std::uint16_t>& words) {
    return Encoder(row, operands, size, size_given, address, host, words).run();
}

} // namespace varnok::coldfire
