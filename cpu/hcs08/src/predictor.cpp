/*
 * Works out which address the CPU will execute after the instruction at the PC, using register
 * values and memory reads and without running anything. Prediction::run() decodes the opcode,
 * collects its operand bytes in operand_ and leaves next_ just past the instruction; handle()
 * depends on both and chooses between next_ and a jump or branch target. A read result above 255
 * means the byte could not be read, and the answer is then kNextPcUnknown. The same answer is
 * given where the outcome depends on something that is not modelled, such as an interrupt pin.
 */
#include "cpu/hcs08/predictor.h"

#include "cpu/hcs08/opcode_table.h"

namespace varnok::hcs08 {

namespace {

// Addresses are computed in 32 bits and cut back to the 16-bit address space with this mask.
constexpr std::uint32_t kMask = 0xFFFF;

// Operand bytes of the 0x9E page, by second byte.
int page9e_operand_count(std::uint8_t second) {
    // The single codes must be tested before the ranges that contain them: 0x61 and 0x6B carry a
    // branch offset after the stack offset, so they have one byte more than their neighbours.
    if (second == 0x61 || second == 0x6B) return 2;
    if (second >= 0x60 && second <= 0x6F) return 1;
    if (second >= 0xE0 && second <= 0xEF) return 1;
    if (second == 0xDC || second == 0xDD) return 3;
    if (second >= 0xD0 && second <= 0xDF) return 2;
    return 0;
}

// One object answers one query; operand_ is not cleared between runs.
class Prediction {
public:
    Prediction(const PredictorInputs& in, TargetMemory& memory) : in_(in), memory_(memory) {}

    std::int32_t run() {
        std::uint16_t op = read(in_.pc);
        if (op > 255) return kNextPcUnknown;
        next_ = (in_.pc + 1u) & kMask;
        int count;
        if (op == 0x9E) {
            const std::uint16_t second = read(next_);
            if (second > 255) return kNextPcUnknown;
            next_ = (next_ + 1u) & kMask;
            // The prefix stays in the high byte, so handle() can tell 0x9E61 from 0x61 although
            // both use the same switch entry.
            op = static_cast<std::uint16_t>(0x9E00 | second);
            count = page9e_operand_count(static_cast<std::uint8_t>(second));
        } else {
            // For a plain opcode the table row is the opcode itself. A length of 1 or 0 leaves no
            // operand to read.
            count = opcode_length(op) - 1;
        }
        // The bound of 3 protects operand_, which has three elements.
        for (int k = 0; k < count && k < 3; ++k) {
            const std::uint16_t b = read(next_);
            // An operand that cannot be read decides nothing: the answer is unknown rather
            // than a guess built from the read result.
            if (b > 255) return kNextPcUnknown;
            operand_[k] = static_cast<std::uint8_t>(b);
            next_ = (next_ + 1u) & kMask;
        }
        if (op > 0xFF) {
            const std::uint8_t low = op & 0xFF;
            // Only the stack-pointer forms with a page-0 twin are modelled. 9E62, 9E65, 9E6E,
            // 9EDC, 9EDD, 9EEC and 9EED are illegal opcodes (the CPU resets), so they get no
            // NSA/CPHX/MOV/JMP/JSR rule.
            const bool modelled = (low >= 0x60 && low <= 0x6F && low != 0x62 && low != 0x65 && low != 0x6E) ||
                                  (low >= 0xD0 && low <= 0xEF && low != 0xDC && low != 0xDD &&
                                   low != 0xEC && low != 0xED);
            if (!modelled) return kNextPcUnknown;
        }
        return handle(op);
    }

private:
    // Masks the address, so callers can pass sums that run past 0xFFFF. The result stays 16 bits
    // wide because narrowing it would hide the failure values above 255.
    std::uint16_t read(std::uint32_t address) { return memory_.read_memory_byte(address & kMask); }

