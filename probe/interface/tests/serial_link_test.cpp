// The serial port holder and the programmer link over a serial line: against a fake
// programmer on a fake line (virtual clock), and once over a real pseudo terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "platform/serial_port.h"
#include "probe/interface/sap_link.h"
#include "test_support.h"

namespace varnok {
namespace {

using namespace std::chrono_literals;
using test::FakeSerialProvider;

// Reads serial frames byte by byte, checks them, and answers through `handler`, which
// returns the raw bytes to put on the line (length prefix included).
struct FramedProgrammer {
    // Holds the bytes of an unfinished frame between calls to feed.
    std::vector<std::uint8_t> buffer;
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> frames;  // type, stream
    int bad_crc = 0;
    std::function<std::vector<std::uint8_t>(std::uint8_t type, const std::vector<std::uint8_t>& stream)> handler;

    // A reply of 1 to 255 bytes gets one length byte; longer ones get 0 and two bytes, high byte
    // first, so 300 becomes 0, 1, 44. An empty reply needs the long form as well, because a single
    // 0 would announce one. Unlike the host's frames, the length counts just the reply bytes, and
    // no checksum follows.
    static std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& reply) {
        std::vector<std::uint8_t> out;
        if (reply.size() < 256 && !reply.empty()) {
            out.push_back(static_cast<std::uint8_t>(reply.size()));
        } else {
            out = {0, static_cast<std::uint8_t>(reply.size() >> 8), static_cast<std::uint8_t>(reply.size())};
        }
        out.insert(out.end(), reply.begin(), reply.end());
        return out;
    }

    void feed(std::uint8_t b, std::deque<std::uint8_t>& to_host) {
        buffer.push_back(b);
        // Either form's length field L is one less than the whole frame.
        std::size_t header = 1, total = 0;
        // A first byte other than 0 is the short form. The frame 3, 0x01, 0x0B, crc has L = 3 and
        // so 4 bytes in total.
        if (buffer[0] != 0) {
            total = buffer[0] + 1u;
        } else {
            // The two length bytes of the long form must be in before the total can be computed.
            if (buffer.size() < 3) return;
            header = 3;
            total = static_cast<std::size_t>(buffer[1] << 8 | buffer[2]) + 1;
        }
        if (buffer.size() < total) return;
        // The body runs from the type byte to the last stream byte. The checksum covers just this
        // part, not the length bytes.
        const std::vector<std::uint8_t> body(buffer.begin() + static_cast<std::ptrdiff_t>(header), buffer.end() - 1);
        const std::uint8_t crc = buffer.back();
        // Cleared before the checksum is tested, so a damaged frame is dropped and the next byte
        // starts a new one. The checksum has to be copied out first.
        buffer.clear();
        if (sap_crc8(body) != crc) {
            ++bad_crc;
            return;
        }
        const std::uint8_t type = body[0];
        std::vector<std::uint8_t> stream(body.begin() + 1, body.end());
        frames.emplace_back(type, stream);
        if (handler)
            for (std::uint8_t r : handler(type, stream)) to_host.push_back(r);
    }
};

struct SerialRig {
    VirtualClock clock;
    test::StatusLines status;
    FakeSerialProvider serial{clock};
    FramedProgrammer programmer;
    SerialHolder holder{serial, clock, nullptr, status.sink()};
    std::unique_ptr<UdpLink> udp;
    test::FakeUsb usb;
    SafeUserPrompt prompt;
    std::unique_ptr<SapLink> sap;

    // Each bind fails, so a test that took the network path by mistake would get an error instead
    // of a real socket.
    struct NoUdp final : UdpSocketProvider {
        OpenResult<UdpSocket> bind(std::uint16_t, const std::string&) override {
            return OpenResult<UdpSocket>::failure("no network in this test");
        }
    } no_udp;

