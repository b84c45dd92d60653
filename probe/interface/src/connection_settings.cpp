/*
 * Carries a session's connection choices between an INI file, the per-flavour tables of interface
 * items and the port list. The store works on single keys, either straight against the file or on
 * a copy kept between hold and release. Loading fills a settings structure whose flavour must
 * already be set, because the flavour decides which keys are read and how interface items are
 * numbered; saving uses matching flavour tests. Overrides are laid over the structure afterwards,
 * and a changed PCI speed is passed on to the port list.
 */
#include "probe/interface/connection_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/ini_file.h"
#include "base/kstring.h"
#include "probe/interface/port_list.h"

namespace varnok {

IniSettingsStore::IniSettingsStore(std::filesystem::path file, std::function<void(std::string_view)> status)
    : file_(std::move(file)), status_(std::move(status)) {}

// Without a held copy each read loads the file again and so sees outside edits; with one, it sees
// the writes not yet saved instead.
std::int32_t IniSettingsStore::read_int(std::string_view section, std::string_view key, std::int32_t def) {
    if (held_) return held_->read_int(section, key, def);
    return IniFile::load(file_).read_int(section, key, def);
}

std::string IniSettingsStore::read_string(std::string_view section, std::string_view key, std::string_view def) {
    if (held_) return held_->read_string(section, key, def);
    return IniFile::load(file_).read_string(section, key, def);
}

// Goes through write_string so that the held copy and the upper-casing of names are handled in one
// place.
void IniSettingsStore::write_int(std::string_view section, std::string_view key, std::int32_t value) {
    write_string(section, key, std::to_string(value));
}

void IniSettingsStore::write_string(std::string_view section, std::string_view key, std::string_view value) {
    if (held_) {
        held_->write_string(upper_case(section), upper_case(key), value);
        held_changed_ = true;
        return;
    }
    // The change is made on a fresh load, so the save starts from the file's present content and
    // not from an earlier read.
    IniFile ini = IniFile::load(file_);
    ini.write_string(upper_case(section), upper_case(key), value);
    std::string error;
    // A failed save is not returned or thrown; it is reported through the status callback, if one
    // was given.
    if (!ini.save(&error) && status_) status_("Cannot write " + file_.string() + " - " + error);
}

// Holds do not nest: a second call keeps the copy and its pending writes, and a single release
// ends them all.
void IniSettingsStore::hold() {
    if (held_) return;
    held_ = IniFile::load(file_);
    held_changed_ = false;
}

void IniSettingsStore::release() {
    if (!held_) return;
    std::string error;
    // The file is written only if something changed during the hold. The copy is dropped
    // afterwards whether or not the save worked.
    if (held_changed_ && !held_->save(&error) && status_) status_("Cannot write " + file_.string() + " - " + error);
    held_.reset();
    held_changed_ = false;
}

DialogFamily dialog_family(ConnectionFlavour f) {
    switch (f) {
    case ConnectionFlavour::standard: return DialogFamily::hcs08;
    case ConnectionFlavour::cfv1_debugger:
    case ConnectionFlavour::cfv1_programmer: return DialogFamily::cfv1;
    case ConnectionFlavour::cfz_programmer:
    case ConnectionFlavour::cfv234_debugger: return DialogFamily::cfv234;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each case it
    // lists.
    return DialogFamily::hcs08;
}

bool coldfire_flavour(ConnectionFlavour f) { return f != ConnectionFlavour::standard; }

bool cfv1_flavour(ConnectionFlavour f) { return dialog_family(f) == DialogFamily::cfv1; }

const std::vector<InterfaceItem>& interface_items_for(ConnectionFlavour f) { return interface_items(dialog_family(f)); }

// A selection the flavour's dialog does not offer gives 0, which is also the index of the first
// item, so callers cannot tell the two apart.
int interface_item_index(ConnectionFlavour f, InterfaceSelection s) {
    const auto& items = interface_items_for(f);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].selection == s) return static_cast<int>(i);
    return 0;
}

std::optional<InterfaceSelection> interface_selection_at(ConnectionFlavour f, std::int32_t index) {
    const auto& items = interface_items_for(f);
    // The negative test must come before the cast to an unsigned size, where -1 would turn into a
    // huge index.
    if (index < 0 || index >= static_cast<std::int32_t>(items.size())) return std::nullopt;
    return items[static_cast<std::size_t>(index)].selection;
}

