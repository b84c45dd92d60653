// The simulated USB cable, byte for byte as the host's packet layer sends and reads it.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/sim_ftdi.h"
#include "sim/cable/simulator.h"
#include "sim/cable/usb_packet_link.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;
using W = std::vector<std::uint16_t>;

struct Bench {
    VirtualClock clock;
    std::unique_ptr<hcs08::Hcs08Target> target = hcs08::Hcs08Target::create("flat60k", clock);
    CableCore core;
    UsbPacketLink link{core};
    explicit Bench(CablePersonality p = {}) : core(std::move(p), *target, clock) { target->power_on(true); }

    // One command as a UsbPacket; returns the cable's answer bytes (status byte first).
    B send(B payload) {
        B packet{0xAA, 0x55, static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size())};
        packet.insert(packet.end(), payload.begin(), payload.end());
        link.host_write(packet);
        B out(link.to_host().begin(), link.to_host().end());
        link.to_host().clear();
        return out;
    }
    // The host's SYNC arithmetic (5-word form) on the cable's answer.
    long measure(unsigned ms = 10) {
        const unsigned ticks = ms * 8000 / 3;
        const B r = send({0x07, 0x01, static_cast<std::uint8_t>(ticks >> 8), static_cast<std::uint8_t>(ticks)});
        if (r.size() != 11 || r[0] != 0xEE)
            return -1;
        auto w = [&](int i) { return static_cast<unsigned>(r[1 + 2 * i] << 8 | r[2 + 2 * i]); };
        if (w(4) == 0xFFFF)
            return 0;
        const unsigned long hz = static_cast<unsigned long>(w(0)) << 16 | w(1);
        unsigned long end = w(3);
        if (w(4) & 0x8000)
            end += 65536;
        end += ((w(4) >> 8) & 0x7F) * 65536ul;
        const unsigned long width = std::max<long>(static_cast<long>(end) - static_cast<long>(w(2)), 1);
        return static_cast<long>((hz / width) * 127.5);
    }
    // The host's divider choice for a frequency.
    void set_divider_for(long f) {
        const long base = core.personality().high_speed ? 120'000'000 : 100'000'000;
        const long q = base / f;
        const long d = std::labs(base / q - f) < std::labs(base / (q + 1) - f) ? q - 1 : q;
        send({0x07, 0x00, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)});
    }
};

TEST(Cable, IdentificationReadsVersionAndValidityWords) {
    Bench b(CablePersonality{.major = 4, .minor = 8});
    EXPECT_EQ(b.send({0x04, 0x40, 0x58, 0x04}), (B{0xEE, '4', '.', '0', '8'}));
    // The block ends in the marker and the checksum the boot firmware recomputes (escape 21).
    const B end = b.send({0x04, 0x7F, 0xFE, 0x02});
    ASSERT_EQ(end.size(), 3u);
    EXPECT_EQ(end[1], 0x88);
    EXPECT_EQ(b.send({0x07, 21}), (B{0xEE, 0x00, end[2]})) << "version byte equals the low byte at 0x7FFE";
    EXPECT_NE(b.send({0x04, 0x40, 0x00, 0x02}), (B{0xEE, 0xFF, 0xFF}));
    EXPECT_EQ(b.send({0x07, 0x03, 0x08}), B{0xEE});
    b.send({0x02, 0x12, 0x34, 0xAB, 0xCD});
    EXPECT_EQ(b.send({0x04, 0x12, 0x34, 0x02}), (B{0xEE, 0xAB, 0xCD}));
}

