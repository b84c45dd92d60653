// The stand-alone programmer over its serial framing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/programmer.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;

B serial_frame(std::uint8_t type, const B& stream) {
    B body{type};
    body.insert(body.end(), stream.begin(), stream.end());
    const std::uint8_t crc = crc8_smbus(body);
    B f;
    if (stream.size() <= 240) {
        f.push_back(static_cast<std::uint8_t>(stream.size() + 2));
    } else {
        const std::size_t l = stream.size() + 4;
        f = {0, static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l)};
    }
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(crc);
    return f;
}

struct ProgRig {
    VirtualClock clock;
    std::unique_ptr<hcs08::Hcs08Target> target = hcs08::Hcs08Target::create("flat60k", clock);
    CableCore cable{CablePersonality{.major = 6, .minor = 25, .programmer = true}, *target, clock};
    ProgrammerCore core{cable, clock};
    SimSerialProvider provider{core, clock};
    std::unique_ptr<SerialPort> port;
    ProgRig() {
        target->power_on(true);
        port = std::move(provider.open("/dev/ttySIM0", SerialSettings{.baud_rate = 115200}).device);
    }
    // The host's reply reading: n, or 0 and a 16-bit n, then n bytes.
    std::optional<B> transact(std::uint8_t type, const B& stream) {
        port->write(serial_frame(type, stream));
        std::uint8_t n8 = 0;
        if (port->read(std::span(&n8, 1), std::chrono::milliseconds(1000)).count != 1)
            return std::nullopt;
        std::size_t n = n8;
        if (n == 0) {
            std::uint8_t hl[2];
            if (port->read(hl, std::chrono::milliseconds(1000)).count != 2)
                return std::nullopt;
            n = static_cast<std::size_t>(hl[0] << 8 | hl[1]);
        }
        B out(n);
        if (n && port->read(out, std::chrono::milliseconds(1000)).count != n)
            return std::nullopt;
        return out;
    }
};

TEST(Programmer, Crc8MatchesTheCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(crc8_smbus(B(check.begin(), check.end())), 0xF4);
}

TEST(Programmer, QueriesAndBdcStreamsOverSerial) {
    ProgRig r;
    const auto id = r.transact(0x01, {0x0B});
    ASSERT_TRUE(id);
    EXPECT_EQ(std::string(id->begin(), id->end()).substr(0, 3), "VNK");
    const auto version = r.transact(0x01, {0x1D});
    EXPECT_EQ(std::string(version->begin(), version->end()), "6.25");
    // BDC bytes: reply words then 0xEE; escape 1 waits milliseconds on a programmer.
    EXPECT_EQ(r.transact(0x15, {0x07, 0x30}), B{0xEE});
    const auto before = r.clock.now();
    const auto cycles_before = r.target->cycle_count();
    const auto sync = r.transact(0x15, {0x07, 0x01, 0x00, 0x0A});
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->size(), 11u);
    EXPECT_EQ(sync->back(), 0xEE);
    // The part lives through the wait; the programmer does not sleep it.
    EXPECT_GE(static_cast<double>(r.target->cycle_count() - cycles_before), 0.010 * r.target->bus_hz() - 1);
    EXPECT_EQ(r.clock.now(), before);
    // An empty stream reply is announced as 0 with a 16-bit zero length.
    EXPECT_EQ(r.transact(0x15, {0x77}), B{});
}

