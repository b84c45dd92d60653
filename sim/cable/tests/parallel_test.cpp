// The parallel-port cable driven by the host's register handshake, written out here from the
// host side: strobes, completion, the post-completion writes and the nibble reply decode.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/parallel_cable.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;

// Plays the host's half of the handshake: bit 0 of the control register is the strobe and bit 3 of
// the status register the cable's acknowledge. Between bytes the acknowledge rests at the opposite
// level of the strobe, and each byte flips both. wake() and a finished command both leave control
// at 7, so a command starts with the strobe high. command() sends its bytes through send_byte()
// and send_last_byte(), then collects the reply with receive_word().
class Host {
public:
    explicit Host(PortIo& port) : port_(port) {}

    // Gives up after 1000 polls instead of after a time, so a cable that stays silent makes the
    // caller fail and does not hang the test.
    bool wait_ack(bool level) {
        for (int i = 0; i < 1000; ++i) {
            if (((port_.read_status() >> 3) & 1) == level)
                return true;
        }
        return false;
    }
    void wake(std::uint8_t data = 0xAA) {
        port_.write_control(7);
        port_.write_control(3);
        port_.write_data(data);
        port_.write_control(7);
    }
    // The strobe level read back from the control register tells which half of the cycle comes
    // next, so no phase is stored here. After wake() control is 7: the first byte waits for a low
    // acknowledge, writes 6 and waits for high; the second waits for high, writes 7 and waits for
    // low.
    bool send_byte(std::uint8_t b) {
        port_.write_data(b);
        if (port_.read_control() & 1) {
            if (!wait_ack(false))
                return false;
            port_.write_control(6);
            return wait_ack(true);
        }
        if (!wait_ack(true))
            return false;
        port_.write_control(7);
        return wait_ack(false);
    }
    // Clearing control bit 1 (5 or 4 in place of 7 or 6) is what sets the last byte apart. Both
    // branches drop that bit before they wait and only then flip the strobe.
    bool send_last_byte(std::uint8_t b) {
        port_.write_data(b);
        bool ok;
        if (port_.read_control() & 1) {
            port_.write_control(5);
            if (!wait_ack(false))
                return false;
            port_.write_control(4);
            ok = wait_ack(true);
        } else {
            port_.write_control(4);
            if (!wait_ack(true))
                return false;
            port_.write_control(5);
            ok = wait_ack(false);
        }
        if (!ok)
            return false;
        // Whichever branch ran, the strobe goes low here and must read back low before bit 1 is
        // raised again with 6. The closing 7 restores the state the next send_byte() or
        // receive_word() starts from.
        port_.write_control(4);
        while (port_.read_control() & 1) {
        }
        port_.write_control(6);
        if (!wait_ack(false))
            return false;
        port_.write_control(7);
        return true;
    }
    // Undoes the wiring of the two status nibbles: `i` holds the first nibble in its upper half
    // and the second in its lower half. Bits 3 and 7 both come from status bit 7, which the port
    // inverts, hence the two exclusive-ors.
    static std::uint8_t decode(std::uint8_t i) {
        auto bit = [&](int n) { return (i >> n) & 1; };
        return static_cast<std::uint8_t>(bit(5) | bit(1) << 1 | bit(0) << 2 | bit(4) << 3 | bit(2) << 4 |
                                         bit(6) << 5 | (bit(3) ^ 1) << 6 | (bit(7) ^ 1) << 7);
    }
    // Each byte arrives as two nibbles, the first while the acknowledge is high and the second
    // after control 6 has brought it low. The data sits in status bits 4 to 7, clear of the
    // acknowledge in bit 3. The high byte of the word comes first.
    std::optional<std::uint16_t> receive_word() {
        std::uint8_t bytes[2];
        for (auto& out : bytes) {
            if (!wait_ack(true))
                return std::nullopt;
            const std::uint8_t first = port_.read_status() & 0xF0;
            port_.write_control(6);
            if (!wait_ack(false))
                return std::nullopt;
            out = decode(static_cast<std::uint8_t>(first | port_.read_status() >> 4));
            port_.write_control(7);
        }
        return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    // One command with `words` reply words; nullopt when the link failed.
    std::optional<std::vector<std::uint16_t>> command(const B& bytes, unsigned words) {
        // `bytes` must hold at least one byte, since back() is sent unconditionally. Writing i + 1
        // < size() keeps the unsigned arithmetic from wrapping.
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (!send_byte(bytes[i]))
                return std::nullopt;
        }
        if (!send_last_byte(bytes.back()))
            return std::nullopt;
        std::vector<std::uint16_t> out;
        for (unsigned i = 0; i < words; ++i) {
            const auto w = receive_word();
            if (!w)
                return std::nullopt;
            out.push_back(*w);
        }
        return out;
    }

private:
    PortIo& port_;
};

