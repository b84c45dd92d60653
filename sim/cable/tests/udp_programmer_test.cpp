// The programmer's UDP block protocol on the in-process network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/udp_programmer.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Wires a socket on port 4369 to a simulated programmer on port 8738. The tests build datagrams
// with request(), and send() returns what came back, in order of arrival. Target, cable,
// programmer core and network provider share one virtual clock and refer to each other, so the
// declaration order matters.
struct Net {
    VirtualClock clock;
    std::unique_ptr<hcs08::Hcs08Target> target = hcs08::Hcs08Target::create("flat60k", clock);
    CableCore cable{CablePersonality{.major = 6, .minor = 25, .programmer = true}, *target, clock};
    ProgrammerCore core{cable, clock};
    UdpProgrammer programmer{core};
    SimUdpSocketProvider provider{programmer, clock};
    std::unique_ptr<UdpSocket> socket = std::move(provider.bind(4369).device);
    Net() { target->power_on(true); }

    // The header is opcode and block number, high byte first, then one type byte. request(3,
    // 0x1234, 0x02, ...) starts 00 03 12 34 02.
    static B request(std::uint16_t opcode, std::uint16_t block, std::uint8_t type, const B& stream) {
        B d{static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode),
            static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block), type};
        d.insert(d.end(), stream.begin(), stream.end());
        return d;
    }
    // Reads until a receive yields no datagram, so extra or repeated answers are seen too and
    // silence gives an empty vector.
    std::vector<UdpDatagram> send(const B& d, const std::string& to = "127.0.0.1") {
        socket->send_to({to, 8738}, d);
        std::vector<UdpDatagram> got;
        for (;;) {
            UdpDatagram g = socket->receive_from(8192, 250ms);
            if (g.status != UdpReceiveStatus::datagram) return got;
            got.push_back(std::move(g));
        }
    }
};

// The length field is two bytes with the high one fixed at 0, so `data` may hold at most 255
// bytes. Three bytes for 0x1000 give 07 00 00 10 00 00 03 and then the data.
B block_write(std::uint32_t address, const B& data) {
    B s{0x07, static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
        static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0,
        static_cast<std::uint8_t>(data.size())};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

TEST(UdpProgrammer, AcknowledgesThenRepliesAndNeverRepeatsABlock) {
    Net n;
    auto got = n.send(Net::request(3, 0x1234, 0x02, block_write(0x1000, {1, 2, 3})));
    ASSERT_EQ(got.size(), 2u);
    // The acknowledgement is opcode 4 with the block number; the reply is opcode 3 with the block
    // number, two more bytes and then the result.
    EXPECT_EQ(got[0].data, (B{0, 4, 0x12, 0x34}));
    EXPECT_EQ(got[1].data, (B{0, 3, 0x12, 0x34, 0, 0, 1}));
    EXPECT_EQ(got[1].from.address, "127.0.0.1");
    EXPECT_EQ(got[1].from.port, 8738);
    // The same block again (its answer was lost): answered again, carried out once.
    got = n.send(Net::request(3, 0x1234, 0x02, block_write(0x1000, {9, 9, 9})));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].data.back(), 1);
    // The repeat carried nines in place of 1, 2, 3, so a 1 still in the store proves that its data
    // was not written.
    EXPECT_EQ(n.core.firmware_store().at(0x1000), 1);
    EXPECT_EQ(n.programmer.executed(), 1u);
    EXPECT_EQ(n.programmer.repeats(), 1u);
    // Datagrams to another address or port reach nobody.
    EXPECT_TRUE(n.send(Net::request(3, 0x1235, 0x01, {0x0B}), "127.0.0.9").empty());
    EXPECT_TRUE(n.send(B{0, 3, 0}).empty()) << "too short to be a request";
}

TEST(UdpProgrammer, FaultsInUseAndRestart) {
    Net n;
    struct Case {
        const char* what;
        void (*arm)(Net&);
        std::vector<int> opcodes;  // of the answers, in order
    };
    // The first four faults are counts of one, used up by a single request. Being in use is a
    // state that stays on, so it comes last and is still set for the opcode 7 request after the
    // loop.
    const Case cases[] = {
        {"lost acknowledgement", [](Net& x) { x.programmer.faults().drop_acks = 1; }, {3}},
        {"lost reply", [](Net& x) { x.programmer.faults().drop_replies = 1; }, {4}},
        {"stale reply first", [](Net& x) { x.programmer.faults().stale_replies = 1; }, {4, 3, 3}},
        {"everything twice", [](Net& x) { x.programmer.faults().duplicates = 1; }, {4, 3, 4, 3}},
        {"in use by another user", [](Net& x) { x.programmer.set_in_use_by_other(true); }, {6}},
    };
    // Every request takes a new number, as a reused one would be answered as a repeat without
    // being carried out.
    std::uint16_t block = 100;
    for (const Case& c : cases) {
        c.arm(n);
        std::vector<int> ops;
        // Byte 1 is the low half of the opcode, which is enough for opcodes this small.
        for (const auto& d : n.send(Net::request(3, block++, 0x01, {0x1D}))) ops.push_back(d.data[1]);
        EXPECT_EQ(ops, c.opcodes) << c.what;
    }
    // Opcode 7 takes control of the device in use.
    auto got = n.send(Net::request(7, block++, 0x01, {0x1D}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(n.programmer.in_use_by_other());
    // Copies from another machine come first and carry its address.
    n.provider.set_foreign_copies(1);
    got = n.send(Net::request(3, block++, 0x01, {0x1D}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].from.address, "127.0.0.2");
    // The contents are identical, so only the sender's address tells a foreign copy from the
    // programmer's own answer.
    EXPECT_EQ(got[0].data, got[1].data);
    // A restart gets its acknowledgement, then the programmer is deaf for a while.
    got = n.send(Net::request(3, block++, 0x02, {0x03}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data[1], 4);
    EXPECT_TRUE(n.send(Net::request(3, block++, 0x01, {0x0B})).empty());
    n.clock.advance(2s);
    EXPECT_EQ(n.send(Net::request(3, block++, 0x01, {0x0B})).size(), 2u);
}

TEST(UdpProgrammer, DiscoveryAnswersBroadcastsOnly) {
    Net n;
    const B discover = Net::request(3, 7, 0x01, {0x20, 'S', 'e', 'r', 'v', 'e', 'r', 0});
    // The refusal happens in the socket itself, as it does for a real UDP socket without the
    // broadcast option.
    EXPECT_FALSE(n.socket->send_to({"255.255.255.255", 8738}, discover)) << "broadcasting not enabled";
    EXPECT_EQ(n.socket->last_error(), "Permission denied");
    n.socket->set_broadcast(true);
    const auto got = n.send(discover, "255.255.255.255");
    ASSERT_EQ(got.size(), 1u) << "no acknowledgement, only the answer";
    // Skips the six bytes in front of the reply's data: opcode, block number and two more.
    const std::string text(got[0].data.begin() + 6, got[0].data.end());
    EXPECT_EQ(text.substr(0, 21), "VNK,0,Vortra PRO SIM,");
    n.provider.set_programmer_present(false);
    EXPECT_TRUE(n.send(discover, "127.255.255.255").empty());
    // Two sockets may not share a port.
    EXPECT_FALSE(n.provider.bind(4369));
    // Port 0 asks for any free port, so it does not collide with the 4369 that the rig's socket
    // still holds.
    EXPECT_TRUE(n.provider.bind(0));
}

} // namespace
} // namespace varnok::sim::cable
