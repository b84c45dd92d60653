// Opening, closing, releasing and re-acquiring the chosen port.
#include "probe/interface/port_list.h"

namespace varnok {

void PortList::fail_open() {
    open_port_ = 0;
    registers_ = {0, 0, 0};
}

bool PortList::open_port_number(PortNumber n) {
    ensure_scanned();
    const auto range = port_range(n);
    if (!range || port_address(n) == 0) {
        open_port_ = 0;
        return false;
    }
    if (port_open_flag_ && port_open_for_ == n && registers_[0] != 0) return true;
    close_current_port();

    transport_ = range->transport;
    interface_kind_ = range->interface_kind;
    bool result = true;
    const int k = port_index_in_range(n);
    switch (range->transport) {
    case TransportKind::parallel: {
        const auto base = static_cast<std::uint16_t>(port_address(n));
        auto opened = port_io_->open(base);
        if (!opened || !opened.device->claim()) {
            // ppdev can refuse (permissions, another program holds the port): say why.
            status_line("Cannot open LPT" + std::to_string(k) + " - " +
                        (opened ? opened.device->last_error() : opened.error));
            fail_open();
            result = false;
            break;
        }
        parallel_ = std::move(opened.device);
        access_.attach(TransportKind::parallel, parallel_.get(), nullptr);
        open_port_ = n;
        registers_ = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)};
        break;
    }
    case TransportKind::pci_card: {
        PciRegionIo* regions = pci_.current_regions();
        if (!regions) {
            fail_open();
            result = false;
            break;
        }
        open_port_ = n;
        access_.attach(TransportKind::pci_card, nullptr, regions);
        access_.pci_write_region4(0xFFFFFFFFu);
        access_.port_out_byte(256, 0xFF);
        registers_ = {256, 257, 258};
        break;
    }
    case TransportKind::usb_cable:
        open_port_ = n;
        registers_ = {256, 257, 258};
        if (!usb_->open_cable(k)) {
            fail_open();
            result = false;
        }
        open_usb_description_ = usb_->open_cable_description();
        break;
    case TransportKind::serial_programmer:
        open_port_ = n;
        registers_ = {256, 257, 258};
        if (!services_.programmer || services_.programmer->sap_open_serial(k) != sap_result::ok) {
            fail_open();
            result = false;
        }
        break;
    case TransportKind::ethernet_programmer: {
        fail_open();
        result = false;
        const std::string ip = ethernet_address_text(n);
        if (services_.programmer && services_.programmer->sap_open_ethernet(ip) == sap_result::ok) {
            open_port_ = n;
            registers_ = {256, 257, 258};
            open_ip_ = ip;
            result = true;
        }
        break;
    }
    case TransportKind::usb_programmer:
        open_port_ = n;
        registers_ = {256, 257, 258};
        if (!services_.programmer || services_.programmer->sap_open_usb(k) != sap_result::ok) {
            fail_open();
            result = false;
        }
        break;
    }
    if (registers_[0] != 0 && open_port_ != 0) {
        port_open_flag_ = true;
        port_open_for_ = n;
    }
    return result;
}

void PortList::close_current_port() {
    port_open_flag_ = false;
    usb_->select_none();
    if (services_.programmer) services_.programmer->sap_close();
    access_.detach();
    if (parallel_) parallel_->release();
    parallel_.reset();
}

void PortList::release_port() {
    if (services_.save_settings) services_.save_settings();
    switch (transport_) {
    case TransportKind::parallel:
        // ppdev claims are exclusive, unlike port access on the original platform.
        if (parallel_ && parallel_->claimed()) {
            parallel_->release();
            released_ = true;
        }
        break;
    case TransportKind::usb_cable:
        close_current_port();
        usb_->select_none();
        released_ = true;
        break;
    case TransportKind::serial_programmer:
        if (services_.programmer && services_.programmer->serial().serial_port_is_open()) {
            services_.programmer->serial().serial_close();
            released_ = true;
        }
        break;
    case TransportKind::usb_programmer:
        close_current_port();
        usb_->close_programmer();
        released_ = true;
        break;
    default: break;
    }
    usb_->release_all();
    clock_->sleep_for(std::chrono::milliseconds(250));
}

void PortList::reacquire_port() {
    clock_->sleep_for(std::chrono::milliseconds(500));
    scan_usb_devices();
    if (services_.load_settings) services_.load_settings();
    const int k = port_index_in_range(open_port_);
    switch (transport_) {
    case TransportKind::parallel:
        if (!released_ || !parallel_) return;
        if (!parallel_->claim()) status_line("Cannot claim LPT" + std::to_string(k) + " - " + parallel_->last_error());
        break;
    case TransportKind::usb_cable:
        if (!released_) break;
        if (usb_->open_cable(k))
            port_open_flag_ = true;
        else
            status_line("Cannot reopen USB" + std::to_string(k) + ".");
        break;
    case TransportKind::serial_programmer:
        if (!services_.programmer || !released_) return;
        if (services_.programmer->sap_open_serial(k) != sap_result::ok) {
            status_line("Cannot reopen COM" + std::to_string(k) + ".");
            port_open_flag_ = false;
        }
        break;
    case TransportKind::usb_programmer:
        if (!released_ || !services_.programmer) break;
        clock_->sleep_for(std::chrono::milliseconds(250));
        // Reopen through the programmer link so its exchanges work again at once.
        if (services_.programmer->sap_open_usb(k) == sap_result::ok)
            port_open_flag_ = true;
        else
            status_line("Cannot reopen USB" + std::to_string(k) + ".");
        break;
    default: return;
    }
    released_ = false;
}

} // namespace varnok
