#include "probe/interface/connection_settings.h"

#include <algorithm>

#include "platform/ini_file.h"
#include "base/kstring.h"
#include "probe/interface/port_list.h"

namespace varnok {

IniSettingsStore::IniSettingsStore(std::filesystem::path file, std::function<void(std::string_view)> status)
    : file_(std::move(file)), status_(std::move(status)) {}

std::int32_t IniSettingsStore::read_int(std::string_view section, std::string_view key, std::int32_t def) {
    if (held_) return held_->read_int(section, key, def);
    return IniFile::load(file_).read_int(section, key, def);
}

std::string IniSettingsStore::read_string(std::string_view section, std::string_view key, std::string_view def) {
    if (held_) return held_->read_string(section, key, def);
    return IniFile::load(file_).read_string(section, key, def);
}

void IniSettingsStore::write_int(std::string_view section, std::string_view key, std::int32_t value) {
    write_string(section, key, std::to_string(value));
}

void IniSettingsStore::write_string(std::string_view section, std::string_view key, std::string_view value) {
    if (held_) {
        held_->write_string(upper_case(section), upper_case(key), value);
        held_changed_ = true;
        return;
    }
    IniFile ini = IniFile::load(file_);
    ini.write_string(upper_case(section), upper_case(key), value);
    std::string error;
    if (!ini.save(&error) && status_) status_("Cannot write " + file_.string() + " - " + error);
}

void IniSettingsStore::hold() {
    if (held_) return;
    held_ = IniFile::load(file_);
    held_changed_ = false;
}

void IniSettingsStore::release() {
    if (!held_) return;
    std::string error;
    if (held_changed_ && !held_->save(&error) && status_) status_("Cannot write " + file_.string() + " - " + error);
    held_.reset();
    held_changed_ = false;
}

std::uint8_t scan_mask_for_selection(InterfaceSelection selection, bool dialog_exists) {
    return dialog_exists ? interface_selection_info(selection).mask : scan_mask::no_dialog;
}

InterfaceKind port_transport_for_selection(InterfaceSelection selection, bool dialog_exists) {
    return dialog_exists ? interface_selection_info(selection).transport : InterfaceKind::parallel;
}

ConnectionSettings cfz_programmer_settings(std::string_view caption_prefix) {
    ConnectionSettings s;
    s.flavour = ConnectionFlavour::cfz_programmer;
    s.caption_prefix = std::string(caption_prefix);
    s.cpu_list = {std::string(kColdFireCpuAutodetect)};
    return s;
}

std::uint16_t InterfaceSpeeds::for_kind(InterfaceKind kind) const {
    switch (kind) {
    case InterfaceKind::parallel: return pci;
    case InterfaceKind::usb_cable: return usb;
    case InterfaceKind::programmer: return programmer;
    }
    return 0;
}

InterfaceSpeeds interface_speeds_for_index(std::uint16_t index, bool programmer_floors) {
    if (!programmer_floors) return {index, index, index};
    return {std::max<std::uint16_t>(index, 10), std::max<std::uint16_t>(index, 1), std::max<std::uint16_t>(index, 15)};
}

namespace {

bool cfz(const ConnectionSettings& s) { return s.flavour == ConnectionFlavour::cfz_programmer; }

// The speed the PCI card's entry of the port list gets for a speed index.
std::uint16_t pci_card_speed(const ConnectionSettings& s, std::int32_t index) {
    const auto i = static_cast<std::uint16_t>(std::clamp(index, 0, 0xFFFF));
    return interface_speeds_for_index(i, cfz(s)).pci;
}

} // namespace

std::uint16_t get_pci_delay(const ConnectionSettings& s) {
    if (cfz(s)) return static_cast<std::uint16_t>(std::clamp(s.pci_delay, 0, 0xFFFF));
    const InterfaceKind t = port_transport_for_selection(s.selection);
    if (t != InterfaceKind::parallel && t != InterfaceKind::programmer) return 0;
    return static_cast<std::uint16_t>(std::clamp(s.pci_delay, 0, 0xFFFF));
}

void set_pci_delay(ConnectionSettings& s, std::int32_t value) {
    const InterfaceKind t = port_transport_for_selection(s.selection);
    if (cfz(s) || t == InterfaceKind::parallel || t == InterfaceKind::programmer) s.pci_delay = value;
}

void select_cpu_target_type(ConnectionSettings& s, std::int32_t index) {
    s.cpu_target_type = index < 0 || index >= static_cast<std::int32_t>(s.cpu_list.size()) ? 0 : index;
}

void load_connection_settings(SettingsStore& d, ConnectionSettings& s, PortList* ports) {
    s.io_delay_cnt = d.read_int("STARTUP", "IO_DELAY_CNT", 0);
    if (!cfz(s)) s.show_hstep_assembly_details = d.read_int("STARTUP12", "show_hstep_assembly_details", 0) != 0;
    s.pci_delay = d.read_int("STARTUP", "PCI_DELAY", 2);
    if (ports) ports->reapply_pci_card_speed(pci_card_speed(s, s.pci_delay));
    s.reset_delay = d.read_int("STARTUP", "RESET_DELAY", s.reset_delay);
    const std::int32_t port = d.read_int("STARTUP", "PORT", 1);
    s.port = static_cast<PortNumber>(std::clamp(port, 0, 0xFFFF));
    const std::int32_t selection = d.read_int("STARTUP", "interface_selection", 1);
    // A value that is no item of the interface box falls back to the default, USB cables.
    s.selection = interface_selection_from_index(selection).value_or(InterfaceSelection::usb_cable);
    s.ip = d.read_string("PORT", "IP", s.ip);
    if (ports && s.port >= 60 && s.port <= 99) ports->add_ip_to_port_list(s.ip, s.port, false);
    s.show_dialog = d.read_int("STARTUP", "SHOWDIALOG", 1) == 1;
    if (cfz(s)) {
        if (s.io_delay_cnt > kMaxIoDelayCount) s.io_delay_cnt = kMaxIoDelayCount;
        select_cpu_target_type(s, d.read_int("STARTUP", "CPUTARGETTYPE", 0));
        return;
    }
    if (d.read_int("VNKDEBUG", "NOCONNECTIONGDLG", 0) == 1) s.show_dialog = false;
    s.io_delay_set = d.read_int("STARTUP", "IO_DELAY_SET", s.io_delay_set);
    s.use_relays = d.read_int("STARTUP", "USE_VORTRAPRO_RELAYS", s.use_relays);
    s.power_off_on_exit = d.read_int("STARTUP", "VortraPro_poweroffonexit", s.power_off_on_exit);
    s.current_voltage = d.read_int("STARTUP", "VortraPro_currentvoltage", s.current_voltage);
    s.power_down_delay = d.read_int("STARTUP", "VortraPro_PowerDownDelay", s.power_down_delay);
    s.power_up_delay = d.read_int("STARTUP", "VortraPro_PowerUpDelay", s.power_up_delay);
    if (s.io_delay_cnt > kMaxIoDelayCount) s.io_delay_cnt = kMaxIoDelayCount;
    select_cpu_target_type(s, d.read_int("STARTUP", "CPUTARGETTYPE", 0));
}

void save_connection_settings(SettingsStore& d, const ConnectionSettings& s, PortNumber open_port,
                              std::string_view open_ip) {
    if (!cfz(s)) d.write_int("STARTUP12", "show_hstep_assembly_details", s.show_hstep_assembly_details ? 1 : 0);
    d.write_int("STARTUP", "CPUTARGETTYPE", s.cpu_target_type);
    if (!cfz(s)) {
        d.write_int("STARTUP", "IO_DELAY_SET", s.io_delay_set);
        d.write_int("STARTUP", "USE_VORTRAPRO_RELAYS", s.use_relays);
        d.write_int("STARTUP", "VortraPro_poweroffonexit", s.power_off_on_exit);
        d.write_int("STARTUP", "VortraPro_currentvoltage", s.current_voltage);
        d.write_int("STARTUP", "VortraPro_PowerDownDelay", s.power_down_delay);
        d.write_int("STARTUP", "VortraPro_PowerUpDelay", s.power_up_delay);
    }
    d.write_int("STARTUP", "IO_DELAY_CNT", s.io_delay_cnt);
    d.write_int("STARTUP", "PCI_DELAY", s.pci_delay);
    d.write_int("STARTUP", "RESET_DELAY", s.reset_delay);
    // After a failed open the open port is 0; the user's choice is kept rather than lost.
    d.write_int("STARTUP", "PORT", open_port != 0 ? open_port : s.port);
    d.write_int("STARTUP", "interface_selection", static_cast<std::int32_t>(s.selection));
    d.write_string("PORT", "IP", open_ip.empty() ? std::string_view(s.ip) : open_ip);
    d.write_int("STARTUP", "SHOWDIALOG", s.show_dialog ? 1 : 0);
}

void apply_connection_overrides(ConnectionSettings& s, const ConnectionOverrides& o, PortList& ports) {
    if (o.io_delay_cnt) {
        s.io_delay_cnt = std::min(*o.io_delay_cnt, kMaxIoDelayCount);
        s.io_delay_given = true;
    }
    if (o.reset_delay) s.reset_delay = *o.reset_delay;
    if (o.pci_delay) {
        s.pci_delay = *o.pci_delay;
        ports.reapply_pci_card_speed(pci_card_speed(s, *o.pci_delay));
    }
    if (o.port) s.port = *o.port;
    if (o.lpt_address) {
        ports.set_command_line_lpt_address(*o.lpt_address);
        ports.mark_unscanned();
        ports.scan_interfaces();
        for (int n = 1; n <= 3; ++n)
            if (ports.port_address(n) == *o.lpt_address) s.port = static_cast<PortNumber>(n);
    }
}

} // namespace varnok
