/*
 * Forwards the extension interface to three parts: link, port registers, speeds and limits go to
 * the packet codec, the reset delay to the run control, and connecting with its register test to
 * the connection. Nothing is cached here, so a getter reflects the part's current state, including
 * changes made through other users of the same part. The link has to be set before the calls that
 * depend on the open interface.
 */
#pragma once
// The ColdFire V2/V3/V4 extension (v234_extension.h) over the V2/V3/V4 parts.
#include "probe/coldfire/v234_connection.h"
#include "probe/coldfire/v234_extension.h"
#include "probe/coldfire/v234_packets.h"
#include "probe/coldfire/v234_run_control.h"

namespace varnok::coldfire {

class Cfv234LayerExtension final : public Cfv234Extension {
public:
    // All must outlive the extension.
    Cfv234LayerExtension(Cfv234Packets& packets, Cfv234RunControl& run, Cfv234Connection& connection)
        : packets_(packets), run_(run), connection_(connection) {}

    void set_link(const CableLink& link) override { packets_.set_link(link); }
    InterfaceKind interface_kind() const override { return packets_.interface_kind(); }
    bool escape_path() const override { return packets_.escape_path(); }
    void cfz_detect_interface() override { packets_.cable().cable_detect_interface(); }
    void settle_ms(std::uint32_t ms) override { packets_.settle_ms(ms); }

    std::uint8_t data_register() override { return packets_.data_register(); }
    void set_data_register(std::uint8_t value) override { packets_.set_data_register(value); }
    // The address is worked out at each call from the link's base: with base 256 the status
    // register is 257 and the control register 258.
    std::uint8_t status_register() override { return packets_.cfz_port_in_byte(packets_.status_address()); }
    void set_control_register(std::uint8_t value) override {
        packets_.cfz_port_out_byte(packets_.control_address(), value);
    }

    void set_interface_speed(InterfaceKind kind, std::uint16_t value) override {
        packets_.set_interface_speed(kind, value);
    }
    // Just stores the value; it takes effect at the next reset into background mode, not on the
    // running link.
    void set_speed_setting(std::uint16_t value) override { packets_.set_speed_setting(value); }
    void set_io_delay_count(std::uint16_t count) override { packets_.set_io_delay_count(count); }
    std::uint16_t reset_delay_ms() const override { return run_.reset_delay_ms(); }
    void set_reset_delay_ms(std::uint16_t ms) override { run_.set_reset_delay_ms(ms); }
    // A reference into the packet part, chosen by the open interface, so fetch it again after
    // set_link.
    const BlockLimits& block_limits() const override { return packets_.block_limits(); }

    bool last_access_failed() const override { return packets_.last_access_failed(); }
    // Changes the next connect; a connection already made is not tested again.
    void set_register_test_enabled(bool on) override { connection_.set_register_test_enabled(on); }
    bool cfz_connect_port() override { return connection_.cfz_connect_port(); }
    // May block in the dialog loop; it can also end the session through the context when the user
    // gives up.
    void cfz_connect(ProbeContext& context, ConnectionDialogRunner& dialog, PortOpener& opener) override {
        connection_.cfz_connect(context, dialog, opener);
    }

private:
    Cfv234Packets& packets_;
    Cfv234RunControl& run_;
    Cfv234Connection& connection_;
};

} // namespace varnok::coldfire
