#include "probe/interface/port_list.h"

#include <algorithm>
#include <filesystem>

#include "base/kstring.h"
#include "probe/interface/serial_holder.h"

namespace varnok {
namespace {

std::string cut(std::string text, std::size_t n) {
    if (text.size() > n) text.resize(n);
    return text;
}

void erase_first(std::string& line, std::string_view what) {
    const auto at = line.find(what);
    if (at != std::string::npos) line.erase(at, what.size());
}

} // namespace

PortList::PortList(PortListServices services)
    : services_(std::move(services)),
      port_io_(services_.port_io ? services_.port_io : &port_io_provider()),
      serial_provider_(services_.serial ? services_.serial : &serial_port_provider()),
      usb_(services_.usb ? services_.usb : &no_usb_interfaces()),
      clock_(services_.clock ? services_.clock : &system_clock()),
      registry_(services_.registry, services_.status) {
    list_index_.fill(255);
    set_pci_card_speed(0, 10);
}

PortList::~PortList() { close_current_port(); }

void PortList::status_line(std::string_view text) const {
    if (services_.status) services_.status(text);
}

void PortList::ensure_scanned() {
    if (!scanned_) scan_interfaces();
}

std::uint32_t PortList::port_address(int n) const {
    return n >= 0 && n <= kMaxPortNumber ? address_[static_cast<std::size_t>(n)] : 0;
}

bool PortList::from_registry(int n) const {
    return n >= 1 && n <= kMaxPortNumber && from_registry_[static_cast<std::size_t>(n)];
}

std::string PortList::serial_device(int n) const { return com_device_path(n, services_.registry, serial_provider_); }

bool PortList::serial_present(int n) {
    const std::string device = serial_device(n);
    const auto listed = serial_provider_->list_ports();
    if (std::find(listed.begin(), listed.end(), device) != listed.end()) return true;
    // A device named in [Serial Ports] by hand counts when it exists (USB adapters, pseudo
    // terminals).
    if (services_.registry && services_.registry->read(kSerialPortsKey, "COM" + std::to_string(n))) {
        std::error_code ec;
        return std::filesystem::exists(device, ec);
    }
    return false;
}

// ---------------------------------------------------------------- scanning

void PortList::scan_interfaces() {
    if (host_) host_->show_scanning(true);
    if (!scanned_) {
        close_current_port();
        scanned_ = true;
        std::fill(address_.begin() + 1, address_.end(), 0u);
        from_registry_.fill(false);
        parallel_count_ = pci_count_ = usb_cable_count_ = usb_programmer_count_ = 0;
        ethernet_.clear();

        // Parallel ports the kernel (or the simulator) knows, by their port number.
        const LptScan lpt = scan_lpt_ports(*port_io_, registry_);
        for (int slot = 1; slot <= kParallelSlots; ++slot) {
            address_[static_cast<std::size_t>(slot)] = lpt.address[static_cast<std::size_t>(slot - 1)];
            from_registry_[static_cast<std::size_t>(slot)] = lpt.from_registry[static_cast<std::size_t>(slot - 1)];
        }
        if (address_[0] != 0) {
            for (int slot = 1; slot <= kParallelSlots; ++slot) {
                if (address_[slot] == address_[0]) break;
                if (address_[slot] == 0) {
                    address_[slot] = address_[0];
                    from_registry_[slot] = true;
                    registry_.write_virtual_lpt(slot, address_[0]);
                    break;
                }
            }
        }
        for (int card = 1; card <= kPciCards; ++card)
            if (pci_.vnkdrv_open_card(card) == pci_status::ok && pci_.current_regions()) {
                address_[10 + card] = kPresent;
                ++pci_count_;
            }
        for (int slot = 1; slot <= kParallelSlots; ++slot)
            if (address_[slot] != 0) ++parallel_count_;

        if (services_.programmer && network_scan_) {
            UdpLink& udp = services_.programmer->udp();
            udp.udp_discover();
            for (const DiscoveryEntry& e : udp.discovery_entries()) {
                if (e.device_type != 0 || ethernet_count() >= kMaxEthernetEntries) continue;
                ethernet_.push_back({cut(trim_blanks(e.ip), 60), cut(trim_blanks(e.description), 120), false});
            }
        }
        const std::uint32_t stored = registry_.count_ethernet_ips();
        for (std::uint32_t q = 1; q <= stored; ++q) add_ethernet_entry(registry_.read_virtual_ip(static_cast<int>(q)));
        for (int i = 1; i <= ethernet_count(); ++i) address_[60 + i] = kPresent;

        for (int n = 1; n <= kSerialPorts; ++n)
            if (serial_present(n)) address_[40 + n] = kPresent;

        scan_usb_devices();

        bool any_serial = false;
        for (int n = 1; n <= kSerialPorts; ++n) any_serial = any_serial || address_[40 + n] != 0;
        if (parallel_count_ == 0 && pci_count_ == 0 && usb_cable_count_ == 0 && usb_programmer_count_ == 0 &&
            ethernet_.empty() && !any_serial)
            status_line("No debug interface found: no parallel port, USB cable, serial port or "
                        "stand-alone programmer is present.");
    }
    fill_port_box();
    if (host_) host_->show_scanning(false);
}

void PortList::scan_usb_devices() {
    usb_->refresh();
    for (int i = 0; i < kMaxUsbProgrammers; ++i) address_[101 + i] = 0;
    for (int i = 0; i < kMaxUsbCables; ++i) address_[21 + i] = 0;
    usb_programmer_count_ = std::clamp(usb_->programmer_count(), 0, kMaxUsbProgrammers);
    for (int i = 0; i < usb_programmer_count_; ++i) address_[101 + i] = kPresent;
    usb_cable_count_ = std::clamp(usb_->cable_count(), 0, kMaxUsbCables);
    for (int i = 0; i < usb_cable_count_; ++i) address_[21 + i] = kPresent;
}

void PortList::fill_port_box() {
    if (!host_) return;
    list_index_.fill(255);
    std::vector<std::string> lines;
    const std::uint8_t mask = host_->scan_mask();
    auto add = [&](int n, std::string line) {
        list_index_[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(lines.size());
        lines.push_back(std::move(line));
    };
    if (mask & scan_mask::parallel)
        for (int slot = 1; slot <= kParallelSlots; ++slot)
            if (slot == 1 || address_[slot] != 0) add(slot, port_list_line(slot));
    if (mask & scan_mask::pci_card)
        for (int n = 11; n <= 16; ++n) add(n, port_list_line(n));
    if (mask & scan_mask::usb_cable)
        for (int n = 21; n <= 20 + usb_cable_count_; ++n)
            if (address_[n] != 0) add(n, port_list_line(n));
    if (mask & scan_mask::ethernet_programmer)
        for (int n = 61; n <= 60 + ethernet_count(); ++n)
            if (address_[n] != 0) add(n, port_list_line(n));
    if (mask & scan_mask::serial_programmer)
        for (int n = 41; n <= 44; ++n)
            if (address_[n] != 0) add(n, port_list_line(n));
    if (mask & scan_mask::usb_programmer)
        for (int n = 101; n <= 100 + usb_programmer_count_; ++n)
            if (address_[n] != 0) add(n, port_list_line(n));
    host_->set_port_lines(lines);
}

std::string PortList::port_list_line(int n) {
    const auto range = n >= 0 && n <= kMaxPortNumber ? port_range(static_cast<PortNumber>(n)) : std::nullopt;
    if (!range) return port_text(n, 0);
    // The card's channels are listed whether or not the card answered.
    if (range->transport == TransportKind::pci_card) return port_text(n, 0);
    std::string line = port_text(n, port_address(n));
    if (range->transport == TransportKind::usb_cable && port_address(n) != 0) {
        erase_first(line, "USB-OV-12 REF : ");
        erase_first(line, "USB-OV-12 : ");
        if (line.find("DEMO") != std::string::npos) line += " *";
    }
    return line;
}

// ---------------------------------------------------------------- texts and lookups

int PortList::port_list_position(int n) {
    ensure_scanned();
    if (n < 1 || n > kMaxPortNumber) return -1;
    return list_index_[static_cast<std::size_t>(n)];
}

PortNumber PortList::port_number_at(int index) {
    ensure_scanned();
    if (index < 0 || index >= 255) return 0;
    for (int n = 1; n <= kMaxPortNumber; ++n)
        if (list_index_[static_cast<std::size_t>(n)] == index) return static_cast<PortNumber>(n);
    return 0;
}

std::string PortList::port_address_text(int n, std::uint32_t address) {
    const auto range = port_range(static_cast<PortNumber>(std::clamp(n, 0, 0xFFFF)));
    if (!range || address == 0) return {};
    const int k = port_index_in_range(static_cast<PortNumber>(n));
    switch (range->transport) {
    case TransportKind::parallel: return "$" + word_to_hex(static_cast<std::uint16_t>(address));
    case TransportKind::pci_card: return "$" + long_to_hex(address);
    case TransportKind::usb_cable: return usb_->cable_serial(k);
    case TransportKind::serial_programmer: return "COM" + std::to_string(k);
    case TransportKind::ethernet_programmer: return ethernet_address_text(n);
    case TransportKind::usb_programmer: return usb_->programmer_id_text(k);
    }
    return {};
}

std::string PortList::port_text(int n, std::uint32_t address) {
    const auto range = n >= 0 && n <= 0xFFFF ? port_range(static_cast<PortNumber>(n)) : std::nullopt;
    if (!range) return "Port" + std::to_string(n) + " is Invalid.";
    const std::string k = std::to_string(port_index_in_range(static_cast<PortNumber>(n)));
    const bool present = address != 0;
    switch (range->transport) {
    case TransportKind::parallel:
        return "LPT" + k + " : Parallel Port " + k +
               (present ? " (Address " + port_address_text(n, address) + ")" : " (Not Detected)");
    case TransportKind::pci_card:
        return "PCI" + k + " : BDM Brintle Card " + k +
               (present ? " (Address " + port_address_text(n, address) + ")" : " (Not Detected)");
    case TransportKind::usb_cable:
        if (!present) return "USB" + k + " : Not Detected.";
        return "USB" + k + " : " + usb_->cable_name(std::stoi(k)) + " (" + port_address_text(n, address) + ")";
    case TransportKind::serial_programmer:
        return "COM" + k + " : Serial Port " + k + (present ? "" : " (Not Detected)");
    case TransportKind::ethernet_programmer: {
        const int i = n - 60;
        if (!present || i > ethernet_count()) return "Ethernet Device : Not Detected.";
        const EthernetEntry& e = ethernet_[static_cast<std::size_t>(i - 1)];
        return trim_blanks(e.ip) + "  :  " + trim_blanks(e.description);
    }
    case TransportKind::usb_programmer:
        if (!present) return "USB" + k + " : Not Detected.";
        return "USB" + k + " : Vortra Pro (" + port_address_text(n, address) + ")";
    }
    return "Port" + std::to_string(n) + " is Invalid.";
}

std::string PortList::port_description_text(int n) {
    if (n > kMaxPortNumber || n < 0) return "Port" + std::to_string(n) + " is Invalid.";
    ensure_scanned();
    return port_text(n, port_address(n));
}

std::string PortList::ethernet_address_text(int n) const {
    if (n < 61 || n > 99 || n - 60 > ethernet_count()) return {};
    return trim_blanks(ethernet_[static_cast<std::size_t>(n - 61)].ip);
}

void PortList::add_ip_to_port_list(std::string_view ip, PortNumber& n, bool add) {
    ensure_scanned();
    const std::string wanted = trim_blanks(ip);
    auto search = [&] {
        bool found = false;
        for (int i = 1; i <= ethernet_count(); ++i)
            if (trim_blanks(ethernet_[static_cast<std::size_t>(i - 1)].ip) == wanted) {
                n = static_cast<PortNumber>(60 + i);
                found = true;
            }
        return found;
    };
    if (search()) return;
    if (!wanted.empty() && add) {
        add_ethernet_entry(wanted);
        search();
    }
}

void PortList::add_ethernet_entry(std::string_view ip) {
    const std::string trimmed = cut(trim_blanks(ip), 60);
    if (trimmed.empty() || ethernet_count() >= kMaxEthernetEntries) return;
    for (const EthernetEntry& e : ethernet_)
        if (trim_blanks(e.ip) == trimmed) return;
    ethernet_.push_back({trimmed, "User Specified", true});
    address_[static_cast<std::size_t>(60 + ethernet_count())] = kPresent;
}

void PortList::set_pci_card_speed(int channel, std::uint16_t delay) {
    if (channel != 0) return;
    pci_delay_ = delay;
    pci_speed_word_ = static_cast<std::uint32_t>(delay & 0x1F) << 22;
}

void PortList::reapply_pci_card_speed(std::uint16_t pci_delay) {
    set_pci_card_speed(0, pci_delay);
    set_pci_card_speed(2, pci_delay);
}

} // namespace varnok
