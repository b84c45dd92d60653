// The cable's firmware block, rewritten the way the host's firmware update does it: restart
// into the original firmware, erase, program in 64-byte rows, marker, checksum, restart.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/parallel_cable.h"
#include "sim/cable/programmer.h"
#include "sim/cable/sim_usb_bulk.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;
using W = std::vector<std::uint16_t>;
using Reply = std::optional<W>;

// The members are built in the order they are declared, and the core's constructor takes
// references to the target and the clock, so both must stay above it. Destruction runs in reverse,
// so the core goes before the things it refers to.
struct Board {
    VirtualClock clock;
    std::unique_ptr<hcs08::Hcs08Target> target = hcs08::Hcs08Target::create("flat60k", clock);
    CableCore core;
    explicit Board(CablePersonality p) : core(std::move(p), *target, clock) { target->power_on(true); }
    Reply run(const B& c) { return core.execute(c); }
    // Command 4, as the host reads the block back.
    W read(std::uint16_t at, std::uint8_t n) { return *run({0x04, static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at), n}); }
    // The USB program escape: count (3 bytes), address (3 bytes), data.
    Reply program_usb(std::uint32_t address, const B& data) {
        // The top count byte is fixed at 0, so the data may hold at most 65535 bytes. A 64-byte
        // row at 0x0F8000 starts 07 0A 00 00 40 0F 80 00, and the data follows.
        B c{0x07, 10, 0, static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size()),
            static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address)};
        c.insert(c.end(), data.begin(), data.end());
        return run(c);
    }
    // Here the 16-bit address comes before the count, the reverse of the USB form. Only the low
    // count byte is filled, so data must stay below 256 bytes; the tests send at most 64.
    Reply program_parallel(std::uint16_t address, const B& data) {
        B c{0x07, 10, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0,
            static_cast<std::uint8_t>(data.size())};
        c.insert(c.end(), data.begin(), data.end());
        return run(c);
    }
};

// The host's checksum: CRC-8 fed from the block's end - 1 down to its start.
std::uint8_t host_checksum(Board& b, std::uint16_t start, std::uint16_t end) {
    // The span is read in steps of 64 bytes, which arrive as 32 words with the byte of the lower
    // address in the high half. The length from start to end inclusive must be a multiple of 64,
    // or the last read runs past the end. From 0x4000 to 0x7FFF that is 256 reads and 16384 bytes.
    std::vector<std::uint8_t> bytes;
    for (unsigned a = start; a <= end; a += 64) {
        const W words = b.read(static_cast<std::uint16_t>(a), 64);
        for (std::uint16_t w : words) {
            bytes.push_back(static_cast<std::uint8_t>(w >> 8));
            bytes.push_back(static_cast<std::uint8_t>(w));
        }
    }
    std::uint8_t crc = 0;
    // The condition decrements i before the body runs, so the last byte, where the checksum itself
    // is stored, is left out. With 16384 bytes the first index used is 16382 and the last is 0.
    // The bytes go in one at a time because the order is backwards, each call continuing from the
    // previous crc.
    for (std::size_t i = bytes.size() - 1; i-- > 0;)
        crc = crc8_smbus(std::span(&bytes[i], 1), crc);
    return crc;
}

// The 0x4000 bytes make 256 rows of 64. The filler is 0xFF, the erased state, so programming it
// changes nothing. The version must have at least four characters; "4.09" lands at offsets 0x58 to
// 0x5B, which the tests read back after the restart.
B image_with_version(const char* version) {
    B image(0x4000, 0xFF);
    image[0] = 0x00;
    image[1] = 0x88;
    for (int i = 0; i < 4; ++i) image[0x58 + i] = static_cast<std::uint8_t>(version[i]);
    return image;
}

