// The one cable packet link on the simulated board: for every kind of link (full- and
// high-speed USB cables, the programmer on a serial line, Ethernet and USB) identification
// reads what the cable is, the frames count as they go, and each failure the cable can show
// marks the link failed, is counted, and is repeated away; on recording links, the exact
// bytes of each programmer framing and the batch a failed transfer lost.
#include <gtest/gtest.h>

#include <cctype>
#include <deque>

#include "probe/interface/cable_packet_link.h"
#include "probe/interface/cable_stack.h"
#include "programmer_session_stub.h"
#include "sim/cable/simulator.h"
#include "test_support.h"

namespace varnok {
namespace {

struct Board {
    Board() : sim({}, clock), cables(options()) {}
    CableStackOptions options() {
        CableStackOptions o;
        o.clock = &clock;
        o.devices = sim.devices();
        o.config_dir = folder.path();
        return o;
    }
    test::TempDir folder;
    VirtualClock clock;
    sim::cable::Simulator sim;
    CableStack cables;
    // The link of port n, as a packet layer holds it.
    bool open(int port) {
        CableLink opened;
        if (!cables.open_port_number(port, opened)) return false;
        link.attach(opened);
        return true;
    }
    CableLinkState state;
    CableTransferStats stats;
    CablePacketLink link{state, stats, clock};
};

// A packet layer in miniature: commands over the link, and a failure policy that brings the
// link back (as a reconnection does) and counts how often it had to.
class TestChannel final : public CableCommandChannel {
  public:
    explicit TestChannel(CablePacketLink& link) : link_(link) {}
    void put_byte(std::uint8_t b) override {
        if (link_.link_good()) link_.put_byte(b);
    }
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override {
        if (!link_.link_good()) {
            link_.abandon_command();
            return;
        }
        link_.put_last_byte(b, timeout_ms);
    }
    std::uint16_t receive_word() override {
        if (!link_.link_good()) return 0;
        link_.receive_reply();
        return link_.link_good() ? static_cast<std::uint16_t>(link_.state().reply_word) : 0;
    }
    bool link_good() const override { return link_.link_good(); }
    void repeat(const std::function<void()>& command) override {
        for (int round = 0; round < 4; ++round) {
            command();
            if (link_.transfer_ok()) return;
            ++recoveries;
            link_.state().link_good_count = 65535;
        }
        FAIL() << "the command never went through";
    }
    int recoveries = 0;

