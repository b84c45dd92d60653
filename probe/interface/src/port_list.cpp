/*
 * Builds and serves the numbered list of debug ports. A scan marks in address_ which port numbers
 * have something to offer, fill_port_box turns the marked ones into lines for the host, and
 * list_index_ links a port number to its line. Lookups that depend on the scan start it on first
 * use. The wording of a line comes from the functions that each cable kind's transport points at,
 * and these call back into the list for addresses, names and serial numbers.
 */
#include "probe/interface/port_list.h"

#include <algorithm>
#include <filesystem>

#include "base/kstring.h"
#include "port_transports.h"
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

// The port, serial, USB and clock services fall back to defaults when left null. The initialisers
// read services_ and not the parameter, which has been moved from by then, so services_ must be
// declared ahead of these members in the class.
PortList::PortList(PortListServices services)
    : services_(std::move(services)),
      port_io_(services_.port_io ? services_.port_io : &port_io_provider()),
      serial_provider_(services_.serial ? services_.serial : &serial_port_provider()),
      usb_(services_.usb ? services_.usb : &no_usb_interfaces()),
      clock_(services_.clock ? services_.clock : &system_clock()),
      registry_(services_.registry, services_.status) {
    // 255 marks a port that has no line in the box.
    list_index_.fill(255);
    set_pci_card_speed(0, 10);
}

// Closing still calls usb_ and the programmer link, so the services handed in must outlive the
// list.
PortList::~PortList() { close_current_port(); }

void PortList::status_line(std::string_view text) const {
    if (services_.status) services_.status(text);
}

void PortList::ensure_scanned() {
    if (!scanned_) scan_interfaces();
}

// A number out of range reads as 0, the same as a port that was not found. Index 0 is accepted: it
// holds an address that the scan tries to place in a parallel slot.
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
        // With the error_code overload a failed lookup yields false instead of throwing, so such a
        // device counts as absent.
        std::error_code ec;
        return std::filesystem::exists(device, ec);
    }
    return false;
}

// An empty result means there is nothing to report: no kind for the number, a kind without a
// missing check, a number outside the kind's range, or a device that is there. The scan therefore
// filters on the check itself before it reads empty as present.
std::string PortList::missing_device(PortNumber n) {
    const CableKind* kind = cable_kind_of_port(n);
    if (!kind || !kind->port->missing || n < kind->numbered_first || n > kind->numbered_last) return {};
    return kind->port->missing(*this, n, kind->index_of(n));
}

// ---------------------------------------------------------------- scanning