    SerialRig() {
        serial.devices = {"/dev/ttyS0", "/dev/ttyS1"};
        // Bytes the host writes go straight to the programmer, and its answer lands in the host's
        // read queue during the write of the last byte. No thread is needed. The lambda keeps the
        // rig's address, so the rig must not be moved.
        serial.peer = [this](std::uint8_t b, std::deque<std::uint8_t>& out) { programmer.feed(b, out); };
        udp = std::make_unique<UdpLink>(no_udp, clock, UdpLinkSettings{}, status.sink(), 1);
        sap = std::make_unique<SapLink>(holder, *udp, usb, prompt, clock, status.sink());
    }
};

TEST(SerialHolder, BaudRatesFollowTheDivisorGrid) {
    // The result is 115200 divided by a whole divisor, which is rounded down and is at least 1.
    // For 46080 the quotient 2.5 becomes 2 and gives 57600; 16457 comes from divisor 7; 500000
    // would give 0 and is held at 1. A rate of 0 is returned as 0 without dividing.
    struct Row {
        std::uint32_t asked, got;
    };
    for (const Row& r : {Row{115200, 115200}, Row{57600, 57600}, Row{46080, 57600}, Row{500000, 115200},
                         Row{28800, 28800}, Row{16457, 16457}, Row{9600, 9600}, Row{300, 300}, Row{0, 0}})
        EXPECT_EQ(SerialHolder::rounded_baud(r.asked), r.got) << r.asked;
}

TEST(SerialHolder, ComPortsMapThroughTheSharedSettings) {
    test::TempDir dir;
    SharedSettings reg(dir.path() / "registry.ini");
    EXPECT_EQ(com_device_path(1, &reg), "/dev/ttyS0");
    EXPECT_EQ(com_device_path(4, nullptr), "/dev/ttyS3");
    // The mapping is looked up on each call, so a value written now changes the next result.
    reg.write_string("Serial Ports", "COM1", "/dev/ttyUSB0");
    EXPECT_EQ(com_device_path(1, &reg), "/dev/ttyUSB0");
}

TEST(SerialHolder, ReadTimeOutIsCountedInTicksOf55ms) {
    SerialRig rig;
    ASSERT_TRUE(rig.holder.serial_open(1, 115200, 'N', 1024, 1024, 1, 8));
    EXPECT_EQ(rig.serial.state.baud, 115200u);
    std::uint8_t c = 0;
    const auto before = rig.clock.now();
    // Nothing is waiting on the line, so the read lasts its full single tick, which the virtual
    // clock shows as 55 ms.
    EXPECT_FALSE(rig.holder.serial_read_char(c, 1));
    EXPECT_EQ(rig.holder.serial_status(), serial_status::timeout);
    EXPECT_EQ(rig.clock.now() - before, 55ms);
    rig.serial.state.to_host.push_back(0x42);
    EXPECT_TRUE(rig.holder.serial_read_char(c, 3));
    EXPECT_EQ(c, 0x42);
    EXPECT_EQ(rig.holder.serial_status(), serial_status::ok);
    // The byte was already there, but the line was still asked with the full limit of 3 ticks, 3 *
    // 55 = 165 ms.
    EXPECT_EQ(rig.serial.state.read_timeouts.back(), 165ms);
}

TEST(SerialHolder, OpenFailureIsRetriedOnceAndReported) {
    SerialRig rig;
    EXPECT_FALSE(rig.holder.serial_open(3, 115200, 'N', 1024, 1024, 1, 8));
    // COM3 maps to /dev/ttyS2, which the rig does not offer; the same path is tried twice before
    // the open gives up.
    EXPECT_EQ(rig.serial.opened_paths, (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS2"}));
    ASSERT_EQ(rig.status.lines.size(), 2u);
    EXPECT_EQ(rig.status.lines[0], "Failure to open COM3 (No such file or directory).");
    EXPECT_EQ(rig.holder.serial_status(), serial_status::not_open);
    EXPECT_FALSE(rig.holder.serial_port_is_open());
}

TEST(SerialHolder, RefusedRateClosesThePort) {
    SerialRig rig;
    // The device itself opens, but the line takes no more than 57600. The holder must then close
    // it again rather than leave it open at a wrong speed.
    rig.serial.state.max_baud = 57600;
    EXPECT_FALSE(rig.holder.serial_open(1, 115200, 'N', 1024, 1024, 1, 8));
    EXPECT_FALSE(rig.holder.serial_port_is_open());
    EXPECT_TRUE(rig.status.contains("refused the baud rate 115200"));
}

TEST(SapSerialFrame, ShortAndLongFrames) {
    // 240 is the longest stream for the short form, where L counts type, stream and checksum: 240
    // + 2 = 242. One byte more needs the long form, whose L also counts its two length bytes: 241
    // + 4 = 245, or 0xF5. The whole frame is one byte longer than L in both forms.
    std::vector<std::uint8_t> s240(240, 0x5A), s241(241, 0x5A);
    const auto f240 = sap_serial_frame(s240, 0x15);
    EXPECT_EQ(f240[0], 242);
    EXPECT_EQ(f240.size(), 243u);
    const auto f241 = sap_serial_frame(s241, 0x15);
    EXPECT_EQ((std::vector<std::uint8_t>(f241.begin(), f241.begin() + 4)), (std::vector<std::uint8_t>{0, 0x00, 0xF5, 0x15}));
    EXPECT_EQ(f241.size(), 246u);
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0xF4 is the known check value for these nine digits of the CRC-8 with polynomial 0x07 and
    // start value 0.
    EXPECT_EQ(sap_crc8(check), 0xF4);
    const std::uint8_t one[] = {0x0B};
    EXPECT_EQ(sap_serial_frame(one, 0x01), (std::vector<std::uint8_t>{3, 0x01, 0x0B, sap_crc8(std::vector<std::uint8_t>{1, 0x0B})}));
}

TEST(SapSerial, QueriesGoOutFramedAndRepliesComeBack) {
    SerialRig rig;
    rig.programmer.handler = [](std::uint8_t, const std::vector<std::uint8_t>& stream) {
        // The first stream byte tells the requests apart: 0x0B asks for the identification, and
        // the other one sent here, 0x1D, for the version.
        const std::string text = stream[0] == 0x0B ? "VNK,0,PRO" : "6.25";
        return FramedProgrammer::framed({text.begin(), text.end()});
    };
    ASSERT_EQ(rig.sap->sap_open_serial(2), sap_result::ok);
    EXPECT_EQ(rig.serial.opened_paths.back(), "/dev/ttyS1");
    EXPECT_EQ(rig.sap->sap_check_device_id(), sap_result::ok);
    std::string version;
    EXPECT_EQ(rig.sap->sap_get_firmware_version(version), sap_result::ok);
    EXPECT_EQ(version, "6.25");
    ASSERT_EQ(rig.programmer.frames.size(), 2u);
    EXPECT_EQ(rig.programmer.frames[1], std::make_pair(std::uint8_t{1}, std::vector<std::uint8_t>{0x1D}));
    EXPECT_EQ(rig.programmer.bad_crc, 0);
    // The identification runs with 750 ms: 750 / 55 + 1 = 14 ticks of 55 ms.
    EXPECT_EQ(rig.serial.state.read_timeouts.front(), 770ms);
}

TEST(SapSerial, LongReplyLengthsAndOversizedReplies) {
    SerialRig rig;
    // The handler captures this by reference, so each new value changes the length of the next
    // reply. 256 is the shortest non-empty reply that needs the long form.
    std::size_t announce = 256;
    rig.programmer.handler = [&](std::uint8_t, const std::vector<std::uint8_t>&) {
        std::vector<std::uint8_t> out{0, static_cast<std::uint8_t>(announce >> 8), static_cast<std::uint8_t>(announce)};
        out.insert(out.end(), std::min<std::size_t>(announce, 9000), 0x33);
        return out;
    };
    ASSERT_EQ(rig.sap->sap_open_serial(1), sap_result::ok);
    const std::uint8_t stream[] = {0x1D};
    ASSERT_TRUE(rig.sap->sap_transact(stream, 1));
    EXPECT_EQ(rig.sap->reply().size(), 256u);

    announce = 8192;
    ASSERT_TRUE(rig.sap->sap_transact(stream, 1));
    EXPECT_EQ(rig.sap->reply().size(), 8192u);

    // Longer than the reply buffer: refused whole, the line cleared, a status line.
    announce = 8193;
    EXPECT_FALSE(rig.sap->sap_transact(stream, 1));
    EXPECT_TRUE(rig.sap->reply().empty());
    // The refused bytes have to be read away; left on the line, the next exchange would take one
    // of them for a length.
    EXPECT_TRUE(rig.serial.state.to_host.empty());
    EXPECT_TRUE(rig.status.contains("longer than 8192 bytes"));

    // An empty reply is a success with no bytes; a short one is a failure.
    rig.programmer.handler = [](std::uint8_t, const std::vector<std::uint8_t>&) {
        return std::vector<std::uint8_t>{0};
    };
    EXPECT_FALSE(rig.sap->sap_transact(stream, 1));   // 0 then nothing: the length is incomplete
    rig.programmer.handler = [](std::uint8_t, const std::vector<std::uint8_t>&) {
        return std::vector<std::uint8_t>{0, 0, 0};
    };
    EXPECT_TRUE(rig.sap->sap_transact(stream, 1));
    EXPECT_TRUE(rig.sap->reply().empty());
    rig.programmer.handler = [](std::uint8_t, const std::vector<std::uint8_t>&) {
        return std::vector<std::uint8_t>{5, 1, 2};
    };
    // Five bytes are announced but two arrive, so the read times out and the exchange fails.
    EXPECT_FALSE(rig.sap->sap_transact(stream, 1));
}

TEST(SapSerial, BlockWritesAreChunkedAt228Bytes) {
    SerialRig rig;
    rig.programmer.handler = [](std::uint8_t, const std::vector<std::uint8_t>&) {
        return FramedProgrammer::framed({1});
    };
    ASSERT_EQ(rig.sap->sap_open_serial(1), sap_result::ok);
    // One byte more than a chunk holds, so the write must split into 228 bytes and 1.
    std::vector<std::uint8_t> data(229);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    EXPECT_TRUE(rig.sap->sap_write_block(0x00FF0000, data));
    ASSERT_EQ(rig.programmer.frames.size(), 2u);
    const auto& first = rig.programmer.frames[0].second;
    const auto& second = rig.programmer.frames[1].second;
    EXPECT_EQ(rig.programmer.frames[0].first, sap_type::action);
    // A chunk starts with 0x07, then the address in four bytes and the count in two, high byte
    // first. The second chunk's address is 0x00FF0000 + 228 = 0x00FF00E4.
    EXPECT_EQ((std::vector<std::uint8_t>(first.begin(), first.begin() + 7)),
              (std::vector<std::uint8_t>{0x07, 0x00, 0xFF, 0x00, 0x00, 0x00, 228}));
    EXPECT_EQ(first.size(), 7u + 228u);
    EXPECT_EQ((std::vector<std::uint8_t>(second.begin(), second.begin() + 7)),
              (std::vector<std::uint8_t>{0x07, 0x00, 0xFF, 0x00, 0xE4, 0x00, 1}));
    // Each data byte equals its own index, so 228 proves that the second chunk goes on exactly
    // where the first ended.
    EXPECT_EQ(second.back(), 228);
    // An empty block counts as a failure, not as a write with nothing to do.
    EXPECT_FALSE(rig.sap->sap_write_block(0, {}));

    // A refused chunk stops the write.
    rig.programmer.frames.clear();
    rig.programmer.handler = [](std::uint8_t, const std::vector<std::uint8_t>&) {
        return FramedProgrammer::framed({0});
    };
    EXPECT_FALSE(rig.sap->sap_write_block(0, data));
    EXPECT_EQ(rig.programmer.frames.size(), 1u);
}

TEST(SapSerial, RestartPulsesTheModemLinesAndWaits) {
    SerialRig rig;
    ASSERT_EQ(rig.sap->sap_open_serial(1), sap_result::ok);
    const auto before = rig.clock.now();
    // No handler is set, so the programmer records the request but never answers, and the restart
    // still reports success. The 5.5 seconds pass only on the virtual clock.
    EXPECT_EQ(rig.sap->sap_restart_device(5500), 0);
    EXPECT_GE(rig.clock.now() - before, 5500ms);
    ASSERT_EQ(rig.programmer.frames.size(), 1u);
    EXPECT_EQ(rig.programmer.frames[0], std::make_pair(sap_type::action, std::vector<std::uint8_t>{0x03}));
    EXPECT_FALSE(rig.serial.state.rts);
    EXPECT_FALSE(rig.serial.state.dtr);
}

TEST(SapUsb, FramesGoThroughTheUsbBackEnd) {
    SerialRig rig;
    rig.usb.programmers = {"PRO-1", "PRO-2"};
    // Echoes the payload, so the reply shows what was sent: the type byte, then the stream,
    // without the length and checksum of the serial frames.
    rig.usb.programmer_peer = [](const std::vector<std::uint8_t>& payload) { return payload; };
    EXPECT_EQ(rig.sap->sap_open_usb(0), sap_result::ok);  // outside 1-19 opens the first
    EXPECT_EQ(rig.usb.opened_programmer, "PRO-1");
    const std::uint8_t stream[] = {0x1F};
    ASSERT_TRUE(rig.sap->sap_transact(stream, 0x01));
    EXPECT_EQ(rig.sap->reply(), (std::vector<std::uint8_t>{0x01, 0x1F}));
    rig.usb.programmer_opens = false;
    EXPECT_EQ(rig.sap->sap_open_usb(2), sap_result::usb_failed);
    // The first programmer was open until now. A failed open leaves the link closed instead of
    // keeping the earlier one.
    EXPECT_FALSE(rig.sap->is_open());
}

// The real termios back end over a pseudo terminal: the programmer answers on the master.
TEST(TermiosSerial, ExchangeOverAPseudoTerminal) {
    int master = -1, slave = -1;
    char name[128] = {};
    // The slave stays open throughout: with no slave open the master only reports a hang-up.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::thread peer([master] {
        FramedProgrammer p;
        p.handler = [](std::uint8_t, const std::vector<std::uint8_t>&) {
            const std::string t = "VNK,0,PTY PRO";
            return FramedProgrammer::framed({t.begin(), t.end()});
        };
        std::deque<std::uint8_t> out;
        // At most 200 waits of 20 ms, about 4 seconds, so the thread ends and can be joined even
        // if no complete frame arrives.
        for (int i = 0; i < 200 && p.frames.empty(); ++i) {
            pollfd pf{master, POLLIN, 0};
            if (::poll(&pf, 1, 20) <= 0) continue;
            std::uint8_t buf[64];
            const ssize_t n = ::read(master, buf, sizeof buf);
            for (ssize_t j = 0; j < n; ++j) p.feed(buf[j], out);
        }
        std::vector<std::uint8_t> reply(out.begin(), out.end());
        // The reply is collected while the frame is fed in and written in one piece; without a
        // valid frame there is nothing to write. The negation before the cast keeps compilers from
        // warning about the unused result.
        if (!reply.empty()) (void)!::write(master, reply.data(), reply.size());
    });
    test::TempDir dir;
    SharedSettings reg(dir.path() / "registry.ini");
    // Maps COM1 to the slave side, so the normal open by port number reaches the pseudo terminal.
    reg.write_string("Serial Ports", "COM1", name);
    test::StatusLines status;
    SerialHolder holder(serial_port_provider(), system_clock(), &reg, status.sink());
    struct NoUdp final : UdpSocketProvider {
        OpenResult<UdpSocket> bind(std::uint16_t, const std::string&) override { return OpenResult<UdpSocket>::failure("-"); }
    } no_udp;
    UdpLink udp(no_udp, system_clock(), {}, {}, 1);
    SafeUserPrompt prompt;
    SapLink sap(holder, udp, no_usb_interfaces(), prompt, system_clock(), status.sink());
    ASSERT_EQ(sap.sap_open_serial(1), sap_result::ok) << (status.lines.empty() ? "" : status.lines[0]);
    EXPECT_EQ(sap.sap_check_device_id(), sap_result::ok);
    EXPECT_EQ(sap.reply_text(), "VNK,0,PTY PRO");
    // The thread uses the master descriptor, so it must have ended before that is closed below.
    peer.join();
    sap.sap_close();
    ::close(master);
    ::close(slave);
}

} // namespace
} // namespace varnok
