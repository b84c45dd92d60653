#pragma once
// The connection choices kept between runs in the desktop file: interface type, port,
// speeds, reset delay and the programmer's power options. Section and key names are written
// upper case, as the desktop file keeps them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"
#include "probe/interface/port_types.h"

namespace varnok {

class PortList;

// Where the settings live: the desktop file, one key at a time.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::int32_t read_int(std::string_view section, std::string_view key, std::int32_t def) = 0;
    virtual std::string read_string(std::string_view section, std::string_view key, std::string_view def) = 0;
    virtual void write_int(std::string_view section, std::string_view key, std::int32_t value) = 0;
    virtual void write_string(std::string_view section, std::string_view key, std::string_view value) = 0;
};

// A settings file read and written whole on every call (through a temporary file renamed
// into place). Write failures go to the status callback.
class IniSettingsStore final : public SettingsStore {
public:
    explicit IniSettingsStore(std::filesystem::path file, std::function<void(std::string_view)> status = {});
    std::int32_t read_int(std::string_view section, std::string_view key, std::int32_t def) override;
    std::string read_string(std::string_view section, std::string_view key, std::string_view def) override;
    void write_int(std::string_view section, std::string_view key, std::int32_t value) override;
    void write_string(std::string_view section, std::string_view key, std::string_view value) override;
    const std::filesystem::path& file() const { return file_; }
    // Calls until `release` work on one copy of the file, read once and written once at the
    // release when a write came: a group of keys costs one parse and one write, not one each.
    void hold();
    void release();

private:
    std::filesystem::path file_;
    std::function<void(std::string_view)> status_;
    std::optional<IniFile> held_;
    bool held_changed_ = false;
};

inline constexpr std::int32_t kMaxIoDelayCount = 4096;
inline constexpr std::string_view kCpuAutodetect = "HCS08 Processor - Autodetect";
inline constexpr std::string_view kColdFireCpuAutodetect = "ColdFire Processor - Autodetect";

// Whose settings these are. The ColdFire V2/V3/V4 programmers keep fewer keys (no STARTUP12,
// VNKDEBUG or power keys), apply the speed index to every interface, and show their own
// form of the connection dialog (caption prefix, MCU bus frequency, speed list). The
// ColdFire V1 builds list no parallel cable (item 0 is the USB cable) and keep the trim and
// secure-erase keys; the V2/V3/V4 debugger keeps neither power nor trim keys.
enum class ConnectionFlavour : std::uint8_t { standard, cfz_programmer, cfv1_debugger, cfv1_programmer, cfv234_debugger };

bool coldfire_flavour(ConnectionFlavour f);
bool cfv1_flavour(ConnectionFlavour f);
// Whose interface box the flavour shows.
DialogFamily dialog_family(ConnectionFlavour f);

// The items of the flavour's interface box: text, the port classes each lists and the class
// that leads it.
const std::vector<InterfaceItem>& interface_items_for(ConnectionFlavour f);
// The class that leads the selection's item; the parallel port's when the flavour does not
// list the selection.
const CableKind& selection_kind(ConnectionFlavour f, InterfaceSelection selection);
// The item index of a selection (0 when the flavour does not list it) and the selection of
// an item index (empty when the index is no item).
int interface_item_index(ConnectionFlavour f, InterfaceSelection s);
std::optional<InterfaceSelection> interface_selection_at(ConnectionFlavour f, std::int32_t index);

// The custom trim reference range of the ColdFire V1 parts, in Hz.
inline constexpr double kTrimReferenceMin = 31250.0;
inline constexpr double kTrimReferenceMax = 39060.0;
inline constexpr double kTrimReferenceDefault = 31250.0;