TEST(Cable, SyncMeasurementGivesTheBdcClockBackThroughTheHostFormula) {
    Bench b;
    const double f = b.target->bdc_clock_hz();
    const long measured = b.measure();
    EXPECT_NEAR(measured, f, f * 0.002);
    b.set_divider_for(measured);
    EXPECT_TRUE(b.core.shift_clock_matches());
    // Switching the BDC to the bus clock halves it here; the old divider no longer works.
    b.send({0xC4, 0x88});
    EXPECT_FALSE(b.core.shift_clock_matches());
    EXPECT_EQ(b.send({0xE4}), (B{0xEE, 0xFF, 0xFF})) << "garbage at a stale divider";
    const long again = b.measure();
    EXPECT_NEAR(again, b.target->bdc_clock_hz(), b.target->bdc_clock_hz() * 0.002);
    b.set_divider_for(again);
    EXPECT_EQ(b.send({0xE4}), (B{0xEE, 0xC8, 0x00}));
}

TEST(Cable, OlderCablesAnswerSyncWithOneWordAndZeroForNoClock) {
    Bench b(CablePersonality{.major = 3, .minor = 20});
    B r = b.send({0x07, 0x01, 0x68, 0x2A});
    ASSERT_EQ(r.size(), 3u);
    const unsigned w = r[1] << 8 | r[2];
    const double host = (8'000'000 / (5 * w)) * 127.5;
    // The one-word form only resolves about 2 % at this clock.
    EXPECT_NEAR(host, b.target->bdc_clock_hz(), b.target->bdc_clock_hz() * 0.03);
    b.target->power_off();
    EXPECT_EQ(b.send({0x07, 0x01, 0x68, 0x2A}), (B{0xEE, 0x00, 0x00}));
}

TEST(Cable, BdcCommandsTravelWithDataInTheHighByte) {
    Bench b;
    b.set_divider_for(b.measure());
    EXPECT_EQ(b.send({0xC0, 0x01, 0x00, 0x5A}), B{0xEE});
    EXPECT_EQ(b.send({0xE0, 0x01, 0x00}), (B{0xEE, 0x5A, 0x00}));
    EXPECT_EQ(b.send({0x4C, 0x12, 0x34}), B{0xEE});
    EXPECT_EQ(b.send({0x6C}), (B{0xEE, 0x12, 0x34}));
    EXPECT_EQ(b.send({0xC2, 0x0A, 0xAA}), B{0xEE});
    EXPECT_EQ(b.send({0xE2}), (B{0xEE, 0x0A, 0xAA}));
}

TEST(Cable, EachCommandsTimeOnTheLinePassesInAHaltedPartOnly) {
    // The host's clock stands still: only the commands' own time on the line moves the part.
    Bench b;
    b.set_divider_for(b.measure());
    ASSERT_TRUE(b.target->in_active_background()) << "powered up halted";
    const auto halted_before = b.target->cycle_count();
    for (int i = 0; i < 10; ++i)
        b.send({0xE4});
    const double expected = 10 * 100e-6 * b.target->bus_hz();
    EXPECT_NEAR(static_cast<double>(b.target->cycle_count() - halted_before), expected, 2.0);
    // A running part keeps to its own pace; the line's time is not added to it.
    b.target->set_pace(hcs08::Pace::realtime);
    b.send({0x08}); // GO
    ASSERT_FALSE(b.target->in_active_background());
    const auto running_before = b.target->cycle_count();
    for (int i = 0; i < 10; ++i)
        b.send({0xE4});
    EXPECT_EQ(b.target->cycle_count(), running_before);
}

TEST(Cable, BlockEscapesStartOneAfterTheGivenAddressAndRefuseSecuredTargets) {
    Bench b;
    b.set_divider_for(b.measure());
    B write{0x07, 0x04, 0x00, 0xFF};
    for (int i = 0; i < 10; ++i)
        write.push_back(static_cast<std::uint8_t>(0x30 + i));
    EXPECT_EQ(b.send(write), B{0xEE});
    EXPECT_EQ(b.target->peek(0x0100), 0x30);
    EXPECT_EQ(b.target->peek(0x0109), 0x39);
    EXPECT_EQ(b.send({0x07, 0x05, 0x00, 0xFF, 0x00, 0x04}), (B{0xEE, 0x30, 0x31, 0x32, 0x33}));
    // Wrap at the top of memory.
    b.target->load(0xFFFF, B{0x77});
    b.target->load(0x0000, B{0x00});
    EXPECT_EQ(b.send({0x07, 0x05, 0xFF, 0xFE, 0x00, 0x02}), (B{0xEE, 0x77, 0x00}));

    b.target->flash().load(0xFFBF, B{0xFF});
    b.send({0x07, 19, 0x00, 0x0A});
    ASSERT_TRUE(b.target->secured());
    b.set_divider_for(b.measure());
    EXPECT_EQ(b.send({0x07, 0x05, 0x00, 0xFF, 0x00, 0x02}), (B{0xEE, 0xFF, 0xFF}));
    EXPECT_FALSE(b.core.complaints().empty());
}

