// Instructions: the operation word and extension words of each accepted operand form.
#include "run.h"

namespace varnok::asmcf {

namespace {

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Operand kinds that are effective addresses at all; anything else where an effective
// address belongs is a kind the instruction does not expect.
bool is_effective_address(std::uint8_t mode) { return mode >= kDataReg && mode <= kPcIndexed; }

std::uint16_t size_code(char size) { return size == 'B' ? 0 : size == 'W' ? 1 : 2; }

// Field of a register operand in the MAC forms: 0-7 D, 8-15 A.
std::uint8_t mac_register(const Operand& o) {
    return o.mode == kAddrReg ? static_cast<std::uint8_t>(o.reg + 8) : o.reg;
}

}  // namespace

void Run::put_word(std::uint32_t w) {
    bytes_[byte_count_++] = static_cast<std::uint8_t>(w >> 8);
    bytes_[byte_count_++] = static_cast<std::uint8_t>(w);
}

void Run::put_long(std::uint32_t v) {
    put_word(v >> 16);
    put_word(v & 0xFFFF);
}

// The value an operand must have in pass 2.
std::int32_t Run::needed(const Operand& o) {
    if (pass_ == 2 && o.undefined) fail(kErrUnableToEvaluate);
    return o.value;
}

// Pass 1 decides a size and records it; pass 2 takes the decisions in the same order.
std::uint8_t Run::sizing_choice(std::uint8_t pass1_choice) {
    if (pass_ == 1) {
        store([&] { size_choices_.push_back(pass1_choice); });
        return pass1_choice;
    }
    return choice_index_ < size_choices_.size() ? size_choices_[choice_index_++] : pass1_choice;
}

bool Run::absolute_long(const Operand& o) {
    if (o.size) return o.size == 'L';
    if (!sizing_) return false;
    return sizing_choice(o.undefined || !in_range(o.value, -32768, 32767) ? 1 : 0) == 1;
}

// The mode and register field of operand `o` (bits 5-0), its extension words appended.
std::uint16_t Run::effective_address(const Operand& o, char size, int) {
    const bool check = pass_ == 2;
    auto brief = [&](std::int32_t displacement) {
        if (check && !in_range(displacement, -128, 127)) fail(kErrNotByte);
        const std::uint32_t x = o.index;
        put_word(((x >= 8) ? 0x8000u : 0u) | ((x & 7u) << 12) | 0x0800u | (std::uint32_t{o.scale} << 9) |
                 (static_cast<std::uint32_t>(displacement) & 0xFFu));
    };
    switch (o.mode) {
    case kDataReg: return o.reg;
    case kAddrReg: return static_cast<std::uint16_t>(0x08 | o.reg);
    case kIndirect:
    case kMaskIndirect: return static_cast<std::uint16_t>(0x10 | o.reg);
    case kPostIncrement:
    case kMaskPostIncrement: return static_cast<std::uint16_t>(0x18 | o.reg);
    case kPreDecrement:
    case kMaskPreDecrement: return static_cast<std::uint16_t>(0x20 | o.reg);
    case kDisplacement:
    case kMaskDisplacement: {
        const std::int32_t d = needed(o);
        if (check && !in_range(d, -32768, 32767)) fail(kErrNotWord);
        put_word(static_cast<std::uint32_t>(d) & 0xFFFF);
        return static_cast<std::uint16_t>(0x28 | o.reg);
    }
    case kIndexed:
        brief(needed(o));
        return static_cast<std::uint16_t>(0x30 | o.reg);
    case kAbsolute: {
        const std::int32_t v = needed(o);
        if (absolute_long(o)) {
            put_long(static_cast<std::uint32_t>(v));
            return 0x39;
        }
        // A short address is sign-extended by the processor: -32768 to -1 name the top
        // of memory, as the writer means.
        if (check && !in_range(v, -32768, 0xFFFF)) fail(kErrNotWord);
        put_word(static_cast<std::uint32_t>(v) & 0xFFFF);
        return 0x38;
    }
    case kImmediateData: {
        const std::int32_t v = needed(o);
        if (size == 'L') {
            put_long(static_cast<std::uint32_t>(v));
        } else {
            put_word(static_cast<std::uint32_t>(v) & 0xFFFF);
        }
        return 0x3C;
    }
    case kPcDisplacement: {
        const std::int64_t d = static_cast<std::int64_t>(needed(o)) - (static_cast<std::int64_t>(line_address_) + 2);
        if (check && !in_range(d, -32768, 32767)) fail(kErrNotWord);
        put_word(static_cast<std::uint32_t>(d) & 0xFFFF);
        return 0x3A;
    }
    case kPcIndexed: {
        const std::int32_t v = needed(o);
        brief(o.zpc ? v : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - (line_address_ + 2)));
        return 0x3B;
    }
    default: fail(kErrOperandKind);
    }
}

