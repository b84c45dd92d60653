/*
 * Reads the bytes around SP and lays out both possible return frames above it as text, without
 * deciding which one, if either, is really there.
 */
#include "windows/hcs08/stack_view_model.h"

#include "base/kstring.h"
#include "base/status_output.h"

namespace varnok::hcs08 {

StackView build_stack_view(std::uint16_t sp, TargetMemoryAccess& memory) {
    StackView v;
    auto byte = [&](int offset) {
        return byte_hex_or_unknown(memory.read_memory_byte(static_cast<std::uint16_t>(sp + offset)));
    };
    v.sp = "$" + word_to_hex(sp);
    // The first address may be at most 0xFFEB, as 0xFFEB + 20 is 0xFFFF. With SP 0x0005 it wraps
    // to 0xFFFF and no lines are made; the frames below are filled regardless.
    if (static_cast<std::uint16_t>(sp - 6) < 0xFFEC) {
        for (int offset = -6; offset <= 14; ++offset) {
            const auto address = static_cast<std::uint16_t>(sp + offset);
            v.lines.push_back((offset == 0 ? "SP> $" : "    $") + byte(offset) + " $" + word_to_hex(address));
        }
    }
    v.rts_pc = "$" + byte(1) + byte(2);
    v.rti_ccr = "$" + byte(1);
    v.rti_a = "$" + byte(2);
    v.rti_x = "$" + byte(3);
    v.rti_pc = "$" + byte(4) + byte(5);
    return v;
}

}  // namespace varnok::hcs08
