/*
 * Builds the chain of objects needed to reach a cable, from device providers through the USB,
 * serial and UDP links up to the port list, and owns them all. Scanning fills the port list and
 * loads the saved connection settings against it. Opening a port then yields a CableLink holding
 * pointers into this stack, so a link must not be used after the stack is gone.
 */
#include "probe/interface/cable_stack.h"

#include "platform/ini_file.h"

namespace varnok {

// The caller may supply a clock; without one the system clock is used. The objects built below
// share this reference.
CableStack::CableStack(CableStackOptions options)
    : options_(std::move(options)), clock_(options_.clock ? *options_.clock : system_clock()) {
    if (options_.config_dir) registry_.emplace(*options_.config_dir / SharedSettings::file_name);
    const DeviceProviders& d = options_.devices;
    auto status = options_.status;
    // The order matters from here on: each object takes references or pointers to those made
    // before it, with the SAP link needing all three transports and the port list needing the SAP
    // link.
    usb_ = std::make_unique<UsbCableBackends>(d.ftdi_or_platform(), d.usb_bulk_or_platform(), clock_);
    usb_link_ = std::make_unique<UsbBackendsCableLink>(*usb_);
    serial_ = std::make_unique<SerialHolder>(d.serial_or_platform(), clock_, registry(), status);
    udp_ = std::make_unique<UdpLink>(d.udp_or_platform(), clock_, options_.udp, status, options_.udp_first_block);
    UserPrompt& prompt = options_.prompt ? *options_.prompt : safe_prompt_;
    sap_ = std::make_unique<SapLink>(*serial_, *udp_, *usb_, prompt, clock_, status);
    programmer_ = std::make_unique<SapProgrammerSession>(*sap_);
    PortListServices services;
    services.port_io = &d.port_io_or_platform();
    services.serial = &d.serial_or_platform();
    services.usb = usb_.get();
    services.registry = registry();
    services.programmer = sap_.get();
    services.status = status;
    services.clock = &clock_;
    ports_ = std::make_unique<PortList>(services);
}

CableStack::~CableStack() {
    // An exception that leaves a destructor ends the program at once, so closing is wrapped.
    try {
        close_port();
    } catch (...) {
        // A program that is ending has nobody left to tell.
    }
}

void CableStack::status(std::string_view line) const {
    if (options_.status) options_.status(line);
}

void CableStack::scan_and_load(const std::filesystem::path& desktop_file) {
    try {
        // A scan that throws is reported and then passed over, so the stored settings are still
        // loaded.
        ports_->mark_unscanned();
        ports_->scan_interfaces();
    } catch (const std::exception& e) {
        status(e.what());
    }
    IniSettingsStore store(desktop_file, options_.status);
    store.hold();
    load_connection_settings(store, settings_, ports_.get());
    const bool port_stored = !store.read_string("STARTUP", "PORT", "").empty();
    store.release();
    // With no port stored in the file, a USB cable found by the scan becomes the default. A stored
    // port wins even when such a cable is present. Port and selection are set as a pair, because
    // the dialog uses both.
    if (!port_stored && ports_->usb_cable_count() > 0) {
        settings_.port = 21;
        settings_.selection = InterfaceSelection::usb_cable;
    }
}

void CableStack::save(const std::filesystem::path& desktop_file) {
    IniSettingsStore store(desktop_file, options_.status);
    store.hold();
    // Port 0 is saved when none is open.
    save_connection_settings(store, settings_, ports_->port_open() ? ports_->open_port() : PortNumber{0},
                             ports_->open_ethernet_ip());
    store.release();
}

// The number is checked as an int before it is narrowed to PortNumber. The settings and the link
// change only after the port has really opened, so a failure leaves both as they were.
bool CableStack::open_port_number(int port_number, CableLink& link) {
    if (port_number < 1 || port_number > kMaxPortNumber) return false;
    if (!ports_->open_port_number(static_cast<PortNumber>(port_number))) return false;
    settings_.port = static_cast<PortNumber>(port_number);
    link = link_for_open_port();
    return true;
}

CableLink CableStack::link_for_open_port() {
    CableLink link;
    link.transport = ports_->transport_kind();
    // With the port closed the link carries its transport kind and no other member set here.
    if (!ports_->port_open()) return link;
    const CableKind& kind = link.kind();
    if (kind.register_handshake()) {
        link.port = ports_->parallel_port();
        // PCI regions are filled in for a card alone; a plain parallel port has just its port
        // object.
        if (kind.card) link.pci = ports_->pci_driver().current_regions();
    }
    if (kind.usb_packets()) link.usb = usb_link_.get();
    if (kind.programmer_requests()) link.programmer = programmer_.get();
    return link;
}

void CableStack::close_port() {
    if (ports_ && ports_->port_open()) ports_->close_current_port();
}

} // namespace varnok
