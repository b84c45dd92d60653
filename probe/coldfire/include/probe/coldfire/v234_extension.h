#pragma once
// What the ColdFire V2/V3/V4 layer offers beyond the target operation table and the ColdFire
// extension (cf_target_operations.h): the link the port list opened, the port registers the
// parallel cable drives and the USB cable and programmers emulate, the interface speeds and
// delays, the register test, the access status, and the connection with its dialog loop.
#include <cstdint>

#include "probe/coldfire/v234_commands.h"
#include "probe/coldfire/v234_options.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/connection_dialog_runner.h"
#include "probe/interface/probe_context.h"

namespace varnok::coldfire {

class Cfv234Extension {
public:
    virtual ~Cfv234Extension() = default;

    // ---- the link ----
    virtual void set_link(const CableLink& link) = 0;
    virtual InterfaceKind interface_kind() const = 0;
    // The USB cable or a programmer carries the packets as escapes (no parallel port).
    virtual bool escape_path() const = 0;
    // Identify the cable on the open link.
    virtual void cfz_detect_interface() = 0;
    // Waits `ms` unless the interface answers at once.
    virtual void settle_ms(std::uint32_t ms) = 0;

    // ---- port registers (v234::port bits) ----
    virtual std::uint8_t data_register() = 0;
    virtual void set_data_register(std::uint8_t value) = 0;
    virtual std::uint8_t status_register() = 0;
    virtual void set_control_register(std::uint8_t value) = 0;

    // ---- speeds and delays ----
    virtual void set_interface_speed(InterfaceKind kind, std::uint16_t value) = 0;
    // The connection settings' PCI_DELAY, applied at every reset into background mode.
    virtual void set_speed_setting(std::uint16_t value) = 0;
    // The parallel cable's delay rounds after each port write inside a packet.
    virtual void set_io_delay_count(std::uint16_t count) = 0;
    // The extra wait after a reset (ms).
    virtual std::uint16_t reset_delay_ms() const = 0;
    virtual void set_reset_delay_ms(std::uint16_t ms) = 0;
    // Bytes of one block escape on the open interface.
    virtual const BlockLimits& block_limits() const = 0;

    // ---- accesses and connection ----
    // The last access failed (a bus error, an error response or no answer).
    virtual bool last_access_failed() const = 0;
    // The connection's register test (NOSYNC clears it).
    virtual void set_register_test_enabled(bool on) = 0;
    // After a port was opened: identify the interface, idle the cable, enter background mode
    // and test the registers; true when the target answers.
    virtual bool cfz_connect_port() = 0;
    // cfz_connect_port, and the connection dialog until a port connects when it fails.
    virtual void cfz_connect(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener) = 0;
};

} // namespace varnok::coldfire
