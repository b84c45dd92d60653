// Provider hooks and the interface helpers shared by every back end. Each kind of device
// has its real back end as the default provider; a simulator or a test installs its own.
#include <atomic>
#include <utility>

#include "platform/devices.h"
#include "platform/ftdi_device.h"
#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "platform/text.h"
#include "platform/udp_socket.h"
#include "platform/usb_bulk_device.h"

namespace varnok {

// Maps an absolute port address to one of three registers: with base 0x378, address 0x37A reads
// register 2, while 0x37B is outside and gives 0xFF.
std::uint8_t PortIo::in_byte(std::uint16_t address) {
    const std::uint16_t base = base_address();
    // The sum is computed as int, so a base near 0xFFFF does not wrap round to 0.
    if (address < base || address > base + 2) return 0xFF;
    return read_register(static_cast<ParallelRegister>(address - base));
}

void PortIo::out_byte(std::uint16_t address, std::uint8_t value) {
    const std::uint16_t base = base_address();
    // Writes outside the three registers are dropped without a report.
    if (address < base || address > base + 2) return;
    write_register(static_cast<ParallelRegister>(address - base), value);
}

const char* usb_status_text(UsbStatus status) {
    switch (status) {
    case UsbStatus::ok: return "ok";
    case UsbStatus::timeout: return "time-out";
    case UsbStatus::no_device: return "device not present";
    case UsbStatus::stall: return "endpoint stalled";
    case UsbStatus::not_open: return "device not open";
    case UsbStatus::io_error: return "input/output error";
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // when a new status has no text.
    return "unknown USB status";
}

const char* ftdi_status_text(FtdiStatus status) {
    switch (status) {
    case FtdiStatus::ok: return "ok";
    case FtdiStatus::not_open: return "device not open";
    case FtdiStatus::device_not_found: return "device not found";
    case FtdiStatus::io_error: return "input/output error";
    case FtdiStatus::timeout: return "time-out";
    case FtdiStatus::invalid_parameter: return "invalid parameter";
    case FtdiStatus::unsupported: return "not supported";
    }
    return "unknown FTDI status";
}

Parity parity_from_letter(char letter) {
    switch (text::to_upper(letter)) {
    case 'E': return Parity::even;
    case 'O': return Parity::odd;
    case 'M': return Parity::mark;
    case 'S': return Parity::space;
    // Any other letter, 'N' included, means no parity, so a wrong letter is not reported.
    default: return Parity::none;
    }
}

namespace {

// Null selects the real back end. The pointers are not owned, so an installed provider must
// outlive its use here, and they are plain variables without locking.
PortIoProvider* g_port_io = nullptr;
UsbBulkProvider* g_usb_bulk = nullptr;
FtdiProvider* g_ftdi = nullptr;
SerialPortProvider* g_serial = nullptr;
UdpSocketProvider* g_udp = nullptr;

// One shared instance, because both ftdi_provider() and set_ftdi_usb_ids() must reach the same
// object.
LibftdiProvider& real_ftdi_provider() {
    static LibftdiProvider real;
    return real;
}

} // namespace

PortIoProvider& port_io_provider() {
    // Constructed at the first call even when another provider is installed, unlike the USB
    // provider below.
    static PpdevPortIoProvider real;
    return g_port_io ? *g_port_io : real;
}
void set_port_io_provider(PortIoProvider* provider) { g_port_io = provider; }

UsbBulkProvider& usb_bulk_provider() {
    if (g_usb_bulk) return *g_usb_bulk;
    // Started on first use only: a program on the simulator never starts the USB library.
    static LibusbBulkProvider real;
    return real;
}
void set_usb_bulk_provider(UsbBulkProvider* provider) { g_usb_bulk = provider; }

namespace {
// Atomic, so it can be set and read from different threads, unlike the provider pointers.
std::atomic<bool> g_keep_wall_time{false};
}
void set_installed_devices_keep_wall_time(bool on) { g_keep_wall_time = on; }
bool installed_devices_keep_wall_time() { return g_keep_wall_time; }

FtdiProvider& ftdi_provider() { return g_ftdi ? *g_ftdi : real_ftdi_provider(); }
void set_ftdi_provider(FtdiProvider* provider) { g_ftdi = provider; }
// The ids go to the real back end even while another provider is installed, and take effect there
// once that one is removed.
void set_ftdi_usb_ids(std::vector<UsbIdPair> ids) { real_ftdi_provider().set_ids(std::move(ids)); }

SerialPortProvider& serial_port_provider() {
    static TermiosSerialProvider real;
    return g_serial ? *g_serial : real;
}
void set_serial_port_provider(SerialPortProvider* provider) { g_serial = provider; }

UdpSocketProvider& udp_socket_provider() {
    // The real provider is asked for only when none is installed.
    return g_udp ? *g_udp : posix_udp_provider();
}
void set_udp_socket_provider(UdpSocketProvider* provider) { g_udp = provider; }

} // namespace varnok
