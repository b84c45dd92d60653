/*
 * Translates between the window's register tags and the target's register table, splitting a full
 * read into the window's fields and mapping a single tag to its table index.
 */
#include "windows/coldfire/table_register_reader.h"

#include <array>

#include "probe/coldfire/cf_target_operations.h"

namespace varnok::coldfire {

std::optional<CfCpuRegisters> TableRegisterReader::read_all_registers() {
    // Indexed by cf_register; its contents are used only if the whole read succeeds.
    std::array<std::uint32_t, cf_register::kCount> v{};
    if (!target_.read_all_registers(v)) return std::nullopt;
    CfCpuRegisters r;
    for (unsigned n = 0; n < 8; ++n) {
        r.d[n] = v[cf_register::kD0 + n];
        r.a[n] = v[cf_register::kA0 + n];
    }
    // The table holds 32-bit entries, and SR takes the low 16 bits.
    r.sr = static_cast<std::uint16_t>(v[cf_register::kSr]);
    r.pc = v[cf_register::kPc];
    r.vbr = v[cf_register::kVbr];
    return r;
}

std::optional<std::uint32_t> TableRegisterReader::read_register(int tag) {
    if (tag >= cpu_tag::kD0 && tag < cpu_tag::kD0 + 8)
        return target_.read_register(cf_register::kD0 + static_cast<unsigned>(tag - cpu_tag::kD0));
    if (tag >= cpu_tag::kA0 && tag < cpu_tag::kA0 + 8)
        return target_.read_register(cf_register::kA0 + static_cast<unsigned>(tag - cpu_tag::kA0));
    if (tag == cpu_tag::kPc) return target_.read_register(cf_register::kPc);
    if (tag == cpu_tag::kVb) return target_.read_register(cf_register::kVbr);
    // SR has no single read here, so its tag ends up with the unknown ones, without asking the
    // target.
    return std::nullopt;
}

}  // namespace varnok::coldfire
