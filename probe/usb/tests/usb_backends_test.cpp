/*
 * Drives the cable filter, the frame and packet codecs, WdLink and UsbCableBackends, mostly
 * against in-memory devices. The link and back-end tests put device records into a fake provider,
 * let the code under test list or open them, and compare the bytes that reach the device or the
 * caller with exact values. A VirtualClock lets a test measure the pauses. The last test uses the
 * platform's own providers instead, so its result depends on what is plugged into the machine.
 */
#include <gtest/gtest.h>

#include "fake_usb.h"
#include "platform/clock.h"
#include "probe/usb/usb_cable_backends.h"
#include "probe/usb/wd_link.h"

namespace varnok {
namespace {

using testing::bulk_device;
using testing::FakeBulkProvider;
using testing::FakeFtdiProvider;
using Bytes = std::vector<std::uint8_t>;

FtdiDeviceInfo ftdi(std::string serial, std::string description) {
    FtdiDeviceInfo d;
    d.vendor_id = 0x0403;
    d.product_id = 0x6001;
    d.serial = std::move(serial);
    d.description = std::move(description);
    return d;
}

TEST(FtdiCableList, FiltersByPrefixesCaseInsensitivelyAndKeepsNineteen) {
    std::vector<FtdiDeviceInfo> devices;
    devices.push_back(ftdi("VNK3A", "VNK cable"));
    devices.push_back(ftdi("vnk3b", "vnk cable"));        // prefixes compare upper-cased
    devices.push_back(ftdi("VNK3C", "Other maker"));      // description prefix wrong
    devices.push_back(ftdi("FT1234", "VNK lookalike"));   // serial prefix wrong
    // Two of the four devices above match, so places 2 to 18 of the list go to VNK3X0 up to
    // VNK3X16.
    for (int i = 0; i < 20; ++i) devices.push_back(ftdi("VNK3X" + std::to_string(i), "VNK"));
    const auto list = filter_ftdi_cables(devices);
    ASSERT_EQ(list.size(), 19u);
    EXPECT_EQ(list[0].serial, "VNK3A");
    EXPECT_EQ(list[1].serial, "vnk3b");
    EXPECT_EQ(list[18].serial, "VNK3X16");  // the twentieth match is left out
}

// The cases sit on the size limits: 252 is the last payload for a short frame, 1276 the last for a
// long one, and 2000 is cut to 1276.
TEST(WdFrames, SizesFollowThePayloadLength) {
    struct Case {
        std::size_t payload;
        std::size_t frame;
        std::uint8_t h0, h1;
        std::size_t carried;
    } cases[] = {{1, 256, 0xAA, 0x55, 1}, {252, 256, 0xAA, 0x55, 252}, {253, 1280, 0xBB, 0x66, 253},
                 {1276, 1280, 0xBB, 0x66, 1276}, {2000, 1280, 0xBB, 0x66, 1276}};
    for (const Case& c : cases) {
        Bytes payload(c.payload, 0x5A);
        const Bytes f = wd_encode_frame(payload);
        EXPECT_EQ(f.size(), c.frame) << c.payload;
        EXPECT_EQ(f[0], c.h0);
        EXPECT_EQ(f[1], c.h1);
        EXPECT_EQ((std::size_t{f[2]} << 8) | f[3], c.carried) << c.payload;
    }
}

TEST(WdFrames, DecodeChecksHeaderSizeAndLength) {
    Bytes shortf(256, 0);
    shortf[0] = 0x99;
    shortf[1] = 0x66;
    // Length 00 03 covers 0xEE and two of the padding zeros.
    shortf[3] = 3;
    shortf[4] = 0xEE;
    Bytes payload;
    EXPECT_TRUE(wd_decode_frame(shortf, payload));
    EXPECT_EQ(payload, (Bytes{0xEE, 0, 0}));
    Bytes too_long = shortf;
    too_long[2] = 0x01;  // 259 bytes claimed in a 256-byte frame
    EXPECT_FALSE(wd_decode_frame(too_long, payload));
    // payload still held three bytes from the successful decode, so this proves that a failure
    // empties it.
    EXPECT_TRUE(payload.empty());
    Bytes wrong = shortf;
    // 0xAA starts a frame sent by the host, not a reply.
    wrong[0] = 0xAA;
    EXPECT_FALSE(wd_decode_frame(wrong, payload));
    Bytes longf(1280, 0);
    longf[0] = 0x88;
    longf[1] = 0xA5;
    longf[2] = 0x04;
    longf[3] = 0xFC;  // 1276
    EXPECT_TRUE(wd_decode_frame(longf, payload));
    EXPECT_EQ(payload.size(), 1276u);
    EXPECT_FALSE(wd_decode_frame(std::span(longf).first(256), payload));  // long header, short frame
}

// The order comes from the names: 00000106, ALPHA-CABLE, BETA, PRO-0001, ZED-CABLE. Three of these
// have a cable model and one a programmer model, while the silent device appears in the raw list
// alone.
TEST(WdLink, ListsSortsAndSplitsByModel) {
    FakeBulkProvider bulk;
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12 : HCS08 MINI,ZED-CABLE"));
    bulk.devices.push_back(bulk_device(4, "VNK,0 VORTRA PRO,PRO-0001"));
    bulk.devices.push_back(bulk_device(5, "VNK,USB-OV-12 REF : HCS08 DEMO,ALPHA-CABLE"));
    bulk.devices.push_back(bulk_device(6, ""));  // never answers the identification
    bulk.devices.push_back(bulk_device(7, "ACME,USB-OV-12 X,BETA"));
    VirtualClock clock;
    WdLink link(bulk, clock);
    link.list_devices();
    ASSERT_EQ(link.raw_devices().size(), 5u);
    EXPECT_EQ(link.raw_devices()[0].name, "00000106");  // unknown: named by its handle
    EXPECT_EQ(link.raw_devices()[0].record, "VNK,UNKNOWN,00000106,,,,,");
    ASSERT_EQ(link.cable_count(), 3);
    EXPECT_EQ(link.cables()[0].id_text, "ALPHA-CABLE");
    EXPECT_EQ(link.cables()[1].id_text, "ACME");  // another maker: identified by its maker word
    EXPECT_EQ(link.cables()[1].name, "BETA");
    EXPECT_EQ(link.cables()[2].id_text, "ZED-CABLE");
    ASSERT_EQ(link.programmer_count(), 1);
    EXPECT_EQ(link.programmers()[0].id_text, "PRO-0001");
}

TEST(WdLink, OpenFailsAfterSevenAttemptsWhenNothingMatches) {
    FakeBulkProvider bulk;
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12,ONE"));
    VirtualClock clock;
    WdLink link(bulk, clock);
    EXPECT_FALSE(link.open_device("TWO"));
    EXPECT_EQ(clock.now(), std::chrono::milliseconds(600));  // six pauses between seven attempts
    // The failed search leaves the link usable, and the right id text succeeds.
    EXPECT_TRUE(link.open_device("ONE"));
    EXPECT_TRUE(link.held());
}

// Lets a call pass a brace list, as in packet({0xE4}), without spelling out Bytes.
Bytes packet(const Bytes& payload) { return usb_packet(payload); }

TEST(UsbPackets, FramedWithTheLengthHighByteFirstAndSplitBack) {
    EXPECT_EQ(usb_packet(Bytes{0xE4}), (Bytes{0xAA, 0x55, 0x00, 0x01, 0xE4}));
    EXPECT_EQ(usb_packet(Bytes{}), (Bytes{0xAA, 0x55, 0x00, 0x00}));
    // 0x123 is 291 bytes, so both length bytes are nonzero and a swapped order would show.
    const Bytes long_payload(0x123, 0x5A);
    Bytes run = usb_packet(long_payload);
    EXPECT_EQ(run[2], 0x01);
    EXPECT_EQ(run[3], 0x23);
    const Bytes second = usb_packet(Bytes{0x10});
    run.insert(run.end(), second.begin(), second.end());
    // These are spans and own no bytes, so run is completed before the split and kept until the
    // comparisons are done.
    std::vector<std::span<const std::uint8_t>> payloads;
    ASSERT_TRUE(split_usb_packets(run, payloads));
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(Bytes(payloads[0].begin(), payloads[0].end()), long_payload);
    EXPECT_EQ(Bytes(payloads[1].begin(), payloads[1].end()), Bytes{0x10});
}

// googletest builds a new fixture for each TEST_F, so the device lists start empty. The tests
// create UsbCableBackends as a local, which is destroyed before the providers and the clock it was
// given.
struct Backends : ::testing::Test {
    FakeFtdiProvider ftdi_provider;
    FakeBulkProvider bulk;
    VirtualClock clock;
};

// Cable numbers start at 1 and run through both kinds without a gap. Programmers are counted
// apart, so PRO-1 is programmer 1 and takes no cable number.
TEST_F(Backends, NumbersFtdiCablesFirstThenBulkCables) {
    ftdi_provider.devices.push_back(ftdi("VNK3001", "VNK USB cable"));
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12 : HCS08 MINI,HS-1"));
    bulk.devices.push_back(bulk_device(4, "VNK,0 VORTRA PRO,PRO-1"));
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    usb.refresh();
    ASSERT_EQ(usb.cable_count(), 2);
    EXPECT_EQ(usb.cable_name(1), "VNK USB cable");
    EXPECT_EQ(usb.cable_serial(1), "VNK3001");
    EXPECT_EQ(usb.cable_name(2), "USB-OV-12 : HCS08 MINI");
    EXPECT_EQ(usb.cable_serial(2), "HS-1");
    EXPECT_EQ(usb.cable_name(3), "");
    EXPECT_EQ(usb.programmer_count(), 1);
    EXPECT_EQ(usb.programmer_id_text(1), "PRO-1");
}

// The same bulk cable that was number 2 beside an FTDI cable is number 1 here.
TEST_F(Backends, WithoutFtdiDevicesBulkCablesAreNumberedFromOne) {
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12 : HCS08 MINI,HS-1"));
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    usb.refresh();
    ASSERT_EQ(usb.cable_count(), 1);
    ASSERT_TRUE(usb.open_cable(1));
    EXPECT_EQ(usb.backend(), UsbBackend::windriver);
    EXPECT_TRUE(usb.mini_cable());
    EXPECT_EQ(usb.open_cable_description(), "USB-OV-12 : HCS08 MINI");
}

// With nothing open, the count and status read as zero and a write is refused. The failed open
// then supplies the message.
TEST_F(Backends, NoBackendIsInert) {
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    EXPECT_EQ(usb.cable_rx_count(), 0u);
    EXPECT_EQ(usb.cable_error_status(), 0u);
    EXPECT_FALSE(usb.cable_write(packet({1}), std::chrono::milliseconds(100)));
    EXPECT_FALSE(usb.open_cable(1));
    EXPECT_EQ(usb.open_error(), "No USB cable found.");
}

TEST_F(Backends, FtdiCableOpensWithFixedTimeoutsAndCarriesBytes) {
    ftdi_provider.devices.push_back(ftdi("VNK3001", "VNK USB cable"));
    // Puts the last written byte into the answer, so reading 0xE4 back shows that the packet's
    // payload reached the device.
    ftdi_provider.handler = [](std::span<const std::uint8_t> w) { return Bytes{0xEE, w.back(), 0x42}; };
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    // No refresh comes first: open_cable finds the device by itself.
    ASSERT_TRUE(usb.open_cable(1));
    // Valid here because usb keeps the cable open until the test ends.
    auto* dev = ftdi_provider.last_opened;
    EXPECT_EQ(dev->read_timeout, std::chrono::milliseconds(3000));
    EXPECT_EQ(dev->write_timeout, std::chrono::milliseconds(3000));
    EXPECT_EQ(dev->latency, std::chrono::milliseconds(1));
    EXPECT_FALSE(usb.mini_cable());
    ASSERT_TRUE(usb.cable_write(packet({0xE4}), std::chrono::milliseconds(1350)));
    EXPECT_EQ(usb.cable_rx_count(), 3u);
    Bytes got(3);
    EXPECT_EQ(usb.cable_read(got), 3u);
    EXPECT_EQ(got, (Bytes{0xEE, 0xE4, 0x42}));
    EXPECT_EQ(usb.cable_error_status(), 0u);
    Bytes more(1);
    EXPECT_EQ(usb.cable_read(more), 0u);  // nothing left: the read times out
    EXPECT_NE(usb.cable_error_status(), 0u);
}

TEST_F(Backends, BulkCableSendsPayloadAloneAndReadsTheReplyFrame) {
    // bulk_device answers the identification itself, so seen holds only what the cable calls send.
    std::vector<Bytes> seen;
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12,HS-1", [&](const Bytes& p) -> std::optional<Bytes> {
        seen.push_back(p);
        return Bytes{0xEE, 0x12, 0x34};
    }));
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    ASSERT_TRUE(usb.open_cable(1));
    ASSERT_TRUE(usb.cable_write(packet({0xE0, 0x00, 0x80}), std::chrono::milliseconds(1350)));
    ASSERT_EQ(seen.size(), 1u);
    // The AA 55 header and length that packet added are gone by the time the payload reaches the
    // device.
    EXPECT_EQ(seen[0], (Bytes{0xE0, 0x00, 0x80}));
    EXPECT_EQ(usb.cable_rx_count(), 3u);
    // Reading two of the three bytes shows that the rest of the reply stays queued.
    Bytes got(2);
    EXPECT_EQ(usb.cable_read(got), 2u);
    EXPECT_EQ(usb.cable_rx_count(), 1u);
    EXPECT_EQ(usb.cable_error_status(), 0u);
}

