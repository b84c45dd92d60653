#include "register_codes.h"

#include "probe/coldfire/cfv1_commands.h"
#include "probe/coldfire/cfv1_target.h"

namespace varnok::tavrin_cfz {

namespace cfv1 = coldfire::cfv1;

RegisterCode classify_register_code(std::uint32_t code) {
    if (code <= 7)
        return {RegisterKind::data, code};
    if (code <= 15)
        return {RegisterKind::address, code - 8};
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
        if ((c >= 0x50 && c <= 0x5F) || (c >= 0x70 && c <= 0x7F) || (c >= 0xB0 && c <= 0xBF))
            return {RegisterKind::raw, c};
        return {};
    }
    default: return {};
    }
}

namespace {

// One raw command with a 32-bit answer: 7, 29, (0x00, c), four receive slots, 0xFF.
std::uint32_t raw_command(coldfire::Cfv1Target& target, std::uint8_t command) {
    cfv1::Frame frame;
    frame.send(command).receive(4).end_mark();
    coldfire::CableLayer& cable = target.cable();
    const auto& bytes = frame.bytes();
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        cable.cable_put_byte(bytes[i]);
    cable.cable_send_last_byte_long(bytes.back());
    const std::uint32_t high = cable.cable_receive_word();
    const std::uint32_t low = cable.cable_receive_word();
    target.last_value = high << 16 | low;
    return target.last_value;
}

} // namespace

bool read_register(coldfire::Cfv1Target& target, std::uint32_t code, std::uint32_t& value) {
    const RegisterCode r = classify_register_code(code);
    switch (r.kind) {
    case RegisterKind::data: value = target.cfv1_get_data_reg(r.number); return true;
    case RegisterKind::address: value = target.cfv1_get_add_reg(r.number); return true;
    case RegisterKind::pc: value = target.cfv1_get_pc(); return true;
    case RegisterKind::sr: value = target.cfv1_get_ccr(); return true;
    case RegisterKind::vbr: value = target.cfv1_get_vbr(); return true;
    case RegisterKind::control:
        value = target.cfv1_get_control(r.number);
        return !target.bus_error;
    case RegisterKind::debug:
        if (r.number > 31)
            return false;
        value = target.cfv1_read_debug_module(r.number);
        return !target.bus_error;
    case RegisterKind::xcsr: value = target.cfv1_read_xcsr(); return true;
    case RegisterKind::csr2: value = target.cfv1_read_csr2(); return true;
    case RegisterKind::csr3: value = target.cfv1_read_csr3(); return true;
    case RegisterKind::raw: value = raw_command(target, static_cast<std::uint8_t>(r.number)); return true;
    case RegisterKind::none: break;
    }
    return false;
}

bool write_register(coldfire::Cfv1Target& target, std::uint32_t code, std::uint32_t value) {
    const RegisterCode r = classify_register_code(code);
    switch (r.kind) {
    case RegisterKind::data: target.cfv1_put_data_reg(r.number, value); return true;
    case RegisterKind::address: target.cfv1_put_add_reg(r.number, value); return true;
    case RegisterKind::pc:
        target.cpu.pc = value;
        target.cfv1_put_pc();
        return true;
    case RegisterKind::sr: target.cfv1_put_ccr(static_cast<std::uint16_t>(value)); return true;
    case RegisterKind::vbr: target.cfv1_put_vbr(value); return true;
    case RegisterKind::control:
        target.cfv1_put_control(r.number, value);
        return !target.bus_error;
    case RegisterKind::debug:
        if (r.number > 31)
            return false;
        target.cfv1_write_debug_module(r.number, value);
        return !target.bus_error;
    case RegisterKind::xcsr: {
        const std::uint8_t old = target.cfv1_read_xcsr();
        target.cfv1_write_xcsr(static_cast<std::uint8_t>(value));
        // A new clock source moves the debug clock: measure it and set the speed again.
        if ((old ^ value) & cfv1::kXcsrClockSelect)
            target.cfv1_sync_and_set_speed(coldfire::Cfv1Clock::kSyncTimeout);
        return true;
    }
    case RegisterKind::csr2: target.cfv1_write_csr2(static_cast<std::uint8_t>(value)); return true;
    case RegisterKind::csr3: target.cfv1_write_csr3(static_cast<std::uint8_t>(value)); return true;
    case RegisterKind::raw:
    case RegisterKind::none: break;
    }
    return false;
}

} // namespace varnok::tavrin_cfz
