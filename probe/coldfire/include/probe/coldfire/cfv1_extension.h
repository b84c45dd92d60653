#pragma once
// What the ColdFire V1 layer offers beyond the target operation table and the ColdFire
// extension (cf_target_operations.h): the debug interface's own registers (XCSR, CSR2, CSR3),
// the SYNC-measured debug clock and its divider, the connection's steps and register tests,
// security, the power switched off at the end, the internal clock trim, and the access status
// the target-interface library hands its callers.
#include <cstdint>
#include <span>

#include "probe/coldfire/cfv1_commands.h"

namespace varnok::coldfire {

class Cfv1Extension {
public:
    virtual ~Cfv1Extension() = default;

    // ---- the debug interface's registers ----
    virtual std::uint8_t cfv1_read_xcsr() = 0;
    virtual void cfv1_write_xcsr(std::uint8_t value) = 0;
    virtual std::uint8_t cfv1_read_csr2() = 0;
    virtual void cfv1_write_csr2(std::uint8_t value) = 0;
    virtual std::uint8_t cfv1_read_csr3() = 0;
    virtual void cfv1_write_csr3(std::uint8_t value) = 0;

    // ---- the debug clock ----
    // SYNC after a wait of `t` ms and, when it measured a frequency, the divider for it.
    virtual void cfv1_sync_and_set_speed(std::int32_t t) = 0;
    virtual bool clock_sync_ok() const = 0;
    // Hz of the last measurement, 0 = none.
    virtual std::int32_t clock_frequency() const = 0;
    // The bus clock (XCSR bit 2) wanted rather than the alternate clock.
    virtual void set_clock_source_select(bool bus_clock) = 0;
    // The shift-clock divider (divisor - 1) until the next measurement sets one.
    virtual void set_clock_divider(std::uint16_t divider) = 0;

    // ---- connection ----
    virtual bool cfv1_enable_bdm() = 0;
    virtual bool cfv1_enter_background() = 0;
    // Bit 0: both patterns read back from A3 with the link good; bits 8-15: the link-check
    // switch as it was.
    virtual std::uint16_t cfv1_test_address_register() = 0;
    virtual bool cfv1_test_data_register() = 0;
    // The connection's register test (NOSYNC switches it off).
    virtual bool register_check() const = 0;
    virtual void set_register_check(bool on) = 0;
    // The extra wait after a reset (ms).
    virtual std::uint32_t reset_delay_ms() const = 0;
    virtual void set_reset_delay_ms(std::uint32_t ms) = 0;
    // A secured part may be erased (after the user agreed).
    virtual void set_erase_allowed(bool on) = 0;
    // The part's security is read again before it is next asked for.
    virtual void security_stale() = 0;
    virtual void cfv1_power_off_on_exit() = 0;

    // ---- the internal clock trim ----
    virtual double cfv1_trim_reference_frequency() const = 0;
    virtual void set_trim_reference(double hz, bool override_default) = 0;
    virtual std::uint32_t trim_multiplier() const = 0;
    virtual void set_trim_multiplier(std::uint32_t multiplier) = 0;
    virtual bool cfv1_trim_internal_clock(std::uint32_t trim_address, std::uint32_t control_address,
                                          std::uint8_t fine_mask, std::uint16_t& result, double target) = 0;

    // ---- the last access ----
    // Status bit 3 of the last memory access.
    virtual bool bus_error() const = 0;
    // The last value read (or a raw command's reply).
    virtual std::uint32_t last_value() const = 0;
    virtual void set_last_value(std::uint32_t value) = 0;
    // The V2/V3/V4 bus-cycle acknowledge has no V1 counterpart: a trace line, nothing sent.
    virtual void cfv1_do_dsack() = 0;
    // One command byte as a frame that reads four bytes back; they are the last value.
    virtual std::uint32_t cfv1_raw_command(std::uint8_t command) = 0;
    // A block written by accesses of `size` bytes (1, 2 or 4); false on a bus error or
    // another size.
    virtual bool cfv1_put_data_block(std::uint32_t address, std::span<const std::uint8_t> bytes, unsigned size) = 0;
};

} // namespace varnok::coldfire
