#include "probe/coldfire/cf_target_operations.h"

#include <algorithm>
#include <vector>

namespace varnok::coldfire {

namespace {

constexpr std::array<TargetRegister, cf_register::kCount> kRegisters = {{
    {"D0", 32}, {"D1", 32}, {"D2", 32}, {"D3", 32}, {"D4", 32}, {"D5", 32}, {"D6", 32}, {"D7", 32},
    {"A0", 32}, {"A1", 32}, {"A2", 32}, {"A3", 32}, {"A4", 32}, {"A5", 32}, {"A6", 32}, {"A7", 32},
    {"SR", 16}, {"PC", 32}, {"VBR", 32},
}};

bool is_control(unsigned number) { return number >= cf_register::kSr && number < cf_register::kCount; }

}  // namespace

std::span<const TargetRegister> coldfire_registers() { return kRegisters; }

// ---- what both cores share ----

std::optional<std::uint32_t> ColdFireOperations::read_memory(std::uint32_t address, AccessSize size) {
    return checked_read([&] { return core_read(address, static_cast<unsigned>(size)); });
}

bool ColdFireOperations::write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) {
    return checked_write([&] { core_write(address, static_cast<unsigned>(size), value); });
}

bool ColdFireOperations::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    if (out.empty()) return true;
    std::vector<std::uint8_t> errors(out.size(), 0);
    if (!core_read_block(address, out, errors)) return false;
    return std::none_of(errors.begin(), errors.end(), [](std::uint8_t e) { return e != 0; });
}

bool ColdFireOperations::read_block_marked(std::uint32_t address, AccessSize element, std::span<std::uint8_t> out,
                                           std::span<std::uint8_t> errors) {
    if (out.empty()) return true;
    if (errors.size() < out.size()) return false;
    return core_read_sized(address, static_cast<unsigned>(element), out, errors);
}

std::optional<std::uint32_t> ColdFireOperations::read_program_word(std::uint32_t address, bool sequential) {
    return checked_read([&] { return std::uint32_t{core_read_program(address, sequential)}; });
}

bool ColdFireOperations::write_program_word(std::uint32_t address, std::uint16_t value) {
    return checked_write([&] { core_write_program(address, value); });
}

std::optional<std::uint32_t> ColdFireOperations::read_register(unsigned number) {
    if (number < cf_register::kA0) return get_register(false, number);
    if (number < cf_register::kSr) return get_register(true, number - cf_register::kA0);
    if (is_control(number)) return get_control(number);
    return std::nullopt;
}

bool ColdFireOperations::write_register(unsigned number, std::uint32_t value) {
    if (number < cf_register::kA0) put_register(false, number, value);
    else if (number < cf_register::kSr) put_register(true, number - cf_register::kA0, value);
    else if (is_control(number)) put_control(number, value);
    else return false;
    return true;
}

bool ColdFireOperations::read_all_registers(std::span<std::uint32_t> values) {
    if (values.size() < cf_register::kCount) return false;
    const CfAllRegisters all = get_all();
    for (unsigned n = 0; n < 8; ++n) {
        values[cf_register::kD0 + n] = all.d[n];
        values[cf_register::kA0 + n] = all.a[n];
    }
    values[cf_register::kSr] = all.sr;
    values[cf_register::kPc] = all.pc;
    values[cf_register::kVbr] = all.vbr;
    return true;
}

bool ColdFireOperations::set_hardware_breakpoint(unsigned slot, std::uint32_t address) {
    if (slot >= hardware_breakpoint_slots()) return false;
    set_slot(slot + 1, address);
    return true;
}

bool ColdFireOperations::clear_hardware_breakpoint(unsigned slot) {
    if (slot >= hardware_breakpoint_slots()) return false;
    clear_slot(slot + 1);
    return true;
}

std::optional<std::uint32_t> ColdFireOperations::read_debug_register(unsigned number) {
    // The debug module numbers its registers with five bits.
    if (number > 0x1F) return std::nullopt;
    return checked_read([&] { return debug_module_read(number); });
}

