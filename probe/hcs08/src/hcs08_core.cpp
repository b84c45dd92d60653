/*
 * Carries out the general target operations (connect, reset, step, memory, registers, breakpoint)
 * as background debug commands through the parts held in p_. Addresses, register numbers and span
 * sizes are checked first, and a refused request sends nothing. Registers pass through the host
 * copy kept by p_.bdc: a read refreshes the copy and picks from it, a write changes the copy and
 * then sends it. For memory and register writes, true means that the request was accepted and
 * issued; the written value is not read back.
 */
#include "probe/hcs08/hcs08_core.h"

#include <array>

#include "probe/hcs08/bdc_commands.h"

namespace varnok::hcs08::bdm {

namespace {

// The register number is the index here, so the order has to match the hcs08_register constants
// that value_of switches on. The second field is the width in bits.
constexpr std::array<TargetRegister, hcs08_register::kCount> kRegisters = {{
    {"A", 8}, {"HX", 16}, {"SP", 16}, {"PC", 16}, {"CCR", 8},
}};

}  // namespace

// The presence of debugger hooks selects the path, so they must be set before connecting. On the
// other path background mode is sought only if the first contact succeeded.
bool Hcs08Core::connect() {
    if (p_.hooks.debugger()) return p_.connection.debugger_connect_target();
    // The programmers' contact leaves background mode to the caller.
    return p_.connection.init_interface_after_open() && p_.connection.ensure_active_background();
}

// A successful reset is followed by the background command, whose result is returned, so the
// caller finds the target halted and not running from its reset vector.
bool Hcs08Core::reset() {
    if (!p_.connection.reset_with_power_cycle()) return false;
    return p_.run.bdm_enter_background();
}

// The trace command only starts the instruction; the wait tells whether the target came back to
// active background.
bool Hcs08Core::step() {
    p_.run.bdm_trace_one();
    return p_.run.bdm_wait_active();
}

// The range check has to precede the cast, which would turn 0x10080 into 0x0080 and read another
// cell.
std::optional<std::uint32_t> Hcs08Core::read_memory(std::uint32_t address, AccessSize size) {
    if (!in_range(address, static_cast<std::size_t>(size))) return std::nullopt;
    const auto a = static_cast<std::uint16_t>(address);
    switch (size) {
    case AccessSize::byte: return p_.bdc.bdm_read_byte(a);
    case AccessSize::word: return p_.bdc.bdm_read_word(a);
    case AccessSize::longword: return p_.bdc.bdm_read_long(a);
    }
    // Reached only with a size that is none of the three enumerators.
    return std::nullopt;
}

// Only the low bits that fit the size are written: 0x1234 as a byte writes 0x34.
bool Hcs08Core::write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) {
    if (!in_range(address, static_cast<std::size_t>(size))) return false;
    const auto a = static_cast<std::uint16_t>(address);
    switch (size) {
    case AccessSize::byte: p_.bdc.bdm_write_byte(a, static_cast<std::uint8_t>(value)); break;
    case AccessSize::word: p_.bdc.bdm_write_word(a, static_cast<std::uint16_t>(value)); break;
    case AccessSize::longword: p_.bdc.bdm_write_long(a, value); break;
    }
    return true;
}

// The span's length is the byte count. It is checked together with the start address, and a
// refused read leaves the buffer untouched.
bool Hcs08Core::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    if (!in_range(address, out.size())) return false;
    p_.bdc.bdm_read_block(static_cast<std::uint16_t>(address), out);
    return true;
}

// Refused as a whole when the range does not fit, so no first part is written.
bool Hcs08Core::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (!in_range(address, data.size())) return false;
    p_.bdc.bdm_write_block(static_cast<std::uint16_t>(address), data);
    return true;
}

std::span<const TargetRegister> Hcs08Core::registers() const { return kRegisters; }

// Setting the clock gives no result of its own; success is read from the sync state afterwards.
bool Hcs08Core::set_clock(std::int32_t ms) {
    p_.clock.bdm_set_clock(ms);
    return p_.clock.sync_ok();
}

// Picks from the host copy without talking to the target, so callers refresh the copy first. The
// default case stands for the CCR and relies on callers keeping the number below kCount.
std::uint32_t Hcs08Core::value_of(unsigned number) const {
    const BdmRegisters& r = p_.bdc.registers();
    switch (number) {
    case hcs08_register::kA: return r.a;
    case hcs08_register::kHx: return r.hx();
    case hcs08_register::kSp: return r.sp;
    case hcs08_register::kPc: return r.pc;
    default: return r.ccr;
    }
}

