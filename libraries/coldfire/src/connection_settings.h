#pragma once
// The connection settings of the ColdFire V1 builds (`cf_load_connection_settings`,
// `cf_save_connection_settings`): exactly these keys, section STARTUP unless noted, loaded and
// saved in their fixed orders through a settings store (the host's routines or the file).
#include <cstdint>
#include <string>

#include "probe/interface/connection_settings.h"

namespace varnok {
class PortList;
}

namespace varnok::tavrin_cfz {

struct CfConnectionSettings {
    std::int32_t io_delay_cnt = 0;        // IO_DELAY_CNT, 0 to 4096
    std::int32_t pci_delay = 2;           // PCI_DELAY
    std::int32_t reset_delay = 0;         // RESET_DELAY, milliseconds
    std::int32_t port = 1;                // PORT
    std::int32_t interface_selection = 0; // interface_selection
    std::string ip;                       // [PORT] IP
    bool show_dialog = true;              // SHOWDIALOG; [VNKDEBUG] NOCONNECTIONGDLG=1 clears it
    bool erase_allowed = true;            // check_and_fix_if_secure_enable_flag
    double trim_reference_hz = 31250.0;   // trim_reference_target_newvalue (stored x 100)
    bool trim_override = false;           // trim_reference_target_override
    std::int32_t io_delay_set = 0;        // IO_DELAY_SET
    std::int32_t use_relays = 1;          // USE_VORTRAPRO_RELAYS
    std::int32_t power_off_on_exit = 0;   // VortraPro_poweroffonexit
    std::int32_t current_voltage = 255;   // VortraPro_currentvoltage
    std::int32_t power_down_delay = 250;  // VortraPro_PowerDownDelay
    std::int32_t power_up_delay = 250;    // VortraPro_PowerUpDelay
    std::int32_t cpu_target_type = 0;     // CPUTARGETTYPE
};

// Keys absent from the store keep the values given (the "current value" defaults); `ports`
// (may be null) takes a stored Ethernet programmer's address when PORT is 60 to 99.
void cf_load_connection_settings(SettingsStore& store, CfConnectionSettings& s, PortList* ports);
void cf_save_connection_settings(SettingsStore& store, const CfConnectionSettings& s);

} // namespace varnok::tavrin_cfz