namespace {
// Gives null when the dialog has no such item; both callers then use their own fallback.
const InterfaceItem* item_of(ConnectionFlavour f, InterfaceSelection s) {
    for (const InterfaceItem& item : interface_items_for(f))
        if (item.selection == s) return &item;
    return nullptr;
}
} // namespace

// The fallback takes the first entry of the cable table, so that table must never be empty.
const CableKind& selection_kind(ConnectionFlavour f, InterfaceSelection selection) {
    const InterfaceItem* item = item_of(f, selection);
    // No item of this dialog: the parallel classes only, as an index outside the list gives.
    return item ? *item->kind : cable_kinds().front();
}

std::uint8_t scan_mask_for_selection(InterfaceSelection selection, bool dialog_exists) {
    return dialog_exists ? scan_mask_for_selection(ConnectionFlavour::standard, selection) : scan_mask_without_dialog();
}

InterfaceKind port_transport_for_selection(InterfaceSelection selection, bool dialog_exists) {
    return dialog_exists ? port_transport_for_selection(ConnectionFlavour::standard, selection)
                         : cable_kinds().front().link;
}

// An item's own mask comes first; the scan bit of the cable kind is used only when the dialog
// lacks the selection.
std::uint8_t scan_mask_for_selection(ConnectionFlavour f, InterfaceSelection selection) {
    const InterfaceItem* item = item_of(f, selection);
    return item ? item->mask : selection_kind(f, selection).scan_bit;
}

InterfaceKind port_transport_for_selection(ConnectionFlavour f, InterfaceSelection selection) {
    return selection_kind(f, selection).link;
}

ConnectionSettings settings_for(ConnectionFlavour f) {
    ConnectionSettings s;
    s.flavour = f;
    // ColdFire flavours start with a one-entry CPU list, so until the list grows every target type
    // index resolves to 0.
    if (coldfire_flavour(f)) s.cpu_list = {std::string(kColdFireCpuAutodetect)};
    return s;
}

ConnectionSettings cfz_programmer_settings(std::string_view caption_prefix) {
    ConnectionSettings s = settings_for(ConnectionFlavour::cfz_programmer);
    s.caption_prefix = std::string(caption_prefix);
    return s;
}

std::uint16_t InterfaceSpeeds::for_kind(InterfaceKind kind) const { return speed_of(*this, kind); }

// With the floors, index 2 gives 10, 2 and 15 in field order, and index 20 gives 20 for all three.
// Without them the index is used unchanged.
InterfaceSpeeds interface_speeds_for_index(std::uint16_t index, bool programmer_floors) {
    if (!programmer_floors) return {index, index, index};
    return {std::max<std::uint16_t>(index, 10), std::max<std::uint16_t>(index, 1), std::max<std::uint16_t>(index, 15)};
}

namespace {

// True for the programmer alone; the cfv234 debugger shares its dialog family but not its speed
// floors or its shorter set of keys.
bool cfz(const ConnectionSettings& s) { return s.flavour == ConnectionFlavour::cfz_programmer; }
bool cfv1(const ConnectionSettings& s) { return cfv1_flavour(s.flavour); }
// The HCS08 builds keep a speed index only for the parallel and programmer transports; the
// ColdFire builds hand it to every interface.
bool speed_for_every_interface(const ConnectionSettings& s) { return coldfire_flavour(s.flavour); }
// Only the HCS08 and ColdFire V1 builds carry the stand-alone programmer's power options.
bool power_keys(const ConnectionSettings& s) { return s.flavour == ConnectionFlavour::standard || cfv1(s); }

// Rounds instead of truncating, since 0.29 * 100.0 falls just below 29 in binary floating point.
// The product has to fit 32 bits, which limits the frequency to about 21.4 million.
std::int32_t trim_times_100(double hz) { return static_cast<std::int32_t>(std::lround(hz * 100.0)); }

// The HCS08 builds' chosen interface takes the speed index.
bool speed_index_applies(const ConnectionSettings& s) {
    // Looking in the standard table is enough, because both callers test for the ColdFire flavours
    // first.
    return selection_kind(ConnectionFlavour::standard, s.selection).speed_index;
}

// The speed the PCI card's entry of the port list gets for a speed index.
std::uint16_t pci_card_speed(const ConnectionSettings& s, std::int32_t index) {
    // Clamping before narrowing keeps the ends in order: 70000 becomes 65535 instead of wrapping
    // to 4464, and -1 becomes 0.
    const auto i = static_cast<std::uint16_t>(std::clamp(index, 0, 0xFFFF));
    return interface_speeds_for_index(i, cfz(s)).pci;
}

} // namespace

