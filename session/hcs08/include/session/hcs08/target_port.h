#pragma once
// What the HCS08 target command set needs of the background-debug link: memory, registers,
// the BDC status and control register, run control and the connection. The packet layer
// implements it over a cable (or the simulated cable); tests use a small in-memory target.
//
// Like the packet layer itself, no operation reports a failed transfer: a link that stays
// down surfaces as a CommandException (the connection dialog's Cancel), which the commands
// let pass after putting the target memory back where they can.
#include <cstdint>
#include <optional>
#include <span>

#include "cpu/hcs08/debug_module.h"
#include "cpu/hcs08/registers.h"

namespace varnok::hcs08 {

// A byte read the target reported unreadable.
inline constexpr std::uint16_t kReadFailed = 0x100;

// BDCSCR bits.
namespace bdcscr {
inline constexpr std::uint8_t kEnbdm = 0x80;
inline constexpr std::uint8_t kBdmact = 0x40;
inline constexpr std::uint8_t kBkpten = 0x20;
inline constexpr std::uint8_t kFts = 0x10;
inline constexpr std::uint8_t kClksw = 0x08;
inline constexpr std::uint8_t kWs = 0x04;  // stop or wait mode
}  // namespace bdcscr

class Hcs08TargetPort : public BackgroundDebugPort {
public:
    // ---- memory (16-bit addresses; higher bits are dropped) ----
    // 0..255, or kReadFailed when the target reported the byte unreadable.
    virtual std::uint16_t read_byte(std::uint16_t address) = 0;
    // Fills `out` from `address` upward (wrapping at 0xFFFF); false when the block could not
    // be read (the caller then falls back to single bytes).
    virtual bool read_block(std::uint16_t address, std::span<std::uint8_t> out) = 0;
    virtual void write_byte(std::uint16_t address, std::uint8_t value) = 0;
    virtual void write_block(std::uint16_t address, std::span<const std::uint8_t> data);
    // Big-endian, high byte at the lower address; nothing when a byte was unreadable.
    virtual std::optional<std::uint16_t> read_word(std::uint16_t address);
    virtual std::optional<std::uint32_t> read_long(std::uint16_t address);
    virtual void write_word(std::uint16_t address, std::uint16_t value);
    virtual void write_long(std::uint16_t address, std::uint32_t value);

    // ---- CPU registers (only while in active background) ----
    // False when the target is not in background and the registers could not be read.
    virtual bool read_registers(TMCURegisters& regs) = 0;
    virtual void write_registers(const TMCURegisters& regs) = 0;
    virtual void write_pc_sp(const TMCURegisters& regs) = 0;

    // ---- run control ----
    virtual void go() = 0;         // GO
    virtual void trace_one() = 0;  // TRACE1
    // BDMACT is set (the target stopped).
    virtual bool target_halted() = 0;
    // BACKGROUND, then wait a bounded time for BDMACT; false when it did not come.
    virtual bool enter_background() = 0;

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
    virtual void enable_bdc() = 0;
    // Interface detection, reset into background, speed, registers (the full connect).
    virtual bool connect_target() = 0;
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

    // ---- the debug module's raw access, mapped onto the operations above ----
    std::uint8_t read_byte_raw(std::uint16_t address) override;
    void write_byte_raw(std::uint16_t address, std::uint8_t value) override;
    std::uint16_t read_word_raw(std::uint16_t address) override;
    void write_word_raw(std::uint16_t address, std::uint16_t value) override;
};

}  // namespace varnok::hcs08