TEST_F(Backends, BulkCableBatchGoesAsOneFrame) {
    std::vector<Bytes> seen;
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12,HS-1", [&](const Bytes& p) -> std::optional<Bytes> {
        seen.push_back(p);
        return Bytes{0xEE, 0xEE};
    }));
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    ASSERT_TRUE(usb.open_cable(1));
    Bytes two = packet({0x10});
    const Bytes second = packet({0xC0, 0x00, 0x80, 0x55});
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(usb.cable_write(two, std::chrono::milliseconds(1350)));
    ASSERT_EQ(seen.size(), 1u);
    // Each payload follows its own two-byte length, high byte first: 0 1 before 0x10, and 0 4
    // before C0 00 80 55.
    EXPECT_EQ(seen[0], (Bytes{0x07, 20, 2, 0, 1, 0x10, 0, 4, 0xC0, 0x00, 0x80, 0x55}));
    EXPECT_EQ(usb.cable_rx_count(), 2u);
}

TEST_F(Backends, MissingReplyFrameNudgesTheCableAndFails) {
    std::vector<Bytes> seen;
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12,HS-1", [&](const Bytes& p) -> std::optional<Bytes> {
        seen.push_back(p);
        // Only this payload gets an answer; 0x90 stays unanswered, so the read after it times out.
        if (p == Bytes{0x07, 0xFF}) return Bytes{0xEE};
        return std::nullopt;
    }));
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    ASSERT_TRUE(usb.open_cable(1));
    EXPECT_FALSE(usb.cable_write(packet({0x90}), std::chrono::milliseconds(1350)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (Bytes{0x07, 0xFF}));
    // The nudge's answer is not the packet's reply: nothing to read, and the link reports failure.
    EXPECT_EQ(usb.cable_rx_count(), 0u);
    // The status is that of the missing reply, even though the nudge itself was answered.
    EXPECT_EQ(usb.cable_error_status(), wd_status::timeout);
    // After the failed write the link's timeout is 3000 ms, not the 1350 ms passed in.
    EXPECT_EQ(usb.wd_link().transfer_timeout(), std::chrono::milliseconds(3000));
}