  private:
    CablePacketLink& link_;
};

struct LinkKind {
    int port;
    const char* what;
    TransportKind transport;
    InterfaceKind kind;
};
const LinkKind kKinds[] = {
    {21, "full-speed USB cable", TransportKind::usb_cable, InterfaceKind::usb_cable},
    {22, "high-speed USB cable", TransportKind::usb_cable, InterfaceKind::usb_cable},
    {41, "programmer on a serial line", TransportKind::serial_programmer, InterfaceKind::programmer},
    {61, "programmer on Ethernet", TransportKind::ethernet_programmer, InterfaceKind::programmer},
    {101, "programmer on USB", TransportKind::usb_programmer, InterfaceKind::programmer},
};

// What identification finds on each link kind: the cable's firmware version from its flash
// (cables), the version the programmer tells (programmers); one frame per command.
TEST(CablePacketLink, IdentifiesEveryKindOfLink) {
    for (const LinkKind& k : kKinds) {
        SCOPED_TRACE(k.what);
        Board b;
        ASSERT_TRUE(b.open(k.port));
        CablePacketLink& link = b.link;
        CableTransferStats& stats = b.stats;
        ASSERT_EQ(link.kind().transport, k.transport);
        ASSERT_EQ(link.kind().link, k.kind);
        TestChannel channel(link);
        CableIdentification id(channel, link.codes(), link.programmer());
        if (k.kind == InterfaceKind::usb_cable) {
            const auto& p = k.port == 22 ? b.sim.hs_cable().personality() : b.sim.usb_cable().personality();
            EXPECT_EQ(link.high_speed(), k.port == 22);
            std::uint16_t w1 = 0, w2 = 0;
            ASSERT_TRUE(id.read_version_words(0x4058, 1250, w1, w2));
            const CableFirmwareVersion v = cable_flash_version(w1, w2);
            EXPECT_EQ(v.major, p.major);
            EXPECT_EQ(v.minor, p.minor);
            EXPECT_EQ(stats.usb_writes, 1u);
            EXPECT_EQ(stats.usb_packets, 1u);
            EXPECT_EQ(stats.bytes_sent, 4u + 4u) << "0xAA 0x55, the length and the command's four bytes";
            // The firmware's checksum is its flash's last byte.
            const std::uint16_t last = id.read_word(0x7FFE, 1250);
            EXPECT_EQ(id.flash_checksum(1250), static_cast<std::uint8_t>(last));
            EXPECT_EQ(stats.usb_writes, 3u);
            EXPECT_EQ(stats.programmer_requests, 0u);
        } else {
            id.programmer_link_start(
                std::chrono::milliseconds(750), [&] { link.rearm(); }, 3000);
            bool answered = false;
            const CableFirmwareVersion v = id.programmer_firmware_version(answered);
            EXPECT_TRUE(answered);
            EXPECT_EQ(v.shown(), "6.25");
            EXPECT_EQ(stats.programmer_requests, 1u);
            EXPECT_EQ(stats.usb_writes, 0u);
        }
        id.set_mode(8, 1250);
        EXPECT_TRUE(link.link_good());
        EXPECT_EQ(channel.recoveries, 0);
        // The firmware image a cable of this kind is updated from.
        const FirmwareImagePatterns patterns{"PROGRAMMER", "FULL", "REFERENCE", "HIGH"};
        std::string name = link.device_name();
        for (char& ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const char* image = k.kind == InterfaceKind::programmer     ? "PROGRAMMER"
                            : k.port == 21                          ? "FULL"
                            : name.find("REF") != std::string::npos ? "REFERENCE"
                                                                    : "HIGH";
        EXPECT_EQ(firmware_image_pattern(link, patterns), image);
        EXPECT_EQ(link.failures(), 0u);
    }
}

// Each failure a cable can show: the link is marked failed and the failure counted, nothing
// more goes out until the layer's policy brought it back, and the repeated command reads the
// same word as an undisturbed one.
TEST(CablePacketLink, EveryFailureIsMarkedCountedAndRepeatedAway) {
    struct Fault {
        const char* what;
        bool usb;
        std::function<void(Board&)> arm;
    };
    const Fault faults[] = {
        {"dropped answer", true, [](Board& b) { b.sim.usb_link().faults().drop_replies = 1; }},
        {"status 0xED", true, [](Board& b) { b.sim.usb_link().faults().corrupt_status = 1; }},
        {"answer short of its last byte", true,
         [](Board& b) { b.sim.usb_link().faults().short_replies = 1; }},
        {"programmer silent once", false, [](Board& b) { b.sim.programmer().faults().drop_replies = 1; }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        Board b;
        ASSERT_TRUE(b.open(f.usb ? 21 : 41));
        CablePacketLink& link = b.link;
        TestChannel channel(link);
        CableIdentification id(channel, link.codes(), link.programmer());
        std::uint16_t expected = 0;
        if (f.usb)
            expected = id.read_word(0x7FFE, 1250);
        else
            id.programmer_link_start(
                std::chrono::milliseconds(750), [&] { link.rearm(); }, 3000);
        ASSERT_EQ(channel.recoveries, 0);
        f.arm(b);
        const auto start = b.clock.now();
        if (f.usb) {
            EXPECT_EQ(id.read_word(0x7FFE, 1250), expected);
        } else {
            id.set_mode(8, 1250);
        }
        EXPECT_EQ(channel.recoveries, 1);
        EXPECT_EQ(link.failures(), 1u);
        EXPECT_TRUE(link.link_good());
        EXPECT_LT(b.clock.now() - start, std::chrono::seconds(5)) << "every wait of a failed exchange ends";
    }
    // A cable that stopped for good: each round fails, and a failed link sends nothing more.
    Board b;
    ASSERT_TRUE(b.open(21));
    CablePacketLink& link = b.link;
    CableTransferStats& stats = b.stats;
    b.sim.usb_link().faults().dead = true;
    link.put_byte(7);
    link.put_last_byte(3, 1250);
    EXPECT_FALSE(link.link_good());
    EXPECT_FALSE(link.transfer_ok());
    const auto writes = stats.usb_writes;
    link.detach();
    EXPECT_EQ(firmware_image_pattern(link, {"P", "U", "R", "H"}), "") << "nothing open, no image";
    link.attach(b.cables.link_for_open_port());
    TestChannel channel(link);
    CableIdentification id(channel, link.codes());
    id.command(std::vector<std::uint8_t>{7, 3, 8}, 1250);
    EXPECT_EQ(stats.usb_writes, writes);
}

// A programmer that records what it is sent and answers from a list.
class RecordingProgrammer final : public test::ProgrammerSessionStub {
  public:
    bool transact(std::uint8_t type, std::span<const std::uint8_t> stream,
                  std::vector<std::uint8_t>& reply) override {
        sent.emplace_back(type, std::vector<std::uint8_t>(stream.begin(), stream.end()));
        if (replies.empty()) return false;
        reply = replies.front();
        replies.pop_front();
        return true;
    }
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> sent;
    std::deque<std::vector<std::uint8_t>> replies;
};

// The two ways a command reaches a programmer, byte for byte, and the commands neither takes.
TEST(CablePacketLink, ProgrammerFramings) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        ProgrammerFraming framing;
        std::size_t limit;
        Bytes command;
        bool sent;
        std::uint8_t type;
        Bytes stream;
    };
    const Case cases[] = {
        {"whole command", ProgrammerFraming::bdm_stream, 0, {7, 3, 8}, true, 0x15, {7, 3, 8}},
        {"a target command", ProgrammerFraming::bdm_stream, 0, {0xE8, 0x12}, true, 0x15, {0xE8, 0x12}},
        {"escape as command 8", ProgrammerFraming::escape_command, 0, {7, 3, 8}, true, 0x08, {103, 8}},
        {"escape without argument", ProgrammerFraming::escape_command, 0, {7, 48}, true, 0x08, {148}},
        {"no escape", ProgrammerFraming::escape_command, 0, {0xE8, 0x12}, false, 0, {}},
        {"escape byte alone", ProgrammerFraming::escape_command, 0, {7}, false, 0, {}},
        {"within the limit", ProgrammerFraming::bdm_stream, 4, {1, 2, 3}, true, 0x15, {1, 2, 3}},
        {"over the limit", ProgrammerFraming::bdm_stream, 4, {1, 2, 3, 4, 5}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock clock;
        CableLinkState state;
        CableTransferStats stats;
        CablePacketOptions options;
        options.framing = c.framing;
        options.programmer_request_limit = c.limit;
        CablePacketLink link(state, stats, clock, options);
        RecordingProgrammer programmer;
        programmer.replies = {{0x12, 0x34, 0xEE}};
        CableLink opened;
        opened.transport = TransportKind::usb_programmer;
        opened.programmer = &programmer;
        link.attach(opened);
        for (std::size_t i = 0; i + 1 < c.command.size(); ++i)
            link.put_byte(c.command[i]);
        if (link.link_good()) link.put_last_byte(c.command.back(), 1000);
        ASSERT_EQ(programmer.sent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(link.link_good(), c.sent);
        EXPECT_EQ(link.failures(), c.sent ? 0u : 1u);
        if (!c.sent) continue;
        EXPECT_EQ(programmer.sent[0].first, c.type);
        EXPECT_EQ(programmer.sent[0].second, c.stream);
        EXPECT_EQ(programmer.timeout, std::chrono::milliseconds(1225));
        link.receive_reply();
        EXPECT_EQ(state.reply_word, 0x1234u) << "the acknowledgement is not part of the reply";
        link.receive_reply_byte();
        EXPECT_FALSE(link.link_good()) << "past the reply";
    }
}

// Batched reply-less commands go in one transfer; when that transfer fails, the packets whose
// callers moved on are kept for the recovery and go out again ahead of the repeated command.
TEST(CablePacketLink, ABatchLostInAFailedTransferIsSentAgainAfterRecovery) {
    Board b;
    ASSERT_TRUE(b.open(21));
    CablePacketLink& link = b.link;
    CableTransferStats& stats = b.stats;
    link.set_batching(true);
    for (std::uint8_t mode : {8, 8, 8}) {
        link.put_byte(7);
        link.put_byte(3);
        link.put_last_byte(mode, 1250);
        ASSERT_TRUE(link.transfer_ok());
    }
    EXPECT_EQ(stats.usb_writes, 0u) << "nothing that needs no answer has gone yet";
    b.sim.usb_link().faults().dead = true;
    link.flush();
    b.sim.usb_link().faults().dead = false;
    EXPECT_EQ(stats.usb_writes, 1u);
    EXPECT_EQ(stats.usb_packets, 3u);
    EXPECT_FALSE(link.link_good());
    EXPECT_TRUE(link.has_queued());
    std::vector<CablePacketLink::Packet> lost = link.begin_recovery();
    ASSERT_EQ(lost.size(), 3u);
    EXPECT_FALSE(link.batching()) << "no batching while the link is brought back";
    EXPECT_EQ(lost[0], (CablePacketLink::Packet{0xAA, 0x55, 0x00, 0x03, 7, 3, 8}));
    b.state.link_good_count = 65535;
    link.resend_after_recovery(std::move(lost), false);
    EXPECT_EQ(stats.usb_writes, 2u);
    EXPECT_EQ(stats.usb_packets, 6u);
    EXPECT_TRUE(link.link_good());
    EXPECT_FALSE(link.has_queued());
}

TEST(CablePacketLink, VersionsAndModels) {
    const CableFirmwareVersion flash = cable_flash_version(0x34FF, 0x3038);
    EXPECT_EQ(flash.major, 4);
    EXPECT_EQ(flash.minor, 8);
    EXPECT_EQ(flash.shown(), "4.08");
    struct Told {
        const char* text;
        const char* shown;
    } told[] = {{"6.25", "6.25"}, {"6.25 build 7", "6.25"}, {"6.2", "0.00"}, {"x.25", "0.00"},
                {"", "0.00"},     {"62.5", "0.00"}};
    for (const Told& t : told)
        EXPECT_EQ(programmer_version(t.text).shown(), t.shown) << t.text;
    struct Model {
        std::uint8_t major;
        bool knows_8_and_9;
        const char* text;
    } models[] = {{2, true, "KORDEL12 "},      {3, true, "BDM ORVANE "},     {4, true, "BDM ORVANE "},
                  {5, true, "USB MODEL "},     {6, true, "VORTRA PRO "},     {7, true, "VORTRA MAX "},
                  {8, true, "VORTRA PRO "},    {9, true, "VORTRA MAX "},     {8, false, "VNK Interface "},
                  {1, true, "VNK Interface "}, {255, true, "VNK Interface "}};
    for (const Model& m : models)
        EXPECT_EQ(cable_model_text(m.major, "USB MODEL ", m.knows_8_and_9), m.text) << int(m.major);
}

} // namespace
} // namespace varnok
