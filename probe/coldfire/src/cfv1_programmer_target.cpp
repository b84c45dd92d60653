#include "probe/coldfire/cfv1_programmer_target.h"

namespace varnok::coldfire {

std::uint32_t Cfv1ProgrammerTarget::read_long(std::uint32_t a) {
    // A long at an address that is not a multiple of 4: the two aligned longs around it.
    const unsigned k = a & 3;
    if (k == 0)
        return codec_.cfv1_read_data_long(a);
    const std::uint32_t first = codec_.cfv1_read_data_long(a & ~3u);
    const bool failed = codec_.bus_error();
    const std::uint32_t second = codec_.cfv1_read_data_long((a & ~3u) + 4);
    codec_.set_bus_error(codec_.bus_error() || failed);
    return first << (8 * k) | second >> (32 - 8 * k);
}

void Cfv1ProgrammerTarget::write_word(std::uint32_t a, std::uint16_t v, bool next) {
    if (next)
        codec_.write_next(a, 2, v);
    else
        codec_.cfv1_write_data_word(a, v);
}

void Cfv1ProgrammerTarget::write_long(std::uint32_t a, std::uint32_t v, bool next) {
    if (next)
        codec_.write_next(a, 4, v);
    else
        codec_.cfv1_write_data_long(a, v);
}

void Cfv1ProgrammerTarget::read_block(std::uint32_t a, std::uint32_t count, unsigned size, std::uint8_t* data,
                                      std::uint8_t* errors) {
    // The memory status byte of every element: bit 3 is the access error (also set when the
    // access got no answer).
    blocks_.cfv1_get_data_block(a, count, size, data, errors);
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
    codec_.cfv1_background();
    return run_.cfv1_wait_for_halt();
}

} // namespace varnok::coldfire
