#pragma once
// The HCS08 layer's connection to the target: the answer test and the cable's self test, the
// reset strategies (the cable's reset commands, the boards that switch their own power, the
// power relays, the user's power cycle), the debugger's and the programmers' connects, active
// background on the bus clock, and the programmers' connection dialog loop.
#include <cstdint>

#include "probe/hcs08/bdc_access.h"
#include "probe/hcs08/bdc_clock.h"
#include "probe/hcs08/cable_identity.h"
#include "probe/hcs08/packet_codec.h"
#include "probe/hcs08/run_control.h"

namespace varnok::hcs08::bdm {

class Hcs08Connection {
public:
    // All must outlive the part.
    Hcs08Connection(Hcs08PacketCodec& codec, Hcs08Cable& cable, Hcs08BdcClock& clock, Hcs08BdcAccess& bdc,
                    Hcs08RunControl& run, const Hcs08BuildHooks& hooks)
        : codec_(codec), cable_(cable), clock_(clock), bdc_(bdc), run_(run), hooks_(hooks) {}
    Hcs08Connection(const Hcs08Connection&) = delete;
    Hcs08Connection& operator=(const Hcs08Connection&) = delete;

    // A clock, the breakpoint register's test pattern read back, and active background mode.
    bool target_answers();
    // Two patterns through the breakpoint register with the transfer check off.
    bool cable_self_test();
    // The reset strategies one after the other until the target answers.
    bool reset_with_power_cycle();
    bool init_interface_after_open();
    bool debugger_connect_target();
    // The connect the recovery runs: the debugger's or the programmers'.
    bool connect_after_reconnect() {
        return hooks_.debugger() ? debugger_connect_target() : init_interface_after_open();
    }
    bool ensure_active_background();
    void connect_target(ConnectionDialogRunner& dialog, PortOpener& opener);
    void programmer_connect_dialog_loop(ConnectionDialogRunner& dialog, PortOpener& opener);

    // The extra wait after a reset (ms).
    void set_reset_delay(std::uint16_t ms) { reset_delay_ = ms; }
    std::uint16_t reset_delay() const { return reset_delay_; }
    // The programmers' connection dialog loop is running.
    bool connect_dialog_active() const { return connect_dialog_active_; }

private:
    // The steps both connects share: before the reset, and once in background after it.
    // Identifies the cable; false when it did not answer.
    bool begin_connect();
    // A connect whose cable did not answer: the failure policy's recovery; true when it
    // brought a connection back.
    bool silent_cable_at_connect();
    bool finish_connect();

    Hcs08PacketCodec& codec_;
    Hcs08Cable& cable_;
    Hcs08BdcClock& clock_;
    Hcs08BdcAccess& bdc_;
    Hcs08RunControl& run_;
    const Hcs08BuildHooks& hooks_;
    std::uint16_t reset_delay_ = 0;  // RESET_DELAY
    bool connect_dialog_active_ = false;
};

} // namespace varnok::hcs08::bdm
