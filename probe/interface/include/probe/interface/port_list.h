#pragma once
// The port list: every debug interface the host can reach, numbered 1 to 119 (parallel
// ports 1-5, PCI card 11-16, USB cables 21-39, serial programmers 41-44, Ethernet programmers
// 61-99, USB programmers 101-119), found by `scan_interfaces`, described one line each,
// opened with `open_port_number`.
//
// Every device is found through the platform providers (parallel ports, serial lines, UDP)
// and the USB back end, so a simulator that installs its own providers shows up here
// unchanged. The open port is what the packet layer talks through:
//   parallel port  port_access().port_in_byte / port_out_byte (or parallel_port())
//   USB cable      usb().cable_write / cable_rx_count / cable_read / cable_purge
//   programmers    programmer()->sap_transact / sap_send (serial, Ethernet and USB alike)
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "platform/shared_settings.h"
#include "probe/interface/port_access.h"
#include "probe/interface/port_registry.h"
#include "probe/interface/port_types.h"
#include "probe/interface/sap_link.h"
#include "probe/usb/usb_interfaces.h"

namespace varnok {

struct EthernetEntry {
    std::string ip;            // at most 60 characters
    std::string description;   // at most 120 characters
    bool user_specified = false;
};

// The connection dialog, while it exists: the classes its port box lists, the "SCANNING"
// label, and the box itself.
class PortBoxHost {
public:
    virtual ~PortBoxHost() = default;
    virtual std::uint8_t scan_mask() const = 0;
    virtual void show_scanning(bool visible) = 0;
    virtual void set_port_lines(const std::vector<std::string>& lines) = 0;
};

struct PortListServices {
    PortIoProvider* port_io = nullptr;        // null: port_io_provider()
    SerialPortProvider* serial = nullptr;     // null: serial_port_provider() (COM presence)
    UsbInterfaces* usb = nullptr;             // null: no USB back end
    SharedSettings* registry = nullptr;       // registry.ini; null: nothing shared
    SapLink* programmer = nullptr;            // stand-alone programmer link; null: none
    std::function<void(std::string_view)> status;  // status lines
    Clock* clock = nullptr;                   // null: system_clock()
    // Connection settings hooks of release_port / reacquire_port.
    std::function<void()> save_settings;
    std::function<void()> load_settings;
};

class PortList {
public:
    static constexpr std::uint32_t kPresent = 256;

    explicit PortList(PortListServices services);
    ~PortList();
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;

    // ---- the list ----
    void scan_interfaces();
    void scan_usb_devices();
    void fill_port_box();
    bool scanned() const { return scanned_; }
    void mark_unscanned() { scanned_ = false; }
    // Off: scans do not search the network for stand-alone programmers (the programmers'
    // NOSCAN); addresses kept in the shared settings are still listed.
    void set_network_scan(bool on) { network_scan_ = on; }

    // Address value of port n (0-119): base address for slots 1-5, 256 when present.
    std::uint32_t port_address(int n) const;
    bool from_registry(int n) const;
    // The parallel base address given on the command line (LPTADDR); 0 for none.
    void set_command_line_lpt_address(std::uint32_t address) { address_[0] = address; }

    int parallel_count() const { return parallel_count_; }
    int pci_count() const { return pci_count_; }
    int usb_cable_count() const { return usb_cable_count_; }
    int usb_programmer_count() const { return usb_programmer_count_; }
    int ethernet_count() const { return static_cast<int>(ethernet_.size()); }
    // Ports of a class the last scan found.
    int present_count(const CableKind& kind) const;
    const std::vector<EthernetEntry>& ethernet_entries() const { return ethernet_; }