TEST(Programmer, LongFramesBlockWritesAndDamagedFrames) {
    ProgRig r;
    // A 228-byte firmware block (stream of 235 bytes) still fits a short frame.
    B block{0x07, 0x01, 0x02, 0x03, 0x04, 0x00, 0xE4};
    for (int i = 0; i < 228; ++i)
        block.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(serial_frame(0x02, block)[0], 237);
    EXPECT_EQ(r.transact(0x02, block), B{1});
    EXPECT_EQ(r.core.firmware_store().at(0x01020304u + 227), 227);
    // 241 bytes of stream go as a long frame: 0, 0x00, 0xF5 (a target block write of 237 bytes).
    r.cable.execute(B{0x07, 0x00, 0x00, static_cast<std::uint8_t>(100e6 / r.target->bdc_clock_hz() - 1)});
    B write{0x07, 0x04, 0x00, 0xFF};
    for (int i = 0; i < 237; ++i)
        write.push_back(static_cast<std::uint8_t>(i));
    const B frame = serial_frame(0x15, write);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0xF5);
    EXPECT_EQ(r.transact(0x15, write), B{0xEE});
    EXPECT_EQ(r.target->peek(0x0100 + 236), 236);
    // A bad CRC gets no answer at all.
    B bad = serial_frame(0x01, {0x0B});
    bad.back() ^= 0xFF;
    r.port->write(bad);
    std::uint8_t b;
    EXPECT_TRUE(r.port->read(std::span(&b, 1), std::chrono::milliseconds(55)).timed_out);
    EXPECT_EQ(static_cast<SerialProgrammerPort&>(*r.port).bad_frames(), 1u);
    // Restart has no reply; the check after an FPGA upgrade reports success.
    r.port->write(serial_frame(0x02, {0x03}));
    EXPECT_EQ(r.port->input_waiting(), 0u);
    EXPECT_EQ(r.core.restarts(), 1u);
    EXPECT_FALSE(r.transact(0x01, {0x0B})) << "deaf while restarting";
    r.clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(r.transact(0x02, {0x1F}), B{1});
    r.clock.advance(std::chrono::seconds(30));
    const auto check = r.transact(0x02, {0x20});
    EXPECT_NE(std::string(check->begin(), check->end()).find("SUCCESSFULLY"), std::string::npos);
}

TEST(Programmer, FirmwareImageIsInstalledOnlyWithAMatchingLengthAndCrc) {
    ProgRig r;
    EXPECT_EQ(r.transact(0x02, {0x05, 15}), B{0}) << "only the image sectors 16-23";
    r.core.faults().fail_erases = 1;
    EXPECT_EQ(r.transact(0x02, {0x05, 16}), B{0});
    for (std::uint8_t sector = 16; sector <= 23; ++sector)
        ASSERT_EQ(r.transact(0x02, {0x05, sector}), B{1});
    const B image{0x10, 0x20, 0x30, 0x40, 0x50};
    B write{0x07, 0x00, 0x09, 0x00, 0x00, 0x00, 0x05};
    write.insert(write.end(), image.begin(), image.end());
    ASSERT_EQ(r.transact(0x02, write), B{1});
    auto trailer = [&](std::uint32_t crc) {
        B t{0x07, 0xF0, 0x10, 0xFF, 0xF8, 0x00, 0x08, 0, 0, 0, 5};
        for (int shift = 24; shift >= 0; shift -= 8) t.push_back(static_cast<std::uint8_t>(crc >> shift));
        return t;
    };
    const std::uint32_t crc = crc32_plain(image);
    EXPECT_EQ(crc32_plain(B{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xCBF43926u);
    ASSERT_EQ(r.transact(0x02, trailer(crc ^ 1)), B{1});
    EXPECT_FALSE(r.core.firmware_image_valid());
    ASSERT_EQ(r.transact(0x02, trailer(crc)), B{1});
    EXPECT_TRUE(r.core.firmware_image_valid());
    r.port->write(serial_frame(0x02, {0x03}));
    EXPECT_EQ(r.core.installed_images(), 1u);
    // Discovery asks with "Server" and a zero byte, and nothing else.
    r.clock.advance(std::chrono::seconds(2));
    const auto found = r.transact(0x01, {0x20, 'S', 'e', 'r', 'v', 'e', 'r', 0});
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(found->begin(), found->end()).substr(0, 6), "VNK,0,");
    EXPECT_FALSE(r.transact(0x01, {0x20, 'S'}));
    // Lost replies: the request is carried out, the host hears nothing.
    r.core.faults().drop_replies = 1;
    EXPECT_FALSE(r.transact(0x01, {0x1D}));
    EXPECT_TRUE(r.transact(0x01, {0x1D}));
}

} // namespace
} // namespace varnok::sim::cable