bool ColdFireOperations::write_debug_register(unsigned number, std::uint32_t value) {
    if (number > 0x1F) return false;
    return checked_write([&] { debug_module_write(number, value); });
}

std::optional<std::uint32_t> ColdFireOperations::read_control_register(std::uint32_t number) {
    return checked_read([&] { return core_get_control(number); });
}

bool ColdFireOperations::write_control_register(std::uint32_t number, std::uint32_t value) {
    return checked_write([&] { core_put_control(number, value); });
}

// ---- V1 ----

bool Cfv1Operations::reconnect() {
    // Contact again without a reset: the interface, the debug clock, background mode.
    t_.cable().cable_detect_interface();
    t_.cfv1_sync_and_set_speed(Cfv1Clock::kSyncTimeout);
    if (!t_.cfv1_enable_bdm()) return false;
    return t_.cfv1_enter_background();
}

bool Cfv1Operations::reset() {
    t_.cfv1_reset_to_halt();
    return t_.cfv1_is_halted();
}

bool Cfv1Operations::halt() {
    t_.cfv1_background();
    return t_.cfv1_wait_for_halt();
}

std::uint32_t Cfv1Operations::core_read(std::uint32_t address, unsigned size) {
    switch (size) {
    case 1: return t_.cfv1_read_data_byte(address);
    case 2: return t_.cfv1_read_data_word(address);
    default: return t_.cfv1_read_data_long(address);
    }
}

void Cfv1Operations::core_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    switch (size) {
    case 1: t_.cfv1_write_data_byte(address, static_cast<std::uint8_t>(value)); break;
    case 2: t_.cfv1_write_data_word(address, static_cast<std::uint16_t>(value)); break;
    default: t_.cfv1_write_data_long(address, value); break;
    }
}

bool Cfv1Operations::core_read_block(std::uint32_t address, std::span<std::uint8_t> out,
                                     std::span<std::uint8_t> errors) {
    if (!t_.cfv1_get_data_block(address, static_cast<std::uint32_t>(out.size()), 4, out.data(), errors.data()))
        return false;
    return t_.cable().link_good();
}

bool Cfv1Operations::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    t_.bus_error = false;
    t_.cfv1_put_data_byte_block(address, data);
    return !t_.bus_error && t_.cable().link_good();
}

std::optional<std::uint32_t> Cfv1Operations::read_control_register(unsigned number) {
    // The layer flags a number it has not as a bus error, and sends nothing for it.
    const std::uint32_t v = t_.cfv1_get_control(number);
    if (t_.bus_error) return std::nullopt;
    return v;
}

bool Cfv1Operations::write_control_register(unsigned number, std::uint32_t value) {
    t_.cfv1_put_control(number, value);
    return !t_.bus_error;
}

std::uint32_t Cfv1Operations::get_register(bool address, unsigned n) {
    return address ? t_.cfv1_get_add_reg(n) : t_.cfv1_get_data_reg(n);
}

void Cfv1Operations::put_register(bool address, unsigned n, std::uint32_t value) {
    if (address) t_.cfv1_put_add_reg(n, value);
    else t_.cfv1_put_data_reg(n, value);
}

std::uint32_t Cfv1Operations::get_control(unsigned number) {
    if (number == cf_register::kSr) return t_.cfv1_get_ccr();
    if (number == cf_register::kPc) return t_.cfv1_get_pc();
    return t_.cfv1_get_vbr();
}

void Cfv1Operations::put_control(unsigned number, std::uint32_t value) {
    if (number == cf_register::kSr) {
        t_.cfv1_put_ccr(static_cast<std::uint16_t>(value));
    } else if (number == cf_register::kPc) {
        t_.cpu.pc = value;
        t_.cfv1_put_pc();
    } else {
        t_.cfv1_put_vbr(value);
    }
}

