/*
 * Moves the connection settings between a `CfConnectionSettings` and a key-value store, one key at
 * a time in a fixed order. Loading also passes the PCI delay and a stored Ethernet address on to
 * the port list when one is given, so it can change more than the struct. Saving only writes to
 * the store. Booleans travel as 0 or 1 and the trim reference as an integer in hundredths of a
 * hertz.
 */
#include "connection_settings.h"

#include <algorithm>
#include <cmath>

#include "probe/interface/port_list.h"

namespace varnok::tavrin_cfz {

namespace {

constexpr std::string_view kStartup = "STARTUP";

// Rounds instead of truncating, so a product that lands just below a whole number does not lose a
// hundredth; 31250.0 Hz is stored as 3125000.
std::int32_t trim_times_100(double hz) { return static_cast<std::int32_t>(std::lround(hz * 100.0)); }

} // namespace

// Some absent keys fall back to a fixed constant, such as 1 for `PORT`, whatever the struct held;
// others, such as `RESET_DELAY`, keep the struct's current value.
void cf_load_connection_settings(SettingsStore& d, CfConnectionSettings& s, PortList* ports) {
    s.io_delay_cnt = d.read_int(kStartup, "IO_DELAY_CNT", 0);
    s.pci_delay = d.read_int(kStartup, "PCI_DELAY", 2);
    if (ports)
        ports->reapply_pci_card_speed(static_cast<std::uint16_t>(std::clamp(s.pci_delay, 0, 0xFFFF)));
    s.reset_delay = d.read_int(kStartup, "RESET_DELAY", s.reset_delay);
    s.port = d.read_int(kStartup, "PORT", 1);
    s.interface_selection = d.read_int(kStartup, "interface_selection", 0);
    s.ip = d.read_string("PORT", "IP", s.ip);
    // Needs `s.ip`, so the address is read first. `n` is a separate variable because the port list
    // works with `PortNumber`, and `s.port` takes its value after the call.
    if (ports && s.port >= 60 && s.port <= 99) {
        PortNumber n = static_cast<PortNumber>(s.port);
        ports->add_ip_to_port_list(s.ip, n, true);
        s.port = n;
    }
    // Only exactly 1 turns the dialog on, whereas the flags below count any nonzero value as true.
    s.show_dialog = d.read_int(kStartup, "SHOWDIALOG", 1) == 1;
    // The debuggers' key: the same load routine serves them and the library.
    if (d.read_int("VNKDEBUG", "NOCONNECTIONGDLG", 0) == 1)
        s.show_dialog = false;
    s.erase_allowed = d.read_int(kStartup, "check_and_fix_if_secure_enable_flag", s.erase_allowed ? 1 : 0) != 0;
    // The default is scaled like a stored value because the division applies to both.
    s.trim_reference_hz =
        d.read_int(kStartup, "trim_reference_target_newvalue", trim_times_100(s.trim_reference_hz)) / 100.0;
    s.trim_override = d.read_int(kStartup, "trim_reference_target_override", s.trim_override ? 1 : 0) != 0;
    s.io_delay_set = d.read_int(kStartup, "IO_DELAY_SET", s.io_delay_set);
    s.use_relays = d.read_int(kStartup, "USE_VORTRAPRO_RELAYS", s.use_relays);
    s.power_off_on_exit = d.read_int(kStartup, "VortraPro_poweroffonexit", s.power_off_on_exit);
    s.current_voltage = d.read_int(kStartup, "VortraPro_currentvoltage", s.current_voltage);
    s.power_down_delay = d.read_int(kStartup, "VortraPro_PowerDownDelay", s.power_down_delay);
    s.power_up_delay = d.read_int(kStartup, "VortraPro_PowerUpDelay", s.power_up_delay);
    // Limits what was read at the top, so a stored -5 becomes 0 and a later save writes the
    // limited value.
    s.io_delay_cnt = std::clamp(s.io_delay_cnt, 0, kMaxIoDelayCount);
    s.cpu_target_type = d.read_int(kStartup, "CPUTARGETTYPE", 0);
}

void cf_save_connection_settings(SettingsStore& d, const CfConnectionSettings& s) {
    d.write_int(kStartup, "CPUTARGETTYPE", s.cpu_target_type);
    d.write_int(kStartup, "check_and_fix_if_secure_enable_flag", s.erase_allowed ? 1 : 0);
    d.write_int(kStartup, "trim_reference_target_newvalue", trim_times_100(s.trim_reference_hz));
    d.write_int(kStartup, "trim_reference_target_override", s.trim_override ? 1 : 0);
    d.write_int(kStartup, "IO_DELAY_SET", s.io_delay_set);
    d.write_int(kStartup, "USE_VORTRAPRO_RELAYS", s.use_relays);
    d.write_int(kStartup, "VortraPro_poweroffonexit", s.power_off_on_exit);
    d.write_int(kStartup, "VortraPro_currentvoltage", s.current_voltage);
    d.write_int(kStartup, "VortraPro_PowerDownDelay", s.power_down_delay);
    d.write_int(kStartup, "VortraPro_PowerUpDelay", s.power_up_delay);
    d.write_int(kStartup, "IO_DELAY_CNT", s.io_delay_cnt);
    d.write_int(kStartup, "PCI_DELAY", s.pci_delay);
    d.write_int(kStartup, "RESET_DELAY", s.reset_delay);
    d.write_int(kStartup, "PORT", s.port);
    d.write_int(kStartup, "interface_selection", s.interface_selection);
    d.write_string("PORT", "IP", s.ip);
    d.write_int(kStartup, "SHOWDIALOG", s.show_dialog ? 1 : 0);
}

} // namespace varnok::tavrin_cfz