// Members are built in this order because each one refers to those above it; the port comes last
// and so is destroyed first.
struct Rig {
    VirtualClock clock;
    std::unique_ptr<hcs08::Hcs08Target> target = hcs08::Hcs08Target::create("flat60k", clock);
    CableCore core{CablePersonality{.major = 3, .minor = 31, .parallel = true}, *target, clock};
    SimPortIoProvider provider{core};
    std::unique_ptr<PortIo> port;
    Rig() {
        target->power_on(true);
        auto opened = provider.open(0x378);
        port = std::move(opened.device);
        port->claim();
    }
};

TEST(ParallelCable, ReplyNibbleEncodingIsTheInverseOfTheHostDecode) {
    for (unsigned b = 0; b < 256; ++b) {
        const auto [a, c] = ParallelCable::encode(static_cast<std::uint8_t>(b));
        EXPECT_EQ(Host::decode(static_cast<std::uint8_t>(a << 4 | c)), b);
    }
    // Fixed values catch an error that encode() and decode() might share. With 0x00 only the two
    // inverted bits are set, giving 0xC0; 0x01 adds bit 2, giving 0xC4; 0xFF clears the inverted
    // bits, leaving 0x3F.
    EXPECT_EQ(Host::decode(0x00), 0xC0);
    EXPECT_EQ(Host::decode(0x01), 0xC4);
    EXPECT_EQ(Host::decode(0xFF), 0x3F);
}

TEST(ParallelCable, CommandsAndRepliesThroughTheHandshake) {
    Rig r;
    Host host(*r.port);
    host.wake();
    EXPECT_EQ(static_cast<ParallelCable&>(*r.port).wake_data(), 0xAA);
    // The two words are the characters "3.31", the version given in the rig's personality.
    EXPECT_EQ(host.command({0x04, 0x80, 0x58, 0x04}, 2), (std::vector<std::uint16_t>{0x332E, 0x3331}));
    // Divider for the measured clock, then ordinary BDC traffic.
    const auto sync = host.command({0x07, 0x01, 0x68, 0x2A}, 5);
    ASSERT_TRUE(sync);
    const double f = r.target->bdc_clock_hz();
    // The shift clock is 100 MHz / (d + 1), so a 10 MHz clock would give d = 9. The command below
    // carries d in one byte, which holds it for clocks down to about 390 kHz.
    const long d = std::lround(100e6 / f) - 1;
    ASSERT_TRUE(host.command({0x07, 0x00, 0x00, static_cast<std::uint8_t>(d)}, 1));
    ASSERT_TRUE(host.command({0xC0, 0x01, 0x00, 0xA5}, 0));
    EXPECT_EQ(host.command({0xE0, 0x01, 0x00}, 1), (std::vector<std::uint16_t>{0xA500}));
    EXPECT_EQ(host.command({0xE4}, 1), (std::vector<std::uint16_t>{0xC000}));
    // Block write: H:X preset to start - 1, escape 4 alone, then the data as its own command.
    ASSERT_TRUE(host.command({0x4C, 0x01, 0x0F}, 0));
    ASSERT_TRUE(host.command({0x07, 0x04}, 0));
    ASSERT_TRUE(host.command({0x11, 0x22, 0x33, 0x44}, 0));
    EXPECT_EQ(r.target->peek(0x0110), 0x11);
    EXPECT_EQ(r.target->peek(0x0113), 0x44);
    // H:X is set to 0x010F again so that the read starts at 0x0110, where the write began.
    ASSERT_TRUE(host.command({0x4C, 0x01, 0x0F}, 0));
    EXPECT_EQ(host.command({0x07, 0x05, 0x00, 0x04}, 2), (std::vector<std::uint16_t>{0x1122, 0x3344}));
    EXPECT_TRUE(static_cast<ParallelCable&>(*r.port).violations().empty());
}

TEST(ParallelCable, ReadingTooFewRepliesBreaksTheNextCommandUntilWake) {
    Rig r;
    Host host(*r.port);
    host.wake();
    ASSERT_TRUE(host.command({0x04, 0x80, 0x58, 0x04}, 1)); // one of two words read
    EXPECT_FALSE(host.command({0x07, 0x06}, 1));
    host.wake();
    // The same command now passes, so the failure above came from the unread word and not from the
    // command.
    EXPECT_TRUE(host.command({0x07, 0x06}, 1));
}

TEST(ParallelCable, DisconnectedOrUnclaimedPortNeverAcknowledges) {
    Rig r;
    Host host(*r.port);
    host.wake();
    static_cast<ParallelCable&>(*r.port).set_disconnected(true);
    EXPECT_FALSE(host.command({0xE4}, 1));
    r.port->release();
    // A released port reads all ones, so its acknowledge bit is stuck high.
    EXPECT_EQ(r.port->read_status(), 0xFF);
    EXPECT_FALSE(r.provider.open(0x278));
}

TEST(ParallelCable, RefusedCommandGivesNoCompletion) {
    Rig r;
    Host host(*r.port);
    host.wake();
    EXPECT_FALSE(host.command({0x07, 23, 0, 0, 0, 0x3A, 0, 0, 100}, 1)) << "trim search needs 4.08";
}

} // namespace
} // namespace varnok::sim::cable
