#include "probe/coldfire/cf_programmer_target.h"

namespace varnok::coldfire {

// ---- ColdFire V1 ------------------------------------------------------------------------------

std::uint32_t Cfv1ProgrammerTarget::read_long(std::uint32_t a) {
    // A long at an address that is not a multiple of 4: the two aligned longs around it.
    const unsigned k = a & 3;
    if (k == 0)
        return t_.cfv1_read_data_long(a);
    const std::uint32_t first = t_.cfv1_read_data_long(a & ~3u);
    const bool failed = t_.bus_error;
    const std::uint32_t second = t_.cfv1_read_data_long((a & ~3u) + 4);
    t_.bus_error = t_.bus_error || failed;
    return first << (8 * k) | second >> (32 - 8 * k);
}

void Cfv1ProgrammerTarget::write_word(std::uint32_t a, std::uint16_t v, bool next) {
    if (next)
        t_.cfv1_write_next_word(a, v);
    else
        t_.cfv1_write_data_word(a, v);
}

void Cfv1ProgrammerTarget::write_long(std::uint32_t a, std::uint32_t v, bool next) {
    if (next)
        t_.cfv1_write_next_long(a, v);
    else
        t_.cfv1_write_data_long(a, v);
}

void Cfv1ProgrammerTarget::read_block(std::uint32_t a, std::uint32_t count, unsigned size, std::uint8_t* data,
                                      std::uint8_t* errors) {
    // The memory status byte of every element: bit 3 is the access error (also set when the
    // access got no answer).
    t_.cfv1_get_data_block(a, count, size, data, errors);
    if (errors)
        for (std::uint32_t i = 0; i < count; ++i)
            errors[i] &= 0x08;
}

void Cfv1ProgrammerTarget::start_routine(std::uint32_t pc, std::uint32_t a7, std::uint32_t d3, std::uint32_t a3,
                                         std::uint32_t a0) {
    if (a7 != 0)
        put_add_reg(7, a7);
    put_data_reg(3, d3);
    put_add_reg(3, a3);
    put_add_reg(0, a0);
    put_pc(pc);
    resume();
}

bool Cfv1ProgrammerTarget::stop() {
    t_.cfv1_background();
    return t_.cfv1_wait_for_halt();
}

// ---- ColdFire V2/V3/V4 ------------------------------------------------------------------------

void Cfv234ProgrammerTarget::write_word(std::uint32_t a, std::uint16_t v, bool next) {
    if (next)
        t_.cfz_write_next_word(a, v);
    else
        t_.cfz_write_data_word(a, v);
}

void Cfv234ProgrammerTarget::write_long(std::uint32_t a, std::uint32_t v, bool next) {
    if (next)
        t_.cfz_write_next_long(a, v);
    else
        t_.cfz_write_data_long(a, v);
}

void Cfv234ProgrammerTarget::start_routine(std::uint32_t pc, std::uint32_t a7, std::uint32_t d3, std::uint32_t a3,
                                           std::uint32_t a0) {
    // The stand-alone programmers take the registers and the start in one escape command.
    t_.cpu.pc = pc;
    t_.cfz_put_prog_write_sequence_registers_and_resume(a7, d3, a3, a0);
}

bool Cfv234ProgrammerTarget::wait_halt_or_key() {
    t_.cfz_wait_for_freeze_or_key();
    return t_.cfz_freeze_asserted();
}

bool Cfv234ProgrammerTarget::wait_halt_or_key_delay(std::int32_t ms) {
    t_.cfz_wait_for_freeze_or_key_delay(ms);
    return t_.cfz_freeze_asserted();
}

bool Cfv234ProgrammerTarget::connect() {
    // The cable idles, then reset into background mode with the reset vectors loaded.
    t_.set_data_register(0xF8);
    return t_.cfz_force_background_mode();
}

} // namespace varnok::coldfire
