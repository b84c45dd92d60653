#pragma once
// What the HCS08 debugger needs of its cable beside the target operation table: the port,
// the background clock and its re-measure, the cable's identity, the target voltage, the
// reset line and the raw bytes of the cable service commands. Memory, registers, run control
// and the background debug controller's registers go through the table
// (probe/interface/debug_target.h).
//
// Like the packet layer itself, no operation reports a failed transfer: a link that stays
// down surfaces as a CommandException (the connection dialog's Cancel), which the commands
// let pass after putting the target memory back where they can.
#include <cstdint>

namespace varnok::hcs08 {

class Hcs08LinkControl {
public:
    virtual ~Hcs08LinkControl() = default;

    // ---- connection ----
    // Opens interface `port_number` of the port list; false when it did not open.
    virtual bool open_port(int port_number) = 0;
    virtual void init_transport() = 0;
    // Identifies the cable (version, kind, firmware running). The full connect does this
    // itself; a hot attach to a running target needs it before the clock is measured, as
    // the clock divider depends on the cable kind.
    virtual void identify_cable() {}
    // Measures the background clock and sets the cable's divider; false (sync not OK) when
    // the target did not answer the SYNC.
    virtual bool set_clock(std::uint32_t resync_argument) = 0;
    // Measures the clock, then enables background mode and the clock source the settings ask for.
    virtual void enable_bdc() = 0;
    // The transport's link-good test.
    virtual bool link_good() = 0;
    virtual bool target_is_secured() = 0;
    virtual void close_link() = 0;
    // The reset line of the cable (the RESET command's port write).
    virtual void pulse_reset() {}
    // The reset delay (CONFIG1, stored settings) the next reset-with-delay uses.
    virtual void set_reset_delay(std::uint16_t /*ms*/) {}

    // ---- cable facts ----
    virtual std::uint8_t target_voltage_reading() { return 0; }  // 0..255 = 0..5 V
    virtual int cable_version_major() const { return 0; }
    virtual int cable_version_minor() const { return 0; }
    virtual void reset_poll() {}
    virtual void set_reset_check_enabled(bool) {}
    // The cable's background clock divider (clock = 100 MHz / (divider + 1)).
    virtual std::uint16_t clock_divider() const { return 0; }
    virtual void set_clock_divider(std::uint16_t) {}
    // The device behind the link answers at once (the simulator in this process): waits that
    // give a real cable or target time to settle are left out, and polls need no rest.
    virtual bool answers_at_once() const { return false; }

    // ---- raw cable bytes (the _SEND8 and _12R service commands) ----
    // One byte of a command; the last byte sends it and gives the cable `timeout_ms`.
    virtual void send_cable_byte(std::uint8_t) {}
    virtual void send_cable_last_byte(std::uint8_t, std::uint32_t /*timeout_ms*/) {}
    // The next 16-bit reply word of the command just sent.
    virtual std::uint16_t receive_cable_word() { return 0; }
    // The command went through (no reconnection is tried); afterwards the link is ready for
    // the next command either way.
    virtual bool cable_transfer_ok() { return link_good(); }
};

}  // namespace varnok::hcs08
