#include "probe/interface/debug_target.h"

#include "platform/text.h"

namespace varnok {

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

std::optional<unsigned> TargetOperations::register_number(std::string_view name) const {
    const auto regs = registers();
    for (unsigned n = 0; n < regs.size(); ++n)
        if (text::iequals(regs[n].name, name)) return n;
    return std::nullopt;
}

}  // namespace varnok
