// Opening, closing, releasing and re-acquiring the chosen port: each class of port opens,
// lets go and comes back in its own way (the table of cable kinds points at them).
#include "port_transports.h"
#include "probe/interface/port_list.h"

namespace varnok {

// The classes' steps, with the port list's own state at hand.
struct PortOpening {
    // Register addresses given to ports that have no I/O address of their own. They must not be 0,
    // because open_port_number takes a zero first register as not open. Their low two bits are 0,
    // 1 and 2, which select the data, status and control cases of the card path in
    // CablePortAccess.
    static constexpr std::array<std::uint16_t, 3> kEmulatedRegisters{256, 257, 258};

    // No port open, no registers.
    static void fail_open(PortList& p) {
        p.open_port_ = 0;
        p.registers_ = {0, 0, 0};
    }

    static bool open_parallel(PortList& p, PortNumber n, int k) {
        const auto base = static_cast<std::uint16_t>(p.port_address(n));
        auto opened = p.port_io_->open(base);
        // The claim is made while the device is still local, so on failure it is dropped here and
        // the list never holds an unclaimed device from this step.
        if (!opened || !opened.device->claim()) {
            // ppdev can refuse (permissions, another program holds the port): say why.
            p.status_line("Cannot open LPT" + std::to_string(k) + " - " +
                          (opened ? opened.device->last_error() : opened.error));
            fail_open(p);
            return false;
        }
        p.parallel_ = std::move(opened.device);
        // access_ gets a raw pointer while parallel_ owns the device, so the two must be taken
        // down in the reverse order.
        p.access_.attach_port(p.parallel_.get());
        p.open_port_ = n;
        // Data, status and control lie next to each other: base 0x378 gives 0x379 and 0x37A.
        p.registers_ = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)};
        return true;
    }

    static bool open_pci_card(PortList& p, PortNumber n, int) {
        PciRegionIo* regions = p.pci_.current_regions();
        if (!regions) {
            fail_open(p);
            return false;
        }
        p.open_port_ = n;
        p.access_.attach_card(regions);
        p.access_.pci_write_region4(0xFFFFFFFFu);
        // This has to follow attach_card, which selects the card path. Address 256 has low bits 0,
        // so the call sets the low byte of the shadow word to 0xFF and sends the word.
        p.access_.port_out_byte(256, 0xFF);
        p.registers_ = kEmulatedRegisters;
        return true;
    }

    static bool open_usb_cable(PortList& p, PortNumber n, int k) {
        p.open_port_ = n;
        p.registers_ = kEmulatedRegisters;
        const bool opened = p.usb_->open_cable(k);
        if (!opened) fail_open(p);
        // Read after success and failure alike, so the description of an earlier cable does not
        // linger.
        p.open_usb_description_ = p.usb_->open_cable_description();
        return opened;
    }

    // The serial and USB programmers: the number is taken first, dropped again on failure.
    template <int (SapLink::*Open)(int)>
    static bool open_numbered_programmer(PortList& p, PortNumber n, int k) {
        p.open_port_ = n;
        p.registers_ = kEmulatedRegisters;
        // Open is a SapLink member fixed at compile time, which lets the serial and USB rows share
        // this body. Having no programmer link counts as a failed open.
        if (p.services_.programmer && (p.services_.programmer->*Open)(k) == sap_result::ok) return true;
        fail_open(p);
        return false;
    }

    static bool open_ethernet_programmer(PortList& p, PortNumber n, int) {
        // Starting from the failed state means that the early return below leaves no port number
        // or registers behind.
        fail_open(p);
        const std::string ip = p.ethernet_address_text(n);
        if (!p.services_.programmer || p.services_.programmer->sap_open_ethernet(ip) != sap_result::ok) return false;
        p.open_port_ = n;
        p.registers_ = kEmulatedRegisters;
        p.open_ip_ = ip;
        return true;
    }

    static bool release_parallel(PortList& p) {
        // ppdev claims are exclusive, unlike port access on the original platform.
        if (!p.parallel_ || !p.parallel_->claimed()) return false;
        // Only the claim is given up. The device object stays in parallel_, so reacquire_parallel
        // can claim the same one again. True tells release_port that there is something to take
        // back later.
        p.parallel_->release();
        return true;
    }

    static bool release_usb_cable(PortList& p) {
        // This clears the open flag but leaves open_port_, from which reacquire_port works out the
        // cable to reopen.
        p.close_current_port();
        p.usb_->select_none();
        return true;
    }

    static bool release_serial_programmer(PortList& p) {
        // False for a port that is already closed keeps release_port from setting released_.
        if (!p.services_.programmer || !p.services_.programmer->serial().serial_port_is_open()) return false;
        p.services_.programmer->serial().serial_close();
        return true;
    }

    static bool release_usb_programmer(PortList& p) {
        p.close_current_port();
        p.usb_->close_programmer();
        return true;
    }

    static bool reacquire_parallel(PortList& p, int k) {
        if (!p.released_ || !p.parallel_) return false;
        // True means the release has been dealt with, not that the claim worked; a refusal shows
        // up only on the status line.
        if (!p.parallel_->claim()) p.status_line("Cannot claim LPT" + std::to_string(k) + " - " + p.parallel_->last_error());
        return true;
    }

    static bool reacquire_usb_cable(PortList& p, int k) {
        if (!p.released_) return true;
        if (p.usb_->open_cable(k))
            p.port_open_flag_ = true;
        else
            p.status_line("Cannot reopen USB" + std::to_string(k) + ".");
        return true;
    }

    static bool reacquire_serial_programmer(PortList& p, int k) {
        if (!p.services_.programmer || !p.released_) return false;
        if (p.services_.programmer->sap_open_serial(k) != sap_result::ok) {
            p.status_line("Cannot reopen COM" + std::to_string(k) + ".");
            // Releasing a serial port leaves the flag set, so a failed reopen has to clear it. The
            // USB classes work the other way round: their release clears it and a successful
            // reopen sets it.
            p.port_open_flag_ = false;
        }
        return true;
    }

    static bool reacquire_usb_programmer(PortList& p, int k) {
        if (!p.released_ || !p.services_.programmer) return true;
        // Comes on top of the 500 ms already waited in reacquire_port, so at least 750 ms pass
        // before the reopen.
        p.clock_->sleep_for(std::chrono::milliseconds(250));
        // Reopen through the programmer link so its exchanges work again at once.
        if (p.services_.programmer->sap_open_usb(k) == sap_result::ok)
            p.port_open_flag_ = true;
        else
            p.status_line("Cannot reopen USB" + std::to_string(k) + ".");
        return true;
    }
};

