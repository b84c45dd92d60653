/*
 * Offers the ColdFire V1 layer through one set of target operations. Memory accesses are sorted by
 * size and go to the codec or the block transfers, while resets, halts and control registers go
 * through the connection and run objects. Block methods judge success from the shared bus-error
 * flag or the block call's result, together with the state of the cable link.
 */
#include "probe/coldfire/cfv1_core.h"

namespace varnok::coldfire {

bool Cfv1Core::reconnect() {
    // Contact again without a reset: the interface, the debug clock, background mode.
    codec_.cable().cable_detect_interface();
    clock_.cfv1_sync_and_set_speed(cfv1::kSyncTimeout);
    if (!connection_.cfv1_enable_bdm()) return false;
    return connection_.cfv1_enter_background();
}

bool Cfv1Core::reset() {
    connection_.cfv1_reset_to_halt();
    // The reset itself returns nothing, so success is judged by whether the core is halted
    // afterwards.
    return run_.cfv1_is_halted();
}

bool Cfv1Core::halt() {
    codec_.cfv1_background();
    return run_.cfv1_wait_for_halt();
}

std::uint32_t Cfv1Core::core_read(std::uint32_t address, unsigned size) {
    switch (size) {
    case 1: return codec_.cfv1_read_data_byte(address);
    case 2: return codec_.cfv1_read_data_word(address);
    // Sizes other than 1 and 2 are handled as a long.
    default: return codec_.cfv1_read_data_long(address);
    }
}

void Cfv1Core::core_write(std::uint32_t address, unsigned size, std::uint32_t value) {
    switch (size) {
    case 1: codec_.cfv1_write_data_byte(address, static_cast<std::uint8_t>(value)); break;
    case 2: codec_.cfv1_write_data_word(address, static_cast<std::uint16_t>(value)); break;
    default: codec_.cfv1_write_data_long(address, value); break;
    }
}

bool Cfv1Core::core_read_block(std::uint32_t address, std::span<std::uint8_t> out,
                                     std::span<std::uint8_t> errors) {
    if (!blocks_.cfv1_get_data_block(address, static_cast<std::uint32_t>(out.size()), 4, out.data(), errors.data()))
        return false;
    return codec_.cable().link_good();
}

bool Cfv1Core::write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    // The flag still holds the outcome of the access before. Without clearing it, an old error
    // could make a good write look failed.
    codec_.set_bus_error(false);
    blocks_.cfv1_put_data_byte_block(address, data);
    return !codec_.bus_error() && codec_.cable().link_good();
}

std::uint32_t Cfv1Core::get_register(bool address, unsigned n) {
    return address ? codec_.cfv1_get_add_reg(n) : codec_.cfv1_get_data_reg(n);
}

void Cfv1Core::put_register(bool address, unsigned n, std::uint32_t value) {
    if (address) codec_.cfv1_put_add_reg(n, value);
    else codec_.cfv1_put_data_reg(n, value);
}

std::uint32_t Cfv1Core::get_control(unsigned number) {
    if (number == cf_register::kSr) return run_.cfv1_get_ccr();
    if (number == cf_register::kPc) return run_.cfv1_get_pc();
    // Any number other than SR and PC ends up at VBR, here and in put_control, so callers must
    // pass one of these three.
    return run_.cfv1_get_vbr();
}

void Cfv1Core::put_control(unsigned number, std::uint32_t value) {
    if (number == cf_register::kSr) {
        run_.cfv1_put_ccr(static_cast<std::uint16_t>(value));
    } else if (number == cf_register::kPc) {
        // The new value has to be stored in the run object first, because cfv1_put_pc takes no
        // argument.
        run_.set_pc(value);
        run_.cfv1_put_pc();
    } else {
        run_.cfv1_put_vbr(value);
    }
}

CfAllRegisters Cfv1Core::get_all() {
    // The layer's CPU model follows the read, as its own register reads keep it.
    const CfAllRegisters all = codec_.cfv1_read_all_registers();
    run_.follow(all);
    return all;
}

}  // namespace varnok::coldfire