// The same field placed where a MOVE's destination goes (register bits 11-9, mode 8-6).
std::uint16_t Run::destination_field(const Operand& o, char size, int k) {
    const std::uint16_t f = effective_address(o, size, k);
    return static_cast<std::uint16_t>(((f & 7u) << 9) | ((f >> 3) << 6));
}

void Run::encode_instruction() {
    const OpcodeEntry& row = *p_.row;
    if (pass_ == 2 && (line_address_ & 1) != 0) fail(kErrOddAddress);
    parse_operands();
    const int n = operand_count_;
    const Operand& o1 = ops_[0];
    const Operand& o2 = ops_[1];
    const std::uint8_t m1 = n > 0 ? o1.mode : std::uint8_t{kNone};
    const std::uint8_t m2 = n > 1 ? o2.mode : std::uint8_t{kNone};
    const char size = p_.size;
    const std::uint16_t s = size_code(size);
    const std::uint16_t base = row.base;
    auto any = [](std::uint8_t m, std::initializer_list<std::uint8_t> set) {
        for (std::uint8_t x : set)
            if (m == x) return true;
        return false;
    };
    auto range = [](std::uint8_t m, std::uint8_t lo, std::uint8_t hi) { return m >= lo && m <= hi; };
    // No accepted form: an operand that is no effective address at all where one belongs
    // is error 99, any other mismatch error 32.
    auto reject = [&]() {
        for (int k = 0; k < n; ++k)
            if (!is_effective_address(ops_[k].mode)) fail(kErrOperandKind);
        fail(kErrForm);
    };
    // The operation word goes first; extension words follow as the fields are filled in.
    put_word(0);
    auto op = [&](std::uint32_t word) {
        bytes_[0] = static_cast<std::uint8_t>(word >> 8);
        bytes_[1] = static_cast<std::uint8_t>(word);
    };
    auto bare = [&](std::initializer_list<std::uint8_t> modes) {
        if (n != 1) reject();
        if (!any(m1, modes)) reject();
    };
    const std::string_view name = row.mnemonic;

    switch (row.handler) {
    case kInherent:
        if (n != 0) fail(kErrForm);
        op(base);
        break;
    case kExtended:
        if (n != 2 || m1 != kDataReg || m2 != kDataReg) fail(kErrForm);
        op(base + (o2.reg << 9) + (s << 6) + o1.reg);
        break;
    case kAddSub:
    case kLogical:
        if (n == 2 && m2 == kDataReg && range(m1, kDataReg, kPcIndexed) &&
            !(m1 == kAddrReg && (size == 'B' || row.handler == kLogical))) {
            op(base + (o2.reg << 9) + (s << 6) + effective_address(o1, size, 1));
        } else if (n == 2 && m1 == kDataReg && range(m2, kIndirect, kAbsolute)) {
            op(base + (o1.reg << 9) + (s << 6) + 0x100 + effective_address(o2, size, 2));
        } else {
            reject();
        }
        break;
    case kAddress:
        if (n != 2 || m2 != kAddrReg || !range(m1, kDataReg, kPcIndexed)) reject();
        op(base + (o2.reg << 9) + effective_address(o1, size, 1) + (size == 'L' ? 0x100 : 0));
        break;
    case kBranch: {
        if (n != 1 || m1 != kAbsolute || o1.size) fail(kErrForm);
        if (pass_ == 2 && o1.undefined) fail(kErrUnableToEvaluate);
        const std::int64_t d = static_cast<std::int64_t>(o1.value) - (static_cast<std::int64_t>(line_address_) + 2);
        const bool byte_fits = in_range(d, -128, 127) && d != 0 && d != -1;
        bool short_form = false;
        if (p_.size_written) {
            short_form = size == 'B';
        } else if (sizing_) {
            short_form = sizing_choice(!o1.undefined && byte_fits ? 1 : 2) == 1;
        }
        if (short_form) {
            if (pass_ == 2 && !byte_fits) fail(kErrByteBranch);
            op(base + (static_cast<std::uint32_t>(d) & 0xFF));
        } else {
            if (pass_ == 2 && !in_range(d, -32768, 32767)) fail(kErrWordBranch);
            op(base);
            put_word(static_cast<std::uint32_t>(d) & 0xFFFF);
        }
        break;
    }
    case kImmediate:
    case kImmediateLogic:
    case kCompareImmediate:
        if (n != 2 || m1 != kImmediateData || m2 != kDataReg) reject();
        op(base + (s << 6) + o2.reg);
        effective_address(o1, size, 1);
        break;
    case kQuick: {
        if (n != 2 || m1 != kImmediateData || !range(m2, kDataReg, kAbsolute) || (m2 == kAddrReg && size == 'B'))
            reject();
        const std::int32_t v = needed(o1);
        if (pass_ == 2 && !in_range(v, 1, 8)) fail(kErrForm);
        op(base + ((static_cast<std::uint32_t>(v) & 7) << 9) + (s << 6) + effective_address(o2, size, 2));
        break;
    }
    case kShift: {
        if (n != 2 || m2 != kDataReg || (m1 != kDataReg && m1 != kImmediateData)) fail(kErrForm);
        const std::uint32_t b = base & ~0x0600u;
        if (m1 == kDataReg) {
            op(b + (o1.reg << 9) + 0x20 + (s << 6) + o2.reg);
        } else {
            const std::int32_t v = needed(o1);
            if (pass_ == 2 && !in_range(v, 1, 8)) fail(kErrForm);
            op(b + ((static_cast<std::uint32_t>(v) & 7) << 9) + (s << 6) + o2.reg);
        }
        break;
    }
    case kBit: {
        if (n != 2) fail(kErrForm);
        // The written size must suit the destination: a byte in memory, a long in a register.
        if (p_.size_written && ((size == 'B' && m2 == kDataReg) || (size == 'L' && m2 != kDataReg))) fail(kErrSize);
        if (m1 == kDataReg && (m2 == kDataReg || range(m2, kIndirect, kAbsolute))) {
            op(base + (o1.reg << 9) + 0x100 + effective_address(o2, size, 2));
        } else if (m1 == kImmediateData && (m2 == kDataReg || range(m2, kIndirect, kDisplacement))) {
            const std::int32_t v = needed(o1);
            if (pass_ == 2 && !in_range(v, 0, 255)) fail(kErrForm);
            put_word(static_cast<std::uint32_t>(v) & 0xFF);
            op(base + 0x800 + effective_address(o2, size, 2));
        } else {
            reject();
        }
        break;
    }
    case kClear:
        bare({kDataReg, kIndirect, kPostIncrement, kPreDecrement, kDisplacement, kIndexed, kAbsolute});
        op(base + (s << 6) + effective_address(o1, size, 1));
        break;
    case kTest:
        if (n != 1 || !range(m1, kDataReg, kPcIndexed) || (m1 == kAddrReg && size == 'B')) reject();
        op(base + (s << 6) + effective_address(o1, size, 1));
        break;
    case kCompare:
        if (n != 2 || m2 != kDataReg || !range(m1, kDataReg, kPcIndexed)) reject();
        op(base + (o2.reg << 9) + (s << 6) + effective_address(o1, size, 1));
        break;
    case kMultiplyDivide: {
        if (n != 2 || m2 != kDataReg) reject();
        const bool divide = name[0] == 'D';
        const bool is_signed = name[3] == 'S';
        if (size == 'W') {
            const bool ok = divide ? (m1 == kDataReg || range(m1, kIndirect, kDisplacement))
                                   : (m1 == kDataReg || range(m1, kIndirect, kPcIndexed));
            if (!ok) reject();
            op(base + (o2.reg << 9) + effective_address(o1, size, 1));
        } else {
            const bool ok = divide ? any(m1, {kDataReg, kIndirect, kPostIncrement, kDisplacement})
                                   : (m1 == kDataReg || range(m1, kIndirect, kDisplacement));
            if (!ok) reject();
            const std::uint32_t extension =
                (is_signed ? 0x0800u : 0u) + (divide ? o2.reg * 0x1001u : o2.reg * 0x1000u);
            put_word(extension);
            op((divide ? 0x4C40u : 0x4C00u) + effective_address(o1, size, 1));
        }
        break;
    }
    case kDataRegister:
        if (n != 1 || m1 != kDataReg) reject();
        op(base + o1.reg + ((name == "EXT" || name == "EXTB") && size == 'L' ? 0x40 : 0));
        break;
    case kControl:
        bare({kIndirect, kDisplacement, kIndexed, kAbsolute, kPcDisplacement, kPcIndexed});
        op(base + effective_address(o1, size, 1));
        break;
    case kLoadAddress:
        if (n != 2 || m2 != kAddrReg ||
            !any(m1, {kIndirect, kDisplacement, kIndexed, kAbsolute, kPcDisplacement, kPcIndexed}))
            reject();
        op(base + (o2.reg << 9) + effective_address(o1, size, 1));
        break;
    case kLink: {
        if (n != 2 || m1 != kAddrReg || m2 != kImmediateData) fail(kErrForm);
        const std::int32_t d = needed(o2);
        if (pass_ == 2 && !in_range(d, -32767, 32767)) fail(kErrWordBranch);
        op(base + o1.reg);
        put_word(static_cast<std::uint32_t>(d) & 0xFFFF);
        break;
    }
    case kLowPowerStop:
    case kStop: {
        if (n != 1 || m1 != kImmediateData) fail(kErrForm);
        const std::int32_t v = needed(o1);
        if (pass_ == 2 && !in_range(v, 0, 0xFFFF)) fail(kErrNotWord);
        if (row.handler == kLowPowerStop) {
            op(base);
            put_word(0x01C0);
        } else {
            op(base);
        }
        put_word(static_cast<std::uint32_t>(v));
        break;
    }
    case kMove: {
        if (n != 2) fail(kErrForm);
        const bool word_written = p_.size_written && size == 'W';
        auto reg_or_imm = [&](std::uint8_t m) { return m == kDataReg || m == kImmediateData; };
        auto mac_reg = [&](std::uint8_t m) { return m == kDataReg || m == kAddrReg; };
        if (m1 == kCcr || m2 == kCcr || m1 == kSr || m2 == kSr) {
            if (m1 == kMacsr && m2 == kCcr && size == 'L') {
                op(0xA9C0);
            } else if (word_written && m1 == kCcr && m2 == kDataReg) {
                op(0x42C0 + effective_address(o2, size, 2));
            } else if (word_written && m2 == kCcr && reg_or_imm(m1)) {
                op(0x44C0 + effective_address(o1, size, 1));
            } else if (word_written && m1 == kSr && m2 == kDataReg) {
                op(0x40C0 + effective_address(o2, size, 2));
            } else if (word_written && m2 == kSr && reg_or_imm(m1)) {
                op(0x46C0 + effective_address(o1, size, 1));
            } else {
                fail(kErrForm);
            }
            break;
        }
        if (m1 == kAcc || m1 == kMacsr || m1 == kMask || m2 == kAcc || m2 == kMacsr || m2 == kMask) {
            if (size != 'L') fail(kErrForm);
            auto code = [](std::uint8_t m) { return m == kAcc ? 0x0000u : m == kMacsr ? 0x0800u : 0x0C00u; };
            if ((m1 == kAcc || m1 == kMacsr || m1 == kMask) && mac_reg(m2)) {
                op(0xA180 + code(m1) + effective_address(o2, size, 2));
            } else if ((m2 == kAcc || m2 == kMacsr || m2 == kMask) && (mac_reg(m1) || m1 == kImmediateData)) {
                op(0xA100 + code(m2) + effective_address(o1, size, 1));
            } else {
                fail(kErrForm);
            }
            break;
        }
        const bool ok = (range(m1, kDataReg, kPreDecrement) && range(m2, kDataReg, kAbsolute)) ||
                        ((m1 == kDisplacement || m1 == kPcDisplacement) && range(m2, kDataReg, kDisplacement)) ||
                        (any(m1, {kIndexed, kAbsolute, kImmediateData, kPcIndexed}) &&
                         range(m2, kDataReg, kPreDecrement));
        // Bytes neither come from nor go to an address register.
        if (!ok || ((m1 == kAddrReg || m2 == kAddrReg) && size == 'B')) reject();
        const std::uint32_t field = size == 'B' ? 0x1000 : size == 'W' ? 0x3000 : 0x2000;
        const std::uint16_t source = effective_address(o1, size, 1);
        op(field + destination_field(o2, size, 2) + source);
        break;
    }
    case kMoveControl: {
        if (n != 2) fail(kErrForm);
        const bool to_control = m2 == kAbsolute && (m1 == kDataReg || m1 == kAddrReg);
        const bool from_control = m1 == kAbsolute && (m2 == kDataReg || m2 == kAddrReg);
        if (!to_control && !from_control) fail(kErrForm);
        const Operand& rc = to_control ? o2 : o1;
        const Operand& rn = to_control ? o1 : o2;
        if (rc.size) fail(kErrForm);
        const std::int32_t number = needed(rc);
        if (pass_ == 2 && !in_range(number, 0, 0xFFF)) fail(kErrForm);
        op(to_control ? 0x4E7B : 0x4E7A);
        put_word((static_cast<std::uint32_t>(number) & 0xFFF) + (std::uint32_t{rn.reg} << 12) +
                 (rn.mode == kAddrReg ? 0x8000u : 0u));
        break;
    }
    case kMoveMultiple: {
        if (n != 2) fail(kErrForm);
        auto is_list = [&](std::uint8_t m) {
            return m == kRegisterList || m == kDataReg || m == kAddrReg || m == kImmediateData;
        };
        auto mask_of = [&](const Operand& o) -> std::uint32_t {
            if (o.mode == kDataReg) return 1u << o.reg;
            if (o.mode == kAddrReg) return 1u << (o.reg + 8);
            return static_cast<std::uint32_t>(o.mode == kImmediateData ? needed(o) : o.value) & 0xFFFF;
        };
        const std::uint32_t long_bit = size == 'L' ? 0x40 : 0;
        if (is_list(m1) && (m2 == kIndirect || m2 == kDisplacement)) {
            put_word(mask_of(o1));
            op(base + long_bit + effective_address(o2, size, 2));
        } else if ((m1 == kIndirect || m1 == kDisplacement) && is_list(m2)) {
            put_word(mask_of(o2));
            op(base + long_bit + 0x400 + effective_address(o1, size, 1));
        } else {
            fail(kErrForm);
        }
        break;
    }
    case kMoveQuick: {
        if (n != 2 || m1 != kImmediateData || m2 != kDataReg) fail(kErrForm);
        const std::int32_t v = needed(o1);
        if (pass_ == 2 && !in_range(v, 0, 255)) fail(kErrNotByte);
        op(base + (o2.reg << 9) + (static_cast<std::uint32_t>(v) & 0xFF));
        break;
    }
    case kTrapFalse:
        if (n == 0) {
            op(base + 4);
        } else if (n == 1 && m1 == kImmediateData) {
            op(base + (size == 'W' ? 2 : 3));
            effective_address(o1, size, 1);
        } else {
            fail(kErrForm);
        }
        break;
    case kUnlink:
        if (n != 1 || m1 != kAddrReg) fail(kErrForm);
        op(base + o1.reg);
        break;
    case kMoveAddress: {
        // There is no byte form: MOVEA.B would be a MOVE.B to an address register.
        if (size == 'B') fail(kErrSize);
        if (n != 2 || m2 != kAddrReg || !range(m1, kDataReg, kPcIndexed)) reject();
        const std::uint32_t field = size == 'W' ? 0x3000 : 0x2000;
        op(base + field + (o2.reg << 9) + effective_address(o1, size, 1));
        break;
    }
    case kExclusiveOr:
        if (n != 2 || m1 != kDataReg || !(m2 == kDataReg || range(m2, kIndirect, kAbsolute))) reject();
        op(base + (o1.reg << 9) + (s << 6) + 0x100 + effective_address(o2, size, 2));
        break;
    case kTrap: {
        if (n != 1 || m1 != kImmediateData) fail(kErrForm);
        const std::int32_t v = needed(o1);
        if (pass_ == 2 && !in_range(v, 0, 15)) fail(kErrForm);
        op(base + (static_cast<std::uint32_t>(v) & 0xF));
        break;
    }
    case kDebugData:
        bare({kIndirect, kPostIncrement, kPreDecrement, kDisplacement, kIndexed, kAbsolute});
        op(base + (s << 6) + effective_address(o1, size, 1));
        break;
    case kDebugControl: {
        bare({kIndirect, kDisplacement});
        op(base + (m1 == kIndirect ? 0x10u : 0x28u) + o1.reg);
        put_word(0x0003);
        if (m1 == kDisplacement) effective_address(o1, size, 1);
        break;
    }
    case kCachePush:
        if (n != 1 || m1 != kIndirect) fail(kErrForm);
        op(base + o1.reg);
        break;
    case kMultiplyAccumulate: {
        // Rx, Ry and an optional shift; halves with .W, whole registers with .L.
        if (n < 2 || n > 3 || (n == 3 && ops_[2].mode != kShiftMark)) fail(kErrForm);
        const bool halves = size == 'W';
        for (int k = 0; k < 2; ++k) {
            const std::uint8_t m = ops_[k].mode;
            if (halves ? m != kRegisterHalf : (m != kDataReg && m != kAddrReg)) fail(kErrForm);
        }
        const std::uint8_t rx = halves ? o1.reg : mac_register(o1);
        const std::uint8_t ry = halves ? o2.reg : mac_register(o2);
        std::uint32_t extension = (halves ? 0 : 0x0800u) + (name == "MSAC" ? 0x0100u : 0u);
        if (n == 3) extension += std::uint32_t{ops_[2].shift} << 9;
        if (halves) extension += (o1.upper ? 0x80u : 0u) + (o2.upper ? 0x40u : 0u);
        put_word(extension);
        op(base + ((rx & 7u) << 9) + (rx >= 8 ? 0x40u : 0u) + (ry & 7u) + (ry >= 8 ? 8u : 0u));
        break;
    }
    case kMultiplyAccumulateLoad: {
        // Ry, Rx, an optional shift, the operand in memory and the register it is loaded into.
        if (n < 4 || n > 5) fail(kErrForm);
        const bool shifted = n == 5;
        if (shifted && ops_[2].mode != kShiftMark) fail(kErrForm);
        const Operand& memory = ops_[shifted ? 3 : 2];
        const Operand& target = ops_[shifted ? 4 : 3];
        const bool halves = size == 'W';
        for (int k = 0; k < 2; ++k) {
            const std::uint8_t m = ops_[k].mode;
            if (halves ? m != kRegisterHalf : (m != kDataReg && m != kAddrReg)) fail(kErrForm);
        }
        if (!range(memory.mode, kIndirect, kDisplacement) && !range(memory.mode, kMaskIndirect, kMaskDisplacement))
            fail(kErrForm);
        if (target.mode != kDataReg && target.mode != kAddrReg) fail(kErrForm);
        const std::uint8_t ry = halves ? o1.reg : mac_register(o1);
        const std::uint8_t rx = halves ? o2.reg : mac_register(o2);
        std::uint32_t extension = (halves ? 0 : 0x0800u) + (name == "MSACL" ? 0x0100u : 0u) +
                                  (memory.mode >= kMaskIndirect ? 0x20u : 0u) + (ry & 7u) + (ry >= 8 ? 8u : 0u) +
                                  ((rx & 7u) << 12) + (rx >= 8 ? 0x8000u : 0u);
        if (shifted) extension += std::uint32_t{ops_[2].shift} << 9;
        // Each half mark goes with its own register: bit 7 for Rx, bit 6 for Ry.
        if (halves) extension += (o2.upper ? 0x80u : 0u) + (o1.upper ? 0x40u : 0u);
        put_word(extension);
        op(base + (std::uint32_t{target.reg} << 9) + (target.mode == kAddrReg ? 0x40u : 0u) +
           effective_address(memory, size, shifted ? 4 : 3));
        break;
    }
    case kRemainder: {
        if (n != 2 || m2 != kRegisterPair || o2.reg >= 8 || o2.index >= 8 || o2.reg == o2.index ||
            !(m1 == kDataReg || range(m1, kIndirect, kDisplacement)))
            fail(kErrForm);
        put_word((name == "REMS" ? 0x0800u : 0u) + (std::uint32_t{o2.index} << 12) + o2.reg);
        op(base + effective_address(o1, size, 1));
        break;
    }
    default: fail(kErrForm);
    }
    lc_ += static_cast<std::int32_t>(byte_count_);
}

}  // namespace varnok::asmcf