// Reports 0 while the chosen interface takes no speed index, but leaves the stored value alone, so
// it shows again once a fitting interface is selected.
std::uint16_t get_pci_delay(const ConnectionSettings& s) {
    if (!speed_for_every_interface(s) && !speed_index_applies(s)) return 0;
    return static_cast<std::uint16_t>(std::clamp(s.pci_delay, 0, 0xFFFF));
}

// The value is dropped when no speed index applies. It is stored unclamped; the range is enforced
// where it is read.
void set_pci_delay(ConnectionSettings& s, std::int32_t value) {
    if (speed_for_every_interface(s) || speed_index_applies(s)) s.pci_delay = value;
}

// Any index outside the CPU list falls back to 0, also when the list is empty, so the list must be
// filled before this is called.
void select_cpu_target_type(ConnectionSettings& s, std::int32_t index) {
    s.cpu_target_type = index < 0 || index >= static_cast<std::int32_t>(s.cpu_list.size()) ? 0 : index;
}

void load_connection_settings(SettingsStore& d, ConnectionSettings& s, PortList* ports) {
    s.io_delay_cnt = d.read_int("STARTUP", "IO_DELAY_CNT", 0);
    // The ColdFire programmers keep no source-step option.
    if (!cfz(s) && s.flavour != ConnectionFlavour::cfv1_programmer)
        s.show_hstep_assembly_details = d.read_int("STARTUP12", "show_hstep_assembly_details", 0) != 0;
    // This default is fixed at 2, whereas keys such as RESET_DELAY fall back to the value already
    // in the structure.
    s.pci_delay = d.read_int("STARTUP", "PCI_DELAY", 2);
    if (ports) ports->reapply_pci_card_speed(pci_card_speed(s, s.pci_delay));
    s.reset_delay = d.read_int("STARTUP", "RESET_DELAY", s.reset_delay);
    const std::int32_t port = d.read_int("STARTUP", "PORT", 1);
    s.port = static_cast<PortNumber>(std::clamp(port, 0, 0xFFFF));
    // Each flavour numbers its own interface items; the default is the USB cable's item.
    const std::int32_t selection = d.read_int("STARTUP", "interface_selection",
                                              interface_item_index(s.flavour, InterfaceSelection::usb_cable));
    // A value that is no item of the interface box falls back to the default, USB cables.
    s.selection = interface_selection_at(s.flavour, selection).value_or(InterfaceSelection::usb_cable);
    s.ip = d.read_string("PORT", "IP", s.ip);
    // Needs the port and the address read above: the address joins the port list only if the
    // stored port's cable kind works with one.
    const CableKind* stored = cable_kind_of_port(s.port);
    if (ports && stored && stored->needs_address) ports->add_ip_to_port_list(s.ip, s.port, false);
    s.show_dialog = d.read_int("STARTUP", "SHOWDIALOG", 1) == 1;
    // This programmer stops here, so the dialog switch, trim and power keys below do not affect
    // it. Each way out caps the I/O delay and resolves the CPU type itself.
    if (cfz(s)) {
        if (s.io_delay_cnt > kMaxIoDelayCount) s.io_delay_cnt = kMaxIoDelayCount;
        select_cpu_target_type(s, d.read_int("STARTUP", "CPUTARGETTYPE", 0));
        return;
    }
    // Read after SHOWDIALOG so that it wins; it can only turn the dialog off.
    if (d.read_int("VNKDEBUG", "NOCONNECTIONGDLG", 0) == 1) s.show_dialog = false;
    if (cfv1(s)) {
        s.erase_allowed = d.read_int("STARTUP", "check_and_fix_if_secure_enable_flag", s.erase_allowed ? 1 : 0) != 0;
        // The file keeps the frequency in hundredths as an integer: 3125000 is read as 31250.0.
        s.trim_reference_hz =
            d.read_int("STARTUP", "trim_reference_target_newvalue", trim_times_100(s.trim_reference_hz)) / 100.0;
        s.trim_override = d.read_int("STARTUP", "trim_reference_target_override", s.trim_override ? 1 : 0) != 0;
    }
    // Only the cfv234 debugger leaves here, as the other flavours have power keys or have returned
    // already.
    if (!power_keys(s)) {
        if (s.io_delay_cnt > kMaxIoDelayCount) s.io_delay_cnt = kMaxIoDelayCount;
        select_cpu_target_type(s, d.read_int("STARTUP", "CPUTARGETTYPE", 0));
        return;
    }
    s.io_delay_set = d.read_int("STARTUP", "IO_DELAY_SET", s.io_delay_set);
    s.use_relays = d.read_int("STARTUP", "USE_VORTRAPRO_RELAYS", s.use_relays);
    s.power_off_on_exit = d.read_int("STARTUP", "VortraPro_poweroffonexit", s.power_off_on_exit);
    s.current_voltage = d.read_int("STARTUP", "VortraPro_currentvoltage", s.current_voltage);
    s.power_down_delay = d.read_int("STARTUP", "VortraPro_PowerDownDelay", s.power_down_delay);
    s.power_up_delay = d.read_int("STARTUP", "VortraPro_PowerUpDelay", s.power_up_delay);
    if (s.io_delay_cnt > kMaxIoDelayCount) s.io_delay_cnt = kMaxIoDelayCount;
    select_cpu_target_type(s, d.read_int("STARTUP", "CPUTARGETTYPE", 0));
}

