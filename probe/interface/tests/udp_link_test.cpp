// The UDP block link against a programmer on 127.0.0.1 that drops, repeats and is
// impersonated; discovery over the loopback broadcast address.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "probe/interface/sap_link.h"
#include "test_support.h"

namespace varnok {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<UdpSocket> bind_or_die(const std::string& address, std::uint16_t port = 0) {
    auto r = udp_socket_provider().bind(port, address);
    if (!r) ADD_FAILURE() << r.error;
    return std::move(r.device);
}

// Takes the characters as they are with no terminating zero, so text built here can be followed
// directly by the raw type and stream bytes.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A programmer on the loopback interface: acknowledges each request block and answers it;
// a repeated block is acknowledged again and answered with the same reply.
class LoopbackProgrammer {
public:
    struct Knobs {
        int drop_acks = 0;            // first requests left unacknowledged
        int drop_replies = 0;         // first replies not sent (identification excepted)
        // With this set, any request whose opcode is not 7 gets only the refusal {0, 6, block}; an
        // opcode 7 request goes through the normal acknowledge and reply path.
        bool in_use = false;          // NAK unless control is requested (opcode 7)
        // Sends each acknowledgement, refusal and reply twice, so the second copy of a reply may
        // still be queued when the host starts its next exchange.
        bool repeat_datagrams = false;
        bool forged_first = false;    // impostors answer before the programmer does
    };

