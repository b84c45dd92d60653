/*
 * Carries out the general target operations as background debug commands on the single object b_.
 * The register values live in b_.regs, which is edited in place: reads refresh it from the target
 * before picking values, and writes change it before calling the command that sends it. Arguments
 * out of range are refused before anything is sent or changed. Memory and register writes return
 * true once the command has been issued, without reading the value back.
 */
#include "probe/hcs08/hcs08_target_operations.h"

#include <array>

#include "probe/hcs08/bdc_commands.h"

namespace varnok::hcs08 {

namespace {

// Indexed by register number, so a reordered entry would give a register the name and width of
// another. Widths are in bits.
constexpr std::array<TargetRegister, hcs08_register::kCount> kRegisters = {{
    {"A", 8}, {"HX", 16}, {"SP", 16}, {"PC", 16}, {"CCR", 8},
}};

}  // namespace

// A debugger build takes its own way in and leaves the rest to debugger_connect_target. Otherwise
// both calls must succeed, and the second is not made after a failed first.
bool Hcs08Operations::connect() {
    if (b_.debugger_build()) return b_.debugger_connect_target();
    // The programmers' contact leaves background mode to the caller.
    return b_.init_interface_after_open() && b_.ensure_active_background();
}

// Ends with the target sent to background mode; if the reset itself failed, that command is not
// sent.
bool Hcs08Operations::reset() {
    if (!b_.reset_with_power_cycle()) return false;
    return b_.bdm_enter_background();
}

// The result comes from the wait: false means that the target was not seen back in active
// background after the traced instruction.
bool Hcs08Operations::step() {
    b_.bdm_trace_one();
    return b_.bdm_wait_active();
}

// An empty result means a refused address or size. The check covers the whole access and not just
// its first byte, since the cast to 16 bits would silently wrap a larger address.
std::optional<std::uint32_t> Hcs08Operations::read_memory(std::uint32_t address, AccessSize size) {
    if (!in_range(address, static_cast<std::size_t>(size))) return std::nullopt;
    const auto a = static_cast<std::uint16_t>(address);
    switch (size) {
    case AccessSize::byte: return b_.bdm_read_byte(a);
    case AccessSize::word: return b_.bdm_read_word(a);
    case AccessSize::longword: return b_.bdm_read_long(a);
    }
    return std::nullopt;
}

bool Hcs08Operations::write_memory(std::uint32_t address, AccessSize size, std::uint32_t value) {
    if (!in_range(address, static_cast<std::size_t>(size))) return false;
    const auto a = static_cast<std::uint16_t>(address);
    switch (size) {
    // The casts drop the high bits, so 0x1FF written as a byte stores 0xFF.
    case AccessSize::byte: b_.bdm_write_byte(a, static_cast<std::uint8_t>(value)); break;
    case AccessSize::word: b_.bdm_write_word(a, static_cast<std::uint16_t>(value)); break;
    case AccessSize::longword: b_.bdm_write_long(a, value); break;
    }
    return true;
}

// The length comes from the span, so the caller sizes the buffer to the number of bytes wanted;
// after a refusal its contents are unchanged.
bool Hcs08Operations::read_block(std::uint32_t address, std::span<std::uint8_t> out) {
    if (!in_range(address, out.size())) return false;
    b_.bdm_read_block(static_cast<std::uint16_t>(address), out);
    return true;
}

// Address and length are checked before the first byte goes out, so a block that runs past the end
// is not written in part.
bool Hcs08Operations::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (!in_range(address, data.size())) return false;
    b_.bdm_write_block(static_cast<std::uint16_t>(address), data);
    return true;
}

std::span<const TargetRegister> Hcs08Operations::registers() const { return kRegisters; }

// Answers from b_.regs alone, so the value is as fresh as the last register read or write. Numbers
// other than the four named fall to the CCR, which is why the callers check the number first.
std::uint32_t Hcs08Operations::value_of(unsigned number) const {
    const bdm::BdmRegisters& r = b_.regs;
    switch (number) {
    case hcs08_register::kA: return r.a;
    case hcs08_register::kHx: return b_.target_hx_value();
    case hcs08_register::kSp: return r.sp;
    case hcs08_register::kPc: return r.pc;
    default: return r.ccr;
    }
}

std::optional<std::uint32_t> Hcs08Operations::read_register(unsigned number) {
    if (number >= hcs08_register::kCount) return std::nullopt;
    // The controller reads all five in one go; the host copy then answers.
    b_.bdm_read_registers();
    return value_of(number);
}

