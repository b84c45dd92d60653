#pragma once
// Stand-alone programmers on Ethernet: UDP datagrams carrying a block number, acknowledged
// by the programmer, and a broadcast that finds the programmers on the local network.
//
// Request [opcode 3 or 7][block][type][stream]; acknowledgement [4 or 6][block]; data reply
// [3][block][2 bytes not interpreted][payload]; 16-bit fields big-endian. Only datagrams from
// the target's address and port count as answers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/udp_socket.h"

namespace varnok {

struct UdpLinkSettings {
    std::uint16_t local_port = 4369;       // 0x1111
    std::string local_address = "0.0.0.0";
    std::uint16_t target_port = 8738;      // 0x2222, also the discovery port
    // Where discovery broadcasts go (one send per address).
    std::vector<std::string> broadcast_addresses{"255.255.255.255"};
    std::chrono::milliseconds ack_timeout{250};
    std::chrono::milliseconds reply_extra{200};
    std::chrono::milliseconds discovery_timeout{200};
};

namespace udp_status {
inline constexpr int ok = 0;
inline constexpr int no_ack = 1;
inline constexpr int refused = 2;   // NAK: in use by another user
inline constexpr int no_reply = 3;
} // namespace udp_status

struct DiscoveryEntry {
    std::int32_t device_type = 0;
    std::string ip;           // at most 60 characters
    std::string description;  // at most 120 characters
    std::vector<std::string> fields;  // the answer's fields (after "VNK")
};

class UdpLink {
public:
    using StatusLine = std::function<void(std::string_view)>;
    static constexpr std::size_t kMaxDiscoveryAnswers = 100;

    // Binds the socket at once; a failure is kept for the discovery's status line.
    // `initial_block` 0 picks a random block number 1..0xFFFE.
    UdpLink(UdpSocketProvider& provider, Clock& clock, UdpLinkSettings settings = {},
            StatusLine status = {}, std::uint16_t initial_block = 0);

    bool udp_send_block(std::span<const std::uint8_t> stream, std::uint8_t type,
                        std::chrono::milliseconds ack_timeout, bool request_control, int& status);
    bool udp_exchange(std::span<const std::uint8_t> stream, std::uint8_t type,
                      std::chrono::milliseconds reply_timeout, bool request_control, int& status);
    std::uint32_t udp_discover();

    const std::string& udp_target_ip() const { return target_ip_; }
    void udp_set_target_ip(std::string ip) { target_ip_ = std::move(ip); }
    std::uint16_t udp_target_port() const { return target_port_; }
    void udp_set_target_port(std::uint16_t port) { target_port_ = port; }
    bool udp_is_active() const { return socket_ != nullptr; }
    bool ethernet_disabled() const { return disabled_; }
    const std::string& socket_error() const { return socket_error_; }

    const std::vector<std::uint8_t>& reply() const { return reply_; }
    bool reply_delivered() const { return reply_delivered_; }
    std::uint16_t block_number() const { return block_; }
    void next_block_number();
    std::uint32_t retries() const { return retries_; }
    const std::vector<DiscoveryEntry>& discovery_entries() const { return entries_; }
    const UdpLinkSettings& settings() const { return settings_; }
    UdpSocket* socket() const { return socket_.get(); }

private:
    // Waits for a datagram from the target matching `accept`, skipping others, until the
    // time-out has passed in all.
    bool receive_matching(std::chrono::milliseconds timeout,
                          const std::function<bool(const std::vector<std::uint8_t>&)>& accept,
                          std::vector<std::uint8_t>& out);
    void status_line(std::string_view text) const;

    Clock& clock_;
    UdpLinkSettings settings_;
    StatusLine status_fn_;
    std::unique_ptr<UdpSocket> socket_;
    std::string socket_error_;
    std::string target_ip_;
    std::uint16_t target_port_;
    std::uint16_t block_;
    bool reply_delivered_ = false;
    bool disabled_ = false;
    std::uint32_t retries_ = 0;
    std::vector<std::uint8_t> reply_;
    std::vector<DiscoveryEntry> entries_;
};

// Parse "VNK,<type>,<description>,..." into an entry (the IP stays as it is). Text that does
// not begin with "VNK" leaves the entry unchanged.
void parse_discovery_answer(std::string_view text, DiscoveryEntry& entry);

} // namespace varnok