    explicit LoopbackProgrammer(Knobs knobs) : knobs_(knobs) {
        socket_ = bind_or_die("127.0.0.1");
        port_ = socket_->local_port();
        // Impostors: another address with the programmer's port, and the programmer's address
        // with another port.
        other_ip_ = bind_or_die("127.0.0.2", port_);
        other_port_ = bind_or_die("127.0.0.1");
        // Started last because run() reads all three sockets, which have to be bound before the
        // thread can touch them.
        thread_ = std::thread([this] { run(); });
    }
    // run() looks at stop_ between receives that wait at most 20 ms, so the join ends soon; it has
    // to come before the sockets and containers the thread uses are destroyed.
    ~LoopbackProgrammer() {
        stop_ = true;
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    // Returns a copy made under the lock, since the thread may still be appending while a test
    // looks at the list.
    std::vector<std::vector<std::uint8_t>> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // The reply is a text followed by the request's own type and stream, so a test can tell which
    // request was answered: type 0x01 with stream {0x1D} gives "ECHO\x01\x1D". A stream of the
    // single byte 0x0B is the identification and gets the VNK text in front instead.
    static std::vector<std::uint8_t> answer(std::uint8_t type, std::span<const std::uint8_t> stream) {
        std::string text = stream.size() == 1 && stream[0] == 0x0B ? "VNK,0,LOOPBACK PRO" : "ECHO";
        std::vector<std::uint8_t> r = bytes(text);
        r.push_back(type);
        r.insert(r.end(), stream.begin(), stream.end());
        return r;
    }

    void send(UdpSocket& s, const UdpEndpoint& to, std::vector<std::uint8_t> d) {
        s.send_to(to, d);
        if (knobs_.repeat_datagrams) s.send_to(to, d);
    }

    void run() {
        while (!stop_) {
            UdpDatagram d = socket_->receive_from(8192, 20ms);
            // Five bytes are the least the code below reads: opcode (2), block number (2) and type
            // (1); the stream after them may be empty. A receive that timed out also ends here and
            // lets the loop test stop_ again.
            if (d.status != UdpReceiveStatus::datagram || d.data.size() < 5) continue;
            {
                // Recorded before any knob can discard the request, so requests() also counts the
                // sends that got no answer.
                std::lock_guard lock(mutex_);
                requests_.push_back(d.data);
            }
            // Both numbers travel high byte first: a request starting {0, 3, 0x12, 0x34} has
            // opcode 3 and block 0x1234.
            const std::uint16_t op = static_cast<std::uint16_t>(d.data[0] << 8 | d.data[1]);
            const std::uint8_t bh = d.data[2], bl = d.data[3];
            const std::uint16_t block = static_cast<std::uint16_t>(bh << 8 | bl);
            // A request dropped here gets neither acknowledgement nor reply. Repeats use up the
            // count too: with 2, the first two sends are ignored and the third is answered.
            if (knobs_.drop_acks > 0) {
                --knobs_.drop_acks;
                continue;
            }
            if (knobs_.in_use && op != 7) {
                send(*socket_, d.from, {0, 6, bh, bl});
                continue;
            }
            // The reply is built once per block number and kept, so a repeat gets the stored bytes
            // without its stream being looked at again.
            if (!replies_.count(block))
                replies_[block] = answer(d.data[4], std::span<const std::uint8_t>(d.data).subspan(5));
            // A reply has a six-byte header: opcode 3, the request's block number and two more
            // bytes. The filler 0xAA 0xBB must not turn up in what the link delivers, which the
            // exact reply comparisons in the tests would show.
            std::vector<std::uint8_t> data{0, 3, bh, bl, 0xAA, 0xBB};
            data.insert(data.end(), replies_[block].begin(), replies_[block].end());
            // Both impostors use the right block number and send a full acknowledgement and reply
            // before the real ones, so only the sender's address and port give them away.
            if (knobs_.forged_first) {
                std::vector<std::uint8_t> forged{0, 3, bh, bl, 0, 0, 'F', 'O', 'R', 'G', 'E', 'D'};
                for (UdpSocket* s : {other_ip_.get(), other_port_.get()}) {
                    s->send_to(d.from, std::vector<std::uint8_t>{0, 4, bh, bl});
                    s->send_to(d.from, forged);
                }
            }
            send(*socket_, d.from, {0, 4, bh, bl});
            // The acknowledgement has already gone out, so the host knows the block arrived but
            // gets no data. Six bytes ending in 0x0B are the identification, which is exempt so
            // that opening the link does not use up the count.
            if (knobs_.drop_replies > 0 && !(d.data.size() == 6 && d.data[5] == 0x0B)) {
                --knobs_.drop_replies;
                continue;
            }
            send(*socket_, d.from, data);
        }
    }

    Knobs knobs_;
    std::unique_ptr<UdpSocket> socket_, other_ip_, other_port_;
    std::uint16_t port_ = 0;
    std::map<std::uint16_t, std::vector<std::uint8_t>> replies_;
    // Guards requests_ only. replies_ and the counters in knobs_ are used by the thread alone once
    // it runs, so they need no lock.
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Answers the in-use question with a preset value and counts how often it is asked; a confirmation
// with other text fails the test.
struct ScriptedPrompt final : UserPrompt {
    bool answer = true;
    int questions = 0;
    bool confirm(std::string_view, std::string_view text) override {
        ++questions;
        EXPECT_EQ(text, kInUseQuestion);
        return answer;
    }
    void inform(std::string_view, std::string_view) override {}
};

// Builds a whole host side around one link. The member order matters: members are initialized as
// declared, and link and sap are constructed from the ones above them.
struct Host {
    test::StatusLines status;
    VirtualClock serial_clock;
    test::FakeSerialProvider serial{serial_clock};
    SerialHolder holder{serial, serial_clock};
    UdpLink link;
    test::FakeUsb usb;
    ScriptedPrompt prompt;
    SapLink sap;

    explicit Host(std::uint16_t peer_port, std::uint16_t first_block = 0x1234)
        : link(udp_socket_provider(), system_clock(), settings(peer_port), status.sink(), first_block),
          sap(holder, link, usb, prompt, system_clock(), status.sink()) {
        link.udp_set_target_ip("127.0.0.1");
        sap.sap_set_ethernet_timeout(40);
    }
    // Static because it is called in the constructor's initializer list, before link exists.
    static UdpLinkSettings settings(std::uint16_t peer_port) {
        UdpLinkSettings s;
        s.local_port = 0;
        s.local_address = "127.0.0.1";
        s.target_port = peer_port;
        s.ack_timeout = 40ms;
        s.reply_extra = 40ms;
        s.discovery_timeout = 100ms;
        s.broadcast_addresses = {"127.255.255.255"};
        return s;
    }
};

std::string reply_text(const std::vector<std::uint8_t>& r) { return {r.begin(), r.end()}; }

TEST(UdpLink, ExchangeDeliversTheReplyAndAdvancesTheBlock) {
    LoopbackProgrammer peer({});
    Host host(peer.port());
    int status = -1;
    const std::uint8_t stream[] = {0x1D};
    ASSERT_TRUE(host.link.udp_exchange(stream, 0x01, 40ms, false, status));
    EXPECT_EQ(status, udp_status::ok);
    EXPECT_EQ(reply_text(host.link.reply()), std::string("ECHO\x01\x1D"));
    // The request went out with 0x1234; the number moves on once the exchange is complete.
    EXPECT_EQ(host.link.block_number(), 0x1235);
    const auto req = peer.requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0], (std::vector<std::uint8_t>{0, 3, 0x12, 0x34, 0x01, 0x1D}));
}

TEST(UdpLink, LostAcknowledgementsAreResentWithTheSameBlock) {
    LoopbackProgrammer peer({.drop_acks = 2});
    Host host(peer.port());
    int status = -1;
    const std::uint8_t stream[] = {0x1D};
    ASSERT_TRUE(host.link.udp_exchange(stream, 0x01, 40ms, false, status));
    const auto req = peer.requests();
    // Two unanswered sends and the one that got through, hence three requests but two retries.
    ASSERT_EQ(req.size(), 3u);
    for (const auto& r : req) EXPECT_EQ(r, req[0]);
    EXPECT_EQ(host.link.retries(), 2u);
}

TEST(UdpLink, FiveSendsWithoutAcknowledgementFail) {
    // Far more than the link will send, so no attempt is ever acknowledged.
    LoopbackProgrammer peer({.drop_acks = 100});
    Host host(peer.port());
    int status = -1;
    const std::uint8_t stream[] = {0x1D};
    EXPECT_FALSE(host.link.udp_exchange(stream, 0x01, 40ms, false, status));
    EXPECT_EQ(status, udp_status::no_ack);
    EXPECT_EQ(peer.requests().size(), 5u);
    EXPECT_EQ(host.link.block_number(), 0x1234);  // nothing completed
}

TEST(UdpLink, RepeatedDatagramsOfAnEarlierBlockAreSkipped) {
    LoopbackProgrammer peer({.repeat_datagrams = true});
    Host host(peer.port());
    int status = -1;
    for (std::uint8_t command : {0x10, 0x11, 0x12}) {
        const std::uint8_t stream[] = {command};
        ASSERT_TRUE(host.link.udp_exchange(stream, 0x01, 40ms, false, status));
        // The reply ends with the echoed command, so a leftover copy taken for the new answer
        // would show the previous one, such as 0x10 where 0x11 is due.
        EXPECT_EQ(host.link.reply().back(), command);
    }
}

TEST(UdpLink, OnlyThePeerIsListenedTo) {
    LoopbackProgrammer peer({.forged_first = true});
    Host host(peer.port());
    int status = -1;
    const std::uint8_t stream[] = {0x1D};
    ASSERT_TRUE(host.link.udp_exchange(stream, 0x01, 40ms, false, status));
    EXPECT_EQ(reply_text(host.link.reply()), std::string("ECHO\x01\x1D"));
}

TEST(SapLinkEthernet, ReplyOnTheFifthAttemptIsASuccess) {
    LoopbackProgrammer peer({.drop_replies = 4});
    Host host(peer.port());
    // The spaces around the address are deliberate: opening has to succeed with them.
    ASSERT_EQ(host.sap.sap_open_ethernet(" 127.0.0.1 "), sap_result::ok);  // the identification
    std::string version;
    EXPECT_EQ(host.sap.sap_get_firmware_version(version), sap_result::ok);
    // The programmer echoes everything but the identification, so this text also shows that the
    // query was type 0x01 with stream {0x1D}.
    EXPECT_EQ(version, std::string("ECHO\x01\x1D"));
    // The identification, then the version query sent five times with one block number.
    const auto req = peer.requests();
    ASSERT_EQ(req.size(), 6u);
    // req[0] is the identification and req[1] the first version query; the four repeats after it
    // must match that query byte for byte, block number included.
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(req[i], req[1]);
}

TEST(SapLinkEthernet, DeviceInUseAsksAndTakesControlOnYes) {
    LoopbackProgrammer peer({.in_use = true});
    Host host(peer.port());
    host.sap.sap_open_ethernet("127.0.0.1");
    EXPECT_TRUE(host.sap.is_open());
    EXPECT_EQ(host.prompt.questions, 1);
    const auto req = peer.requests();
    ASSERT_EQ(req.size(), 2u);
    // Byte 1 is the low byte of the opcode: the ordinary request (3) is refused, and after the yes
    // the link sends a request for control (7).
    EXPECT_EQ(req[0][1], 3);
    EXPECT_EQ(req[1][1], 7);
}

TEST(SapLinkEthernet, DeviceInUseAndNoEndsWithAnEmptyFailedReply) {
    LoopbackProgrammer peer({.in_use = true});
    Host host(peer.port());
    host.prompt.answer = false;
    EXPECT_EQ(host.sap.sap_open_ethernet("127.0.0.1"), sap_result::ethernet_failed);
    EXPECT_EQ(host.prompt.questions, 1);
    // After a no, the reply is three zero bytes rather than an empty vector.
    EXPECT_EQ(host.sap.reply(), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(host.sap.sap_open_ethernet(""), sap_result::ethernet_failed);
}

TEST(UdpLink, BlockNumbersRunFromOneTo0xFFFE) {
    // No exchange runs here, so no programmer has to listen on the target port. From 0xFFFE the
    // number goes straight to 1, passing over 0xFFFF and 0.
    Host host(9, 0xFFFE);
    host.link.next_block_number();
    EXPECT_EQ(host.link.block_number(), 1);
}

TEST(UdpLink, DiscoveryAnswersAreParsedAndSortedAsText) {
    // Bound to all addresses, since a socket bound to a single loopback address may not receive
    // the broadcast.
    auto listener = bind_or_die("0.0.0.0");
    const std::uint16_t port = listener->local_port();
    auto nine = bind_or_die("127.0.0.9");
    auto ten = bind_or_die("127.0.0.10");
    auto acker = bind_or_die("127.0.0.11");
    auto stranger = bind_or_die("127.0.0.12");
    std::thread responder([&] {
        // The limit lets the thread end, and the join below return, even if no request arrives.
        UdpDatagram d = listener->receive_from(255, 2000ms);
        if (d.status != UdpReceiveStatus::datagram) return;
        auto with_header = [](std::string_view text) {
            std::vector<std::uint8_t> v{0, 3, 0, 1, 0, 0};
            v.insert(v.end(), text.begin(), text.end());
            return v;
        };
        // The description stops at the next comma, so "extra" is left out of the expected entry.
        nine->send_to(d.from, with_header("VNK,0,PRO nine,extra"));
        ten->send_to(d.from, with_header("VNK,x,PRO ten"));
        // A bare acknowledgement without any text still makes an entry for its sender.
        acker->send_to(d.from, std::vector<std::uint8_t>{0, 4, 0, 1});
        stranger->send_to(d.from, with_header("HELLO,0,not ours"));
        // A copy of the host's own request does not count.
        listener->send_to(d.from, d.data);
    });
    Host host(port);
    EXPECT_EQ(host.link.udp_discover(), 4u);
    responder.join();
    const auto& e = host.link.discovery_entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].ip, "127.0.0.10");
    EXPECT_EQ(e[0].description, "PRO ten");
    EXPECT_EQ(e[0].device_type, 0);
    EXPECT_EQ(e[1].ip, "127.0.0.11");
    EXPECT_EQ(e[2].ip, "127.0.0.12");
    EXPECT_EQ(e[2].description, "");
    EXPECT_EQ(e[3].ip, "127.0.0.9");
    EXPECT_EQ(e[3].description, "PRO nine");
}