namespace port_transports {

const PortTransport parallel{&PortOpening::open_parallel, &PortOpening::release_parallel,
                             &PortOpening::reacquire_parallel, &port_address_hex_word, &numbered_port_line};
// The two null pointers mean that releasing and reacquiring skip this class and released_ does not
// change.
const PortTransport pci_card{&PortOpening::open_pci_card, nullptr, nullptr, &port_address_hex_long,
                             &numbered_port_line};
const PortTransport usb_cable{&PortOpening::open_usb_cable, &PortOpening::release_usb_cable,
                              &PortOpening::reacquire_usb_cable, &port_address_cable_serial, &usb_cable_line};
// The only row here that fills the missing pointer, which is why the scan offers every numbered
// serial port whether or not its device is found.
const PortTransport serial_programmer{&PortOpening::open_numbered_programmer<&SapLink::sap_open_serial>,
                                      &PortOpening::release_serial_programmer,
                                      &PortOpening::reacquire_serial_programmer, &port_address_com_name,
                                      &serial_port_line, &serial_port_missing};
const PortTransport ethernet_programmer{&PortOpening::open_ethernet_programmer, nullptr, nullptr, &port_address_ip,
                                        &ethernet_line};
const PortTransport usb_programmer{&PortOpening::open_numbered_programmer<&SapLink::sap_open_usb>,
                                   &PortOpening::release_usb_programmer, &PortOpening::reacquire_usb_programmer,
                                   &port_address_programmer_id, &named_device_line};

} // namespace port_transports

bool PortList::open_port_number(PortNumber n) {
    ensure_scanned();
    const CableKind* kind = cable_kind_of_port(n);
    if (!kind || port_address(n) == 0) {
        open_port_ = 0;
        return false;
    }
    // Choosing the port that is already open succeeds without touching it. The flag is tested as
    // well as the number, because a release can clear the flag while port_open_for_ still names
    // the port.
    if (port_open_flag_ && port_open_for_ == n && registers_[0] != 0) return true;
    close_current_port();

    transport_ = kind->transport;
    const bool result = kind->port->open(*this, n, kind->index_of(n));
    // A port offered without a device behind it: say which device is missing.
    if (!result)
        if (const std::string why = missing_device(n); !why.empty()) status_line(why);
    // Judges by the state the open step left behind: fail_open zeroes both values, so a failed
    // open never sets the flag.
    if (registers_[0] != 0 && open_port_ != 0) {
        port_open_flag_ = true;
        port_open_for_ = n;
    }
    return result;
}

// open_port_, registers_ and transport_ are left alone. The release steps rely on this, since the
// port number is needed to take the port back.
void PortList::close_current_port() {
    port_open_flag_ = false;
    usb_->select_none();
    if (services_.programmer) services_.programmer->sap_close();
    // access_ may still point at the device owned by parallel_, so it is detached before the reset
    // destroys that device.
    access_.detach();
    if (parallel_) parallel_->release();
    parallel_.reset();
}

void PortList::release_port() {
    if (services_.save_settings) services_.save_settings();
    const PortTransport& port = *open_kind().port;
    if (port.release && port.release(*this)) released_ = true;
    // Runs for each class of port, even when the step above had nothing to release.
    usb_->release_all();
    clock_->sleep_for(std::chrono::milliseconds(250));
}

void PortList::reacquire_port() {
    clock_->sleep_for(std::chrono::milliseconds(500));
    // The USB marks and counts are refreshed before the reopen, as devices may have come or gone
    // while the port was released.
    scan_usb_devices();
    if (services_.load_settings) services_.load_settings();
    const PortTransport& port = *open_kind().port;
    // With no reacquire step, or one that returns false, released_ stays as it was.
    if (!port.reacquire || !port.reacquire(*this, port_index_in_range(open_port_))) return;
    released_ = false;
}

} // namespace varnok
