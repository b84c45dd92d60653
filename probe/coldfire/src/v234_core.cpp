/*
 * Fits the ColdFire V2/V3/V4 layer to a general core interface by passing each call on to the run
 * control, the memory and register accesses or the CPU model. Memory and the data and address
 * registers go straight to the accesses, while SR, PC and VBR pass through the model. Failures of
 * block accesses are drawn from the packet layer's flag and the state of the link.
 */
#include "probe/coldfire/v234_core.h"

namespace varnok::coldfire {

bool Cfv234Core::step() {
    run_.cfz_before_step();
    run_.cfz_single_step();
    // Kept, because cfz_after_step runs even when the core did not halt and the caller still needs
    // to know.
    const bool halted = run_.cfz_wait_for_freeze();
    run_.cfz_after_step();
    return halted;
}

bool Cfv234Core::enter_background() {
    const bool halted = run_.cfz_go_to_background();
    if (halted) run_.cfz_after_step();
    return halted;
}

void Cfv234Core::run_ended() {
    // Clears bit 2 of the data register and keeps the others: 0xFF becomes 0xFB.
    packets_.set_data_register(static_cast<std::uint8_t>(packets_.data_register() & 0xFB));
    run_.cfz_after_step();
}

CfAllRegisters Cfv234Core::read_cpu_registers() {
    model_.cfz_get_cpu_things();
    CfAllRegisters all = model_.cfz_read_all_registers();
    // PC, SR and VBR are taken from the model, which the first call has just brought up to date.
    all.pc = model_.cpu().pc;
    all.sr = model_.cpu().sr;
    all.vbr = model_.cpu().vbr;
    return all;
}

std::uint32_t Cfv234Core::core_read(std::uint32_t address, unsigned size) {
    switch (size) {
    case 1: return access_.cfz_read_data_byte(address);
    case 2: return access_.cfz_read_data_word(address);
    default: return access_.cfz_read_data_long(address);
    }
}

void Cfv234Core::core_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    switch (size) {
    case 1: access_.cfz_write_data_byte(address, static_cast<std::uint8_t>(value)); break;
    case 2: access_.cfz_write_data_word(address, static_cast<std::uint16_t>(value)); break;
    default: access_.cfz_write_data_long(address, value); break;
    }
}

bool Cfv234Core::core_read_block(std::uint32_t address, std::span<std::uint8_t> out,
                                       std::span<std::uint8_t> errors) {
    // Reads as longs whatever the alignment. Failed elements show only in errors; false here means
    // a refused request or a lost link.
    if (!access_.cfz_get_data_block(address, static_cast<std::uint32_t>(out.size()), 4, out.data(), errors.data()))
        return false;
    return packets_.cable().link_good();
}

bool Cfv234Core::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    // Cleared here as well, because an empty block returns before the access layer clears it, and
    // an old failure would be reported.
    packets_.set_last_access_failed(false);
    access_.cfz_put_data_byte_block(address, data);
    return !packets_.last_access_failed() && packets_.cable().link_good();
}

std::uint32_t Cfv234Core::get_register(bool address, unsigned n) {
    return address ? access_.cfz_get_add_reg(n) : access_.cfz_get_data_reg(n);
}

void Cfv234Core::put_register(bool address, unsigned n, std::uint32_t value) {
    if (address) access_.cfz_put_add_reg(n, value);
    else access_.cfz_put_data_reg(n, value);
}

std::uint32_t Cfv234Core::get_control(unsigned number) {
    if (number == cf_register::kSr) return model_.cfz_get_ccr();
    if (number == cf_register::kPc) return model_.cfz_get_pc();
    return model_.cfz_get_vbr();
}

void Cfv234Core::put_control(unsigned number, std::uint32_t value) {
    // The layer writes what its CPU model holds.
    if (number == cf_register::kSr) {
        // The model must be set first, since the put call takes its value from there.
        model_.set_sr(static_cast<std::uint16_t>(value));
        model_.cfz_put_ccr();
    } else if (number == cf_register::kPc) {
        model_.set_pc(value);
        model_.cfz_put_pc();
    } else {
        model_.set_vbr(value);
        model_.cfz_put_vbr();
    }
}

CfAllRegisters Cfv234Core::get_all() {
    // The layer's CPU model follows the read, as its own register reads keep it.
    const CfAllRegisters all = model_.cfz_read_all_registers();
    model_.follow(all);
    return all;
}

} // namespace varnok::coldfire
