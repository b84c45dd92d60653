/*
 * Adapts the USB back ends and the SAP link to the two narrow interfaces that the packet layer
 * talks to. Most methods forward a call unchanged. What is added here is the transfer limit for
 * each kind of cable, the conversion of time-outs to 32-bit milliseconds, and the copying of a
 * programmer's reply to the caller.
 */
#include "probe/interface/cable_link.h"

#include <algorithm>
#include <limits>

#include "probe/interface/sap_link.h"
#include "probe/usb/usb_cable_backends.h"

namespace varnok {

namespace {

// Clamps instead of just casting, because a cast would wrap: -1 ms would turn into 4294967295 ms,
// the longest wait, where it now becomes 0.
std::uint32_t milliseconds_u32(std::chrono::milliseconds t) {
    const std::int64_t limit = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t.count(), 0, limit));
}

} // namespace

bool UsbBackendsCableLink::write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) {
    return usb_.cable_write(packets, timeout);
}
std::size_t UsbBackendsCableLink::rx_count() { return usb_.cable_rx_count(); }
std::size_t UsbBackendsCableLink::read(std::span<std::uint8_t> buffer) { return usb_.cable_read(buffer); }
void UsbBackendsCableLink::purge() { usb_.cable_purge(); }
std::uint32_t UsbBackendsCableLink::error_status() const { return usb_.cable_error_status(); }
// Speed is judged by the driver in use, not by the cable's name.
bool UsbBackendsCableLink::high_speed() const { return usb_.backend() == UsbBackend::windriver; }
bool UsbBackendsCableLink::mini() const { return usb_.mini_cable(); }
std::string UsbBackendsCableLink::device_name() const { return usb_.open_cable_description(); }
std::size_t UsbBackendsCableLink::max_transfer_bytes() const {
    // A bulk-pipe batch travels in one long frame; its payload also carries the batch header.
    return high_speed() ? kWdLongPayload - 3 : 1500;
}

bool UsbBackendsCableLink::answers_at_once() const { return usb_.cable_answers_at_once(); }

bool SapProgrammerSession::transact(std::uint8_t packet_type, std::span<const std::uint8_t> stream,
                                    std::vector<std::uint8_t>& reply) {
    const bool ok = sap_.sap_transact(stream, packet_type);
    // The reply is copied out whether or not the exchange worked, so the caller has to look at the
    // returned flag before using the bytes.
    reply = sap_.reply();
    return ok;
}

void SapProgrammerSession::set_reply_timeouts(std::chrono::milliseconds timeout) {
    sap_.sap_set_all_timeouts(milliseconds_u32(timeout));
}

bool SapProgrammerSession::is_serial() const { return sap_.device_kind() == SapDeviceKind::serial; }

int SapProgrammerSession::check_device_id() { return sap_.sap_check_device_id(); }

void SapProgrammerSession::restart_device(std::chrono::milliseconds wait) {
    sap_.sap_restart_device(milliseconds_u32(wait));
}

int SapProgrammerSession::firmware_version(std::string& text) { return sap_.sap_get_firmware_version(text); }

} // namespace varnok
