#pragma once
// How a command travels to a cable, whatever the target family: one USB packet (0xAA 0x55,
// 16-bit length, payload) acknowledged by the status byte 0xEE, or one programmer request
// whose reply ends with 0xEE. The packet layers build the commands; this is the frame around
// them, written once.
#include <cstdint>
#include <span>
#include <vector>

namespace varnok {

// A USB cable's status byte after each packet, and the last byte of a programmer's reply.
inline constexpr std::uint8_t kCableAck = 0xEE;

// The USB packet that carries `payload`.
std::vector<std::uint8_t> usb_command_packet(std::span<const std::uint8_t> payload);

// A programmer's answer to one request: when the request went through and the reply ends
// with the acknowledgement, true with the acknowledgement taken off; false otherwise (the
// reply is then of no use).
bool take_programmer_reply(bool transacted, std::vector<std::uint8_t>& reply);

} // namespace varnok
