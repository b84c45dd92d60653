#pragma once
// What the HCS08 core offers beyond the target operation table: the step that does not wait
// for its halt, all five registers in one write, the background debug controller's clock
// (SYNC measurement, its switch to the bus clock), security, the oscillator trim searches,
// and the connection variants of the debugger and the programmers.
#include <cstdint>
#include <span>

#include "probe/hcs08/hcs08_register_numbers.h"
#include "probe/interface/connection_dialog_runner.h"

namespace varnok::hcs08::bdm {

class Hcs08Extension {
public:
    virtual ~Hcs08Extension() = default;

    // ---- run control ----
    // TRACE1 alone: the caller polls for the halt itself.
    virtual void start_step() = 0;
    // All registers (as the table numbers them) in the controller's one write of all five.
    virtual bool write_all_registers(std::span<const std::uint32_t> values) = 0;
    // GO and TRACE1 measure the clock again afterwards (the debugger's command set does it
    // itself and switches this off).
    virtual void set_resync_after_go(bool on) = 0;

    // ---- the controller's clock ----
    // SYNC with a wait of `ms` before it, the cable's divider set from the result; true when
    // the measurement gave a frequency.
    virtual bool set_clock(std::int32_t ms) = 0;
    // The frequency SYNC measures (once more after a failed try); 0 when there is none.
    virtual std::int32_t measure_bdc_clock_retry(std::int32_t ms) = 0;
    // The frequency of the last measurement (Hz; 0 when it failed).
    virtual std::int32_t bdc_frequency() const = 0;
    // Whether the last measurement found the controller's clock (the part answers).
    virtual bool clock_sync_ok() const = 0;
    // The controller enabled and on the clock source the settings ask for.
    virtual bool enable_bdc() = 0;
    // The bus clock (CLKSW) rather than the alternate clock.
    virtual void set_use_bus_clock(bool on) = 0;
    // The wait before each SYNC of a connect, re-measure and background entry (ms).
    virtual void set_sync_ms(std::int32_t ms) = 0;

    // ---- security ----
    virtual bool target_is_secured() = 0;
    // The part may have changed its security (a flash command ran, it was reset or run): the
    // next question reads it again.
    virtual void security_stale() = 0;

    // ---- oscillator trims ----
    // The cable's trim search on the 8-bit trim register at `trim_address` for `target_hz`;
    // true when the found value brings the clock within the limits.
    virtual bool trim_search_8bit(std::uint16_t trim_address, std::int32_t target_hz, std::uint8_t& trim) = 0;
    // The same for a 9-bit trim (the fine-trim bit in the control register).
    virtual bool trim_search_9bit(std::uint16_t trim_address, std::uint16_t control_address, std::uint8_t ftrim_mask,
                                  std::int32_t target_hz, std::uint16_t& trim) = 0;

    // ---- connection ----
    // The debugger's first contact whatever the build: the cable identified afresh, the target
    // reset into background (power cycled where the options allow), the PC from the reset
    // vector, the breakpoint register's self test.
    virtual bool connect_with_reset() = 0;
    // The programmers' contact after a port opened: identify, reset, registers and PC.
    virtual bool init_interface_after_open() = 0;
    // Active background mode on the bus clock, resetting where it was lost; true when the
    // cable's self test passes.
    virtual bool ensure_active_background() = 0;
    // The programmers' connect: init_interface_after_open, and the connection dialog until a
    // port connects when the target does not answer.
    virtual void connect_target(ConnectionDialogRunner& dialog, PortOpener& opener) = 0;
    virtual void programmer_connect_dialog_loop(ConnectionDialogRunner& dialog, PortOpener& opener) = 0;
    // The extra wait after a reset (ms).
    virtual void set_reset_delay(std::uint16_t ms) = 0;
};

} // namespace varnok::hcs08::bdm
