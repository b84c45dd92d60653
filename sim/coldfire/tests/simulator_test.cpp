// The ColdFire simulator: presets and settings files, and every interface installed behind
// the platform's device factories, carrying the ColdFire cable commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ftdi_device.h"
#include "platform/port_io.h"
#include "platform/serial_port.h"
#include "platform/usb_bulk_device.h"
#include "sim/cable/programmer.h"
#include "sim/cable/simulator.h"
#include "sim/coldfire/simulator.h"
#include "sim/select/simulator_select.h"

namespace varnok::sim::coldfire {
namespace {

using B = std::vector<std::uint8_t>;
using cable::SimulatorFamily;

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& text) {
        path = std::filesystem::temp_directory_path() /
               ("cf_sim_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".ini");
        std::ofstream(path) << text;
    }
    ~TempFile() { std::filesystem::remove(path); }
};

TEST(ColdFireSimulator, PresetsAndSettingsFiles) {
    std::string error;
    auto v1 = coldfire_simulator_config("cfv1", &error);
    ASSERT_TRUE(v1) << error;
    EXPECT_EQ(v1->family, SimulatorFamily::cfv1);
    EXPECT_EQ(v1->profile, "cfv1");
    auto v234 = coldfire_simulator_config("CFV234", &error);
    ASSERT_TRUE(v234) << error;
    EXPECT_EQ(v234->profile, "cfv2");
    // A program's part runs fast unless its settings ask for real time; a rig's keeps time.
    EXPECT_TRUE(v1->fast_pace);
    EXPECT_TRUE(v234->fast_pace);
    EXPECT_FALSE(coldfire_defaults(SimulatorFamily::cfv1).fast_pace);
    TempFile realtime("[simulator]\nfamily=cfv1\npace=realtime\n");
    auto timed = coldfire_simulator_config(realtime.path.string(), &error);
    ASSERT_TRUE(timed) << error;
    EXPECT_FALSE(timed->fast_pace);
    TempFile v4("[simulator]\nfamily=cfv234\ninterfaces=usb, parallel\n[target]\nprofile=cfv4\n");
    auto from_file = coldfire_simulator_config(v4.path.string(), &error);
    ASSERT_TRUE(from_file) << error;
    EXPECT_EQ(from_file->profile, "cfv4");
    EXPECT_TRUE(from_file->interfaces.parallel);
    EXPECT_FALSE(from_file->interfaces.serial_programmer);

    // A V1 part with a program in its flash, secured: the image lies beside the settings.
    const auto image = std::filesystem::temp_directory_path() / ("cf_sim_flash_image_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(image, std::ios::binary) << std::string("\x4E\x71\x60\xFE", 4);
    TempFile programmed("[simulator]\nfamily=cfv1\n[target]\nsecured=1\nimage=" + image.filename().string() + "\n");
    auto with_image = coldfire_simulator_config(programmed.path.string(), &error);
    ASSERT_TRUE(with_image) << error;
    EXPECT_EQ(with_image->image, (B{0x4E, 0x71, 0x60, 0xFE}));
    VirtualClock clock;
    ColdFireSimulator secured(*with_image, clock);
    EXPECT_EQ(secured.v1()->peek(2), 0x60);
    EXPECT_TRUE(secured.v1()->secured());
    std::filesystem::remove(image);

    struct Bad {
        std::string text;
        const char* why;
    };
    const Bad bad[] = {
        {"[simulator]\nfamily=cfv1\n[target]\nimage=no_such_image.bin\n", "is empty, missing"},
        {"[simulator]\nfamily=cfv234\n[target]\nimage=x.bin\n", "image= is for ColdFire V1 parts"},
        {"[simulator]\nfamily=cfv1\n[target]\nprofile=cfv4\n", "does not belong to family cfv1"},
        {"[simulator]\nfamily=cfv9\n", "unknown family \"cfv9\""},
        {"[simulator]\nfamily=cfv234\n[target]\nprofile=cfv7\n", "unknown target profile"},
        {"[simulator]\nfamily=cfv1\ninterfaces=usb,firewire\n", "unknown interface \"firewire\""},
        {"[simulator]\nfamily=cfv1\n[target]\nvolts=lots\n", "is not a number"},
        {"[simulator]\nfamily=cfv1\npace=warp\n", "pace=\"warp\" is neither fast nor realtime"},
    };
    for (const auto& b : bad) {
        TempFile f(b.text);
        error.clear();
        EXPECT_FALSE(coldfire_simulator_config(f.path.string(), &error)) << b.text;
        EXPECT_NE(error.find(b.why), std::string::npos) << error;
    }
    // Each family's simulator refuses the other's presets with a clear word.
    error.clear();
    EXPECT_FALSE(coldfire_simulator_config("hcs08", &error));
    EXPECT_NE(error.find("names an HCS08 simulator"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(cable::simulator_config("cfv1", &error));
    EXPECT_NE(error.find("names a ColdFire simulator (cfv1)"), std::string::npos) << error;
}

TEST(ColdFireSimulator, SelectionFromTheEnvironmentPicksTheFamily) {
    VirtualClock clock;
    std::string error;
    const struct {
        const char* value;
        SimulatorFamily family;
    } cases[] = {{"cfv1", SimulatorFamily::cfv1}, {"cfv234", SimulatorFamily::cfv234}, {"hcs08", SimulatorFamily::hcs08}};
    for (const auto& c : cases) {
        ::setenv("VARNOK_SIMULATOR", c.value, 1);
        const auto sim = simulator_from_environment(clock, &error);
        ASSERT_TRUE(sim) << c.value << ": " << error;
        EXPECT_EQ(sim->family(), c.family);
    }
    ::setenv("VARNOK_SIMULATOR", "cfv3", 1);
    EXPECT_FALSE(simulator_from_environment(clock, &error));
    EXPECT_NE(error.find("neither a simulator preset"), std::string::npos);
    ::unsetenv("VARNOK_SIMULATOR");
    EXPECT_FALSE(simulator_from_environment(clock, &error));
}

// VARNOK_SIM_FAULT=link_lost_while_running: the host's first packet after its GO gets no
// answer, however soon the run ends, and the USB cable answers no more until the host opens it
// again.
TEST(ColdFireSimulator, LinkLostWhileRunningStrikesAtTheFirstLookAfterTheHostsGo) {
    using namespace std::chrono_literals;
    VirtualClock clock;
    std::string error;
    ::setenv("VARNOK_SIMULATOR", "cfv1", 1);
    ::setenv("VARNOK_SIM_FAULT", "no_such_fault", 1);
    EXPECT_FALSE(ColdFireSimulator::from_environment(clock, &error));
    EXPECT_NE(error.find("unknown fault \"no_such_fault\""), std::string::npos) << error;
    // The HCS08 board's programming fault is refused, and the list offered does not name it.
    ::setenv("VARNOK_SIM_FAULT", "link_lost_while_programming", 1);
    EXPECT_FALSE(ColdFireSimulator::from_environment(clock, &error));
    EXPECT_NE(error.find("(known: none, link_lost_while_running, link_lost_while_erasing, cable_dead)."),
              std::string::npos)
        << error;
    ::setenv("VARNOK_SIM_FAULT", "link_lost_while_running", 1);
    auto sim = ColdFireSimulator::from_environment(clock, &error);
    ::unsetenv("VARNOK_SIM_FAULT");
    ::unsetenv("VARNOK_SIMULATOR");
    ASSERT_TRUE(sim) << error;
    cable::UsbPacketLink& link = sim->usb_link();
    auto send = [&](B payload) {
        B packet = {0xAA, 0x55, 0x00, static_cast<std::uint8_t>(payload.size())};
        packet.insert(packet.end(), payload.begin(), payload.end());
        link.to_host().clear();
        link.host_write(packet);
        return !link.to_host().empty();
    };
    const B checksum = {0x07, 0x95};
    // Running from the power-on reset, not from a GO: no loss.
    clock.advance(100ms);
    EXPECT_TRUE(send(checksum));
    // The host halts the part, points the PC at a HALT and starts it: the run is over at once.
    Cfv1Target& part = *sim->v1();
    part.load(0x800000, B{0x4A, 0xC8}); // HALT
    B reply;
    for (const B& command : {B{0x0D, 0x01}, B{0x04}, B{0xCF, 0x00, 0x80, 0x00, 0x00}, B{0x08}})
        ASSERT_TRUE(part.bdc_command(command, reply));
    EXPECT_EQ(part.host_runs(), 1u);
    clock.advance(1ms);
    part.sync();
    ASSERT_TRUE(part.halted());
    EXPECT_FALSE(send(checksum));
    EXPECT_TRUE(link.faults().dead);
    EXPECT_FALSE(send(checksum));
    link.host_opened();
    EXPECT_TRUE(send(checksum));
    // Once: the next GO loses nothing.
    for (const B& command : {B{0xCF, 0x00, 0x80, 0x00, 0x00}, B{0x08}})
        ASSERT_TRUE(part.bdc_command(command, reply));
    EXPECT_EQ(part.host_runs(), 2u);
    EXPECT_TRUE(send(checksum));
}

// VARNOK_SIM_FAULT=cable_dead: on either board the USB cable and the programmer are there and
// answer nothing, opened again or not.
TEST(ColdFireSimulator, ADeadCableAnswersNothingOnEitherBoard) {
    VirtualClock clock;
    auto answers = [](cable::UsbPacketLink& link, B payload) {
        B packet = {0xAA, 0x55, 0x00, static_cast<std::uint8_t>(payload.size())};
        packet.insert(packet.end(), payload.begin(), payload.end());
        link.host_opened();
        link.to_host().clear();
        link.host_write(packet);
        return !link.to_host().empty();
    };
    const B cf_checksum = {0x07, 0x95};
    const B hcs08_status = {0xE4};
    for (const char* fault : {"none", "cable_dead"}) {
        SCOPED_TRACE(fault);
        const bool dead = std::string(fault) == "cable_dead";
        std::string error;
        ::setenv("VARNOK_SIM_FAULT", fault, 1);
        ::setenv("VARNOK_SIMULATOR", "cfv1", 1);
        auto cf = ColdFireSimulator::from_environment(clock, &error);
        ::setenv("VARNOK_SIMULATOR", "hcs08", 1);
        auto hcs08 = cable::Simulator::from_environment(clock, &error);
        ::unsetenv("VARNOK_SIM_FAULT");
        ::unsetenv("VARNOK_SIMULATOR");
        ASSERT_TRUE(cf && hcs08) << error;
        EXPECT_EQ(answers(cf->usb_link(), cf_checksum), !dead);
        EXPECT_EQ(answers(hcs08->usb_link(), hcs08_status), !dead);
        EXPECT_EQ(cf->hs_link().faults().dead, dead);
        EXPECT_EQ(hcs08->hs_link().faults().dead, dead);
        EXPECT_EQ(cf->programmer().faults().dead, dead);
        EXPECT_EQ(hcs08->programmer().faults().dead, dead);
    }
}

TEST(ColdFireSimulator, V1CablesAnswerBehindThePlatformInterfaces) {
    VirtualClock clock;
    ColdFireSimulator sim(coldfire_defaults(SimulatorFamily::cfv1), clock);
    sim.install();
    ASSERT_NE(sim.v1(), nullptr);
    EXPECT_EQ(sim.v234(), nullptr);
    // Full-speed cable: one USB packet with the checksum escape, answered 0xEE and a word.
    const auto devices = ftdi_provider().list_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].description, "VNK USB CFV1 SIM");
    auto ftdi = ftdi_provider().open_by_index(0);
    ASSERT_TRUE(ftdi);
    const B packet = {0xAA, 0x55, 0x00, 0x02, 0x07, 0x95};
    ftdi.device->write(packet);
    B reply(3);
    EXPECT_EQ(ftdi.device->read(reply).count, 3u);
    EXPECT_EQ(reply[0], 0xEE);
    EXPECT_EQ(reply[2], sim.usb_cable().checksum());
    // High-speed cable and programmer on the bulk-pipe bus.
    EXPECT_EQ(usb_bulk_provider().enumerate(0x1357, 0).size(), 2u);
    // Programmer on its serial line: a type-0x15 stream with the version read.
    auto serial = serial_port_provider().open("/dev/ttyS0", SerialSettings{});
    ASSERT_TRUE(serial) << serial.error;
    const B stream = {4, 0x40, 0x58, 4};
    B frame = {static_cast<std::uint8_t>(stream.size() + 2), 0x15};
    frame.insert(frame.end(), stream.begin(), stream.end());
    frame.push_back(cable::crc8_smbus(std::span(frame).subspan(1)));
    serial.device->write(frame);
    B answer(6);
    serial.device->read(answer, std::chrono::milliseconds(100));
    EXPECT_EQ(answer, (B{5, '6', '.', '2', '5', 0xEE}));
    // No parallel cable for a V1 part.
    EXPECT_TRUE(port_io_provider().list_ports().empty());
}

TEST(ColdFireSimulator, V234BoardHasItsParallelCable) {
    VirtualClock clock;
    ColdFireSimulator sim(coldfire_defaults(SimulatorFamily::cfv234), clock);
    sim.install();
    ASSERT_NE(sim.v234(), nullptr);
    const auto ports = port_io_provider().list_ports();
    ASSERT_EQ(ports.size(), 1u);
    auto port = port_io_provider().open(ports[0].base_address);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port.device->claim());
    EXPECT_EQ(port.device->read_status() & 0x10, 0x10); // cable powered
    // The programmer reaches the board with the V2/V3/V4 escapes: 7,18 as 118 under type 8.
    const auto reply = sim.programmer().request(0x08, B{118});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->back(), 0xEE);
    EXPECT_EQ(reply->size(), 3u);
}

} // namespace
} // namespace varnok::sim::coldfire