// On an unheld INI store every write below loads and saves the whole file; a hold around the call
// turns that into one save.
void save_connection_settings(SettingsStore& d, const ConnectionSettings& s, PortNumber open_port,
                              std::string_view open_ip) {
    if (!cfz(s) && s.flavour != ConnectionFlavour::cfv1_programmer)
        d.write_int("STARTUP12", "show_hstep_assembly_details", s.show_hstep_assembly_details ? 1 : 0);
    d.write_int("STARTUP", "CPUTARGETTYPE", s.cpu_target_type);
    if (cfv1(s)) {
        d.write_int("STARTUP", "check_and_fix_if_secure_enable_flag", s.erase_allowed ? 1 : 0);
        d.write_int("STARTUP", "trim_reference_target_newvalue", trim_times_100(s.trim_reference_hz));
        d.write_int("STARTUP", "trim_reference_target_override", s.trim_override ? 1 : 0);
    }
    if (power_keys(s)) {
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
    // Stored as the flavour's own item index, so the number means something only to a reader of
    // the same flavour.
    d.write_int("STARTUP", "interface_selection", interface_item_index(s.flavour, s.selection));
    // The address of the open port takes precedence; an empty one keeps the user's setting.
    d.write_string("PORT", "IP", open_ip.empty() ? std::string_view(s.ip) : open_ip);
    d.write_int("STARTUP", "SHOWDIALOG", s.show_dialog ? 1 : 0);
}

// Only the overrides that are present change anything. Call it after loading, which would
// otherwise overwrite these values.
void apply_connection_overrides(ConnectionSettings& s, const ConnectionOverrides& o, PortList& ports) {
    if (o.io_delay_cnt) {
        // Only the upper limit is enforced, as when loading.
        s.io_delay_cnt = std::min(*o.io_delay_cnt, kMaxIoDelayCount);
        s.io_delay_given = true;
    }
    if (o.reset_delay) s.reset_delay = *o.reset_delay;
    if (o.pci_delay) {
        // Set directly and not through set_pci_delay, so it takes effect whatever interface is
        // selected.
        s.pci_delay = *o.pci_delay;
        ports.reapply_pci_card_speed(pci_card_speed(s, *o.pci_delay));
    }
    if (o.port) s.port = *o.port;
    if (o.lpt_address) {
        // The address has to be set and the list marked unscanned before the scan, so that the
        // port addresses compared below come from a scan that knows it.
        ports.set_command_line_lpt_address(*o.lpt_address);
        ports.mark_unscanned();
        ports.scan_interfaces();
        // A match replaces a port given explicitly above. If several ports carry the address the
        // highest number wins, and without a match the port stays as it was.
        for (int n = 1; n <= 3; ++n)
            if (ports.port_address(n) == *o.lpt_address) s.port = static_cast<PortNumber>(n);
    }
}

} // namespace varnok