TEST(CableFirmware, UsbUpdateEndsInTheNewValidFirmware) {
    Board b(CablePersonality{.major = 4, .minor = 8});
    ASSERT_TRUE(b.core.updated_firmware_valid());
    // Two characters are packed in a word, the first in the high half, so version 4.08 comes back
    // as 0x3400 and 0x3038. The shift binds tighter than the bitwise or.
    EXPECT_EQ(b.run({0x07, 14}), (W{'4' << 8, '0' << 8 | '8'}));
    // The updated firmware keeps its own block.
    EXPECT_FALSE(b.run({0x07, 11, 0x00, 0x40}));
    EXPECT_FALSE(b.program_usb(0x0F8000, {0x00}));

    // W{} is a reply that holds no words, which differs from the missing reply that EXPECT_FALSE
    // looks for above.
    EXPECT_EQ(b.run({0x07, 15}), W{}) << "a full-speed cable answers through its USB chip";
    EXPECT_EQ(b.core.running(), CableFirmware::original);
    EXPECT_EQ(b.run({0x07, 14}), (W{'4' << 8, '0' << 8 | '0'}));

    // One erase block fails once; the host tries it again.
    b.core.firmware_faults().fail_erases = 1;
    // The injected fault is used up by this one erase: it reports 1, and the loop below starts
    // again at the same block 0x40 and gets 0. The 32 blocks up to 0x5F cover the 0x4000 bytes
    // programmed later, 512 bytes each.
    EXPECT_EQ(b.run({0x07, 11, 0x00, 0x40}), W{1});
    for (unsigned block = 0x40; block <= 0x5F; ++block)
        ASSERT_EQ(b.run({0x07, 11, 0x00, static_cast<std::uint8_t>(block)}), W{0}) << block;
    EXPECT_EQ(b.run({0x07, 11, 0x00, 0x60}), W{1}) << "outside the update block";
    // The operands are a three-byte count, 0x004000, and a three-byte address, 0x0F8000. The reply
    // is 0 while the whole range is blank and 1 once it holds data.
    EXPECT_EQ(b.run({0x07, 12, 0, 0x40, 0, 0x0F, 0x80, 0}), W{0});

    const B image = image_with_version("4.09");
    // The last row, 255, starts at 0x0FBFC0 and ends at 0x0FBFFF, so 0x0FC000 is the first address
    // refused.
    for (unsigned row = 0; row < 256; ++row)
        ASSERT_EQ(b.program_usb(0x0F8000 + 64 * row, B(image.begin() + 64 * row, image.begin() + 64 * (row + 1))), W{0});
    EXPECT_EQ(b.run({0x07, 12, 0, 0x40, 0, 0x0F, 0x80, 0}), W{1}) << "no longer blank";
    EXPECT_EQ(b.program_usb(0x0FC000, {0x00}), W{1}) << "beyond the block";
    EXPECT_FALSE(b.run({0x07, 10, 0, 0, 2, 0x0F, 0x80, 0x00, 0x00})) << "a count the data does not fill";

    // The marker goes in before the checksum is taken because the checksum covers it. The last
    // byte stays 0xFF so that the second write can still clear bits in it. Programming address
    // 0x0F8000 is read back at 0x4000, which puts these two bytes at 0x7FFE.
    EXPECT_EQ(b.program_usb(0x0FBFFE, {0x88, 0xFF}), W{0});
    const std::uint8_t checksum = host_checksum(b, 0x4000, 0x7FFF);
    // Writing 0x88 over 0x88 clears no further bits, so the marker survives.
    EXPECT_EQ(b.program_usb(0x0FBFFE, {0x88, checksum}), W{0});
    EXPECT_EQ(b.read(0x7FFE, 2), W{static_cast<std::uint16_t>(0x8800 | checksum)});
    EXPECT_EQ(b.run({0x07, 21}), W{checksum}) << "what identification compares with the word at 0x7FFE";

    EXPECT_EQ(b.run({0x07, 16}), W{});
    EXPECT_EQ(b.core.running(), CableFirmware::updated);
    EXPECT_EQ(b.run({0x07, 14}), (W{'4' << 8, '0' << 8 | '9'}));
    EXPECT_EQ(b.read(0x4058, 4), (W{'4' << 8 | '.', '0' << 8 | '9'}));
}

TEST(CableFirmware, ABadChecksumOrUnerasedFlashLeavesTheOriginalFirmware) {
    Board b(CablePersonality{.major = 4, .minor = 8});
    b.run({0x07, 15});
    // Programming can only clear bits: without an erase the old contents show through.
    EXPECT_EQ(b.program_usb(0x0F8058, {0xFF, 0xFF}), W{0});
    // The program command reported success, yet "4." is still there, since 0xFF asks for no bit to
    // be cleared.
    EXPECT_EQ(b.read(0x4058, 2), (W{'4' << 8 | '.'}));
    // A wrong checksum byte: the restart into the updated firmware does not take.
    const std::uint8_t stored = static_cast<std::uint8_t>(b.read(0x7FFE, 2)[0]);
    // Masking with 0x0F only clears bits, so the wrong value can be written without an erase. The
    // assertion that follows makes sure the byte really differs, as it would not if its high half
    // were already 0.
    b.program_usb(0x0FBFFF, {static_cast<std::uint8_t>(stored & 0x0F)});
    ASSERT_NE(stored & 0x0F, stored);
    EXPECT_FALSE(b.core.updated_firmware_valid());
    b.run({0x07, 16});
    EXPECT_EQ(b.core.running(), CableFirmware::original);
}