namespace varnok::sim::coldfire {
namespace {

// VARNOK_SIM_MEMORY: the V1 part's flash and then its RAM when the program is done with the
// board; a V2/V3/V4 board has no such image and says so.
TEST(ColdFireSimulator, MemoryImageOfTheV1PartWhenTheProgramFinishes) {
    VirtualClock clock;
    std::string error;
    const auto file = std::filesystem::temp_directory_path() / ("varnok_cf_memory_" + std::to_string(::getpid()));
    ::setenv("VARNOK_SIMULATOR", "cfv1", 1);
    ::setenv("VARNOK_SIM_MEMORY", file.c_str(), 1);
    auto sim = ColdFireSimulator::from_environment(clock, &error);
    ASSERT_TRUE(sim) << error;
    const B flash = {0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x04, 0x10};
    sim->v1()->load(0, flash);
    sim->v1()->load(0x803FFE, B{0xAB, 0xCD});
    ASSERT_TRUE(sim->finish(error)) << error;
    std::ifstream in(file, std::ios::binary);
    const B image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(image.size(), 0x24000u);
    EXPECT_EQ(B(image.begin(), image.begin() + 8), flash);
    EXPECT_EQ(image[8], 0xFF) << "erased flash";
    EXPECT_EQ(image[0x20000 + 0x3FFE], 0xAB);
    EXPECT_EQ(image[0x20000 + 0x3FFF], 0xCD);
    std::filesystem::remove(file);

    ::setenv("VARNOK_SIMULATOR", "cfv234", 1);
    EXPECT_FALSE(ColdFireSimulator::from_environment(clock, &error));
    EXPECT_NE(error.find("ColdFire V1 parts only"), std::string::npos) << error;
    ::unsetenv("VARNOK_SIM_MEMORY");
    ::unsetenv("VARNOK_SIMULATOR");
}

}  // namespace
}  // namespace varnok::sim::coldfire
