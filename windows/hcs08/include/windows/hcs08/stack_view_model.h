#pragma once
// The painted stack view (TStackWin) of the STACK command: the bytes from SP - 6 to SP + 14
// and the return frames a subroutine call and an interrupt leave above SP (HCS08 stacking
// order: a call leaves the return address high byte first at SP + 1; an interrupt stacks
// PC low, PC high, X, A and CCR, so CCR lies at SP + 1). Addresses wrap modulo 2^16.
#include <cstdint>
#include <string>
#include <vector>

#include "session/target_commands/target_session.h"

namespace varnok::hcs08 {

struct StackView {
    std::string caption = "Stack Window";
    std::string sp;                  // "$" + SP
    std::vector<std::string> lines;  // empty when SP - 6 .. SP + 14 would wrap
    int selected = 6;                // the SP line
    std::string rts_pc;
    std::string rti_ccr, rti_a, rti_x, rti_pc;
};

StackView build_stack_view(std::uint16_t sp, TargetMemoryAccess& memory);

}  // namespace varnok::hcs08
