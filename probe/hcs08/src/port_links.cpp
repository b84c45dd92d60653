// A source of its own: only programs that use the port list pull in the interface layer's
// programmer link.
#include "probe/hcs08/port_links.h"

#include <algorithm>
#include <limits>

#include "probe/interface/port_list.h"
#include "probe/interface/sap_link.h"

namespace varnok::hcs08::bdm {

namespace {

// Limits the time to what 32 bits hold. A negative time becomes 0; a plain cast would turn -1 into
// 4294967295, a wait of about 49 days.
std::uint32_t milliseconds_u32(std::chrono::milliseconds t) {
    const std::int64_t limit = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t.count(), 0, limit));
}

} // namespace

bool SapProgrammerSession::transact(std::uint8_t packet_type, std::span<const std::uint8_t> stream,
                                    std::vector<std::uint8_t>& reply) {
    const bool ok = sap_.sap_transact(stream, packet_type);
    // The reply is handed over even when the exchange failed, so callers must test the result
    // before they use it.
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

// Describes the open port as a link with the one handle that fits its interface kind. The link
// only points at usb and programmer, so both must outlive it.
CableLink open_port_cable_link(const PortList& ports, UsbCableLink& usb, ProgrammerSession& programmer) {
    CableLink link;
    link.kind = ports.interface_kind();
    link.pci_card = ports.transport_kind() == TransportKind::pci_card;
    // With no port open, the kind and the card flag are still filled in but no handle is set.
    if (!ports.port_open()) return link;
    switch (link.kind) {
    case InterfaceKind::parallel: link.port = ports.parallel_port(); break;
    case InterfaceKind::usb_cable: link.usb = &usb; break;
    case InterfaceKind::programmer: link.programmer = &programmer; break;
    }
    return link;
}

} // namespace varnok::hcs08::bdm
