// The ColdFire V2/V3/V4 layer's connection and its dialog loop.
#include "probe/coldfire/v234_connection.h"

namespace varnok::coldfire {

using namespace v234;

// Proves the link by writing a pattern to A0 and reading it back, then restores A0 whatever the
// outcome.
bool Cfv234Connection::cfz_check_registers_access() {
    if (!register_test_enabled_)
        return true;
    const std::uint32_t kept = access_.cfz_get_add_reg(0);
    access_.cfz_put_add_reg(0, 0x12345678);
    const std::uint32_t back = access_.cfz_get_add_reg(0);
    // Saved before A0 is restored, because that write sets the flag anew.
    const bool failed = p_.last_access_failed();
    access_.cfz_put_add_reg(0, kept);
    return !failed && back == 0x12345678;
}

bool Cfv234Connection::cfz_connect_port() {
    if (p_.escape_path()) {
        p_.cable().cable_detect_interface();
        if (!p_.cable().link_good())
            return false;
    }
    // The port is set to idle before the first command to the target goes out.
    p_.set_data_register(port::IDLE);
    // The register test decides (with NOSYNC it passes without touching A0).
    run_.cfz_force_background_mode();
    return cfz_check_registers_access();
}

void Cfv234Connection::cfz_connect_loop(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener) {
    connect_loop_running_ = true;
    // Clears the flag on each way out, exceptions included; left set, it would make later
    // cfz_connect calls return at once.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{connect_loop_running_};
    reconnect_through_dialog(context, dialog, opener, [this](const CableLink& link) {
        // The link comes first, so that the speeds and the connection attempt apply to the newly
        // chosen one.
        p_.set_link(link);
        p_.set_interface_speed(InterfaceKind::parallel, p_.speeds().setting);
        p_.set_interface_speed(InterfaceKind::programmer, p_.speeds().setting);
        return cfz_connect_port();
    });
}

void Cfv234Connection::cfz_connect(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener) {
    // A call made while the dialog loop runs must not start a second loop.
    if (connect_loop_running_)
        return;
    if (!cfz_connect_port())
        cfz_connect_loop(context, dialog, opener);
}

} // namespace varnok::coldfire