CfAllRegisters Cfv1Operations::get_all() {
    // The layer's CPU model follows the read, as its own register reads keep it.
    const CfAllRegisters all = t_.cfv1_read_all_registers();
    t_.cpu.pc = all.pc;
    t_.cpu.sr = all.sr;
    t_.cpu.vbr = all.vbr;
    return all;
}

// ---- V2/V3/V4 ----

bool Cfv234Operations::step() {
    t_.cfz_before_step();
    t_.cfz_single_step();
    const bool halted = t_.cfz_wait_for_freeze();
    t_.cfz_after_step();
    return halted;
}

bool Cfv234Operations::enter_background() {
    const bool halted = t_.cfz_go_to_background();
    if (halted) t_.cfz_after_step();
    return halted;
}

void Cfv234Operations::run_ended() {
    t_.set_data_register(static_cast<std::uint8_t>(t_.data_register() & 0xFB));
    t_.cfz_after_step();
}

CfAllRegisters Cfv234Operations::read_cpu_registers() {
    t_.cfz_get_cpu_things();
    CfAllRegisters all = t_.cfz_read_all_registers();
    all.pc = t_.cpu.pc;
    all.sr = t_.cpu.sr;
    all.vbr = t_.cpu.vbr;
    return all;
}

std::uint32_t Cfv234Operations::core_read(std::uint32_t address, unsigned size) {
    switch (size) {
    case 1: return t_.cfz_read_data_byte(address);
    case 2: return t_.cfz_read_data_word(address);
    default: return t_.cfz_read_data_long(address);
    }
}

void Cfv234Operations::core_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    switch (size) {
    case 1: t_.cfz_write_data_byte(address, static_cast<std::uint8_t>(value)); break;
    case 2: t_.cfz_write_data_word(address, static_cast<std::uint16_t>(value)); break;
    default: t_.cfz_write_data_long(address, value); break;
    }
}

bool Cfv234Operations::core_read_block(std::uint32_t address, std::span<std::uint8_t> out,
                                       std::span<std::uint8_t> errors) {
    if (!t_.cfz_get_data_byte_block_with_errors(address, static_cast<std::uint32_t>(out.size()), out.data(),
                                                errors.data()))
        return false;
    return t_.cable().link_good();
}

bool Cfv234Operations::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    t_.bdm.last_access_failed = false;
    t_.cfz_put_data_byte_block(address, data);
    return !t_.bdm.last_access_failed && t_.cable().link_good();
}

std::uint32_t Cfv234Operations::get_register(bool address, unsigned n) {
    return address ? t_.cfz_get_add_reg(n) : t_.cfz_get_data_reg(n);
}

void Cfv234Operations::put_register(bool address, unsigned n, std::uint32_t value) {
    if (address) t_.cfz_put_add_reg(n, value);
    else t_.cfz_put_data_reg(n, value);
}

std::uint32_t Cfv234Operations::get_control(unsigned number) {
    if (number == cf_register::kSr) return t_.cfz_get_ccr();
    if (number == cf_register::kPc) return t_.cfz_get_pc();
    return t_.cfz_get_vbr();
}

void Cfv234Operations::put_control(unsigned number, std::uint32_t value) {
    // The layer writes what its CPU model holds.
    if (number == cf_register::kSr) {
        t_.cpu.sr = static_cast<std::uint16_t>(value);
        t_.cfz_put_ccr();
    } else if (number == cf_register::kPc) {
        t_.cpu.pc = value;
        t_.cfz_put_pc();
    } else {
        t_.cpu.vbr = value;
        t_.cfz_put_vbr();
    }
}

CfAllRegisters Cfv234Operations::get_all() {
    // The layer's CPU model follows the read, as its own register reads keep it.
    const CfAllRegisters all = t_.cfz_read_all_registers();
    t_.cpu.pc = all.pc;
    t_.cpu.sr = all.sr;
    t_.cpu.vbr = all.vbr;
    return all;
}

}  // namespace varnok::coldfire
