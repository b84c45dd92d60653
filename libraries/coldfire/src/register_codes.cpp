/*
 * Turns a 32-bit register code into a kind and a number, then passes the read or write on to the
 * object that holds the register. Both accessors classify the code first. Kinds with an entry in
 * the target's register table go through one numbered call; the others are dispatched by kind to
 * the control-register, debug-module or Cfv1Extension calls. A code that classifies as none
 * matches no case and gives false without a call to the target.
 */
#include "register_codes.h"

#include <optional>

#include "probe/coldfire/cf_target_operations.h"
#include "probe/coldfire/cfv1_extension.h"

namespace varnok::tavrin_cfz {

namespace cfv1 = coldfire::cfv1;

RegisterCode classify_register_code(std::uint32_t code) {
    if (code <= 7)
        return {RegisterKind::data, code};
    if (code <= 15)
        return {RegisterKind::address, code - 8};
    // The exact codes have to be matched before the top four bits are looked at: 0x3000000D would
    // otherwise reach case 3 below, where 0x0D lies in no raw range, and come back as none.
    switch (code) {
    case 16: return {RegisterKind::pc, cfv1::kPc};
    case 19: return {RegisterKind::sr, cfv1::kSr};
    case 99: return {RegisterKind::vbr, cfv1::kVbr};
    case 0x3000000D: return {RegisterKind::xcsr, 0};
    case 0x3000000E: return {RegisterKind::csr2, 0};
    case 0x3000000F: return {RegisterKind::csr3, 0};
    default: break;
    }
    switch (code >> 28) {
    case 1: return {RegisterKind::control, code & 0x0FFFFFFF};
    case 2: return {RegisterKind::debug, code & 0x0FFFFFFF};
    case 3: {
        const std::uint32_t c = code & 0x0FFFFFFF;
        // The upper limit 0xBF keeps a raw number within one byte, so the cast to uint8_t in
        // read_register loses nothing. 0x30000060 gives c = 0x60, between two ranges, and becomes
        // none.
        if ((c >= 0x50 && c <= 0x5F) || (c >= 0x70 && c <= 0x7F) || (c >= 0xB0 && c <= 0xBF))
            return {RegisterKind::raw, c};
        return {};
    }
    default: return {};
    }
}

namespace {

// A CPU register by the table's number: data 0-7 and address 0-7 after the register kind.
std::optional<unsigned> table_number(const RegisterCode& r) {
    // An empty result means that the register has no place in the target's table, and the callers
    // then go on to their own switch.
    switch (r.kind) {
    case RegisterKind::data: return coldfire::cf_register::kD0 + r.number;
    case RegisterKind::address: return coldfire::cf_register::kA0 + r.number;
    case RegisterKind::pc: return coldfire::cf_register::kPc;
    case RegisterKind::sr: return coldfire::cf_register::kSr;
    case RegisterKind::vbr: return coldfire::cf_register::kVbr;
    default: return std::nullopt;
    }
}

} // namespace

bool read_register(coldfire::ColdFireOperations& target, coldfire::Cfv1Extension& v1, std::uint32_t code,
                   std::uint32_t& value) {
    const RegisterCode r = classify_register_code(code);
    if (const auto number = table_number(r)) {
        value = target.read_register(*number).value_or(0);
        return true;
    }
    switch (r.kind) {
    case RegisterKind::control: {
        const auto v = target.read_control_register(r.number);
        value = v.value_or(0);
        return v.has_value();
    }
    case RegisterKind::debug: {
        const auto v = target.read_debug_register(r.number);
        if (v)
            value = *v;
        return v.has_value();
    }
    case RegisterKind::xcsr: value = v1.cfv1_read_xcsr(); return true;
    case RegisterKind::csr2: value = v1.cfv1_read_csr2(); return true;
    case RegisterKind::csr3: value = v1.cfv1_read_csr3(); return true;
    case RegisterKind::raw: value = v1.cfv1_raw_command(static_cast<std::uint8_t>(r.number)); return true;
    default: break;
    }
    return false;
}

bool write_register(coldfire::ColdFireOperations& target, coldfire::Cfv1Extension& v1, std::uint32_t code,
                    std::uint32_t value) {
    const RegisterCode r = classify_register_code(code);
    if (const auto number = table_number(r))
        return target.write_register(*number, value);
    switch (r.kind) {
    case RegisterKind::control: return target.write_control_register(r.number, value);
    case RegisterKind::debug: return target.write_debug_register(r.number, value);
    case RegisterKind::xcsr: {
        // Read before the write, because the XOR below needs the old clock-select bits to tell
        // whether this write changes them.
        const std::uint8_t old = v1.cfv1_read_xcsr();
        v1.cfv1_write_xcsr(static_cast<std::uint8_t>(value));
        // A new clock source moves the debug clock: measure it and set the speed again.
        if ((old ^ value) & cfv1::kXcsrClockSelect)
            v1.cfv1_sync_and_set_speed(coldfire::cfv1::kSyncTimeout);
        return true;
    }
    case RegisterKind::csr2: v1.cfv1_write_csr2(static_cast<std::uint8_t>(value)); return true;
    case RegisterKind::csr3: v1.cfv1_write_csr3(static_cast<std::uint8_t>(value)); return true;
    default: break;
    }
    // Raw codes end here as well as none: they have no case above.
    return false;
}

} // namespace varnok::tavrin_cfz
