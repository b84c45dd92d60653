/*
 * Adapts the USB connection and the SAP link to the interfaces the cable code talks to: each call
 * goes straight to the wrapped object, with argument order and time units changed where the two
 * sides differ, and no retry or buffering is added on the way.
 */
#include "probe/coldfire/cable_io.h"

#include "probe/interface/sap_link.h"
#include "probe/usb/usb_interfaces.h"

namespace varnok::coldfire {

bool UsbInterfacesCableIo::write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) {
    return usb_.cable_write(packet, timeout);
}
std::size_t UsbInterfacesCableIo::rx_count() { return usb_.cable_rx_count(); }
std::size_t UsbInterfacesCableIo::read(std::span<std::uint8_t> buffer) { return usb_.cable_read(buffer); }
void UsbInterfacesCableIo::purge() { usb_.cable_purge(); }
std::uint32_t UsbInterfacesCableIo::error_status() const { return usb_.cable_error_status(); }
std::string UsbInterfacesCableIo::description() const { return usb_.open_cable_description(); }

bool SapLinkProgrammerIo::transact(std::uint8_t type, std::span<const std::uint8_t> stream,
                                   std::vector<std::uint8_t>& reply) {
    // The link takes the stream first and the type second, the reverse of this interface. The
    // reply is fetched whether or not the transfer succeeded, so a caller must look at the result
    // before it relies on the contents of reply.
    const bool ok = link_.sap_transact(stream, type);
    reply = link_.reply();
    return ok;
}

void SapLinkProgrammerIo::set_reply_timeouts(std::chrono::milliseconds timeout) {
    link_.sap_set_all_timeouts(static_cast<std::uint32_t>(timeout.count()));
}

bool SapLinkProgrammerIo::is_serial() const { return link_.device_kind() == SapDeviceKind::serial; }
int SapLinkProgrammerIo::check_device_id() { return link_.sap_check_device_id(); }
void SapLinkProgrammerIo::restart_device(std::chrono::milliseconds wait) {
    link_.sap_restart_device(static_cast<std::uint32_t>(wait.count()));
}
int SapLinkProgrammerIo::firmware_version(std::string& text) { return link_.sap_get_firmware_version(text, 10); }

} // namespace varnok::coldfire
