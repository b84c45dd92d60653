#include "probe/coldfire/v234_programmer_target.h"

namespace varnok::coldfire {

void Cfv234ProgrammerTarget::write_word(std::uint32_t a, std::uint16_t v, bool next) {
    if (next)
        p_.access.cfz_write_next_word(a, v);
    else
        p_.access.cfz_write_data_word(a, v);
}

void Cfv234ProgrammerTarget::write_long(std::uint32_t a, std::uint32_t v, bool next) {
    if (next)
        p_.access.cfz_write_next_long(a, v);
    else
        p_.access.cfz_write_data_long(a, v);
}

void Cfv234ProgrammerTarget::start_routine(std::uint32_t pc, std::uint32_t a7, std::uint32_t d3, std::uint32_t a3,
                                           std::uint32_t a0) {
    // The stand-alone programmers take the registers and the start in one escape command.
    p_.model.set_pc(pc);
    p_.run.cfz_put_prog_write_sequence_registers_and_resume(a7, d3, a3, a0);
}

bool Cfv234ProgrammerTarget::wait_halt_or_key() {
    p_.run.cfz_wait_for_freeze_or_key();
    return p_.run.cfz_freeze_asserted();
}

bool Cfv234ProgrammerTarget::wait_halt_or_key_delay(std::int32_t ms) {
    p_.run.cfz_wait_for_freeze_or_key_delay(ms);
    return p_.run.cfz_freeze_asserted();
}

bool Cfv234ProgrammerTarget::connect() {
    // The cable idles, then reset into background mode with the reset vectors loaded.
    p_.packets.set_data_register(0xF8);
    return p_.run.cfz_force_background_mode();
}

void Cfv234ProgrammerTarget::before_download() {
    for (const InterfaceKind kind : kInterfaceKinds)
        p_.packets.set_interface_speed(kind, p_.packets.speeds().setting);
}

} // namespace varnok::coldfire
