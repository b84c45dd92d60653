#pragma once
// Running the HCS08 target: GO and TRACE1 (with the clock measured again afterwards where the
// build asks for it), background entry, and the waits for active background mode: a short
// poll, until a key or a bound, and the debugger's halt waits with its capture read, timed
// run and byte write while running.
#include <chrono>
#include <cstdint>

#include "probe/hcs08/bdc_access.h"
#include "probe/hcs08/bdc_clock.h"
#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/packet_codec.h"

namespace varnok::hcs08::bdm {

class Hcs08RunControl {
public:
    // All must outlive the part.
    Hcs08RunControl(Hcs08PacketCodec& codec, Hcs08Cable& cable, Hcs08BdcClock& clock, Hcs08BdcAccess& bdc,
                    const Hcs08BuildHooks& hooks)
        : codec_(codec), cable_(cable), clock_(clock), bdc_(bdc), hooks_(hooks) {}
    Hcs08RunControl(const Hcs08RunControl&) = delete;
    Hcs08RunControl& operator=(const Hcs08RunControl&) = delete;

    void bdm_go();
    void bdm_trace_one();
    // Into active background mode (BACKGROUND where it is not yet); true when it is active.
    bool bdm_enter_background();

    // ---- waits for active background ----
    // 200 polls (the debugger's halt test, with its capture read, in the debugger's build).
    bool bdm_wait_active();
    // Poll until active, a key, or `limit_ms` of waiting (0: no limit but the key and the
    // program's end). True when the target became active.
    bool bdm_wait_active_or_key(std::uint32_t limit_ms = 0);
    // Wait for active background (bdm_wait_active_or_key with `limit_ms`); when it does not
    // come, " Canceling ... " and at most ms / 2 further polls.
    void bdm_wait_active_ms(std::uint32_t ms, std::uint32_t limit_ms = 0);

    // ---- the debugger's run control ----
    bool bdm_target_halted();
    void bdm_go_and_time();
    void wait_for_halt(std::uint32_t limit_ms = 0);
    void wait_for_halt_or_key(std::uint32_t limit_ms = 0);
    // One poll step of the terminal window's wait: true when the target has stopped.
    bool terminal_wait_halt();
    void write_byte_while_running();
    bool target_stopped() const { return target_stopped_; }
    // A new contact: the target is not taken as stopped.
    void mark_running() { target_stopped_ = false; }
    // The microsecond stamps around the last timed run.
    std::uint32_t go_start_us() const { return go_start_us_; }
    std::uint32_t go_stop_us() const { return go_stop_us_; }

    // GO and TRACE1 measure the clock again afterwards.
    void set_resync_after_go(bool on) { resync_after_go_ = on; }

private:
    bool debugger_build() const { return hooks_.debugger() != nullptr; }

    Hcs08PacketCodec& codec_;
    Hcs08Cable& cable_;
    Hcs08BdcClock& clock_;
    Hcs08BdcAccess& bdc_;
    const Hcs08BuildHooks& hooks_;
    bool resync_after_go_ = true;
    bool target_stopped_ = false;
    std::uint32_t go_start_us_ = 0;
    std::uint32_t go_stop_us_ = 0;
    // How long the last routine run took to come back to background (the next one's likely time).
    std::chrono::nanoseconds last_routine_wait_{};
};

} // namespace varnok::hcs08::bdm
