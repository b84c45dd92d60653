// The high-speed cable through bulk frames, as the WinDriver-style link sends them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/sim_usb_bulk.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;

// Builds a bulk frame: two marker bytes, the payload length with its high byte first, the payload,
// and zeros up to a fixed size. A payload of up to 252 bytes fills a 256-byte frame with the
// 4-byte header; a longer one takes 1280 bytes, so 1276 is the limit. A length of 272 is written
// as 01 10.
B frame(const B& payload) {
    B f(payload.size() <= 252 ? 256 : 1280, 0);
    f[0] = payload.size() <= 252 ? 0xAA : 0xBB;
    f[1] = payload.size() <= 252 ? 0x55 : 0x66;
    f[2] = static_cast<std::uint8_t>(payload.size() >> 8);
    f[3] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), f.begin() + 4);
    return f;
}

struct HsRig {
    VirtualClock clock;
    std::unique_ptr<hcs08::Hcs08Target> target = hcs08::Hcs08Target::create("flat60k", clock);
    CableCore core{CablePersonality{.major = 5, .minor = 25, .high_speed = true, .mini = true}, *target, clock};
    SimUsbBulkProvider provider{core, clock, "VNK,USB-OV-12 : HCS08 SIM,SIMHS0001,,,,"};
    std::unique_ptr<UsbBulkDevice> dev;
    HsRig() {
        target->power_on(true);
        dev = std::move(provider.open(0x1357, 0, 0).device);
        dev->set_interface(0, 0);
    }
    // Payload of the reply frame, or nullopt.
    std::optional<B> exchange(const B& payload) {
        const B out = frame(payload);
        if (dev->bulk_write(0x02, out, std::chrono::milliseconds(3000)).status != UsbStatus::ok)
            return std::nullopt;
        B in(256);
        if (dev->bulk_read(0x81, in, std::chrono::milliseconds(250)).transferred != 256)
            return std::nullopt;
        if (in[0] == 0x88 && in[1] == 0xA5) {
            // Growing the buffer keeps the first 256 bytes, and the rest is read in behind them,
            // so the payload is contiguous from offset 4.
            in.resize(1280);
            if (dev->bulk_read(0x81, std::span(in).subspan(256), std::chrono::milliseconds(250)).transferred != 1024)
                return std::nullopt;
        } else if (!(in[0] == 0x99 && in[1] == 0x66)) {
            return std::nullopt;
        }
        const std::size_t n = static_cast<std::size_t>(in[2] << 8 | in[3]);
        return B(in.begin() + 4, in.begin() + 4 + static_cast<std::ptrdiff_t>(n));
    }
};

TEST(UsbBulkCable, EnumeratesByVendorAndIdentifies) {
    HsRig r;
    EXPECT_EQ(r.provider.enumerate(0x1357, 0).size(), 1u);
    // Another vendor number must find nothing, which shows that enumerate() filters by it.
    EXPECT_TRUE(r.provider.enumerate(0x0403, 0).empty());
    const auto id = r.exchange({0x01, 0x0B});
    ASSERT_TRUE(id);
    EXPECT_EQ(std::string(id->begin(), id->end()), "VNK,USB-OV-12 : HCS08 SIM,SIMHS0001,,,,");
    EXPECT_EQ(r.exchange({0x07, 0xFF}), B{0xEE});
}

TEST(UsbBulkCable, CommandsHighSpeedResetAndLongReplies) {
    HsRig r;
    EXPECT_EQ(r.exchange({0x04, 0x40, 0x58, 0x04}), (B{0xEE, '5', '.', '2', '5'}));
    EXPECT_EQ(r.exchange({0x01, 0x00, 0x10}), std::nullopt) << "command 1 is for full-speed cables";
    EXPECT_EQ(r.exchange({0x07, 24, 0x00, 0x0E}), (B{0xEE, 0x00, 0x00}));
    EXPECT_EQ(r.core.io_delay(), 0x0E);
    // 120 MHz base: set the divider for the measured clock, then read a long block.
    const double f = r.target->bdc_clock_hz();
    // The base is 120 MHz here, so a 10 MHz clock would give d = 11. The command takes the divider
    // as two bytes, high byte first.
    const auto d = static_cast<std::uint16_t>(std::lround(120e6 / f) - 1);
    r.exchange({0x07, 0x00, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)});
    const auto block = r.exchange({0x07, 0x05, 0x00, 0x7F, 0x01, 0x10}); // 272 bytes from 0x0080
    ASSERT_TRUE(block);
    // One status byte and the data make 273 bytes, more than the 252 of a short frame, so this
    // reply also exercises the second read in exchange().
    EXPECT_EQ(block->size(), 1u + 272u);
    // Power relay of the mini cable.
    r.exchange({0x07, 34});
    // The reply to the power escape is not looked at; the test checks its effect on the target.
    EXPECT_FALSE(r.target->powered());
    r.exchange({0x07, 35, 128});
    EXPECT_TRUE(r.target->powered());
    EXPECT_DOUBLE_EQ(r.target->supply_volts(), 3.0);
}

TEST(UsbBulkCable, DetachAndLostRepliesShowAsTransferStatus) {
    HsRig r;
    // Refers to the device the rig owns, so the faults set here act on the transfers exchange()
    // makes.
    auto& dev = static_cast<SimUsbBulkDevice&>(*r.dev);
    dev.drop_next_replies(1);
    const auto before = r.clock.now();
    EXPECT_EQ(r.exchange({0x07, 0x06}), std::nullopt);
    // The command ran (its reply was lost on the way back) and the read waited out its time-out.
    EXPECT_GE(r.clock.now() - before, std::chrono::milliseconds(250));
    // The time is virtual, so the bound can be tight: the 250 ms read time-out passes once, and
    // all the rest must take under 1 ms.
    EXPECT_LT(r.clock.now() - before, std::chrono::milliseconds(251));
    EXPECT_TRUE(r.exchange({0x07, 0x06}));
    dev.set_detached(true);
    EXPECT_EQ(r.dev->bulk_write(0x02, frame({0x07, 0x06}), std::chrono::milliseconds(10)).status, UsbStatus::no_device);
    EXPECT_TRUE(r.dev->detached());
    dev.set_detached(false);
    // The same handle works again after the device returns, without a new open.
    EXPECT_TRUE(r.exchange({0x07, 0x06}));
    // Frames of the wrong size or header are dropped without an answer.
    B bad = frame({0x07, 0x06});
    // Only zero padding is cut off; markers, length and payload stay correct, so the size alone
    // makes the frame invalid.
    bad.resize(100);
    EXPECT_EQ(r.dev->bulk_write(0x02, bad, std::chrono::milliseconds(10)).status, UsbStatus::ok);
    B in(256);
    // The write above reported ok, so the missing reply is the only sign that the frame was
    // dropped.
    EXPECT_EQ(r.dev->bulk_read(0x81, in, std::chrono::milliseconds(10)).status, UsbStatus::timeout);
}

} // namespace
} // namespace varnok::sim::cable
