// The cable layer on recording links: packets and acknowledgements, programmer streams,
// identification, the failure policies, and waits that always end.
#include <gtest/gtest.h>

#include <chrono>

#include "fake_cable.h"

namespace varnok::coldfire {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::FakeRig;

TEST(CableLayer, UsbPacketsAndTheirAcknowledgement) {
    FakeRig r;
    r.usb.replies = {{0x12, 0x34}};
    r.cable.cable_put_byte(7);
    r.cable.cable_send_last_byte(2);
    EXPECT_EQ(r.cable.cable_receive_word(), 0x1234);
    EXPECT_TRUE(r.cable.link_good());
    EXPECT_EQ(r.usb.bad_packets, 0u);
    // A wrong acknowledgement byte, a missing one, a failed write: the link is down and
    // nothing more is sent until it is detected again.
    struct Case {
        const char* what;
        std::function<void(testing::RecordingUsb&)> fault;
    };
    const Case cases[] = {
        {"ack 0xED", [](auto& u) { u.ack = 0xED; }},
        {"no ack", [](auto& u) { u.acknowledge = false; }},
        {"back-end error", [](auto& u) { u.error = 1; }},
    };
    for (const auto& c : cases) {
        FakeRig f;
        c.fault(f.usb);
        const auto start = f.clock.now();
        f.cable.cable_put_byte(7);
        f.cable.cable_send_last_byte_long(0x95);
        EXPECT_FALSE(f.cable.link_good()) << c.what;
        // The acknowledgement wait ends with the command's own time-out (+ 50 ms), not the back
        // end's read time-out after it.
        EXPECT_LE(f.clock.now() - start, std::chrono::milliseconds(CableLayer::kLongTimeoutMs + 100)) << c.what;
        EXPECT_EQ(f.cable.cable_receive_word(), 0) << c.what;
        const std::size_t sent = f.usb.sent.size();
        f.cable.cable_put_byte(7);
        f.cable.cable_send_last_byte(2);
        EXPECT_EQ(f.usb.sent.size(), sent) << c.what;
    }
    // A reply that stops short: the receive waits a second, then the link is down.
    FakeRig s;
    s.usb.replies = {{0x12}};
    s.cable.set_link_check(false);
    s.cable.cable_put_byte(7);
    s.cable.cable_send_last_byte(2);
    const auto start = s.clock.now();
    EXPECT_EQ(s.cable.cable_receive_word(), 0);
    EXPECT_FALSE(s.cable.link_good());
    EXPECT_GE(s.clock.now() - start, 1s);
    EXPECT_LT(s.clock.now() - start, 2s);
}

TEST(CableLayer, ProgrammerStreamsEndWithTheAcknowledgement) {
    FakeRig r(Cfv1Options::programmer(), true);
    r.programmer.replies = {{0x01, 0x02, 0x03, 0xEE}, {0x01, 0x02}};
    r.cable.cable_put_byte(7);
    r.cable.cable_send_last_byte(2);
    EXPECT_EQ(r.programmer.sent.back().first, 0x15);
    EXPECT_EQ(r.cable.cable_receive_word(), 0x0102);
    EXPECT_EQ(r.cable.cable_receive_byte(), 0x03);
    EXPECT_TRUE(r.cable.link_good());
    EXPECT_EQ(r.cable.cable_receive_byte(), 0); // past the reply
    EXPECT_FALSE(r.cable.link_good());
    r.cable.cable_reset_link_state();
    r.cable.cable_put_byte(7);
    r.cable.cable_send_last_byte(2); // the reply lacks 0xEE
    EXPECT_FALSE(r.cable.link_good());
    EXPECT_EQ(r.programmer.timeouts, 1250ms + 225ms);
}

TEST(CableLayer, DetectionOfUsbCables) {
    struct Case {
        const char* what;
        Bytes version;        // 4 bytes at 0x4058
        Bytes boot_version;   // 4 bytes at 0xC058, when read
        std::uint16_t marker; // word at 0x7FFE (and 0xFFFE)
        std::uint16_t block;  // first word of the updated firmware (0x4000)
        bool windriver;
        const char* line;
        bool started;
    };
    const Case cases[] = {
        {"full-speed 4.08", {'4', '.', '0', '8'}, {}, 0x8812, 0x0088, false, "BDM ORVANE detected - Flash Version 4.08", true},
        {"bulk-pipe: never started", {'5', '.', '2', '5'}, {}, 0x8812, 0x0088, true, "USB-OV-12 detected - Flash Version 5.25", false},
        // An erased marker reads as "XXX", major 255: above 16, so the boot block is read too.
        {"erased version block", {'4', '.', '0', '8'}, {'4', '.', '0', '0'}, 0xFFFF, 0xFFFF, false,
         "VNK Interface detected - Flash Version X.XX", false},
        {"not a digit: the boot block", {0xC5, '.', '0', '0'}, {'3', '.', '3', '1'}, 0x8812, 0x0088, false,
         "BDM ORVANE detected - Flash Version 3.31", true},
    };
    for (const auto& c : cases) {
        FakeRig r;
        r.usb.windriver_backend = c.windriver;
        const Bytes marker = {static_cast<std::uint8_t>(c.marker >> 8), static_cast<std::uint8_t>(c.marker)};
        // Replies in the order detection asks: version, marker word; (boot version, marker);
        // the checksum word at 0x7FFE, the checksum escape, the word at 0x4000; start; mode. The
        // firmware starts when the checksums agree, the block is there and no bulk pipe carries it.
        r.usb.replies = {c.version, marker};
        if (!c.boot_version.empty()) {
            r.usb.replies.push_back(c.boot_version);
            r.usb.replies.push_back(marker);
        }
        r.usb.replies.push_back(marker);
        r.usb.replies.push_back({0x00, static_cast<std::uint8_t>(c.marker)});
        r.usb.replies.push_back({static_cast<std::uint8_t>(c.block >> 8), static_cast<std::uint8_t>(c.block)});
        int checks = 0;
        r.cable.set_firmware_check([&](const FirmwareCheckRequest&) { ++checks; });
        r.cable.cable_detect_interface();
        EXPECT_TRUE(r.host.has_line(c.line)) << c.what << ": " << (r.host.lines.empty() ? "" : r.host.lines.back());
        bool started = false;
        for (const auto& p : r.payloads())
            started = started || p == Bytes{7, 0x90};
        EXPECT_EQ(started, c.started) << c.what;
        EXPECT_EQ(r.payloads().back(), (Bytes{7, 3, 8})) << c.what;
        r.cable.cable_detect_interface(); // the firmware check runs once per run
        EXPECT_EQ(checks, 1) << c.what;
    }
}

// Every byte identification sends, per build and interface, with the time-out each command
// gets: the cable's own checksum (0x95) and loader start (0x90) escapes, the programmer's
// whole-command and escape-only framings, the link start only where the build sends one.
TEST(CableLayer, IdentificationSendsExactlyTheseCommands) {
    using Request = std::pair<std::uint8_t, Bytes>;
    struct Case {
        const char* what;
        CableOptions options;
        bool programmer;
        std::vector<Bytes> usb;                // payloads, in order
        std::vector<std::uint32_t> timeouts;   // their time-outs (ms, the write's extra 100 off)
        std::vector<Request> requests;         // programmer requests, in order
    };
    const Bytes version{4, 0x40, 0x58, 4}, marker{4, 0x7F, 0xFE, 2}, block{4, 0x40, 0x00, 2};
    const Case cases[] = {
        {"V1 on a USB cable", CableOptions::cfv1(), false,
         {version, marker, marker, {7, 0x95}, block, {7, 0x90}, {7, 3, 8}},
         {1250, 1250, 1250, 1250, 1250, 3000, 1250},
         {}},
        {"V1 on a programmer", CableOptions::cfv1(), true, {}, {}, {{0x15, {7, 48}}, {0x15, {7, 3, 8}}}},
        {"V2/V3/V4 programmer", CableOptions::v234_programmer(), true, {}, {}, {}},
        // Its commands all wait the long time-out, but the version words, which a cable that
        // is there answers at once, only the short one: a silent cable is known sooner.
        {"V2/V3/V4 programmer on a USB cable", CableOptions::v234_programmer(), false,
         {version, marker, marker, {7, 0x95}, block, {7, 0x90}},
         {1250, 3000, 3000, 3000, 3000, 3000},
         {}},
        {"V2/V3/V4 debugger on a USB cable", CableOptions::v234_debugger(), false,
         {version, marker, marker, {7, 0x95}, block, {7, 0x90}},
         {1250, 1250, 1250, 1250, 1250, 3000},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::RecordingHost host;
        VirtualClock clock;
        HiresTimer timer(clock);
        FailExportOnLinkDown policy;
        CableLayer cable(timer, policy, host, c.options);
        testing::RecordingUsb usb;
        testing::RecordingProgrammer programmer;
        // The version words "4.08", the marker and checksum 0x8812, the updated block there.
        usb.replies = {{'4', '.', '0', '8'}, {0x88, 0x12}, {0x88, 0x12}, {0x00, 0x12}, {0x00, 0x88}};
        if (c.programmer)
            cable.attach_programmer(programmer);
        else
            cable.attach_usb(usb);
        cable.cable_detect_interface();
        EXPECT_TRUE(cable.link_good());
        std::vector<Bytes> payloads;
        std::vector<std::uint32_t> timeouts;
        for (const auto& sent : usb.sent) {
            payloads.push_back(sent.payload);
            timeouts.push_back(static_cast<std::uint32_t>(sent.timeout.count() - 100));
        }
        EXPECT_EQ(payloads, c.usb);
        EXPECT_EQ(timeouts, c.timeouts);
        EXPECT_EQ(programmer.sent, c.requests);
        EXPECT_EQ(cable.version().major, c.programmer ? 6 : 4);
    }
}

// Detection gives a real cable 200 ms to settle after the purge; a cable that answers at once
// (the simulator's) is asked the same questions without the wait.
TEST(CableLayer, DetectionWaitsForARealCableOnly) {
    for (const bool at_once : {false, true}) {
        FakeRig r;
        r.usb.at_once = at_once;
        EXPECT_EQ(r.cable.answers_at_once(), at_once);
        const auto before = r.clock.now();
        r.cable.cable_detect_interface();
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(r.clock.now() - before);
        if (at_once) EXPECT_LT(waited.count(), 200) << "no settle wait";
        else EXPECT_GE(waited.count(), 200);
        EXPECT_TRUE(r.host.has_line("detected - Flash Version")) << (r.host.lines.empty() ? "" : r.host.lines.back());
        EXPECT_EQ(r.payloads().back(), (Bytes{7, 3, 8})) << "the same commands either way";
    }
}

TEST(CableLayer, ProgrammerVersionTexts) {
    struct Case {
        const char* text;
        std::uint8_t major, minor;
        const char* version;
    };
    const Case cases[] = {{"6.25", 6, 25, "625"}, {"105", 0, 0, "000"}, {"7.0", 0, 0, "000"}, {"x.25", 0, 0, "000"}};
    for (const auto& c : cases) {
        FakeRig r(Cfv1Options::programmer(), true);
        r.programmer.version = c.text;
        r.cable.cable_detect_interface();
        EXPECT_EQ(r.cable.version().major, c.major) << c.text;
        EXPECT_EQ(r.cable.version().minor, c.minor) << c.text;
        EXPECT_EQ(r.cable.version().text, c.version) << c.text;
        EXPECT_EQ(r.programmer.sent.front().second, (Bytes{7, 48})) << c.text;
    }
    // A serial programmer that does not identify itself is restarted first.
    for (const auto& [id, restarts] : {std::pair{0, 0}, std::pair{16, 1}}) {
        FakeRig s(Cfv1Options::programmer(), true);
        s.programmer.serial = true;
        s.programmer.id_result = id;
        s.cable.cable_detect_interface();
        EXPECT_EQ(s.programmer.restarts, restarts);
    }
}

TEST(CableLayer, FailurePoliciesAndBoundedRepeats) {
    // Library: a lost link fails the export with no message.
    FakeRig lib;
    lib.usb.acknowledge = false;
    try {
        lib.parts().cable_commands().cf_cable_read_target_voltage();
        FAIL() << "no exception";
    } catch (const CableLinkLost& e) {
        EXPECT_STREQ(e.what(), "");
    }
    // Script programmer: the run ends with its exit code.
    FakeRig script;
    ExitOnLinkDown exit_policy(45);
    script.cable.set_policy(exit_policy);
    script.usb.acknowledge = false;
    try {
        script.parts().clock().cfv1_apply_speed_divider();
        script.cable.set_version({4, 8, "408"});
        script.parts().clock().cfv1_apply_speed_divider();
        FAIL() << "no exception";
    } catch (const CableLinkLost& e) {
        EXPECT_EQ(e.exit_code(), 45);
    }
    // A policy that neither rebuilds the link nor throws: the repeats still end.
    struct Shrug final : LinkFailurePolicy {
        int calls = 0;
        void link_down(CableLayer&) override { ++calls; }
    } shrug;
    FakeRig loose;
    loose.cable.set_policy(shrug);
    loose.usb.acknowledge = false;
    EXPECT_THROW(loose.parts().cable_commands().cf_cable_read_target_voltage(), CableLinkLost);
    EXPECT_EQ(shrug.calls, 10);
    // Checking switched off: nothing is asked.
    FakeRig off;
    off.usb.acknowledge = false;
    off.cable.set_link_check(false);
    EXPECT_TRUE(off.cable.cable_check_link());
}

TEST(CableLayer, NothingOpenCarriesNoCommand) {
    testing::RecordingHost host;
    VirtualClock clock;
    HiresTimer timer(clock);
    FailExportOnLinkDown policy;
    CableLayer cable(timer, policy, host);
    cable.cable_put_byte(7);
    cable.cable_send_last_byte(2);
    EXPECT_EQ(cable.cable_receive_word(), 0);
    EXPECT_THROW(cable.cable_check_link(), CableLinkLost);
    cable.cable_detect_interface();
    EXPECT_TRUE(host.has_line("Could not contact VNK Hardware Interface. Check Power and Connections."));
}

} // namespace
} // namespace varnok::coldfire