struct ConnectionSettings {
    std::int32_t io_delay_cnt = 0;
    bool io_delay_given = false;              // given on the command line (not stored)
    bool show_hstep_assembly_details = false;
    std::int32_t pci_delay = 2;
    std::int32_t reset_delay = 0;
    PortNumber port = 1;
    InterfaceSelection selection = InterfaceSelection::usb_cable;
    std::string ip;
    bool show_dialog = true;
    std::int32_t io_delay_set = 0;
    std::int32_t use_relays = 1;
    std::int32_t power_off_on_exit = 0;
    std::int32_t current_voltage = 255;       // 255 = 5 V, 128 = 3 V, 0 = 2 V
    std::int32_t power_down_delay = 250;
    std::int32_t power_up_delay = 250;
    std::int32_t cpu_target_type = 0;
    // The ColdFire V1 builds' unsecure-by-erase permission and custom trim reference.
    bool erase_allowed = true;                // check_and_fix_if_secure_enable_flag
    double trim_reference_hz = kTrimReferenceDefault;  // trim_reference_target_newvalue (x 100)
    bool trim_override = false;               // trim_reference_target_override
    // The CPU box: one entry in this program, shown cut to 59 characters.
    std::vector<std::string> cpu_list{std::string(kCpuAutodetect)};
    ConnectionFlavour flavour = ConnectionFlavour::standard;
    // The MCU bus frequency for programming and whether it was given (by FREQ on the command
    // line or in the dialog); not given: the programmer measures it. Not stored.
    std::uint32_t bus_frequency = 0;
    bool frequency_given = false;
    // The programmers' form of the dialog: the program's name before its caption. Not stored.
    std::string caption_prefix;
};

// The V2/V3/V4 programmer's settings: its flavour and CPU type list.
ConnectionSettings cfz_programmer_settings(std::string_view caption_prefix);
// Any flavour's settings with its defaults (the ColdFire ones with the ColdFire CPU line).
ConnectionSettings settings_for(ConnectionFlavour f);

// The shift speed each interface gets for one speed index. With the programmers' floors the
// PCI card gets at least 10, the stand-alone programmers at least 15, the USB cable at least 1.
struct InterfaceSpeeds {
    std::uint16_t pci = 0;
    std::uint16_t usb = 0;
    std::uint16_t programmer = 0;
    std::uint16_t for_kind(InterfaceKind kind) const;
};
InterfaceSpeeds interface_speeds_for_index(std::uint16_t index, bool programmer_floors);

// The dialog's scan mask and packet transport for a selection; without a connection dialog
// the mask is parallel, PCI and USB cables and the transport the parallel handshake.
std::uint8_t scan_mask_for_selection(InterfaceSelection selection, bool dialog_exists = true);
InterfaceKind port_transport_for_selection(InterfaceSelection selection, bool dialog_exists = true);
// The same for the flavour's own interface items.
std::uint8_t scan_mask_for_selection(ConnectionFlavour f, InterfaceSelection selection);
InterfaceKind port_transport_for_selection(ConnectionFlavour f, InterfaceSelection selection);

// PCI_DELAY counts only for the parallel and programmer transports (for every interface in
// the V2/V3/V4 programmers).
std::uint16_t get_pci_delay(const ConnectionSettings& s);
void set_pci_delay(ConnectionSettings& s, std::int32_t value);
void select_cpu_target_type(ConnectionSettings& s, std::int32_t index);

// Reads every setting; `ports` (may be null) keeps a stored Ethernet address on its port.
void load_connection_settings(SettingsStore& desktop, ConnectionSettings& s, PortList* ports);
// Writes every setting; the port and IP are the open ones when something is open.
void save_connection_settings(SettingsStore& desktop, const ConnectionSettings& s, PortNumber open_port,
                              std::string_view open_ip);

// Command-line switches that override the loaded settings for this run.
struct ConnectionOverrides {
    std::optional<std::int32_t> io_delay_cnt;   // IO_DELAY_CNT n
    std::optional<std::int32_t> reset_delay;    // CONFIG1 n
    std::optional<std::int32_t> pci_delay;      // _12R n
    std::optional<PortNumber> port;             // LPT1..LPT5, MON08..HRESET (11..16)
    std::optional<std::uint32_t> lpt_address;   // LPTADDR a
};
// Applies the switches; LPTADDR rescans and selects the highest LPT1-LPT3 at that address.
void apply_connection_overrides(ConnectionSettings& s, const ConnectionOverrides& o, PortList& ports);

} // namespace varnok
