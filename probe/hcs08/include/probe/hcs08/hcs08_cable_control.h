#pragma once
// The cable under an HCS08 target, as the programs above the probes see it: who it is (its
// firmware version and model, identified afresh on request), its own commands (target
// voltage, the reset flag, the background line, power, the shift-clock divider) and the
// settings the builds give it. Raw command bytes go through Hcs08RawCommands.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "probe/interface/connection_settings.h"
#include "probe/interface/firmware_update.h"

namespace varnok::hcs08::bdm {

struct CableIdentity {
    std::uint8_t cable_version_major = 0;
    std::uint8_t cable_version_minor = 0;
    std::string cable_version_text = "   ";
    bool cable_block_capable = false;
    bool firmware_check_pending = true;
    bool reset_check_enabled = false;
    std::int32_t ncl08_sync_value = 125;
    std::uint8_t cable_wake_data = 0xAA;
    // Major x 100 + minor.
    int version_number() const { return cable_version_major * 100 + cable_version_minor; }
};

struct PowerSettings {
    bool use_relays = true;          // USE_VORTRAPRO_RELAYS
    bool power_off_on_exit = false;  // VortraPro_poweroffonexit
    std::uint8_t supply_code = 255;  // VortraPro_currentvoltage
    std::uint32_t power_down_delay_ms = 250;
    std::uint32_t power_up_delay_ms = 250;
};

// The power options the connection settings keep (out-of-range values clamped).
PowerSettings power_settings(const ConnectionSettings& settings);

// The firmware image check that identification starts (the firmware update decides).
using FirmwareCheckRequest = varnok::FirmwareCheckRequest;

class Hcs08CableControl {
public:
    virtual ~Hcs08CableControl() = default;

    // ---- identity ----
    // Identify the cable on the open link (version, block transfers, the firmware check once
    // per run) and send it the divider in force.
    virtual void detect_interface() = 0;
    virtual const CableIdentity& identity() const = 0;
    virtual bool high_speed_cable() const = 0;
    virtual bool mini_cable() const = 0;
    virtual std::string cable_device_name() const = 0;
    // Called once per run with the version identification found (the firmware update).
    virtual void set_firmware_check(std::function<void(const FirmwareCheckRequest&)> check) = 0;
    // Identification sends the evaluation-board escape (7, 47) to the boards that need it;
    // the library's build never sends it.
    virtual void set_eval_board_escape(bool on) = 0;

    // ---- the cable's own commands ----
    virtual std::uint8_t cable_read_target_voltage() = 0;
    virtual void cable_line_low() = 0;
    virtual void cable_line_release() = 0;
    // 0: no reset seen (or no target power), 1: a reset was seen and the flag cleared, 2: the
    // reset line is held.
    virtual int cable_check_reset() = 0;
    // The reset check between commands, when it is switched on.
    virtual void cable_poll_reset() = 0;
    virtual void set_reset_check_enabled(bool on) = 0;

    // ---- power ----
    virtual const PowerSettings& power() const = 0;
    virtual void set_power(const PowerSettings& power) = 0;
    virtual void cable_power_on(std::uint8_t supply_code) = 0;
    virtual void cable_power_off() = 0;
    // The power switched off where the settings ask for it at the end of a session.
    virtual void target_power_off_at_exit() = 0;

    // ---- the shift-clock divider (IO_DELAY_CNT) ----
    virtual std::uint16_t io_delay_count() const = 0;
    virtual void set_io_delay_count(std::uint16_t count) = 0;
    // Sends the divider to the cable; true when the link answered.
    virtual bool cable_set_io_delay() = 0;

    // ---- the NCL08 adapter (script programmer options) ----
    virtual void set_ncl08_mode(bool on) = 0;
    virtual void set_ncl08_sync_value(std::int32_t value) = 0;
};

} // namespace varnok::hcs08::bdm
