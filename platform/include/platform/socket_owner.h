#pragma once
// Who sent a datagram: the kernel lists every UDP socket of this machine with its owner's user
// id in /proc/net/udp (IPv4) and /proc/net/udp6 (IPv6). A datagram's sender address and port
// are the local address and port of the socket it came from, so the row of that socket tells
// whose program sent it. UDP carries no credentials of its own, and only a privileged program
// can send from an address and port that no socket of it holds.
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/udp_socket.h"

namespace varnok {

enum class UdpTable : unsigned char { ipv4, ipv6 };

// The owners of the rows of `table` (the text of /proc/net/udp or /proc/net/udp6) that can send
// from `sender` (dotted IPv4): its port and its address, or the wildcard address (a socket
// bound to every address); in the IPv6 table the IPv4-mapped form and the wildcard ::. Rows
// that do not read as a table row are passed over.
std::vector<uid_t> udp_sender_owners(std::string_view table, UdpTable kind, const UdpEndpoint& sender);

struct SenderCheck {
    bool same_user = false;
    std::string reason;  // why the datagram is not taken, for the log
};

// True when every socket that can have sent from `sender` belongs to `user` and there is at
// least one: a sender that no table lists is no program of this machine that can be asked.
SenderCheck check_udp_sender(const UdpEndpoint& sender, uid_t user, std::string_view ipv4_table,
                             std::string_view ipv6_table);
// The same against this machine's tables and the user this program runs as (getuid()).
SenderCheck check_local_udp_sender(const UdpEndpoint& sender);

}  // namespace varnok
