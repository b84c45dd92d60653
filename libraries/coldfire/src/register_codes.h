#pragma once
// The register type codes of get_register and set_register, and what each reads or writes.
#include <cstdint>

namespace varnok::coldfire {
class ColdFireOperations;
class Cfv1Extension;
}

namespace varnok::tavrin_cfz {

enum class RegisterKind : std::uint8_t {
    none,     // reserved or unknown: false
    data,     // 0-7: D0-D7
    address,  // 8-15: A0-A7
    pc,       // 16: control register 15
    sr,       // 19: control register 14, 16 bits
    vbr,      // 99: control register 1
    control,  // 0x1xxxxxxx: control register (code AND 0x0FFFFFFF)
    debug,    // 0x2xxxxxxx: debug-module register (low five bits)
    xcsr,     // 0x3000000D
    csr2,     // 0x3000000E
    csr3,     // 0x3000000F
    raw,      // 0x30000000 + c, c in 0x50-0x5F, 0x70-0x7F, 0xB0-0xBF: one command, read only
};

struct RegisterCode {
    RegisterKind kind = RegisterKind::none;
    std::uint32_t number = 0;  // register number, or the raw command byte
};

RegisterCode classify_register_code(std::uint32_t code);

// `get_register`: true with the value, or false with `value` untouched (a control register
// that does not exist gives false with 0). The CPU and debug-module registers go through the
// target table; XCSR, CSR2, CSR3 and the raw commands are the background-debug controller's
// own and go to the core's layer.
bool read_register(coldfire::ColdFireOperations& target, coldfire::Cfv1Extension& v1, std::uint32_t code,
                   std::uint32_t& value);
// `set_register`: false for read-only, reserved and unknown codes.
bool write_register(coldfire::ColdFireOperations& target, coldfire::Cfv1Extension& v1, std::uint32_t code,
                    std::uint32_t value);

} // namespace varnok::tavrin_cfz
