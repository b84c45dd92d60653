// Whose socket sent a datagram, from the kernel's socket tables: the rows that can send from
// the sender's address and port, the wildcard and IPv4-mapped forms, and the verdict when
// another user's socket, or none, is there.
#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <bit>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace varnok {
namespace {

// The tables' first lines, which carry column names and no socket. The two differ in the width of
// the address columns.
constexpr const char* kHeader4 =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
constexpr const char* kHeader6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode ref pointer drops\n";

// The address as the kernel prints it: each 32-bit word as the number it is in memory.
std::string kernel_hex(const unsigned char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t w = 0; w < size; w += 4) {
        std::uint32_t v;
        std::memcpy(&v, bytes + w, 4);
        // Eight digits and the closing zero.
        char text[9];
        std::snprintf(text, sizeof text, "%08X", v);
        out += text;
    }
    return out;
}

// One line of the IPv4 table for an unconnected socket. The port, unlike the address, is printed
// as a plain number, so 40000 is 9C40 on either byte order.
std::string row4(const char* address, unsigned port, uid_t uid) {
    in_addr a{};
    EXPECT_EQ(::inet_pton(AF_INET, address, &a), 1);
    char text[200];
    std::snprintf(text, sizeof text,
                  "  123: %s:%04X 00000000:0000 07 00000000:00000000 00:00000000 00000000 %5u        0 4242 2 "
                  "0000000000000000 0\n",
                  kernel_hex(reinterpret_cast<unsigned char*>(&a), 4).c_str(), port, static_cast<unsigned>(uid));
    return text;
}

std::string row6(const char* address, unsigned port, uid_t uid) {
    in6_addr a{};
    EXPECT_EQ(::inet_pton(AF_INET6, address, &a), 1);
    char text[260];
    std::snprintf(text, sizeof text,
                  "  456: %s:%04X 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000 "
                  "%5u        0 4343 2 0000000000000000 0\n",
                  kernel_hex(a.s6_addr, 16).c_str(), port, static_cast<unsigned>(uid));
    return text;
}

// Made-up user ids for the rows; check_udp_sender is handed the first as the caller's own, so the
// result does not depend on who runs the test.
constexpr uid_t kMe = 1000;
constexpr uid_t kOther = 65534;
const UdpEndpoint kSender{"127.0.0.1", 40000};

TEST(SocketOwner, SendersAreJudgedByTheRowsThatCanSendFromThere) {
    // Each of these rows misses the sender in one point, the first in the port and the other two
    // in the address, so none of them may influence the verdict.
    const std::string other_ports = row4("127.0.0.1", 40001, kOther) + row4("127.0.0.2", 40000, kOther) +
                                    row4("10.1.2.3", 40000, kOther);
    struct Case {
        const char* what;
        std::string ipv4, ipv6;
        bool same_user;
        const char* reason;
    } cases[] = {
        {"our socket on the sender's address", row4("127.0.0.1", 40000, kMe), "", true, ""},
        {"another user's socket there", row4("127.0.0.1", 40000, kOther), "", false, "another user (uid 65534)"},
        {"another user's socket on every address", row4("0.0.0.0", 40000, kOther), "", false, "uid 65534"},
        {"ours on every address, others elsewhere", row4("0.0.0.0", 40000, kMe) + other_ports, "", true, ""},
        {"another user's IPv6 socket, IPv4-mapped", "", row6("::ffff:127.0.0.1", 40000, kOther), false, "uid 65534"},
        {"ours on every IPv6 address", "", row6("::", 40000, kMe), true, ""},
        {"ours, and another user's sharing the port", row4("127.0.0.1", 40000, kMe),
         row6("::", 40000, kOther), false, "uid 65534"},
        {"no socket at all", other_ports, row6("::1", 40000, kOther), false, "no socket of this machine"},
        {"only the headers", "", "", false, "no socket of this machine"},
    };
    // One matching row of another user is enough to refuse, even beside one of ours, because
    // either socket could have sent the datagram. No matching row refuses as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SenderCheck r = check_udp_sender(kSender, kMe, kHeader4 + c.ipv4, kHeader6 + c.ipv6);
        EXPECT_EQ(r.same_user, c.same_user);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        // Needed in addition to the search above, because an empty text is found in every string
        // and would let a stray reason through.
        if (c.same_user) EXPECT_EQ(r.reason, "");
    }
}

TEST(SocketOwner, RowsThatDoNotReadAsRowsArePassedOver) {
    // The rows fail in different ways: no columns at all, a G among the hex digits, an end before
    // the uid column, and a uid that is not a number. The last is a good row cut after 60
    // characters, inside the timer column and so also before its uid.
    const std::string table = std::string(kHeader4) + "garbage\n  7: 0100007G:9C40 0 0 0 0 0 0\n" +
                              "  8: 0100007F:9C40 00000000:0000 07\n  9: 0100007F:9C40 0 07 0 0 0 x1000 0\n" +
                              row4("127.0.0.1", 40000, kOther).substr(0, 60);
    EXPECT_TRUE(udp_sender_owners(table, UdpTable::ipv4, kSender).empty());
    // The row is sound here, but the sender's address cannot be parsed, so nothing can match it.
    EXPECT_TRUE(udp_sender_owners(row4("127.0.0.1", 40000, kMe), UdpTable::ipv4, {"not an address", 40000}).empty());
}

TEST(SocketOwner, TheKernelsOwnTextReadsOnThisMachine) {
    // The texts below are fixed instead of built by kernel_hex, so a mistake shared by that helper
    // and the parser would show. They hold for this byte order only.
    if constexpr (std::endian::native == std::endian::little) {
        // As a little-endian kernel prints 127.0.0.1:40000 of uid 65534 and ::ffff:127.0.0.1:40000.
        const std::string v4 = std::string(kHeader4) +
                               "  859: 0100007F:9C40 00000000:0000 07 00000000:00000000 00:00000000 00000000 65534        "
                               "0 31337 2 0000000000000000 0\n";
        const std::string v6 = std::string(kHeader6) +
                               "  860: 0000000000000000FFFF00000100007F:9C40 00000000000000000000000000000000:0000 07 "
                               "00000000:00000000 00:00000000 00000000  1000        0 31338 2 0000000000000000 0\n";
        EXPECT_EQ(udp_sender_owners(v4, UdpTable::ipv4, kSender), std::vector<uid_t>{65534});
        // The mapped form in the IPv6 table must match a sender given as plain 127.0.0.1.
        EXPECT_EQ(udp_sender_owners(v6, UdpTable::ipv6, kSender), std::vector<uid_t>{1000});
    }
    // This program's own socket, through the real tables.
    auto s = posix_udp_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(s) << s.error;
    // Port 0 let the kernel choose a free port, so the real number has to be asked from the
    // socket. It must still be open during the check, since its row leaves the table when it
    // closes.
    const SenderCheck ours = check_local_udp_sender({"127.0.0.1", s.device->local_port()});
    EXPECT_TRUE(ours.same_user) << ours.reason;
}

}  // namespace
}  // namespace varnok
