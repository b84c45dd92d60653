#pragma once
// Settings the tests give the layer's parts directly: a cable firmware the test knows, the
// host's register copy, the power relays.
#include <cstdint>

#include "probe/hcs08/hcs08_parts.h"

namespace varnok::hcs08::bdm {

// What an identification would have found: cable firmware `major`.`minor`.
inline void set_cable_version(Hcs08Parts& parts, unsigned major, unsigned minor) {
    CableIdentity id = parts.cable().identity();
    id.cable_version_major = static_cast<std::uint8_t>(major);
    id.cable_version_minor = static_cast<std::uint8_t>(minor);
    parts.cable().set_identity(id);
}

// The same with the minor version left as it is.
inline void set_cable_major(Hcs08Parts& parts, unsigned major) {
    set_cable_version(parts, major, parts.cable().identity().cable_version_minor);
}

// The host's register copy with `change` applied.
template <class Change>
void change_registers(Hcs08Parts& parts, Change&& change) {
    BdmRegisters r = parts.bdc().registers();
    change(r);
    parts.bdc().set_registers(r);
}

// The power relays used, or not.
inline void set_power_relays(Hcs08Parts& parts, bool on) {
    PowerSettings p = parts.cable().power();
    p.use_relays = on;
    parts.cable().set_power(p);
}

} // namespace varnok::hcs08::bdm