    // The offset is signed and counts from the next instruction: the bytes 20 FE at 0x1000 leave
    // next_ at 0x1002, and adding -2 gives 0x1000 again.
    std::int32_t branch_if(bool taken, std::uint8_t offset) const {
        if (!taken) return static_cast<std::int32_t>(next_);
        return static_cast<std::int32_t>((next_ + static_cast<std::uint32_t>(static_cast<std::int8_t>(offset))) & kMask);
    }
    // Operands are stored high byte first: 0x18, 0x60 gives 0x1860.
    std::uint16_t word12() const { return static_cast<std::uint16_t>(operand_[0] << 8 | operand_[1]); }

    // The stack pointer addresses the next free byte, so it is raised before each read. With SP at
    // 0x0100 and three bytes discarded, the high byte comes from 0x0104 and the low byte from
    // 0x0105.
    std::int32_t pull_address(int discard) {
        std::uint32_t sp = in_.sp;
        for (int k = 0; k < discard; ++k) sp = (sp + 1) & kMask;
        sp = (sp + 1) & kMask;
        const std::uint16_t high = read(sp);
        sp = (sp + 1) & kMask;
        const std::uint16_t low = read(sp);
        if (high > 255 || low > 255) return kNextPcUnknown;
        return static_cast<std::int32_t>(high << 8 | low);
    }