void PortList::scan_interfaces() {
    if (host_) host_->show_scanning(true);
    // The hardware is probed only while scanned_ is false. A further call just refills the box
    // from the state already held.
    if (!scanned_) {
        close_current_port();
        // Set ahead of the probing, so a call to ensure_scanned made during it cannot start a
        // second scan.
        scanned_ = true;
        // Index 0 is spared, because its address is still needed further down.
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
        // Walks the slots in order and stops at the first that either holds address_[0] already or
        // is empty. An empty one takes the address and is saved to the registry: with slots 0x378,
        // 0, 0 and 0x278 at index 0, slot 2 becomes 0x278. If all slots hold other addresses,
        // nothing changes.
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
        // Card 1 takes port number 11. A card that does not open, or has no regions, keeps address
        // 0 and is not counted.
        for (int card = 1; card <= kPciCards; ++card)
            if (pci_.vnkdrv_open_card(card) == pci_status::ok && pci_.current_regions()) {
                address_[10 + card] = kPresent;
                ++pci_count_;
            }
        for (int slot = 1; slot <= kParallelSlots; ++slot)
            if (address_[slot] != 0) ++parallel_count_;

        // Discovery needs both a programmer link and network_scan_. Entries of a device type other
        // than 0 are passed over, as are those beyond the maximum, and the texts are cut to 60 and
        // 120 bytes.
        if (services_.programmer && network_scan_) {
            UdpLink& udp = services_.programmer->udp();
            udp.udp_discover();
            for (const DiscoveryEntry& e : udp.discovery_entries()) {
                if (e.device_type != 0 || ethernet_count() >= kMaxEthernetEntries) continue;
                ethernet_.push_back({cut(trim_blanks(e.ip), 60), cut(trim_blanks(e.description), 120), false});
            }
        }
        // Stored addresses come after the discovered ones. An address known both ways keeps its
        // discovered description, because add_ethernet_entry drops the second copy.
        const std::uint32_t stored = registry_.count_ethernet_ips();
        for (std::uint32_t q = 1; q <= stored; ++q) add_ethernet_entry(registry_.read_virtual_ip(static_cast<int>(q)));
        // add_ethernet_entry marks its own port numbers, but the discovered entries were pushed
        // directly and get their marks here, from 61 upward.
        for (int i = 1; i <= ethernet_count(); ++i) address_[60 + i] = kPresent;

        // Classes offered whether found or not (a serial port cannot tell whether a programmer
        // is behind it): every numbered port is there; choosing one whose device is missing
        // says so.
        bool any_serial = false;
        for (const CableKind& kind : cable_kinds()) {
            if (!kind.port->missing) continue;
            for (int n = kind.numbered_first; n <= kind.numbered_last; ++n) {
                address_[static_cast<std::size_t>(n)] = kPresent;
                // The mark above does not depend on the device. any_serial only decides whether
                // the message about finding no interface appears, and once one device is found the
                // check is not repeated for the rest.
                any_serial = any_serial || missing_device(static_cast<PortNumber>(n)).empty();
            }
        }

        scan_usb_devices();

        if (parallel_count_ == 0 && pci_count_ == 0 && usb_cable_count_ == 0 && usb_programmer_count_ == 0 &&
            ethernet_.empty() && !any_serial)
            status_line("No debug interface found: no parallel port, USB cable, serial port or "
                        "stand-alone programmer is present.");
    }
    fill_port_box();
    if (host_) host_->show_scanning(false);
}

// Refreshes only the USB blocks, cables from 21 and programmers from 101. The old marks are
// cleared first so that an unplugged device disappears. reacquire_port also calls this on its own,
// and the box is not refilled then.
void PortList::scan_usb_devices() {
    usb_->refresh();
    for (int i = 0; i < kMaxUsbProgrammers; ++i) address_[101 + i] = 0;
    for (int i = 0; i < kMaxUsbCables; ++i) address_[21 + i] = 0;
    // The clamp keeps the marking loop inside its block of address_ whatever the provider reports;
    // a count of -1 becomes 0.
    usb_programmer_count_ = std::clamp(usb_->programmer_count(), 0, kMaxUsbProgrammers);
    for (int i = 0; i < usb_programmer_count_; ++i) address_[101 + i] = kPresent;
    usb_cable_count_ = std::clamp(usb_->cable_count(), 0, kMaxUsbCables);
    for (int i = 0; i < usb_cable_count_; ++i) address_[21 + i] = kPresent;
}

