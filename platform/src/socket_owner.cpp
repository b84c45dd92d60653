/*
 * Finds the users who own the local UDP sockets that a sender's address and port could belong to,
 * by searching the kernel's socket tables as text. check_local_udp_sender reads both tables and
 * hands them with the current user id to check_udp_sender, which gathers the matching owners from
 * the IPv4 and IPv6 tables. The sender is accepted only if at least one socket matches and every
 * match belongs to that user.
 */
#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <unistd.h>

namespace varnok {

namespace {

// The whole text must be hexadecimal: "0035" gives 53, "35x" gives nothing. Eight digits are the
// most that fit 32 bits.
std::optional<std::uint32_t> hex_u32(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The kernel prints each 32-bit word of an address as the number it is in memory, so the
// bytes of the word as this machine stores it are the address's bytes in network order.
bool address_bytes(std::string_view hex, unsigned char* out, std::size_t size) {
    if (hex.size() != size * 2) return false;
    for (std::size_t word = 0; word < size / 4; ++word) {
        const auto v = hex_u32(hex.substr(word * 8, 8));
        if (!v) return false;
        std::memcpy(out + word * 4, &*v, 4);
    }
    return true;
}

// The views point into line, so its text must outlive them. A run of blanks gives no empty fields.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A file that cannot be opened gives an empty text, and so no owners from that table.
std::string read_table(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<uid_t> udp_sender_owners(std::string_view table, UdpTable kind, const UdpEndpoint& sender) {
    std::vector<uid_t> owners;
    in_addr v4{};
    // An address that is not dotted IPv4 gives no owners, which check_udp_sender turns into a
    // refusal.
    if (::inet_pton(AF_INET, sender.address.c_str(), &v4) != 1) return owners;
    unsigned char wanted[16] = {};
    std::size_t size = 4;
    if (kind == UdpTable::ipv4) {
        std::memcpy(wanted, &v4, 4);
    } else {
        size = 16;
        // An IPv6 socket carrying IPv4 traffic has the mapped form ::ffff:a.b.c.d: ten zero bytes,
        // two of FF, then the four address bytes.
        wanted[10] = wanted[11] = 0xFF;
        std::memcpy(wanted + 12, &v4, 4);
    }
    // A socket bound to no particular address is listed with all zeros and can send from any local
    // one, so it matches too.
    const unsigned char any[16] = {};
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        // "sl: local rem st tx:rx tr:when retrnsmt uid ..."
        const auto f = fields(line);
        // The heading line is dropped here, as its first field "sl" has no colon.
        if (f.size() < 8 || f[0].empty() || f[0].back() != ':') continue;
        const std::string_view local = f[1];
        const auto colon = local.find(':');
        if (colon == std::string_view::npos) continue;
        unsigned char address[16];
        const auto port = hex_u32(local.substr(colon + 1));
        if (!port || *port != sender.port || !address_bytes(local.substr(0, colon), address, size)) continue;
        if (std::memcmp(address, wanted, size) != 0 && std::memcmp(address, any, size) != 0) continue;
        uid_t uid = 0;
        const auto [p, ec] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
        if (ec != std::errc() || p != f[7].data() + f[7].size()) continue;
        owners.push_back(uid);
    }
    return owners;
}

SenderCheck check_udp_sender(const UdpEndpoint& sender, uid_t user, std::string_view ipv4_table,
                             std::string_view ipv6_table) {
    std::vector<uid_t> owners = udp_sender_owners(ipv4_table, UdpTable::ipv4, sender);
    const std::vector<uid_t> six = udp_sender_owners(ipv6_table, UdpTable::ipv6, sender);
    owners.insert(owners.end(), six.begin(), six.end());
    if (owners.empty()) return {false, "no socket of this machine sends from there"};
    // Several sockets can match one address and port, and the table does not tell which of them
    // sent, so one foreign owner is enough to refuse.
    for (uid_t uid : owners)
        if (uid != user) return {false, "a socket of another user (uid " + std::to_string(uid) + ")"};
    return {true, {}};
}

SenderCheck check_local_udp_sender(const UdpEndpoint& sender) {
    return check_udp_sender(sender, ::getuid(), read_table("/proc/net/udp"), read_table("/proc/net/udp6"));
}

}  // namespace varnok
