#pragma once
// The ColdFire V2/V3/V4 layer's connection: the register test, the connect after a port
// opened (identify the cable, idle it, reset into background), and the connection dialog
// loop until a port connects.
#include "probe/coldfire/v234_access.h"
#include "probe/coldfire/v234_packets.h"
#include "probe/coldfire/v234_run_control.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/probe_context.h"

namespace varnok::coldfire {

class Cfv234Connection {
public:
    // All must outlive the part.
    Cfv234Connection(Cfv234Packets& packets, Cfv234Access& access, Cfv234RunControl& run)
        : p_(packets), access_(access), run_(run) {}
    Cfv234Connection(const Cfv234Connection&) = delete;
    Cfv234Connection& operator=(const Cfv234Connection&) = delete;

    // A0 written with a pattern and read back (passes at once with the test switched off).
    bool cfz_check_registers_access();
    // After a port was opened: identify the interface, idle the cable, enter background mode
    // and test the registers; true when the target answers.
    bool cfz_connect_port();
    // The connection dialog until a port connects (or the user gives up, which ends the
    // session through the context).
    void cfz_connect_loop(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener);
    // cfz_connect_port, and the dialog loop when that fails.
    void cfz_connect(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener);
    bool connect_loop_running() const { return connect_loop_running_; }
    // The connection's register test (NOSYNC clears it).
    bool register_test_enabled() const { return register_test_enabled_; }
    void set_register_test_enabled(bool on) { register_test_enabled_ = on; }

private:
    Cfv234Packets& p_;
    Cfv234Access& access_;
    Cfv234RunControl& run_;
    bool register_test_enabled_ = true;
    bool connect_loop_running_ = false;
};

} // namespace varnok::coldfire
