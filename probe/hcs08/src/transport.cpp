#include "probe/hcs08/transport.h"

#include "probe/interface/usb_interfaces.h"
#include "probe/usb/usb_cable_backends.h"

namespace varnok::hcs08::bdm {

bool UsbBackendsCableLink::write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) {
    return usb_.cable_write(packets, timeout);
}
std::size_t UsbBackendsCableLink::rx_count() { return usb_.cable_rx_count(); }
std::size_t UsbBackendsCableLink::read(std::span<std::uint8_t> buffer) { return usb_.cable_read(buffer); }
void UsbBackendsCableLink::purge() { usb_.cable_purge(); }
std::uint32_t UsbBackendsCableLink::error_status() const { return usb_.cable_error_status(); }
bool UsbBackendsCableLink::high_speed() const { return usb_.backend() == UsbBackend::windriver; }
bool UsbBackendsCableLink::mini() const { return usb_.mini_cable(); }
std::string UsbBackendsCableLink::device_name() const { return usb_.open_cable_description(); }
std::size_t UsbBackendsCableLink::max_transfer_bytes() const {
    // A bulk-pipe batch travels in one long frame; its payload also carries the batch header.
    return high_speed() ? kWdLongPayload - 3 : 1500;
}

bool UsbInterfacesCableLink::write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) {
    return usb_.cable_write(packets, timeout);
}
std::size_t UsbInterfacesCableLink::rx_count() { return usb_.cable_rx_count(); }
std::size_t UsbInterfacesCableLink::read(std::span<std::uint8_t> buffer) { return usb_.cable_read(buffer); }
void UsbInterfacesCableLink::purge() { usb_.cable_purge(); }
std::uint32_t UsbInterfacesCableLink::error_status() const { return usb_.cable_error_status(); }
bool UsbInterfacesCableLink::mini() const { return usb_.mini_cable(); }
std::string UsbInterfacesCableLink::device_name() const { return usb_.open_cable_description(); }

} // namespace varnok::hcs08::bdm