// The provider refuses every bind. Two discoveries must then find nothing and report the reason
// once between them, and an exchange must fail with no_ack.
TEST(UdpLink, NoSocketDisablesEthernetWithOneStatusLine) {
    struct Refusing final : UdpSocketProvider {
        OpenResult<UdpSocket> bind(std::uint16_t, const std::string&) override {
            return OpenResult<UdpSocket>::failure("Cannot bind UDP port 4369: Address already in use");
        }
    } refusing;
    test::StatusLines status;
    UdpLink link(refusing, system_clock(), {}, status.sink(), 1);
    EXPECT_EQ(link.udp_discover(), 0u);
    EXPECT_EQ(link.udp_discover(), 0u);
    ASSERT_EQ(status.lines.size(), 1u);
    EXPECT_EQ(status.lines[0],
              "Ethernet functionality not active - Cannot bind UDP port 4369: Address already in use.");
    int st = -1;
    const std::uint8_t stream[] = {1};
    EXPECT_FALSE(link.udp_exchange(stream, 1, 10ms, false, st));
    EXPECT_EQ(st, udp_status::no_ack);
}

// A type that is not a number reads as 0, missing fields leave 0 and an empty description, and an
// answer not starting with VNK is ignored even if it carries a type, as in "NOPE,5,x". The address
// set beforehand has to survive parsing.
TEST(DiscoveryAnswer, Parsing) {
    struct Row {
        const char* text;
        int type;
        const char* description;
    };
    for (const Row& r : {Row{"VNK,0,Bench PRO", 0, "Bench PRO"}, Row{"VNK,2,Max", 2, "Max"},
                         Row{"VNK,abc,Odd", 0, "Odd"}, Row{"VNK", 0, ""}, Row{"NOPE,5,x", 0, ""}}) {
        DiscoveryEntry e;
        e.ip = "1.2.3.4";
        parse_discovery_answer(r.text, e);
        EXPECT_EQ(e.device_type, r.type) << r.text;
        EXPECT_EQ(e.description, r.description) << r.text;
        EXPECT_EQ(e.ip, "1.2.3.4");
    }
}

} // namespace
} // namespace varnok
