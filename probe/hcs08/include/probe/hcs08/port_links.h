#pragma once
// The packet layer's links over the ports the interface layer's port list opens: the
// stand-alone programmer link as a programmer session, and the CableLink for whatever port is
// open, so programs do not each repeat the choice between the three kinds.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "probe/hcs08/transport.h"

namespace varnok {
class PortList;
class SapLink;
}

namespace varnok::hcs08::bdm {

// The interface layer's programmer link (serial, USB or Ethernet alike) as the packet
// layer's programmer session.
class SapProgrammerSession final : public ProgrammerSession {
public:
    explicit SapProgrammerSession(SapLink& sap) : sap_(sap) {}

    bool transact(std::uint8_t packet_type, std::span<const std::uint8_t> stream,
                  std::vector<std::uint8_t>& reply) override;
    void set_reply_timeouts(std::chrono::milliseconds timeout) override;
    bool is_serial() const override;
    int check_device_id() override;
    void restart_device(std::chrono::milliseconds wait) override;
    int firmware_version(std::string& text) override;

    SapLink& sap_link() const { return sap_; }

private:
    SapLink& sap_;
};

// The link for the port `ports` has open: a parallel port's registers (the PortIo handshake),
// `usb` for a USB cable, `programmer` for a stand-alone programmer. Programs pass a
// UsbBackendsCableLink over the list's USB back end and a SapProgrammerSession over
// `ports.programmer()`. With no port open the link has the last port's kind and nothing to
// talk through, so the packet layer reports that it cannot contact the interface. The link
// points into `ports`, `usb` and `programmer`: take it again after each open.
CableLink open_port_cable_link(const PortList& ports, UsbCableLink& usb, ProgrammerSession& programmer);

} // namespace varnok::hcs08::bdm
