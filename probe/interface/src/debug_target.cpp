/*
 * Builds wider target operations, such as whole register sets, marked memory blocks and lookup by
 * name, out of single register and memory accesses.
 */
#include "probe/interface/debug_target.h"

#include <algorithm>

#include "platform/text.h"

namespace varnok {

// A span that is too short is refused before anything is read. A failed register stops the loop,
// leaving the earlier values already written.
bool TargetOperations::read_all_registers(std::span<std::uint32_t> values) {
    const auto regs = registers();
    if (values.size() < regs.size()) return false;
    for (unsigned n = 0; n < regs.size(); ++n) {
        const auto v = read_register(n);
        if (!v) return false;
        values[n] = *v;
    }
    return true;
}

bool TargetOperations::read_block_marked(std::uint32_t address, AccessSize element, std::span<std::uint8_t> out,
                                         std::span<std::uint8_t> errors) {
    const auto step = static_cast<std::size_t>(element);
    for (std::size_t i = 0; i < out.size(); i += step) {
        const std::size_t n = std::min(step, out.size() - i);
        const auto v = read_memory(address + static_cast<std::uint32_t>(i), element);
        for (std::size_t k = 0; k < n; ++k) {
            // The most significant byte goes first: a two-byte element 0x1234 yields 0x12, 0x34. A
            // short tail still reads a full element and keeps its leading bytes; failed elements
            // become zeros, marked as far as errors reaches.
            out[i + k] = v ? static_cast<std::uint8_t>(*v >> (8 * (step - 1 - k))) : 0;
            if (i + k < errors.size()) errors[i + k] = v ? 0 : 1;
        }
    }
    return true;
}

std::optional<std::uint32_t> TargetOperations::read_program_word(std::uint32_t address, bool /*sequential*/) {
    return read_memory(address, AccessSize::word);
}

bool TargetOperations::write_program_word(std::uint32_t address, std::uint16_t value) {
    return write_memory(address, AccessSize::word, value);
}

std::optional<unsigned> TargetOperations::register_number(std::string_view name) const {
    const auto regs = registers();
    for (unsigned n = 0; n < regs.size(); ++n)
        if (text::iequals(regs[n].name, name)) return n;
    return std::nullopt;
}

}  // namespace varnok
