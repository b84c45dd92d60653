/*
 * Runs real sockets against each other on the loopback address, so no other machine is needed. One
 * test follows datagrams from sender to receiver, the other checks that failures come back as
 * results with a readable reason.
 */
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(UdpSocketTest, LoopbackExchangeReportsSender) {
    // Port 0 lets the system choose a free port, so runs side by side do not collide; local_port()
    // then tells which one it was.
    auto a = udp_socket_provider().bind(0, "127.0.0.1");
    auto b = udp_socket_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(a) << a.error;
    ASSERT_TRUE(b) << b.error;
    ASSERT_NE(a.device->local_port(), 0);

    const std::vector<std::uint8_t> data{3, 0, 7, 0x0B, 0xEE};
    ASSERT_TRUE(a.device->send_to({"127.0.0.1", b.device->local_port()}, data)) << a.device->last_error();
    UdpDatagram got = b.device->receive_from(8192, std::chrono::milliseconds(2000));
    ASSERT_EQ(got.status, UdpReceiveStatus::datagram);
    EXPECT_EQ(got.data, data);
    EXPECT_EQ(got.from.address, "127.0.0.1");
    EXPECT_EQ(got.from.port, a.device->local_port());

    // A datagram longer than asked for is cut to the asked size.
    ASSERT_TRUE(a.device->send_to({"127.0.0.1", b.device->local_port()}, data));
    // Of the five bytes two are kept and the other three are lost, not queued: the next receive
    // finds nothing.
    got = b.device->receive_from(2, std::chrono::milliseconds(2000));
    EXPECT_EQ(got.data, (std::vector<std::uint8_t>{3, 0}));

    // Nothing waiting: a time-out, not an error.
    got = b.device->receive_from(100, std::chrono::milliseconds(1));
    EXPECT_EQ(got.status, UdpReceiveStatus::timeout);
}

TEST(UdpSocketTest, ErrorsAreReported) {
    auto a = udp_socket_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a.device->send_to({"not-an-address", 1}, std::vector<std::uint8_t>{1}));
    EXPECT_NE(a.device->last_error().find("not-an-address"), std::string::npos);

    // `a` must still be open here, as its hold on the port is what makes this bind fail.
    auto taken = udp_socket_provider().bind(a.device->local_port(), "127.0.0.1");
    EXPECT_FALSE(taken);
    EXPECT_NE(taken.error.find(std::to_string(a.device->local_port())), std::string::npos);
    // 300 does not fit in one part of an IPv4 address, which ends at 255.
    EXPECT_FALSE(udp_socket_provider().bind(0, "300.1.1.1"));
    EXPECT_TRUE(a.device->set_broadcast(true));
}

} // namespace
} // namespace varnok