// Lines follow the box order of the kinds, not the port numbers, and kinds whose scan bit is
// absent from the host's mask are left out. Without a host nothing is rebuilt and list_index_
// keeps its contents.
void PortList::fill_port_box() {
    if (!host_) return;
    list_index_.fill(255);
    std::vector<std::string> lines;
    const std::uint8_t mask = host_->scan_mask();
    for (const CableKind* kind : cable_kinds_in_box_order()) {
        if (!(mask & kind->scan_bit)) continue;
        for (int n = kind->numbered_first; n <= kind->numbered_last; ++n) {
            // LPT1 is listed always, the card's channels whether or not the card answered.
            const bool listed = kind->card || (kind->register_handshake() && n == kind->numbered_first) ||
                                address_[static_cast<std::size_t>(n)] != 0;
            if (!listed) continue;
            // The index is taken before the push, so it equals the position of the new line. If
            // port 21 is listed first and port 1 second, their entries are 0 and 1.
            list_index_[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(lines.size());
            lines.push_back(port_list_line(n));
        }
    }
    host_->set_port_lines(lines);
}

// Counts marks in address_, not devices: after a scan, a kind with a missing check has all its
// numbered ports counted, even those with no device.
int PortList::present_count(const CableKind& kind) const {
    int count = 0;
    for (int n = kind.numbered_first; n <= kind.numbered_last; ++n)
        if (address_[static_cast<std::size_t>(n)] != 0) ++count;
    return count;
}

std::string PortList::port_list_line(int n) {
    const CableKind* kind = cable_kind_of_port(n);
    if (!kind || kind->card) return port_text(n, 0);
    std::string line = port_text(n, port_address(n));
    // On kinds with embedded boards the two known prefixes are stripped from a present device's
    // line, and a line containing DEMO gets a trailing star.
    if (kind->embedded_boards && port_address(n) != 0) {
        erase_first(line, "USB-OV-12 REF : ");
        erase_first(line, "USB-OV-12 : ");
        if (line.find("DEMO") != std::string::npos) line += " *";
    }
    return line;
}

// ---------------------------------------------------------------- texts and lookups

int PortList::port_list_position(int n) {
    ensure_scanned();
    // There are two ways to be unlisted: -1 for a number that is no port, and 255 for a valid port
    // without a line. Callers have to tell both from a real position.
    if (n < 1 || n > kMaxPortNumber) return -1;
    return list_index_[static_cast<std::size_t>(n)];
}

PortNumber PortList::port_number_at(int index) {
    ensure_scanned();
    // 255 has to be refused here, since each unlisted port carries that value and would match the
    // search below.
    if (index < 0 || index >= 255) return 0;
    for (int n = 1; n <= kMaxPortNumber; ++n)
        if (list_index_[static_cast<std::size_t>(n)] == index) return static_cast<PortNumber>(n);
    return 0;
}

// Turns the port number into its index within the kind and lets the transport word the address.
// The result is empty for an unknown kind or for address 0.
std::string PortList::port_address_text(int n, std::uint32_t address) const {
    const CableKind* kind = cable_kind_of_port(n);
    if (!kind || address == 0) return {};
    return kind->port->address_text(*this, static_cast<PortNumber>(n), kind->index_of(static_cast<PortNumber>(n)),
                                    address);
}

// The address is passed in rather than looked up, which lets port_list_line ask for a card
// channel's line with address 0 whatever the scan found.
std::string PortList::port_text(int n, std::uint32_t address) const {
    const CableKind* kind = cable_kind_of_port(n);
    if (!kind) return "Port" + std::to_string(n) + " is Invalid.";
    return kind->port->line(*this, *kind, static_cast<PortNumber>(n), kind->index_of(static_cast<PortNumber>(n)),
                            address);
}

// The cast keeps the low 16 bits, so 0x10378 gives the same text as 0x378.
std::string port_address_hex_word(const PortList&, PortNumber, int, std::uint32_t address) {
    return "$" + word_to_hex(static_cast<std::uint16_t>(address));
}

std::string port_address_hex_long(const PortList&, PortNumber, int, std::uint32_t address) {
    return "$" + long_to_hex(address);
}

std::string port_address_cable_serial(const PortList& ports, PortNumber, int k, std::uint32_t) {
    return ports.usb().cable_serial(k);
}

std::string port_address_com_name(const PortList&, PortNumber, int k, std::uint32_t) { return "COM" + std::to_string(k); }

std::string port_address_ip(const PortList& ports, PortNumber n, int, std::uint32_t) {
    return ports.ethernet_address_text(n);
}

std::string port_address_programmer_id(const PortList& ports, PortNumber, int k, std::uint32_t) {
    return ports.usb().programmer_id_text(k);
}

namespace {

std::string short_name(const CableKind& kind, int k) { return std::string(kind.port_prefix) + std::to_string(k); }

// "USB1 : <device> (<address>)", or not detected.
std::string device_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address,
                        const std::string& device) {
    if (address == 0) return short_name(kind, k) + " : Not Detected.";
    return short_name(kind, k) + " : " + device + " (" + ports.port_address_text(n, address) + ")";
}

} // namespace

