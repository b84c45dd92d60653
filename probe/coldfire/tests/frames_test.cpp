// Every primitive's bytes on the wire, checked against the frames and escapes as specified,
// and the decoding of what comes back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_cable.h"

namespace varnok::coldfire {
namespace {

using testing::Bytes;
using testing::FakeRig;

// One row: a call made on a fresh rig, and the complete list of payloads it must send, in order.
struct FrameCase {
    const char* name;
    std::function<void(Cfv1Parts&)> action;
    std::vector<Bytes> packets;
    int timeout_ms; // of the last packet (time-out + 100 ms on the write)
};

// Four 07 00 pairs, one for each byte of a long coming back. Frames that also fetch a status byte
// have one more pair in front, as in cfv1_read_data_long.
const Bytes kR4 = {0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00};

// Joins byte lists, so that a frame can include kR4 between its command and the closing 0xFF.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// After 7, 0x1D a frame is made of pairs: 00 xx sends the byte xx and 07 00 fetches one. Register
// numbers are added to the command byte: data register 3 is read with 0x60 + 3 = 0x63, address
// register 7 with 0x68 + 7 = 0x6F, debug register 0x18 with 0xA0 + 0x18 = 0xB8. Memory addresses
// lose their top byte, so 0x12345678 goes out as 34 56 78.
TEST(Cfv1Frames, EveryPrimitiveSendsItsFrame) {
    // SYNC rows: 12 ms is 0x7D00 = 32000 ticks, and 1 ms is 32000 / 12 cut to 2666 = 0x0A6A. Their
    // time-out is four times the low time plus the usual 100 ms, hence 148 and 104. In the
    // breakpoint row, debug register 7 is cleared first and set last, so the address registers
    // change while no trigger is set; the address 0x1000 is sent as 0x1001, with bit 0 on.
    const FrameCase cases[] = {
        {"cfv1_read_xcsr", [](auto& t) { t.codec().cfv1_read_xcsr(); }, {{7, 0x1D, 0x00, 0x2D, 0x07, 0x00}}, 3100},
        {"cfv1_write_xcsr(0x87)", [](auto& t) { t.codec().cfv1_write_xcsr(0x87); }, {{7, 0x1D, 0x00, 0x0D, 0x00, 0x87}}, 3100},
        {"cfv1_write_csr2(2)", [](auto& t) { t.codec().cfv1_write_csr2(2); }, {{7, 0x1D, 0x00, 0x0E, 0x00, 0x02}}, 3100},
        {"cfv1_write_csr3(0x13)", [](auto& t) { t.codec().cfv1_write_csr3(0x13); }, {{7, 0x1D, 0x00, 0x0F, 0x00, 0x13}}, 3100},
        {"cfv1_read_csr2", [](auto& t) { t.codec().cfv1_read_csr2(); }, {{7, 0x1D, 0x00, 0x2E, 0x07, 0x00}}, 3100},
        {"cfv1_read_csr3", [](auto& t) { t.codec().cfv1_read_csr3(); }, {{7, 0x1D, 0x00, 0x2F, 0x07, 0x00}}, 3100},
        {"BACKGROUND", [](auto& t) { t.codec().cfv1_background(); }, {{7, 0x1D, 0x00, 0x04}}, 3100},
        {"GO", [](auto& t) { t.codec().cfv1_go(); }, {{7, 0x1D, 0x00, 0x08}}, 3100},
        {"cfv1_read_data_long(0x00801000)", [](auto& t) { t.codec().cfv1_read_data_long(0x00801000); },
         {cat({{7, 0x1D, 0x00, 0x39, 0x00, 0x80, 0x00, 0x10, 0x00, 0x00, 0x07, 0x00}, kR4, {0xFF}})}, 3100},
        {"cfv1_read_data_long(0x12345678): 24 address bits", [](auto& t) { t.codec().cfv1_read_data_long(0x12345678); },
         {cat({{7, 0x1D, 0x00, 0x39, 0x00, 0x34, 0x00, 0x56, 0x00, 0x78, 0x07, 0x00}, kR4, {0xFF}})}, 3100},
        {"cfv1_read_data_word", [](auto& t) { t.codec().cfv1_read_data_word(0x800002); },
         {{7, 0x1D, 0x00, 0x35, 0x00, 0x80, 0x00, 0x00, 0x00, 0x02, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0xFF}}, 3100},
        {"cfv1_read_data_byte", [](auto& t) { t.codec().cfv1_read_data_byte(0x800003); },
         {{7, 0x1D, 0x00, 0x31, 0x00, 0x80, 0x00, 0x00, 0x00, 0x03, 0x07, 0x00, 0x07, 0x00, 0xFF}}, 3100},
        {"cfv1_write_data_byte", [](auto& t) { t.codec().cfv1_write_data_byte(0x800001, 0x5A); },
         {{7, 0x1D, 0x00, 0x11, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x5A, 0x07, 0x00, 0xFF}}, 3100},
        {"cfv1_write_data_word", [](auto& t) { t.codec().cfv1_write_data_word(0x800002, 0x1234); },
         {{7, 0x1D, 0x00, 0x15, 0x00, 0x80, 0x00, 0x00, 0x00, 0x02, 0x00, 0x12, 0x00, 0x34, 0x07, 0x00, 0xFF}}, 3100},
        {"cfv1_write_data_long", [](auto& t) { t.codec().cfv1_write_data_long(0x800004, 0x11223344); },
         {{7, 0x1D, 0x00, 0x19, 0x00, 0x80, 0x00, 0x00, 0x00, 0x04, 0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44,
           0x07, 0x00, 0xFF}},
         3100},
        {"cfv1_get_data_reg(3)", [](auto& t) { t.codec().cfv1_get_data_reg(3); }, {cat({{7, 0x1D, 0x00, 0x63}, kR4, {0xFF}})},
         3100},
        {"cfv1_get_add_reg(7)", [](auto& t) { t.codec().cfv1_get_add_reg(7); }, {cat({{7, 0x1D, 0x00, 0x6F}, kR4, {0xFF}})},
         3100},
        {"cfv1_put_data_reg(1)", [](auto& t) { t.codec().cfv1_put_data_reg(1, 0x11223344); },
         {{7, 0x1D, 0x00, 0x41, 0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44, 0xFF}}, 3100},
        {"cfv1_put_add_reg(2)", [](auto& t) { t.codec().cfv1_put_add_reg(2, 0x00800100); },
         {{7, 0x1D, 0x00, 0x4A, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0xFF}}, 3100},
        {"cfv1_get_control(PC)", [](auto& t) { t.codec().cfv1_get_control(0x0F); }, {cat({{7, 0x1D, 0x00, 0xEF}, kR4, {0xFF}})},
         3100},
        {"cfv1_put_control(PC)", [](auto& t) { t.codec().cfv1_put_control(0x0F, 0x00000410); },
         {{7, 0x1D, 0x00, 0xCF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x10, 0xFF}}, 3100},
        {"cfv1_read_debug_module(PBR1): five bits of the number", [](auto& t) { t.codec().cfv1_read_debug_module(0x18); },
         {cat({{7, 0x1D, 0x00, 0xB8}, kR4, {0xFF}})}, 3100},
        {"cfv1_write_debug_module(TDR)", [](auto& t) { t.codec().cfv1_write_debug_module(0x07, 0x4000E002); },
         {{7, 0x1D, 0x00, 0x87, 0x00, 0x40, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x02, 0xFF}}, 3100},
        {"SYNC request on a cable: 12 ms as 32000 ticks", [](auto& t) { t.clock().cfv1_send_sync(12); }, {{7, 1, 0x7D, 0x00}},
         148},
        {"SYNC request, no time given: 1 ms", [](auto& t) { t.clock().cfv1_send_sync(0); }, {{7, 1, 0x0A, 0x6A}}, 104},
        {"target voltage", [](auto& t) { t.cable_commands().cf_cable_read_target_voltage(); }, {{7, 2}}, 1350},
        {"BKGD low", [](auto& t) { t.cable_commands().cf_cable_line_low(); }, {{7, 7, 0}}, 1350},
        {"BKGD released", [](auto& t) { t.cable_commands().cf_cable_line_release(); }, {{7, 7, 255}}, 1350},
        {"clear the reset flag", [](auto& t) { t.cable_commands().cf_cable_clear_reset_flag(); }, {{7, 9}}, 1350},
        {"cable flash word", [](auto& t) { t.cable().cable_read_flash_word(0x7FFE); }, {{4, 0x7F, 0xFE, 2}}, 1350},
        {"cable checksum", [](auto& t) { t.cable().cable_flash_checksum(); }, {{7, 0x95}}, 1350},
        {"start the cable firmware", [](auto& t) { t.cable().cable_start_firmware(); }, {{7, 0x90}}, 3100},
        {"cable mode", [](auto& t) { t.cable().cable_set_mode(8); }, {{7, 3, 8}}, 1350},
        {"target power on", [](auto& t) { t.cable().cable_power_on(128); }, {{7, 35, 128}}, 3100},
        {"target power off", [](auto& t) { t.cable().cable_power_off(); }, {{7, 34}}, 3100},
        {"set a hardware breakpoint in slot 2",
         [](auto& t) { t.run().cfv1_set_hw_breakpoint(0x1000, 2); },
         {{7, 0x1D, 0x00, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
          {7, 0x1D, 0x00, 0x98, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0xFF},
          {7, 0x1D, 0x00, 0x89, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
          {7, 0x1D, 0x00, 0x87, 0x00, 0x40, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x02, 0xFF}},
         3100},
    };
    for (const auto& c : cases) {
        // A new rig for each row keeps packets, link state and bus errors of one primitive out of
        // the next.
        FakeRig r;
        c.action(r.parts());
        EXPECT_EQ(r.payloads(), c.packets) << c.name;
        // Calling back() on an empty vector is undefined. A row that sent nothing has already
        // failed the comparison above.
        if (!r.usb.sent.empty()) {
            EXPECT_EQ(r.usb.sent.back().timeout.count(), c.timeout_ms) << c.name;
        }
        // The payloads lack their headers, so sync bytes and length are checked through this
        // counter.
        EXPECT_EQ(r.usb.bad_packets, 0u) << c.name;
    }
}

// The codec's frame is the same on both links, but the SYNC request is not: 12 ms goes out as 00
// 0C here and as 7D 00 on a USB cable.
TEST(Cfv1Frames, ProgrammerLinkCarriesTheSameBytes) {
    FakeRig r(Cfv1Options::programmer(), true);
    r.parts().codec().cfv1_read_xcsr();
    r.parts().clock().cfv1_send_sync(12);
    ASSERT_EQ(r.programmer.sent.size(), 2u);
    EXPECT_EQ(r.programmer.sent[0].first, 0x15);
    EXPECT_EQ(r.programmer.sent[0].second, (Bytes{7, 0x1D, 0x00, 0x2D, 0x07, 0x00}));
    EXPECT_EQ(r.programmer.sent[1].second, (Bytes{7, 1, 0x00, 0x0C})); // milliseconds, not ticks
    EXPECT_EQ(r.programmer.timeouts.count(), 2000 + 225);
    EXPECT_EQ(r.parts().cable_commands().cf_cable_read_target_voltage(), 255); // no voltage sense
    // Still two: the voltage read returned 255 without using the link.
    EXPECT_EQ(r.programmer.sent.size(), 2u);
}

TEST(Cfv1Frames, RepliesDecode) {
    FakeRig r;
    // A memory read's reply starts with the status byte. Here 0x08 raises the bus error, yet the
    // four bytes after it are still decoded and kept as the last value.
    r.usb.replies = {{0x08, 0x12, 0x34, 0x56, 0x78}};
    EXPECT_EQ(r.parts().codec().cfv1_read_data_long(0x300000), 0x12345678u);
    EXPECT_TRUE(r.parts().codec().bus_error());
    EXPECT_EQ(r.parts().codec().last_value(), 0x12345678u);
    // A write fetches only a status byte; zero clears the error left by the read before.
    r.usb.replies = {{0x00}};
    r.parts().codec().cfv1_write_data_byte(0x800000, 1);
    EXPECT_FALSE(r.parts().codec().bus_error());
    // Register reads carry no status byte, so all four bytes belong to the value.
    r.usb.replies = {{0xCA, 0xFE, 0xF0, 0x0D}};
    EXPECT_EQ(r.parts().codec().cfv1_get_data_reg(5), 0xCAFEF00Du);
    // Control registers from 32 on do not exist: nothing is sent.
    const std::size_t before = r.usb.sent.size();
    EXPECT_EQ(r.parts().codec().cfv1_get_control(32), 0u);
    EXPECT_TRUE(r.parts().codec().bus_error());
    r.parts().codec().cfv1_put_control(0xC0F, 1);
    EXPECT_TRUE(r.parts().codec().bus_error());
    EXPECT_EQ(r.usb.sent.size(), before);
}

// A block read is split into frames that start with one addressed read and go on with dump
// commands, each fetching the next element. The programmer's frames hold slightly fewer elements
// than the USB cable's: 200 bytes of longs are 50 elements, split 40 + 10 on USB and 39 + 11 on
// the programmer.
TEST(Cfv1Frames, BlockReadsChunkByInterface) {
    struct Case {
        bool programmer;
        unsigned size;
        std::uint32_t count;
        std::vector<std::size_t> units; // per frame
    };
    const Case cases[] = {
        {false, 4, 200, {40, 10}},   // 160 + 40 bytes
        {true, 4, 200, {39, 11}},    // 156 + 44
        {false, 2, 244, {61, 61}},   // 122 + 122
        {true, 2, 244, {59, 59, 4}}, // 118 + 118 + 8
        {false, 1, 100, {81, 19}},
        {true, 1, 100, {78, 22}},
    };
    for (const auto& c : cases) {
        FakeRig r(Cfv1Options::programmer(), c.programmer);
        std::vector<std::uint8_t> data(c.count), status(c.count);
        ASSERT_TRUE(r.parts().blocks().cfv1_get_data_block(0x800000, c.count, c.size, data.data(), status.data()));
        std::vector<std::size_t> units;
        auto count_units = [&](const Bytes& f) {
            std::size_t dumps = 0;
            // The loop skips 7, 0x1D and then goes pair by pair; the bound leaves out the single
            // closing 0xFF. Address bytes are also sent as 00 xx, so the test's base address must
            // not produce 0x33, 0x37 or 0x3B in any frame, or they would be counted as dumps.
            for (std::size_t i = 2; i + 1 < f.size(); i += 2)
                dumps += f[i] == 0x00 && (f[i + 1] == 0x33 || f[i + 1] == 0x37 || f[i + 1] == 0x3B);
            // The addressed read at the start of the frame fetches one element too, so 39 dumps
            // mean 40 units.
            units.push_back(dumps + 1);
        };
        if (c.programmer) {
            for (const auto& s : r.programmer.sent)
                count_units(s.second);
        } else {
            for (const auto& p : r.payloads())
                count_units(p);
        }
        EXPECT_EQ(units, c.units) << "size " << c.size << (c.programmer ? " programmer" : " USB");
    }
}

TEST(Cfv1Frames, BlockReadAlignsAndCopiesOnlyWhatWasAsked) {
    FakeRig r;
    r.usb.replies = {{0x00, 0xA0, 0xA1, 0xA2, 0xA3}};
    // The nines show that status is really written: they must all have turned to 0 after the read.
    std::uint8_t data[3] = {}, status[3] = {9, 9, 9};
    // Three bytes from 0x2001 lie inside the long at 0x2000, so one aligned long is read. Its
    // first byte, 0xA0, belongs to 0x2000 and is dropped.
    ASSERT_TRUE(r.parts().blocks().cfv1_get_data_block(0x2001, 3, 4, data, status));
    EXPECT_EQ(r.last(), cat({{7, 0x1D, 0x00, 0x39, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x07, 0x00}, kR4, {0xFF}}));
    EXPECT_EQ((Bytes(data, data + 3)), (Bytes{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ((Bytes(status, status + 3)), (Bytes{0, 0, 0}));
    // Wrong size or no buffer: false and nothing sent.
    EXPECT_FALSE(r.parts().blocks().cfv1_get_data_block(0x2000, 4, 3, data));
    EXPECT_FALSE(r.parts().blocks().cfv1_get_data_block(0x2000, 4, 4, nullptr));
    EXPECT_EQ(r.usb.sent.size(), 1u);
    // The element form refuses misaligned ranges.
    r.parts().blocks().cfv1_read_long_block(0x2002, 4, std::span(data, 3));
    // The address is even this time, but three bytes are not a whole number of words.
    r.parts().blocks().cfv1_read_word_block(0x2000, 3, std::span(data, 3));
    EXPECT_EQ(r.usb.sent.size(), 1u);
}

// What counts is every byte a write covers, not just its start address. A long at 0xFF8035 covers
// 0xFF8035 to 0xFF8038 and so reaches the clock source, while one at 0xFF803C starts just past it.
TEST(Cfv1Frames, WritesToTheClockSourceMeasureTheClockAgain) {
    struct Case {
        std::function<void(Cfv1Parts&)> write;
        bool resync;
    };
    const Case cases[] = {
        {[](auto& t) { t.codec().cfv1_write_data_word(0xFF8037, 0x1234); }, true},  // second byte at 0xFF8038
        {[](auto& t) { t.codec().cfv1_write_data_word(0xFF8036, 0x1234); }, false},
        {[](auto& t) { t.codec().cfv1_write_data_byte(0xFFFF8037, 1); }, false},
        {[](auto& t) { t.codec().cfv1_write_data_byte(0xFFFF803A, 1); }, true},    // 24 address bits count
        {[](auto& t) { t.codec().cfv1_write_data_long(0xFF8035, 1); }, true},     // fourth byte at 0xFF8038
        {[](auto& t) { t.codec().cfv1_write_data_long(0xFF803C, 1); }, false},
    };
    for (const auto& c : cases) {
        FakeRig r;
        c.write(r.parts());
        // A new measurement shows as a SYNC request, {7, 1, ...}, straight after the write. The
        // size test comes first because a write without one leaves a single packet.
        const bool synced = r.usb.sent.size() >= 2 && r.usb.sent[1].payload[0] == 7 && r.usb.sent[1].payload[1] == 1;
        // Byte 3 is the command, 0x11, 0x15 or 0x19, which tells byte, word and long writes apart;
        // the cast prints it as a number rather than a character.
        EXPECT_EQ(synced, c.resync) << "first packet " << int(r.payloads()[0][3]);
    }
}

TEST(Cfv1Frames, BlockWritesChainFillCommands) {
    // 100 longs: one addressed write, then FILL_MEM.L: 91 in the first frame (910 bytes
    // queued, more than 908), 8 in the second.
    FakeRig r;
    std::vector<std::uint8_t> data(400);
    // The values wrap after 255. Bytes 0 to 3 go out in the addressed write, so the first fill
    // must carry 4 to 7.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    r.parts().blocks().cfv1_put_data_byte_block(0x800000, data);
    const auto p = r.payloads();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0][3], 0x19);
    // Two leading bytes, 91 fills of ten bytes each (a command pair and four data pairs) and the
    // closing 0xFF make 913. At 90 fills only 900 bytes are queued, which is not yet over the
    // limit, so one more is added.
    EXPECT_EQ(p[1].size(), 2u + 91 * 10 + 1);
    EXPECT_EQ(p[2].size(), 2u + 8 * 10 + 1);
    EXPECT_EQ((Bytes(p[1].begin() + 2, p[1].begin() + 12)),
              (Bytes{0x00, 0x1A, 0x00, 4, 0x00, 5, 0x00, 6, 0x00, 7}));
    EXPECT_EQ(p[2].back(), 0xFF);

    // A range over the clock source's registers: every long alone (each re-measures).
    FakeRig c;
    c.parts().blocks().cfv1_put_data_byte_block(0xFF8030, std::vector<std::uint8_t>(16, 0));
    std::size_t writes = 0;
    // Counts addressed long writes only. The SYNC requests between them have 1 in place of 0x1D
    // and are passed over.
    for (const auto& q : c.payloads())
        writes += q.size() > 3 && q[1] == 0x1D && q[3] == 0x19;
    EXPECT_EQ(writes, 4u);

    // Six bytes at an address ending in 2: one read-merge-write of the first long, one plain
    // long write, no FILL.
    FakeRig m;
    m.usb.replies = {{0x00, 0xAA, 0xBB, 0xCC, 0xDD}};
    // The long at 0x800000 reads as AA BB CC DD. Bytes 1 and 2 replace its second half, giving AA
    // BB 01 02, and bytes 3 to 6 fill the long at 0x800004 exactly, so that one needs no read.
    m.parts().blocks().cfv1_put_data_byte_block(0x800002, Bytes{1, 2, 3, 4, 5, 6});
    const auto q = m.payloads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0][3], 0x39);
    EXPECT_EQ(q[1], (Bytes{7, 0x1D, 0x00, 0x19, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xBB, 0x00, 0x01,
                           0x00, 0x02, 0x07, 0x00, 0xFF}));
    EXPECT_EQ(q[2][3], 0x19);

    // Two bytes in the middle of one long change only those two.
    FakeRig s;
    s.usb.replies = {{0x00, 0xAA, 0xBB, 0xCC, 0xDD}};
    s.parts().blocks().cfv1_put_data_byte_block(0x800001, Bytes{1, 2});
    const auto w = s.payloads();
    ASSERT_EQ(w.size(), 2u);
    // The data starts at offset 10, after two leading bytes, the command pair and three address
    // pairs. The outer bytes AA and DD come from the read, the inner two from the caller.
    EXPECT_EQ((Bytes(w[1].begin() + 10, w[1].begin() + 18)),
              (Bytes{0x00, 0xAA, 0x00, 0x01, 0x00, 0x02, 0x00, 0xDD}));
}

TEST(Cfv1Frames, ByteStreamWriterMakesLongWrites) {
    FakeRig r;
    // Status 00, then the word 5A 00 found at 0x20001000. Only 5A is used, since the stream itself
    // supplies the byte at 0x20001001.
    r.usb.replies = {{0x00, 0x5A, 0x00}};
    for (std::uint8_t b : {1, 2, 3})
        r.parts().blocks().write_algorithm_byte(0x20001001 + b - 1, b);
    const auto p = r.payloads();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (Bytes{7, 0x1D, 0x00, 0x35, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x07, 0x00, 0x07, 0x00, 0x07, 0x00, 0xFF}));
    EXPECT_EQ(p[1], (Bytes{7, 0x1D, 0x00, 0x19, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x01, 0x00, 0x02,
                           0x00, 0x03, 0x07, 0x00, 0xFF}));
    // A gap flushes: one byte staged becomes a read-merge word write.
    r.usb.replies = {{0x00, 0x77, 0x88}};
    r.parts().blocks().write_algorithm_byte(0x20001004, 9);
    // 0x20001010 does not follow 0x20001004, so the staged 9 goes out first: the word there reads
    // 77 88 and is written back as 09 88. The 8 is now staged itself and has caused no packet,
    // which is why the count below is 4.
    r.parts().blocks().write_algorithm_byte(0x20001010, 8);
    const auto q = r.payloads();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[2][3], 0x35); // read the word at 0x20001004
    EXPECT_EQ((Bytes(q[3].begin() + 10, q[3].begin() + 14)), (Bytes{0x00, 0x09, 0x00, 0x88}));
}

// The expected values fit 100 MHz divided by the frequency, rounded down, minus one: 100 / 30
// gives 3, so the divider is 2. A frequency of 0 cannot be divided by and gets 2 as well.
TEST(Cfv1Frames, SyncDividerArithmetic) {
    FakeRig r;
    struct D {
        std::int32_t f;
        std::uint16_t divider;
    };
    for (const D d : {D{25'000'000, 3}, D{30'000'000, 2}, D{0, 2}, D{100'000'000, 0}, D{4'000'000, 24}})
        EXPECT_EQ(r.parts().clock().cfv1_divider_for_sync(d.f), d.divider) << d.f;
    r.usb.windriver_backend = true; // 120 MHz base
    // The same 30 MHz on the higher base: 120 / 30 - 1 = 3.
    EXPECT_EQ(r.parts().clock().cfv1_divider_for_sync(30'000'000), 3);
}

// The frequency is the whole quotient q times 127.5. For the exact reply, the timer 0x03938700 is
// 60000000 and the width 0x3A98 is 15000, so q is 4000 and the result 510000 in any rounding.
TEST(Cfv1Frames, SyncRepliesDecodeWithTheBuildsRounding) {
    struct Case {
        Cfv1Options options;
        std::uint8_t major, minor;
        Bytes reply;
        std::int32_t hz;
    };
    // Five words: timer (two), start, end, flags. With an odd q = timer div width the
    // frequency q x 127.5 ends in .5, where the builds' roundings part.
    const Bytes five_odd = {0x03, 0x93, 0x87, 0x00, 0x00, 0x00, 0x3A, 0x98, 0x00, 0x00}; // q = 4000, exact
    const Bytes five_half = {0x00, 0x00, 0x7A, 0x13, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}; // q = 31251: x.5
    // Start and end are equal, so the width is zero; the answer must be 0 and not a division by
    // zero.
    const Bytes no_pulse = {0x03, 0x93, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    // Two halves are needed to tell the roundings apart. 3984502.5 gives 3984502 both to even and
    // truncated, while 3984757.5 gives 3984758 to even but 3984757 truncated. The 3.20 rows use a
    // single word w, and the divisor is 5 x w: 0x64 is 100, 8000000 / 500 = 16000, and 16000 x
    // 127.5 = 2040000.
    const Case cases[] = {
        {Cfv1Options::debugger(), 4, 8, five_odd, 510000},
        {Cfv1Options::debugger(), 4, 8, five_half, 3984502},   // 3984502.5 to even
        {Cfv1Options::library(), 4, 8, five_half, 3984502},    // truncated
        {Cfv1Options::programmer(), 4, 8, {0x00, 0x00, 0x7A, 0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 3984758}, // 3984757.5 -> 58
        {Cfv1Options::library(), 4, 8, {0x00, 0x00, 0x7A, 0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 3984757},
        {Cfv1Options::debugger(), 4, 8, no_pulse, 0},
        {Cfv1Options::debugger(), 3, 20, {0x00, 0x00}, 0},              // old firmware, w = 0
        {Cfv1Options::debugger(), 3, 20, {0x00, 0x64}, 2040000},        // 8000000 div 500 x 127.5
        {Cfv1Options::debugger(), 3, 20, {0xFF, 0xFF}, 3060},           // 8000000 div 327675 = 24
    };
    for (const auto& c : cases) {
        FakeRig r(c.options);
        // Set before the measurement, because the version decides whether the reply is read as
        // five words or as one.
        r.cable.set_version({c.major, c.minor, "000"});
        r.usb.replies = {c.reply};
        const std::int32_t f = r.parts().clock().cfv1_sync_clock(12);
        EXPECT_EQ(f, c.hz) << c.options.build;
        EXPECT_EQ(r.parts().clock().sync_ok(), f != 0);
    }
}

// Both replies decode to a real number that is then rejected: 0 is returned and sync_ok() is
// false, as for no pulse. The test above accepts 3060 Hz, so the lower limit lies between that and
// the 892 Hz refused here.
TEST(Cfv1Frames, OutOfRangeFrequenciesCountAsNone) {
    struct Case {
        std::uint8_t major, minor;
        Bytes reply;
    };
    const Case cases[] = {
        {3, 20, {0x00, 0x01}},                                             // 8000000 div 5 x 127.5: 204 MHz
        {4, 8, {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}}, // 7 x 127.5: 892 Hz
    };
    for (const auto& c : cases) {
        FakeRig r(Cfv1Options::debugger());
        r.cable.set_version({c.major, c.minor, "000"});
        r.usb.replies = {c.reply};
        EXPECT_EQ(r.parts().clock().cfv1_sync_clock(12), 0);
        EXPECT_FALSE(r.parts().clock().sync_ok());
    }
}

} // namespace
} // namespace varnok::coldfire