TEST(Cable, VersionGatesRefuseNewerEscapes) {
    struct Case {
        unsigned major, minor;
        B command;
        bool answered;
    };
    const Case cases[] = {
        {2, 90, {0x07, 0x00, 0x00, 0x10}, false}, {3, 0, {0x07, 0x00, 0x00, 0x10}, true},
        {3, 19, {0x07, 0x05, 0x00, 0xFF, 0x00, 0x02}, false}, {3, 20, {0x07, 0x05, 0x00, 0xFF, 0x00, 0x02}, true},
        {3, 29, {0x07, 0x06}, false}, {3, 30, {0x07, 0x06}, true},
        {3, 30, {0x07, 0x09}, false}, {3, 31, {0x07, 0x09}, true},
        {4, 7, {0x07, 23, 0, 0, 0x00, 0x4A, 0, 0, 100}, false},
    };
    for (const auto& c : cases) {
        Bench b(CablePersonality{.major = c.major, .minor = c.minor});
        const B r = b.send(c.command);
        EXPECT_EQ(!r.empty(), c.answered) << c.major << "." << c.minor << " escape " << int(c.command[1]);
    }
}

TEST(Cable, ResetFlagLineAndResetEscapes) {
    Bench b;
    EXPECT_EQ(b.send({0x07, 0x06}), (B{0xEE, 0x00, 0xC0})) << "valid, reset seen since power-on";
    EXPECT_EQ(b.send({0x07, 0x09}), B{0xEE});
    EXPECT_EQ(b.send({0x07, 0x06}), (B{0xEE, 0x00, 0x80}));
    b.target->inject_reset();
    EXPECT_FALSE(b.target->in_active_background());
    EXPECT_EQ(b.send({0x07, 0x06}), (B{0xEE, 0x00, 0xC0}));
    // Reset into background with the reset delay: the part lives through the delay, and
    // nobody sleeps for it (the host sees a cable's own wait only as latency).
    const auto before = b.clock.now();
    const auto cycles_before = b.target->cycle_count();
    EXPECT_EQ(b.send({0x07, 19, 0x00, 50}), B{0xEE});
    EXPECT_TRUE(b.target->in_active_background());
    EXPECT_GE(static_cast<double>(b.target->cycle_count() - cycles_before), 0.050 * b.target->bus_hz() - 1);
    EXPECT_EQ(b.clock.now(), before);
    // Command 1 resets with a divider on full-speed cables.
    EXPECT_EQ(b.send({0x01, 0x00, 0x18}), (B{0xEE, 0x00, 0x00}));
    EXPECT_EQ(b.core.io_delay(), 0x18);
    // BKGD held low through a power cycle brings the part up halted.
    b.send({0x07, 0x07, 0x00});
    b.target->power_off();
    b.target->power_on();
    EXPECT_TRUE(b.target->in_active_background());
    b.send({0x07, 0x07, 0xFF});
    EXPECT_FALSE(b.target->bkgd_low());
}

TEST(Cable, VoltageIsReportedHalfScaleFromClassFive) {
    Bench four(CablePersonality{.major = 4, .minor = 8});
    four.target->set_supply_volts(5.0);
    EXPECT_EQ(four.send({0x07, 0x02}), (B{0xEE, 0xFF, 0x00}));
    Bench five(CablePersonality{.major = 5, .minor = 10});
    five.target->set_supply_volts(5.0);
    EXPECT_EQ(five.send({0x07, 0x02}), (B{0xEE, 0x80, 0x00}));
    five.target->power_off();
    EXPECT_EQ(five.send({0x07, 0x02}), (B{0xEE, 0x00, 0x00}));
}