    std::int32_t handle(std::uint16_t op) {
        const std::uint8_t low = op & 0xFF;
        const bool page9e = op > 0xFF;
        // N differing from V means "less than" in a signed comparison; the codes 0x90 to 0x93
        // build on it.
        const bool nv = in_.n != in_.v;
        // BRSET and BRCLR: bits 1 to 3 of the opcode hold the bit number, and an odd opcode
        // branches on a clear bit. Opcode 0x05 therefore tests bit 2 and branches when it is 0.
        if (!page9e && low <= 0x0F) {
            const std::uint16_t value = read(operand_[0]);
            if (value > 255) return kNextPcUnknown;
            const bool set = (value >> ((low >> 1) & 7)) & 1;
            return branch_if((low & 1) ? !set : set, operand_[1]);
        }
        switch (low) {
        case 0x20: return branch_if(true, operand_[0]);
        case 0x21: return branch_if(false, operand_[0]);
        case 0x22: return branch_if(!in_.c && !in_.z, operand_[0]);
        case 0x23: return branch_if(in_.c || in_.z, operand_[0]);
        case 0x24: return branch_if(!in_.c, operand_[0]);
        case 0x25: return branch_if(in_.c, operand_[0]);
        case 0x26: return branch_if(!in_.z, operand_[0]);
        case 0x27: return branch_if(in_.z, operand_[0]);
        case 0x28: return branch_if(!in_.h, operand_[0]);
        case 0x29: return branch_if(in_.h, operand_[0]);
        case 0x2A: return branch_if(!in_.n, operand_[0]);
        case 0x2B: return branch_if(in_.n, operand_[0]);
        case 0x2C: return branch_if(!in_.i, operand_[0]);
        case 0x2D: return branch_if(in_.i, operand_[0]);
        case 0x2E:
        case 0x2F: return kNextPcUnknown;  // BIL/BIH follow the IRQ pin
        case 0x90: return branch_if(!nv, operand_[0]);
        case 0x91: return branch_if(nv, operand_[0]);
        case 0x92: return branch_if(!in_.z && !nv, operand_[0]);
        case 0x93: return branch_if(in_.z || nv, operand_[0]);

        case 0x31:
        case 0x41:
        case 0x51:
        case 0x61:
        case 0x71: {  // CBEQ family (0x9E61 through the 0x61 entry)
            // Only the 0x51 form compares X; the others compare A.
            const std::uint8_t compare = low == 0x51 ? in_.x : in_.a;
            std::uint32_t address;
            switch (low) {
            case 0x31: address = operand_[0]; break;
            case 0x41:
            // The immediate value is compared like a memory byte, so its address is the one right
            // after the opcode.
            case 0x51: address = in_.pc + 1u; break;
            case 0x61: address = (page9e ? in_.sp : in_.hx) + static_cast<std::uint32_t>(operand_[0]); break;
            default: address = in_.hx; break;
            }
            const std::uint16_t value = read(address);
            if (value > 255) return kNextPcUnknown;
            // The 0x71 form has no address or immediate operand, so its branch offset is the first
            // operand byte.
            return branch_if(value == compare, low == 0x71 ? operand_[0] : operand_[1]);
        }
        case 0x3B:
        case 0x4B:
        case 0x5B:
        case 0x6B:
        case 0x7B: {  // DBNZ family (0x9E6B through the 0x6B entry)
            std::uint16_t counter;
            switch (low) {
            case 0x3B: counter = read(operand_[0]); break;
            case 0x4B: counter = in_.a; break;
            case 0x5B: counter = in_.x; break;
            case 0x6B: counter = read((page9e ? in_.sp : in_.hx) + static_cast<std::uint32_t>(operand_[0])); break;
            default: counter = read(in_.hx); break;
            }
            if (counter > 255) return kNextPcUnknown;
            const bool by_first = low == 0x4B || low == 0x5B || low == 0x7B;
            // The test is made before the decrement: a counter of 1 would reach 0 and fall
            // through, while 0 would wrap to 255 and branch.
            return branch_if(counter != 1, by_first ? operand_[0] : operand_[1]);
        }
        case 0x80: return pull_address(3);  // RTI: CCR, A, X, then the PC
        case 0x81: return pull_address(0);
        case 0x83:
        case 0x8E:
        case 0x8F: return kNextPcUnknown;  // SWI, STOP, WAIT
        // A subroutine call, here and in the JSR codes below, is answered with the entry of the
        // subroutine, not with the return address.
        case 0xAD: return branch_if(true, operand_[0]);

        case 0xBC:
        case 0xBD: return static_cast<std::int32_t>(operand_[0]);
        case 0xCC:
        case 0xCD: return word12();
        case 0xDC:
        // The sum wraps at 16 bits: H:X of 0xFFF0 plus 0x0020 gives 0x0010.
        case 0xDD: return static_cast<std::int32_t>((word12() + in_.hx) & kMask);
        case 0xEC:
        // This offset is unsigned, unlike a branch offset: 0xFF adds 255.
        case 0xED: return static_cast<std::int32_t>((in_.hx + operand_[0]) & kMask);
        case 0xFC:
        case 0xFD: return in_.hx;

        // LDHX/CPHX/STHX extended were unassigned on the older core the predictor grew up
        // with; BGND stops in background; RTC and CALL depend on the page register.
        case 0x32:
        case 0x3E:
        case 0x82:
        case 0x8D:
        case 0x96:
        case 0xAC: return kNextPcUnknown;
        // Execution simply continues; this also serves the stack-pointer forms that run() lets
        // through, such as 0x9EE6.
        default: return static_cast<std::int32_t>(next_);
        }
    }

    PredictorInputs in_;
    TargetMemory& memory_;
    std::uint32_t next_ = 0;
    std::uint8_t operand_[3] = {0, 0, 0};
};

} // namespace

// Takes both x and hx, since CBEQX and DBNZX need the 8-bit register and indexed addressing the
// full pair. SP and PC are cut to 16 bits.
PredictorInputs PredictorInputs::from(const TMCURegisters& regs) {
    PredictorInputs in;
    in.a = regs.a;
    in.x = regs.x;
    in.hx = regs.target_hx_value();
    in.sp = static_cast<std::uint16_t>(regs.sp);
    in.pc = static_cast<std::uint16_t>(regs.pc);
    in.c = regs.flag_c;
    in.n = regs.flag_n;
    in.z = regs.flag_z;
    in.v = regs.flag_v;
    in.h = regs.flag_h;
    in.i = regs.flag_i;
    return in;
}

std::int32_t predict_next_pc(const PredictorInputs& in, TargetMemory& memory) {
    return Prediction(in, memory).run();
}

std::int32_t predict_next_pc(const TMCURegisters& regs, TargetMemory& memory) {
    return predict_next_pc(PredictorInputs::from(regs), memory);
}

} // namespace varnok::hcs08
