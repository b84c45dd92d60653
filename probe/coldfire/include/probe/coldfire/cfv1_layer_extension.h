/*
 * Gives callers the V1-only features through one interface by forwarding each call unchanged to
 * the part that does the work: the debug registers and last-access status to the codec, SYNC and
 * the divider to the clock, background entry, register tests and security to the connection, and
 * the trim to the trim search. No state is kept here, so a setting changed through this class
 * takes effect for the core and the flash-routine runner built on the same parts.
 */
#pragma once
// The ColdFire V1 extension (cfv1_extension.h) over the V1 parts.
#include <cstdint>

#include "probe/coldfire/cfv1_cable_commands.h"
#include "probe/coldfire/cfv1_clock.h"
#include "probe/coldfire/cfv1_blocks.h"
#include "probe/coldfire/cfv1_codec.h"
#include "probe/coldfire/cfv1_connection.h"
#include "probe/coldfire/cfv1_extension.h"
#include "probe/coldfire/cfv1_trim.h"

namespace varnok::coldfire {

class Cfv1LayerExtension final : public Cfv1Extension {
public:
    // All must outlive the extension.
    Cfv1LayerExtension(Cfv1Codec& codec, Cfv1Blocks& blocks, Cfv1Clock& clock, Cfv1Connection& connection,
                       Cfv1CableCommands& cable, Cfv1TrimSearch& trim)
        : codec_(codec), blocks_(blocks), clock_(clock), connection_(connection), cable_(cable), trim_(trim) {}

    std::uint8_t cfv1_read_xcsr() override { return codec_.cfv1_read_xcsr(); }
    void cfv1_write_xcsr(std::uint8_t value) override { codec_.cfv1_write_xcsr(value); }
    std::uint8_t cfv1_read_csr2() override { return codec_.cfv1_read_csr2(); }
    void cfv1_write_csr2(std::uint8_t value) override { codec_.cfv1_write_csr2(value); }
    std::uint8_t cfv1_read_csr3() override { return codec_.cfv1_read_csr3(); }
    void cfv1_write_csr3(std::uint8_t value) override { codec_.cfv1_write_csr3(value); }

    // The argument is the wait in milliseconds. Nothing is returned, so the outcome has to be read
    // afterwards from clock_sync_ok() and clock_frequency().
    void cfv1_sync_and_set_speed(std::int32_t t) override { clock_.cfv1_sync_and_set_speed(t); }
    bool clock_sync_ok() const override { return clock_.sync_ok(); }
    std::int32_t clock_frequency() const override { return clock_.frequency(); }
    void set_clock_source_select(bool bus_clock) override { clock_.set_clock_source_select(bus_clock); }
    // The value is the divisor less one: 0 divides by one, 1 divides by two. A later successful
    // cfv1_sync_and_set_speed() replaces it.
    void set_clock_divider(std::uint16_t divider) override { clock_.set_divider(divider); }

    bool cfv1_enable_bdm() override { return connection_.cfv1_enable_bdm(); }
    bool cfv1_enter_background() override { return connection_.cfv1_enter_background(); }
    // Test bit 0, not the whole value: with the link-check switch at 1, a failed test gives
    // 0x0100, which is non-zero, and a passed one gives 0x0101.
    std::uint16_t cfv1_test_address_register() override { return connection_.cfv1_test_address_register(); }
    bool cfv1_test_data_register() override { return connection_.cfv1_test_data_register(); }
    // This switch is held by the connection and starts out on; the flash-routine runner's
    // register_check_enabled() reads the same one.
    bool register_check() const override { return connection_.register_check(); }
    void set_register_check(bool on) override { connection_.set_register_check(on); }
    std::uint32_t reset_delay_ms() const override { return connection_.reset_delay_ms(); }
    void set_reset_delay_ms(std::uint32_t ms) override { connection_.set_reset_delay_ms(ms); }
    void set_erase_allowed(bool on) override { connection_.set_erase_allowed(on); }
    // Only marks the connection's stored security state as out of date; nothing is read from the
    // part by this call.
    void security_stale() override { connection_.security_stale(); }
    void cfv1_power_off_on_exit() override { cable_.cfv1_power_off_on_exit(); }

    double cfv1_trim_reference_frequency() const override { return trim_.cfv1_trim_reference_frequency(); }
    void set_trim_reference(double hz, bool override_default) override { trim_.set_trim_reference(hz, override_default); }
    std::uint32_t trim_multiplier() const override { return trim_.trim_multiplier(); }
    void set_trim_multiplier(std::uint32_t multiplier) override { trim_.set_trim_multiplier(multiplier); }
    // result is a reference handed straight through, so the trim search works on the caller's own
    // variable; the returned bool is the search's verdict.
    bool cfv1_trim_internal_clock(std::uint32_t trim_address, std::uint32_t control_address, std::uint8_t fine_mask,
                                  std::uint16_t& result, double target) override {
        return trim_.cfv1_trim_internal_clock(trim_address, control_address, fine_mask, result, target);
    }

    // Reports on the codec's last memory access, whoever made it. Read it right after the access
    // in question, before another user of the codec replaces it.
    bool bus_error() const override { return codec_.bus_error(); }
    std::uint32_t last_value() const override { return codec_.last_value(); }
    void set_last_value(std::uint32_t value) override { codec_.set_last_value(value); }
    void cfv1_do_dsack() override { codec_.cfv1_do_dsack(); }
    std::uint32_t cfv1_raw_command(std::uint8_t command) override { return codec_.cfv1_raw_command(command); }
    // A false result covers both a bus error and an unsupported size such as 3; bus_error() helps
    // to tell them apart only if the size was 1, 2 or 4.
    bool cfv1_put_data_block(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size) override {
        return blocks_.cfv1_put_data_block(address, bytes, size);
    }

private:
    Cfv1Codec& codec_;
    Cfv1Blocks& blocks_;
    Cfv1Clock& clock_;
    Cfv1Connection& connection_;
    Cfv1CableCommands& cable_;
    Cfv1TrimSearch& trim_;
};

} // namespace varnok::coldfire