TEST(Cable, TrimSearchFindsTheTrimForTheWantedFrequency) {
    VirtualClock clock;
    auto target = hcs08::Hcs08Target::create("small8k", clock);
    target->power_on(true);
    CableCore core({.major = 4, .minor = 8}, *target, clock);
    UsbPacketLink link(core);
    // Want 8 MHz on the alternate BDC clock; the untrimmed part runs 6 % fast.
    const double x = 127.5 / 8'000'000.0;
    const auto t = static_cast<std::uint32_t>(x * 60'000'000);
    const B packet{0xAA, 0x55, 0x00, 0x09, 0x07, 23, 0x00, 0x00, 0x00, 0x3A,
                   static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)};
    link.host_write(packet);
    ASSERT_EQ(link.to_host().size(), 3u);
    EXPECT_EQ(link.to_host()[0], 0xEE);
    EXPECT_EQ(link.to_host()[2], 0x00) << "success";
    EXPECT_EQ(target->peek(0x003A), link.to_host()[1]) << "the trim stays written";
    EXPECT_NEAR(target->bdc_clock_hz(), 8'000'000, 8'000'000 * 0.01);
}

TEST(Cable, FaultInjectionAndFtdiFrontEnd) {
    Bench b;
    SimFtdiProvider provider(b.link, b.clock, {SimFtdiProvider::default_cable_info(), FtdiDeviceInfo{.description = "OTHER", .serial = "X1"}});
    ASSERT_EQ(provider.list_devices().size(), 2u);
    auto opened = provider.open_by_serial("VNK3SIM0001");
    ASSERT_TRUE(opened);
    FtdiDevice& dev = *opened.device;
    const B version{0xAA, 0x55, 0x00, 0x04, 0x04, 0x40, 0x58, 0x04};
    EXPECT_EQ(dev.write(version).count, version.size());
    EXPECT_EQ(dev.queue_status().count, 5u);
    B in(5);
    EXPECT_EQ(dev.read(in).status, FtdiStatus::ok);
    EXPECT_EQ(in[0], 0xEE);

    b.link.faults().corrupt_status = 1;
    dev.write(version);
    dev.read(in);
    EXPECT_EQ(in[0], 0xED);
    b.link.faults().drop_replies = 1;
    dev.write(version);
    const auto before = b.clock.now();
    EXPECT_EQ(dev.read(in).status, FtdiStatus::timeout);
    EXPECT_EQ(b.clock.now() - before, std::chrono::milliseconds(3000)) << "the read time-out passes on the clock";
    b.link.faults().short_replies = 1;
    dev.write(version);
    EXPECT_EQ(dev.queue_status().count, 4u);
    dev.purge(true, true);
    b.link.faults().dead = true;
    dev.write(version);
    EXPECT_EQ(dev.queue_status().count, 0u);

    auto decoy = provider.open_by_index(1);
    ASSERT_TRUE(decoy);
    decoy.device->write(version);
    EXPECT_EQ(decoy.device->queue_status().count, 0u);
    EXPECT_FALSE(provider.open_by_serial("nope"));
}

