#include "probe/hcs08/routine_runner.h"

namespace varnok::hcs08::bdm {

void Hcs08Routines::set_routine_a(std::uint8_t a) {
    BdmRegisters r = bdc_.registers();
    r.a = a;
    bdc_.set_registers(r);
}

void Hcs08Routines::set_routine_hx(std::uint16_t hx) {
    BdmRegisters r = bdc_.registers();
    r.set_hx(hx);
    bdc_.set_registers(r);
}

bool Hcs08Routines::run_routine(std::uint32_t pc, bool all_registers, RoutineWait wait, std::uint32_t limit_ms) {
    // A reconnection while the routine runs resets the target: whatever the routine did
    // then is unknown, so the run counts as failed.
    const std::uint64_t recoveries = codec_.stats().recoveries;
    BdmRegisters r = bdc_.registers();
    r.pc = static_cast<std::uint16_t>(pc);
    bdc_.set_registers(r);
    if (all_registers) bdc_.bdm_write_registers();
    else bdc_.bdm_write_pc_sp();
    run_.bdm_go();
    bool back = false;
    switch (wait) {
    case RoutineWait::until_key: back = run_.bdm_wait_active_or_key(limit_ms); break;
    case RoutineWait::long_run:
        run_.bdm_wait_active_ms(2000, limit_ms);
        back = bdc_.bdm_status_active();
        break;
    case RoutineWait::access_hook: back = run_.bdm_wait_active() || run_.bdm_wait_active_or_key(limit_ms); break;
    }
    // A routine still running when the wait gave up is stopped, so the registers and memory
    // can be read again.
    if (!back) run_.bdm_enter_background();
    // The register copy follows the read: the callers take H:X and A from it.
    bdc_.bdm_read_registers();
    return back && codec_.stats().recoveries == recoveries;
}

} // namespace varnok::hcs08::bdm