TEST_F(Backends, MalformedPacketRunIsRefused) {
    bulk.devices.push_back(bulk_device(3, "VNK,USB-OV-12,HS-1", [](const Bytes&) { return Bytes{0xEE}; }));
    UsbCableBackends usb(ftdi_provider, bulk, clock);
    ASSERT_TRUE(usb.open_cable(1));
    // The length claims nine payload bytes but only one follows.
    EXPECT_FALSE(usb.cable_write(Bytes{0xAA, 0x55, 0x00, 0x09, 0x01}, std::chrono::milliseconds(100)));
    EXPECT_NE(usb.cable_error_status(), 0u);
}

TEST(RealUsbProviders, NoCableFoundWithNoDevicePresent) {
    // The platform's default providers are the real back ends; with no cable of ours on this
    // machine the list is empty and opening says so.
    VirtualClock clock;
    // Outside the Backends fixture, ftdi_provider() names the platform's function, not the fake
    // member of the same name.
    UsbCableBackends usb(ftdi_provider(), usb_bulk_provider(), clock);
    usb.refresh();
    EXPECT_EQ(usb.cable_count(), 0);
    EXPECT_EQ(usb.programmer_count(), 0);
    EXPECT_FALSE(usb.open_cable(1));
    EXPECT_EQ(usb.backend(), UsbBackend::none);
    EXPECT_EQ(usb.open_error(), "No USB cable found.");
}

} // namespace
} // namespace varnok