    // PCPort item index of port n; 255 when not listed; -1 below 1 or above 119.
    int port_list_position(int n);
    // The port listed at a PCPort item index; 0 for -1 or an index nobody has.
    PortNumber port_number_at(int index);
    std::string port_text(int n, std::uint32_t address) const;
    std::string port_description_text(int n);
    // The line the port box lists for port n: USB cable lines without the cable's type
    // prefix and with DEMO boards marked " *"; the card's channels as not detected.
    std::string port_list_line(int n);
    std::string port_address_text(int n, std::uint32_t address) const;
    std::string ethernet_address_text(int n) const;
    // Finds the Ethernet entry of ip and sets n to its port; adds it first when asked.
    void add_ip_to_port_list(std::string_view ip, PortNumber& n, bool add);
    void add_ethernet_entry(std::string_view ip);

    // The card clock: channel 0 keeps the delay and (delay AND 0x1F) << 22.
    void set_pci_card_speed(int channel, std::uint16_t delay);
    void reapply_pci_card_speed(std::uint16_t pci_delay);
    std::uint16_t pci_card_delay() const { return pci_delay_; }
    std::uint32_t pci_card_speed_word() const { return pci_speed_word_; }

    // ---- the open port ----
    bool open_port_number(PortNumber n);
    void close_current_port();
    void release_port();
    void reacquire_port();

    PortNumber open_port() const { return open_port_; }
    // Choose the port the next open and the connection dialog start from, without opening.
    void set_current_port(PortNumber n) { open_port_ = n; }
    bool port_open() const { return port_open_flag_; }
    bool released() const { return released_; }
    TransportKind transport_kind() const { return transport_; }
    // The class of the open port (of the last one opened when none is open).
    const CableKind& open_kind() const { return cable_kind(transport_); }
    InterfaceKind interface_kind() const { return open_kind().link; }
    std::uint16_t data_register() const { return registers_[0]; }
    std::uint16_t status_register() const { return registers_[1]; }
    std::uint16_t control_register() const { return registers_[2]; }
    const std::string& open_ethernet_ip() const { return open_ip_; }
    const std::string& open_usb_description() const { return open_usb_description_; }

    // What the packet layer talks through.
    CablePortAccess& port_access() { return access_; }
    PortIo* parallel_port() const { return parallel_.get(); }
    SapLink* programmer() const { return services_.programmer; }
    UsbInterfaces& usb() const { return *usb_; }
    PciCardDriver& pci_driver() { return pci_; }

    PortRegistry& registry() { return registry_; }
    void set_port_box_host(PortBoxHost* host) { host_ = host; }
    PortBoxHost* port_box_host() const { return host_; }
    // The device COMn stands for, and whether it is there.
    std::string serial_device(int n) const;
    bool serial_present(int n);
    // Why port n, offered whether found or not, cannot be had on this machine; empty when it
    // can (or its class is listed only when found).
    std::string missing_device(PortNumber n);

private:
    friend struct PortOpening;

    void ensure_scanned();
    void status_line(std::string_view text) const;

    PortListServices services_;
    PortIoProvider* port_io_;
    SerialPortProvider* serial_provider_;
    UsbInterfaces* usb_;
    Clock* clock_;
    PortRegistry registry_;
    PciCardDriver pci_;
    CablePortAccess access_;
    PortBoxHost* host_ = nullptr;

    std::array<std::uint32_t, 120> address_{};
    std::array<bool, 120> from_registry_{};
    std::array<std::uint8_t, 120> list_index_{};
    int parallel_count_ = 0;
    int pci_count_ = 0;
    int usb_cable_count_ = 0;
    int usb_programmer_count_ = 0;
    std::vector<EthernetEntry> ethernet_;
    bool scanned_ = false;
    bool network_scan_ = true;

    std::uint16_t pci_delay_ = 10;
    std::uint32_t pci_speed_word_ = 0;

    PortNumber open_port_ = 0;
    TransportKind transport_ = TransportKind::parallel;
    std::array<std::uint16_t, 3> registers_{};
    bool port_open_flag_ = false;
    PortNumber port_open_for_ = 0;
    bool released_ = false;
    std::string open_ip_;
    std::string open_usb_description_;
    std::unique_ptr<PortIo> parallel_;
};

} // namespace varnok