// The host's writes need not line up with packets: noise before a header is skipped (also a
// lone 0xAA at the end of one write, decided by the next), a packet split over writes waits
// for its rest, several in one write all run; the answers are read back in any pieces, in
// order, also when more come before the earlier ones are all read.
TEST(Cable, PacketsSplitJoinedOrAfterNoiseAnswerInOrderAndReadInPieces) {
    Bench b;
    SimFtdiProvider provider(b.link, b.clock, {SimFtdiProvider::default_cable_info()});
    auto opened = provider.open_by_index(0);
    ASSERT_TRUE(opened);
    FtdiDevice& dev = *opened.device;
    const B version{0xAA, 0x55, 0x00, 0x04, 0x04, 0x40, 0x58, 0x04};
    const B answer = b.send({0x04, 0x40, 0x58, 0x04});
    ASSERT_EQ(answer.size(), 5u);
    const unsigned packets_before = b.link.packets();

    B stream{0x01, 0xAA, 0x13};
    stream.insert(stream.end(), version.begin(), version.end());
    stream.insert(stream.end(), version.begin(), version.end());
    // Pieces: a write ending on the noise's 0xAA, one ending inside a header, one inside a
    // payload, then the rest.
    const std::size_t cuts[] = {2, 4, 9, stream.size()};
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        EXPECT_EQ(dev.write(std::span(stream).subspan(from, cut - from)).count, cut - from);
        from = cut;
    }
    EXPECT_EQ(b.link.framing_errors(), 3u);
    EXPECT_EQ(b.link.packets() - packets_before, 2u);
    ASSERT_EQ(dev.queue_status().count, 2 * answer.size());

    B got;
    auto read = [&](std::size_t n) {
        B piece(n);
        const FtdiTransfer t = dev.read(piece);
        EXPECT_EQ(t.status, FtdiStatus::ok) << n;
        got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(t.count));
    };
    read(1);
    read(6);
    EXPECT_EQ(dev.queue_status().count, 3u);
    dev.write(version);  // more before the rest is read
    EXPECT_EQ(dev.queue_status().count, 3u + answer.size());
    read(3 + answer.size());
    EXPECT_EQ(dev.queue_status().count, 0u);
    B want;
    for (int i = 0; i < 3; ++i) want.insert(want.end(), answer.begin(), answer.end());
    EXPECT_EQ(got, want);

    // Asking for more than there is gives what there is and the time-out.
    dev.write(version);
    B more(answer.size() + 2, 0x5A);
    const FtdiTransfer t = dev.read(more);
    EXPECT_EQ(t.status, FtdiStatus::timeout);
    EXPECT_EQ(t.count, answer.size());
    EXPECT_EQ(B(more.begin(), more.begin() + 5), answer);
    EXPECT_EQ(dev.queue_status().count, 0u);
}

// VARNOK_SIM_FAULT=link_lost_while_running: the host's first packet after its GO gets no
// answer, however soon the run ends (here at once, on a BGND), and the cable lives again when
// the host opens it again; once.
TEST(Cable, ALinkLostWhileRunningStrikesAtTheFirstLookAfterAGo) {
    using namespace std::chrono_literals;
    Bench b;
    SimFtdiProvider provider(b.link, b.clock, {SimFtdiProvider::default_cable_info()});
    b.link.faults().lost_after_go = true;
    const B status{0xE4};
    auto answers = [&] { return !b.send(status).empty(); };
    // Halted in background, and running from a reset the host did not start: no loss.
    b.clock.advance(100ms);
    EXPECT_TRUE(answers());
    b.target->load(0x0100, B{0x20, 0xFE, 0x82});  // BRA *, BGND
    b.target->load(0xFFFE, B{0x01, 0x00});
    b.target->set_bkgd_low(false);
    b.target->reset(hcs08::ResetCause::Pin);
    b.clock.advance(100ms);
    EXPECT_TRUE(answers());
    b.target->bdc_write_control(0x80);  // ENBDM
    b.target->bdc_background();
    ASSERT_TRUE(b.target->in_active_background());
    b.set_divider_for(b.measure());
    // A single step is no run.
    EXPECT_EQ(b.send({0x10}), B{0xEE});  // TRACE1
    EXPECT_TRUE(answers());
    // GO to the BGND: the run is over before the host looks, and its look is lost.
    EXPECT_EQ(b.send({0x4B, 0x01, 0x02}), B{0xEE});  // WRITE_PC 0102
    EXPECT_EQ(b.send({0x08}), B{0xEE});              // GO
    EXPECT_FALSE(answers());
    EXPECT_TRUE(b.link.faults().dead);
    EXPECT_FALSE(answers());
    // Opening the cable again brings it back; the run had ended, and another GO loses nothing.
    ASSERT_TRUE(provider.open_by_index(0));
    b.clock.advance(1ms);
    EXPECT_TRUE(answers());
    EXPECT_TRUE(b.target->in_active_background());
    EXPECT_EQ(b.send({0x4B, 0x01, 0x02}), B{0xEE});
    EXPECT_EQ(b.send({0x08}), B{0xEE});
    EXPECT_TRUE(answers());
    EXPECT_TRUE(answers());
    // A cable dead by the tests' own switch stays dead when opened.
    b.link.faults().dead = true;
    ASSERT_TRUE(provider.open_by_index(0));
    EXPECT_FALSE(answers());
}

} // namespace
} // namespace varnok::sim::cable

