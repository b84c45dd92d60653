#pragma once
// One UDP socket bound to a local port: datagrams to and from IPv4 peers, with time-outs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/open_result.h"

namespace varnok {

struct UdpEndpoint {
    std::string address;     // dotted IPv4 text, e.g. "192.168.1.20" or "255.255.255.255"
    std::uint16_t port = 0;
};

enum class UdpReceiveStatus : std::uint8_t { datagram, timeout, error };

struct UdpDatagram {
    UdpReceiveStatus status = UdpReceiveStatus::timeout;
    std::vector<std::uint8_t> data;  // at most the asked size; a longer datagram is cut
    UdpEndpoint from;                // sender, as dotted text
};

class UdpSocket {
public:
    virtual ~UdpSocket() = default;

    virtual std::uint16_t local_port() const = 0;

    // Allow or forbid sends to broadcast addresses.
    virtual bool set_broadcast(bool enabled) = 0;
    // Returns false and sets last_error() when the datagram could not be sent whole.
    virtual bool send_to(const UdpEndpoint& to, std::span<const std::uint8_t> data) = 0;
    // Wait at most `timeout` for one datagram.
    virtual UdpDatagram receive_from(std::size_t max_size, std::chrono::milliseconds timeout) = 0;

    virtual const std::string& last_error() const = 0;
};

class UdpSocketProvider {
public:
    virtual ~UdpSocketProvider() = default;
    // Bind to a local port (0: any free port) on a local address ("0.0.0.0": all).
    virtual OpenResult<UdpSocket> bind(std::uint16_t local_port,
                                       const std::string& local_address = "0.0.0.0") = 0;
};

UdpSocketProvider& udp_socket_provider();
// The real POSIX sockets back end, whatever provider is installed (for wrappers that
// narrow it, such as the simulator's loopback guard).
UdpSocketProvider& posix_udp_provider();
// Install a provider (not owned); nullptr restores the real back end (POSIX sockets).
void set_udp_socket_provider(UdpSocketProvider* provider);

} // namespace varnok