std::optional<std::uint32_t> Hcs08Core::read_register(unsigned number) {
    if (number >= hcs08_register::kCount) return std::nullopt;
    // The controller reads all five in one go; the host copy then answers.
    p_.bdc.bdm_read_registers();
    return value_of(number);
}

// One read command fills the whole result. A longer span is accepted and its extra entries stay as
// they were.
bool Hcs08Core::read_all_registers(std::span<std::uint32_t> values) {
    if (values.size() < hcs08_register::kCount) return false;
    p_.bdc.bdm_read_registers();
    for (unsigned n = 0; n < hcs08_register::kCount; ++n) values[n] = value_of(n);
    return true;
}

bool Hcs08Core::write_register(unsigned number, std::uint32_t value) {
    if (number >= hcs08_register::kCount) return false;
    // One write command for the one register; the host copy's others are left as they are.
    BdmRegisters r = p_.bdc.registers();
    switch (number) {
    case hcs08_register::kA:
        r.a = static_cast<std::uint8_t>(value);
        p_.bdc.set_registers(r);
        p_.bdc.bdm_write_a();
        break;
    case hcs08_register::kHx:
        r.set_hx(static_cast<std::uint16_t>(value));
        p_.bdc.set_registers(r);
        p_.bdc.bdm_write_hx();
        break;
    case hcs08_register::kSp:
        r.sp = static_cast<std::uint16_t>(value);
        p_.bdc.set_registers(r);
        p_.bdc.bdm_write_sp();
        break;
    case hcs08_register::kPc:
        r.pc = static_cast<std::uint16_t>(value);
        p_.bdc.set_registers(r);
        p_.bdc.bdm_write_pc();
        break;
    // Only the CCR is left here, because the check above refused higher numbers.
    default:
        r.ccr = static_cast<std::uint8_t>(value);
        p_.bdc.set_registers(r);
        p_.bdc.bdm_write_ccr();
        break;
    }
    return true;
}

// Fills in the whole set before storing it, then sends it with one command. A span that is too
// short changes neither the host copy nor the target.
bool Hcs08Core::write_all_registers(std::span<const std::uint32_t> values) {
    if (values.size() < hcs08_register::kCount) return false;
    BdmRegisters r = p_.bdc.registers();
    r.a = static_cast<std::uint8_t>(values[hcs08_register::kA]);
    r.set_hx(static_cast<std::uint16_t>(values[hcs08_register::kHx]));
    r.sp = static_cast<std::uint16_t>(values[hcs08_register::kSp]);
    r.pc = static_cast<std::uint16_t>(values[hcs08_register::kPc]);
    r.ccr = static_cast<std::uint8_t>(values[hcs08_register::kCcr]);
    p_.bdc.set_registers(r);
    p_.bdc.bdm_write_registers();
    return true;
}

bool Hcs08Core::set_hardware_breakpoint(unsigned slot, std::uint32_t address) {
    if (slot != 0 || address > 0xFFFF) return false;
    // The address goes in before the enable bit, so a breakpoint being switched on does not match
    // the old address.
    p_.bdc.bdm_write_bkpt(static_cast<std::uint16_t>(address));
    // The other control bits (the clock source above all) keep their values.
    p_.bdc.bdm_write_control(static_cast<std::uint8_t>(p_.bdc.bdm_read_status() | Bdcscr::ENBDM | Bdcscr::BKPTEN));
    return true;
}

// Clears the enable bit only; the address stays in the breakpoint register.
bool Hcs08Core::clear_hardware_breakpoint(unsigned slot) {
    if (slot != 0) return false;
    p_.bdc.bdm_write_control(static_cast<std::uint8_t>(p_.bdc.bdm_read_status() & ~Bdcscr::BKPTEN));
    return true;
}

std::optional<std::uint32_t> Hcs08Core::read_debug_register(unsigned number) {
    if (number == hcs08_debug_register::kBdcscr) return p_.bdc.bdm_read_status();
    if (number == hcs08_debug_register::kBkpt) return p_.bdc.bdm_read_bkpt();
    return std::nullopt;
}

// Writes the control byte whole, unlike the breakpoint methods, which keep the other bits. A
// caller that wants ENBDM or CLKSW to stay set must include them in the value.
bool Hcs08Core::write_debug_register(unsigned number, std::uint32_t value) {
    if (number == hcs08_debug_register::kBdcscr) p_.bdc.bdm_write_control(static_cast<std::uint8_t>(value));
    else if (number == hcs08_debug_register::kBkpt) p_.bdc.bdm_write_bkpt(static_cast<std::uint16_t>(value));
    else return false;
    return true;
}

}  // namespace varnok::hcs08::bdm
