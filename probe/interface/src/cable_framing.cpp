/*
 * Wraps a command's bytes for the USB cable and checks and strips the acknowledgement of a
 * programmer's reply.
 */
#include "probe/interface/cable_framing.h"

#include "probe/usb/usb_cable_backends.h"

namespace varnok {

std::vector<std::uint8_t> usb_command_packet(std::span<const std::uint8_t> payload) { return usb_packet(payload); }

// The acknowledgement is the last byte, not the first. On failure the reply is left as it came.
bool take_programmer_reply(bool transacted, std::vector<std::uint8_t>& reply) {
    if (!transacted || reply.empty() || reply.back() != kCableAck) return false;
    reply.pop_back();
    return true;
}

} // namespace varnok