namespace varnok::sim::cable {
namespace {

TEST(Simulator, PresetsAndSettingsFiles) {
    std::string error;
    auto preset = simulator_config("HCS08", &error);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->profile, "flat60k");
    EXPECT_EQ(simulator_config("hcs08-small", &error)->profile, "small8k");

    EXPECT_FALSE(simulator_config("/no/such/file.ini", &error));
    EXPECT_NE(error.find("neither a simulator preset"), std::string::npos);

    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_sim_settings.ini";
    {
        std::ofstream out(path);
        out << "[Target]\nProfile=small8k\nsecured=1\nvolts=5\n[cable]\nmajor=5\nminor=12\nserial=VNK3ABC\n";
    }
    auto file = simulator_config(path, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->profile, "small8k");
    EXPECT_TRUE(file->secured);
    EXPECT_EQ(file->volts, 5.0);
    EXPECT_EQ(file->cable.major, 5u);
    EXPECT_EQ(file->usb_serial, "VNK3ABC");

    VirtualClock clock;
    Simulator sim(*file, clock);
    EXPECT_TRUE(sim.target().powered());
    EXPECT_TRUE(sim.target().secured());
    sim.install();
    const auto devices = ftdi_provider().list_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serial, "VNK3ABC");

    {
        std::ofstream out(path);
        out << "[target]\nprofile=huge\n";
    }
    EXPECT_FALSE(simulator_config(path, &error));
    EXPECT_NE(error.find("unknown target profile \"huge\""), std::string::npos);
    {
        std::ofstream out(path);
        out << "[target]\nvolts=three\n";
    }
    EXPECT_FALSE(simulator_config(path, &error));
    {
        std::ofstream out(path);
        out << "[cable]\ntransport=parallel\nbase=0x278\n";
    }
    auto parallel = simulator_config(path, &error);
    ASSERT_TRUE(parallel) << error;
    {
        Simulator psim(*parallel, clock);
        psim.install();
        const auto ports = port_io_provider().list_ports();
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].base_address, 0x278);
    }
    {
        std::ofstream out(path);
        out << "[cable]\ntransport=carrier-pigeon\n";
    }
    EXPECT_FALSE(simulator_config(path, &error));
    EXPECT_NE(error.find("unknown cable transport"), std::string::npos);
    std::remove(path.c_str());
}

