#pragma once
// Where the HCS08 goes after the instruction at the PC, worked out from the registers and
// target memory without running the target. The debug-module arming uses it to keep the
// next instruction's address in the background-debug breakpoint register.
#include <cstdint>

#include "cpu/hcs08/registers.h"
#include "cpu/hcs08/target_memory.h"

namespace varnok::hcs08 {

struct PredictorInputs {
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint16_t hx = 0;
    std::uint16_t sp = 0;
    std::uint16_t pc = 0;
    bool c = false, n = false, z = false, v = false, h = false, i = false;

    static PredictorInputs from(const TMCURegisters& regs);
};

inline constexpr std::int32_t kNextPcUnknown = -1;

// The address of the next instruction, or kNextPcUnknown where it depends on something not
// modelled (interrupt pin, SWI/STOP/WAIT/BGND, paging) or on a byte that could not be read.
// `memory` must read the target itself: the caller switches the session's read cache and
// running flag off around the call so that stack and operand bytes are current.
std::int32_t predict_next_pc(const PredictorInputs& in, TargetMemory& memory);
std::int32_t predict_next_pc(const TMCURegisters& regs, TargetMemory& memory);

} // namespace varnok::hcs08