// The span needs room for kCount values and is indexed by register number. One read serves them
// all, so the values belong to the same stop of the target.
bool Hcs08Operations::read_all_registers(std::span<std::uint32_t> values) {
    if (values.size() < hcs08_register::kCount) return false;
    b_.bdm_read_registers();
    for (unsigned n = 0; n < hcs08_register::kCount; ++n) values[n] = value_of(n);
    return true;
}

// The field in b_.regs is set first because the write commands take no argument. The other fields
// are not refreshed from the target here.
bool Hcs08Operations::write_register(unsigned number, std::uint32_t value) {
    if (number >= hcs08_register::kCount) return false;
    // One write command for the one register; the host copy's others are left as they are.
    bdm::BdmRegisters& r = b_.regs;
    switch (number) {
    case hcs08_register::kA:
        r.a = static_cast<std::uint8_t>(value);
        b_.bdm_write_a();
        break;
    case hcs08_register::kHx:
        // HX is held as two bytes: 0x1234 puts 0x12 in h and 0x34 in x, and one command writes the
        // pair.
        r.h = static_cast<std::uint8_t>(value >> 8);
        r.x = static_cast<std::uint8_t>(value);
        b_.bdm_write_hx();
        break;
    case hcs08_register::kSp:
        r.sp = static_cast<std::uint16_t>(value);
        b_.bdm_write_sp();
        break;
    case hcs08_register::kPc:
        r.pc = static_cast<std::uint16_t>(value);
        b_.bdm_write_pc();
        break;
    default:
        r.ccr = static_cast<std::uint8_t>(value);
        b_.bdm_write_ccr();
        break;
    }
    return true;
}

// Changes the whole host copy, then sends it with one command. Values wider than their register
// lose their high bits, and the size check comes before the first change.
bool Hcs08Operations::write_all_registers(std::span<const std::uint32_t> values) {
    if (values.size() < hcs08_register::kCount) return false;
    bdm::BdmRegisters& r = b_.regs;
    r.a = static_cast<std::uint8_t>(values[hcs08_register::kA]);
    // Split as in write_register, with H from bits 8 to 15 and X from bits 0 to 7.
    r.h = static_cast<std::uint8_t>(values[hcs08_register::kHx] >> 8);
    r.x = static_cast<std::uint8_t>(values[hcs08_register::kHx]);
    r.sp = static_cast<std::uint16_t>(values[hcs08_register::kSp]);
    r.pc = static_cast<std::uint16_t>(values[hcs08_register::kPc]);
    r.ccr = static_cast<std::uint8_t>(values[hcs08_register::kCcr]);
    b_.bdm_write_registers();
    return true;
}

// There is a single breakpoint, slot 0, with a 16-bit address: 0xFFFF is accepted and 0x10000
// refused. The address is written before the enable bit, so the old address is not armed in
// between.
bool Hcs08Operations::set_hardware_breakpoint(unsigned slot, std::uint32_t address) {
    if (slot != 0 || address > 0xFFFF) return false;
    b_.bdm_write_bkpt(static_cast<std::uint16_t>(address));
    // The other control bits (the clock source above all) keep their values.
    b_.bdm_write_control(static_cast<std::uint8_t>(b_.bdm_read_status() | bdm::Bdcscr::ENBDM | bdm::Bdcscr::BKPTEN));
    return true;
}

// Reads the status and writes it back without BKPTEN, so background mode stays enabled and the
// clock source is kept.
bool Hcs08Operations::clear_hardware_breakpoint(unsigned slot) {
    if (slot != 0) return false;
    b_.bdm_write_control(static_cast<std::uint8_t>(b_.bdm_read_status() & ~bdm::Bdcscr::BKPTEN));
    return true;
}

// Only the control and breakpoint registers can be read here; another number gives an empty result
// without a command.
std::optional<std::uint32_t> Hcs08Operations::read_debug_register(unsigned number) {
    if (number == hcs08_debug_register::kBdcscr) return b_.bdm_read_status();
    if (number == hcs08_debug_register::kBkpt) return b_.bdm_read_bkpt();
    return std::nullopt;
}

// The value replaces all the writable control bits, so to change one bit the caller reads the
// register first and merges. Higher bits than the register holds are dropped.
bool Hcs08Operations::write_debug_register(unsigned number, std::uint32_t value) {
    if (number == hcs08_debug_register::kBdcscr) b_.bdm_write_control(static_cast<std::uint8_t>(value));
    else if (number == hcs08_debug_register::kBkpt) b_.bdm_write_bkpt(static_cast<std::uint16_t>(value));
    else return false;
    return true;
}

}  // namespace varnok::hcs08