std::string numbered_port_line(const PortList& ports, const CableKind& kind, PortNumber n, int k,
                               std::uint32_t address) {
    return short_name(kind, k) + " : " + std::string(kind.port_name) + " " + std::to_string(k) +
           (address != 0 ? " (Address " + ports.port_address_text(n, address) + ")" : " (Not Detected)");
}

std::string serial_port_line(const PortList&, const CableKind& kind, PortNumber, int k, std::uint32_t address) {
    return short_name(kind, k) + " : " + std::string(kind.port_name) + " " + std::to_string(k) +
           (address != 0 ? "" : " (Not Detected)");
}

// Called through the transport's missing pointer. Empty says the device is there; otherwise the
// text names the path that was tried, so the user can see which setting to change.
std::string serial_port_missing(PortList& ports, PortNumber, int k) {
    if (ports.serial_present(k)) return {};
    const std::string name = "COM" + std::to_string(k);
    return name + " : no device " + ports.serial_device(k) + " on this machine. Name " + name +
           "'s device in [Serial Ports] of registry.ini.";
}

std::string usb_cable_line(const PortList& ports, const CableKind& kind, PortNumber n, int k, std::uint32_t address) {
    // The cable's name is asked for only when the cable is present. device_line does not use the
    // text when the address is 0.
    return device_line(ports, kind, n, k, address, address != 0 ? ports.usb().cable_name(k) : std::string());
}

std::string named_device_line(const PortList& ports, const CableKind& kind, PortNumber n, int k,
                              std::uint32_t address) {
    return device_line(ports, kind, n, k, address, std::string(kind.port_name));
}

std::string ethernet_line(const PortList& ports, const CableKind&, PortNumber, int k, std::uint32_t address) {
    // The address comes from the caller and does not prove that entry k exists. k counts from 1,
    // so both ends are checked before k - 1 is used as an index.
    if (address == 0 || k < 1 || k > ports.ethernet_count()) return "Ethernet Device : Not Detected.";
    const EthernetEntry& e = ports.ethernet_entries()[static_cast<std::size_t>(k - 1)];
    return trim_blanks(e.ip) + "  :  " + trim_blanks(e.description);
}

std::string PortList::port_description_text(int n) {
    // Checked before the scan, so an invalid number does not set one off.
    if (n > kMaxPortNumber || n < 0) return "Port" + std::to_string(n) + " is Invalid.";
    ensure_scanned();
    return port_text(n, port_address(n));
}

std::string PortList::ethernet_address_text(int n) const {
    // Port 61 is entry 0. With three entries, 63 is the last valid number and 64 gives an empty
    // text.
    if (n < 61 || n > 99 || n - 60 > ethernet_count()) return {};
    return trim_blanks(ethernet_[static_cast<std::size_t>(n - 61)].ip);
}

// Looks up the port number of an address and, if add is set, enters an unknown one first. n is
// written only on a match, so a caller can detect failure by giving it a value that no Ethernet
// port has.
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
        // Adding returns nothing and is refused when the list is full, so the number is found by
        // searching again.
        search();
    }
}

// Blank text, a duplicate or a full list is ignored without a message. The entry goes into this
// list only; nothing is written to the registry here.
void PortList::add_ethernet_entry(std::string_view ip) {
    const std::string trimmed = cut(trim_blanks(ip), 60);
    if (trimmed.empty() || ethernet_count() >= kMaxEthernetEntries) return;
    for (const EthernetEntry& e : ethernet_)
        if (trim_blanks(e.ip) == trimmed) return;
    ethernet_.push_back({trimmed, "User Specified", true});
    // The count is read after the push: with two entries before, the new one is the third and gets
    // port 63.
    address_[static_cast<std::size_t>(60 + ethernet_count())] = kPresent;
}

// Channels other than 0 are ignored. The low five bits of the delay go to bits 22-26 of the speed
// word, so 10 gives 0x02800000, while pci_delay_ keeps the value uncut.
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