// The pace: fast for the presets and files that do not say, realtime where a file or
// VARNOK_SIM_PACE asks for it; anything else is refused with the words that work.
TEST(Simulator, PaceFromPresetsFilesAndTheEnvironment) {
    std::string error;
    EXPECT_EQ(simulator_config("hcs08", &error)->pace, hcs08::Pace::fast);
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_sim_pace.ini";
    {
        std::ofstream out(path);
        out << "[Simulator]\nPace=RealTime\n";
    }
    ASSERT_TRUE(simulator_config(path, &error)) << error;
    EXPECT_EQ(simulator_config(path, &error)->pace, hcs08::Pace::realtime);
    EXPECT_TRUE(simulator_config(path, &error)->real_flash_timing) << "the realtime pace times the flash too";
    EXPECT_FALSE(simulator_config("hcs08", &error)->real_flash_timing);
    {
        std::ofstream out(path);
        out << "[simulator]\npace=realtime\n[target]\nflash_timing=no\n";
    }
    EXPECT_FALSE(simulator_config(path, &error)->real_flash_timing) << "unless the file says otherwise";
    {
        std::ofstream out(path);
        out << "[simulator]\npace=slow\n";
    }
    EXPECT_FALSE(simulator_config(path, &error));
    EXPECT_NE(error.find("pace=\"slow\" is neither fast nor realtime"), std::string::npos) << error;
    std::remove(path.c_str());

    VirtualClock clock;
    ::setenv("VARNOK_SIMULATOR", "hcs08", 1);
    ::setenv("VARNOK_SIM_PACE", "realtime", 1);
    auto sim = Simulator::from_environment(clock, &error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->target().pace(), hcs08::Pace::realtime);
    EXPECT_TRUE(sim->target().flash().real_timing());
    ::setenv("VARNOK_SIM_PACE", "warp", 1);
    error.clear();
    EXPECT_FALSE(Simulator::from_environment(clock, &error));
    EXPECT_NE(error.find("unknown pace \"warp\" (known: fast, realtime)"), std::string::npos) << error;
    ::unsetenv("VARNOK_SIM_PACE");
    sim = Simulator::from_environment(clock, &error);
    ASSERT_TRUE(sim) << error;
    EXPECT_EQ(sim->target().pace(), hcs08::Pace::fast);
    EXPECT_FALSE(sim->target().flash().real_timing());
    ::unsetenv("VARNOK_SIMULATOR");
}

TEST(Simulator, InstallsEveryInterfaceOrTheChosenOnes) {
    VirtualClock clock;
    std::string error;
    {
        Simulator sim(*simulator_config("hcs08", &error), clock);
        sim.install();
        EXPECT_EQ(ftdi_provider().list_devices().size(), 1u);
        EXPECT_EQ(usb_bulk_provider().enumerate(kCableVendorId, 0).size(), 2u) << "high-speed cable and programmer";
        EXPECT_EQ(port_io_provider().list_ports().size(), 1u);
        EXPECT_EQ(serial_port_provider().list_ports(), std::vector<std::string>{"/dev/ttyS0"});
        auto socket = udp_socket_provider().bind(4369);
        ASSERT_TRUE(socket);
        EXPECT_EQ(&sim.cable(), &sim.usb_cable());
        EXPECT_TRUE(sim.hs_cable().personality().high_speed);
        EXPECT_TRUE(sim.parallel_cable().personality().parallel);
        EXPECT_TRUE(sim.programmer_cable().personality().programmer);
    }
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_sim_interfaces.ini";
    {
        std::ofstream out(path);
        out << "[cable]\ntransport=usb_hs\nserial=HS77\n[simulator]\ninterfaces= usb_hs , SERIAL\n"
               "serial_device=/dev/ttyS3\n";
    }
    auto config = simulator_config(path, &error);
    ASSERT_TRUE(config) << error;
    {
        Simulator sim(*config, clock);
        sim.install();
        EXPECT_TRUE(ftdi_provider().list_devices().empty());
        EXPECT_TRUE(port_io_provider().list_ports().empty()) << "no real port shows while simulating";
        EXPECT_EQ(usb_bulk_provider().enumerate(kCableVendorId, 0).size(), 1u);
        EXPECT_EQ(serial_port_provider().list_ports(), std::vector<std::string>{"/dev/ttyS3"});
        EXPECT_EQ(&sim.cable(), &sim.hs_cable());
    }
    {
        std::ofstream out(path);
        out << "[simulator]\ninterfaces=usb,floppy\n";
    }
    EXPECT_FALSE(simulator_config(path, &error));
    EXPECT_NE(error.find("unknown interface \"floppy\""), std::string::npos);
    {
        std::ofstream out(path);
        out << "[simulator]\nudp_port=70000\n";
    }
    EXPECT_FALSE(simulator_config(path, &error));
    std::remove(path.c_str());
}

} // namespace
} // namespace varnok::sim::cable