TEST(CableFirmware, ParallelUpdateWakeSelectsTheFirmware) {
    Board b(CablePersonality{.major = 3, .minor = 31, .parallel = true});
    ParallelCable port(b.core, 0x378);
    port.claim();
    // Going from 7 to 3 and back to 7 drops bit 2 and raises it again, with the data byte written
    // while the bit is low. That byte picks the firmware: 0x00 the original, 0xAA the updated one.
    auto wake = [&](std::uint8_t data) {
        port.write_control(7);
        port.write_control(3);
        port.write_data(data);
        port.write_control(7);
    };
    wake(0x00);
    EXPECT_EQ(b.core.running(), CableFirmware::original);
    // Over the parallel port the erase takes no block number; one command makes room for all 256
    // rows.
    EXPECT_EQ(b.run({0x07, 11}), W{0});
    const B image = image_with_version("3.40");
    for (unsigned row = 0; row < 256; ++row)
        ASSERT_EQ(b.program_parallel(static_cast<std::uint16_t>(0x8000 + 64 * row),
                                     B(image.begin() + 64 * row, image.begin() + 64 * (row + 1))),
                  W{0});
    EXPECT_EQ(b.program_parallel(0xC000, {0x00}), W{1}) << "beyond the block";
    // This form uses the same addresses for programming and reading, so the marker and the
    // checksum sit at 0xBFFE and 0xBFFF.
    EXPECT_EQ(b.program_parallel(0xBFFE, {0x88}), W{0});
    const std::uint8_t checksum = host_checksum(b, 0x8000, 0xBFFF);
    EXPECT_EQ(b.program_parallel(0xBFFF, {checksum}), W{0});
    EXPECT_EQ(b.read(0xFF7E, 2)[0] >> 8, 0xFF);
    EXPECT_EQ(b.program_parallel(0xFF7E, {0x80}), W{0});
    EXPECT_EQ(b.read(0xFF7E, 2)[0] >> 8, 0x80) << "block protected";
    wake(0xAA);
    EXPECT_EQ(b.core.running(), CableFirmware::updated);
    EXPECT_EQ(b.read(0x8058, 4), (W{'3' << 8 | '.', '4' << 8 | '0'}));
    EXPECT_FALSE(b.run({0x07, 11})) << "erase belongs to the original firmware";
}

TEST(CableFirmware, HighSpeedCableLeavesTheBusOnRestartAndComesBack) {
    Board b(CablePersonality{.major = 5, .minor = 25, .high_speed = true});
    SimUsbBulkProvider bus(b.core, b.clock, "VNK,USB-OV-12 : HCS08 SIM,HS1,,,,");
    auto dev = std::move(bus.open(0x1357, 0, 0).device);
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->set_interface(0, 0), UsbStatus::ok);

    // Unknown code at 0x1B30: complained about, no restart.
    EXPECT_FALSE(b.run({0x03, 0x1B, 0x30}));
    // A refused call and a restart both give no reply, so the restart count and the complaints are
    // what tell them apart.
    EXPECT_EQ(b.core.restarts(), 0u);
    EXPECT_FALSE(b.core.complaints().empty());
    // The routine the host writes there sends the cable back to its boot firmware.
    const std::uint16_t code[] = {0x180B, 0x4003, 0x0018, 0x0B20, 0x0301, 0xCD00, 0x6604,
                                  0x35FD, 0x0436, 0xFA18, 0x0301, 0x0000, 0x3C20, 0xFE00};
    // Each word fills two addresses, high byte first, so the 14 words occupy 0x1B30 to 0x1B4B.
    for (int i = 0; i < 14; ++i) {
        const auto a = static_cast<std::uint16_t>(0x1B30 + 2 * i);
        b.run({0x02, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a),
               static_cast<std::uint8_t>(code[i] >> 8), static_cast<std::uint8_t>(code[i])});
    }
    EXPECT_FALSE(b.run({0x03, 0x1B, 0x30})) << "no reply: the cable leaves the bus";
    EXPECT_EQ(b.core.running(), CableFirmware::original);
    EXPECT_TRUE(dev->detached());
    B frame(256, 0);
    EXPECT_EQ(dev->bulk_write(0x02, frame, std::chrono::milliseconds(10)).status, UsbStatus::no_device);
    EXPECT_TRUE(bus.enumerate(0x1357, 0).empty()) << "off the bus while restarting";
    // The restart is timed by the virtual clock, so the cable comes back without any real waiting.
    b.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(bus.enumerate(0x1357, 0).size(), 1u);
    EXPECT_TRUE(dev->detached()) << "the old handle stays gone";
    auto again = std::move(bus.open(0x1357, 0, 0).device);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->set_interface(0, 0), UsbStatus::ok);
    // Escape 16 on a high-speed cable: restart without an answer.
    EXPECT_FALSE(b.run({0x07, 16}));
    EXPECT_EQ(b.core.running(), CableFirmware::updated);
    // A restart detaches the reopened handle too, so a host has to open the device afresh after
    // each one.
    EXPECT_TRUE(again->detached());
}

} // namespace
} // namespace varnok::sim::cable
