/*
 * Turns the general target operations into calls on a ColdFire core, which the derived cores
 * supply as core_, get_, put_ and slot functions. Memory, debug and control register accesses run
 * inside checked_read or checked_write, which turn the core's outcome into the result. Register
 * numbers and breakpoint slots are checked and translated here, so the cores receive numbers
 * relative to their own register groups.
 */
#include "probe/coldfire/cf_target_operations.h"

#include <algorithm>
#include <vector>

namespace varnok::coldfire {

namespace {

// A register's position is its number, so this order has to agree with the cf_register constants
// that read_register and read_all_registers use.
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

// An empty request succeeds without touching the target. Otherwise one marked byte makes the whole
// read fail, although out may already hold data; read_block_marked is the call that tells which
// bytes are good.
bool ColdFireOperations::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    if (out.empty()) return true;
    std::vector<std::uint8_t> errors(out.size(), 0);
    if (!core_read_block(address, out, errors)) return false;
    return std::none_of(errors.begin(), errors.end(), [](std::uint8_t e) { return e != 0; });
}

bool ColdFireOperations::read_block_marked(std::uint32_t address, AccessSize element, std::span<std::uint8_t> out,
                                           std::span<std::uint8_t> errors) {
    if (out.empty()) return true;
    // There must be room for one mark per data byte. A shorter span is refused before the target
    // is accessed.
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
    // The comparisons rely on the groups being numbered in the order data, address, control. With
    // kA0 at 8, number 9 becomes address register 1.
    if (number < cf_register::kA0) return get_register(false, number);
    if (number < cf_register::kSr) return get_register(true, number - cf_register::kA0);
    if (is_control(number)) return get_control(number);
    return std::nullopt;
}

// The result says only that the number names a register; it does not report whether the core
// accepted the value.
bool ColdFireOperations::write_register(unsigned number, std::uint32_t value) {
    if (number < cf_register::kA0) put_register(false, number, value);
    else if (number < cf_register::kSr) put_register(true, number - cf_register::kA0, value);
    else if (is_control(number)) put_control(number, value);
    else return false;
    return true;
}

bool ColdFireOperations::read_all_registers(std::span<std::uint32_t> values) {
    // A span that is too short is refused before the core is read; in a longer one the extra
    // entries stay as they were.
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
    // Callers count slots from 0 and the cores from 1, so slot 0 is handed on as 1. Clearing has
    // to use the same shift.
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

// The number goes to the core as it stands, with no range check here, unlike the debug registers
// above.
std::optional<std::uint32_t> ColdFireOperations::read_control_register(std::uint32_t number) {
    return checked_read([&] { return core_get_control(number); });
}

bool ColdFireOperations::write_control_register(std::uint32_t number, std::uint32_t value) {
    return checked_write([&] { core_put_control(number, value); });
}

}  // namespace varnok::coldfire
