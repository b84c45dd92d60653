// The stand-alone programmer through the operating system: its serial line on a pseudo
// terminal (opened with the real termios back end, found as a COM port through the serial
// factory, without a word written to the user's registry.ini) and its Ethernet port as a UDP
// server on the loopback network (reached with the real POSIX sockets). The scan lists them,
// each opens, and the packet layer runs over each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/shared_settings.h"
#include "probe/hcs08/hcs08_probe.h"
#include "sim_board.h"

namespace varnok::hcs08::bdm {
namespace {

using namespace std::chrono_literals;

using testing::Box;
using testing::installed;

// A config folder of its own, named by VARNOK_CONFIG_DIR while it lives: the registry.ini
// the simulator must leave alone.
class ConfigFolder {
public:
    ConfigFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("varnok-simnet-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
        if (const char* old = std::getenv("VARNOK_CONFIG_DIR")) old_ = old;
        ::setenv("VARNOK_CONFIG_DIR", path_.c_str(), 1);
    }
    ~ConfigFolder() {
        if (old_)
            ::setenv("VARNOK_CONFIG_DIR", old_->c_str(), 1);
        else
            ::unsetenv("VARNOK_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};

sim::cable::SimulatorConfig host_io_config(int serial_com = 1) {
    std::string error;
    sim::cable::SimulatorConfig config = *sim::cable::simulator_config("hcs08-pty-udp", &error);
    config.udp_port = 0;  // tests run side by side: any free port
    config.serial_com = serial_com;
    return config;
}

// Short waits, as a lost datagram costs its time-out in real time here (and every scan the
// discovery time-out), yet long enough for a busy machine to answer within them.
UdpLinkSettings udp_settings(sim::cable::Simulator& sim) {
    UdpLinkSettings s;
    s.local_port = 0;
    s.target_port = sim.udp_server() ? sim.udp_server()->port() : 9;
    s.broadcast_addresses = {"127.255.255.255"};
    s.ack_timeout = 100ms;
    s.reply_extra = 100ms;
    s.discovery_timeout = 200ms;
    return s;
}

struct Board {
    explicit Board(sim::cable::SimulatorConfig config = host_io_config()) : sim(installed(config, virtual_clock)) {
        state.set_keyboard(&keys);
        ports.set_port_box_host(&box);
    }
    bool has_line(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    CableStackOptions options() {
        CableStackOptions o;
        o.clock = &clock;
        o.config_dir = folder.path();
        o.status = [this](std::string_view l) { lines.emplace_back(l); };
        o.udp = udp_settings(*sim);
        o.udp_first_block = 1;
        return o;
    }
    CableLink link() { return cables.link_for_open_port(); }

    ConfigFolder folder;
    VirtualClock virtual_clock;
    std::unique_ptr<sim::cable::Simulator> sim;
    // The service threads share the board's clock: the host takes it through the simulator.
    Clock& clock = sim->clock();
    std::vector<std::string> lines;
    CableStack cables{options()};
    PortList& ports = cables.ports();
    SharedSettings& registry = *cables.registry();
    SerialHolder& serial = cables.serial();
    UdpLink& udp = cables.udp();
    SapLink& sap = cables.programmer_link();
    Box box;
    NullEventPump pump;
    SessionState state{clock, pump};
    CallbackStatusSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
    StatusOutput out{state, &sink};
    ScriptedKeyboard keys;
    testing::BoardDialog dialog;  // Abort
    testing::BoardOpener opener;  // refused
    ReconnectPolicy policy{state, dialog, opener};
    Hcs08Probe probe{state, policy};
    Hcs08Parts& bdm = probe.parts();
};

TEST(SimulatedHostIo, ScanListsThePtyAndTheLoopbackProgrammerWithTheirNumbersAndTexts) {
    for (const int com : {1, 3}) {
        SCOPED_TRACE(com);
        Board b(host_io_config(com));
        ASSERT_EQ(b.sim->start_error(), "");
        const std::string pty = b.sim->pty_programmer()->slave_path();
        const std::string com_name = "COM" + std::to_string(com);
        EXPECT_EQ(b.ports.serial_device(com), pty);
        EXPECT_FALSE(std::filesystem::exists(b.folder.path() / SharedSettings::file_name))
            << "the simulator wrote the user's registry.ini";
        b.ports.scan_interfaces();
        const std::pair<int, std::string> expected[] = {
            {1, "LPT1 : Parallel Port 1 (Address $0378)"},
            {21, "USB1 : VNK USB HCS08 SIM (VNK3SIM0001)"},
            {22, "USB2 : USB-OV-12 : HCS08 SIM HS (VNKHS0001)"},
            {40 + com, com_name + " : Serial Port " + std::to_string(com)},
            {61, "127.0.0.1  :  Vortra PRO SIM"},
            {101, "USB1 : Vortra Pro (PRO-0001)"},
        };
        for (const auto& [n, text] : expected) EXPECT_EQ(b.ports.port_description_text(n), text) << n;
        for (PortNumber n = 41; n <= 44; ++n)
            EXPECT_EQ(b.ports.missing_device(n).empty(), n == 40 + com) << n;
        EXPECT_EQ(b.ports.ethernet_count(), 1);
        EXPECT_GE(b.sim->udp_server()->broadcasts(), 1u) << "found by a broadcast to 127.255.255.255";
        EXPECT_FALSE(b.has_line("No debug interface found"));
    }
}

// The user's own mapping of the COM port stays as it was, byte for byte, while the simulated
// line stands in front of it.
TEST(SimulatedHostIo, TheUsersComMappingIsLeftAlone) {
    ConfigFolder folder;
    const auto file = folder.path() / SharedSettings::file_name;
    const std::string mine = "[Serial Ports]\nCOM1=/dev/ttyUSB7\nCOM2=/dev/ttyACM0\n";
    std::ofstream(file) << mine;
    {
        VirtualClock clock;
        auto sim = installed(host_io_config(1), clock);
        ASSERT_EQ(sim->start_error(), "");
        CableStackOptions options;
        options.clock = &sim->clock();
        options.config_dir = folder.path();
        CableStack cables(options);
        EXPECT_EQ(cables.ports().serial_device(1), sim->pty_programmer()->slave_path());
        EXPECT_EQ(cables.ports().serial_device(2), "/dev/ttyACM0");
        CableLink link;
        ASSERT_TRUE(cables.open_port_number(41, link));
        EXPECT_EQ(link.transport, TransportKind::serial_programmer);
    }
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine);
}

TEST(SimulatedHostIo, EachProgrammerPortOpensAndThePacketLayerMovesABlock) {
    struct Case {
        PortNumber port;
        SapDeviceKind device;
    };
    const Case cases[] = {
        {41, SapDeviceKind::serial},
        {61, SapDeviceKind::ethernet},
        // In-process, but on the same board while the service threads run.
        {101, SapDeviceKind::usb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        Board b;
        ASSERT_EQ(b.sim->start_error(), "");
        ASSERT_TRUE(b.ports.open_port_number(c.port));
        EXPECT_EQ(b.sap.device_kind(), c.device);
        const CableLink link = b.link();
        EXPECT_EQ(link.kind().link, InterfaceKind::programmer);
        EXPECT_EQ(link.programmer, &b.cables.programmer_session());
        b.bdm.codec().set_link(link);
        ASSERT_TRUE(b.bdm.connection().init_interface_after_open());
        EXPECT_TRUE(b.has_line("Flash Version 6.25"));
        ASSERT_NO_FATAL_FAILURE(testing::expect_block_round_trip(b, static_cast<std::uint8_t>(c.port)));
        // The bytes went through the operating system, not around it.
        if (c.device == SapDeviceKind::serial) {
            EXPECT_GT(b.sim->pty_programmer()->bytes_from_host(), 301u);
        }
        if (c.device == SapDeviceKind::ethernet) {
            EXPECT_GT(b.sim->udp_server()->datagrams(), 4u);
        }
    }
}

TEST(SimulatedHostIo, TheSerialPortReopensAfterTheHostClosesIt) {
    Board b;
    ASSERT_TRUE(b.ports.open_port_number(41));
    b.bdm.codec().set_link(b.link());
    ASSERT_TRUE(b.bdm.connection().init_interface_after_open());
    b.bdm.bdc().bdm_write_byte(0x0095, 0x5A);
    b.ports.close_current_port();
    EXPECT_FALSE(b.serial.serial_port_is_open());
    ASSERT_TRUE(b.ports.open_port_number(41));
    b.bdm.codec().set_link(b.link());
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0095), 0x5A);
    EXPECT_EQ(b.bdm.codec().stats().recoveries, 0u);
}

TEST(SimulatedHostIo, ProgrammerOnRealSocketsSurvivesLostRepeatedAndForeignDatagrams) {
    Board b;
    ASSERT_EQ(b.sim->start_error(), "");
    ASSERT_TRUE(b.ports.open_port_number(61));
    b.bdm.codec().set_link(b.link());
    ASSERT_TRUE(b.bdm.connection().init_interface_after_open());
    auto& udp = b.sim->udp_programmer();
    auto with_board = [&](auto change) {
        const auto held = b.sim->lock();
        change(udp.faults());
    };
    b.bdm.bdc().bdm_write_byte(0x0091, 0x11);
    // Each fault once; the block protocol repeats or skips, and the byte read is the right one.
    with_board([](auto& f) { f.drop_acks = 1; });
    b.bdm.bdc().bdm_write_byte(0x0092, 0x22);
    b.bdm.bdc().bdm_write_byte(0x0093, 0x33);
    // A lost data reply costs the whole reply time-out, which the packet layer makes more than
    // a second: shown on a programmer query with a short one instead.
    with_board([](auto& f) { f.drop_replies = 1; });
    b.sap.sap_set_ethernet_timeout(60);
    std::string version;
    EXPECT_EQ(b.sap.sap_get_firmware_version(version), sap_result::ok);
    EXPECT_EQ(version, "6.25");
    with_board([](auto& f) { f.duplicates = 2; });
    b.bdm.bdc().bdm_write_byte(0x0094, 0x44);
    with_board([](auto& f) { f.stale_replies = 1; });
    b.sim->udp_server()->set_foreign_copies(3);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0091), 0x11);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0092), 0x22);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0093), 0x33);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0094), 0x44);
    EXPECT_EQ(b.sim->udp_server()->foreign_copies_left(), 0u);
    {
        const auto held = b.sim->lock();
        const auto& f = udp.faults();
        EXPECT_EQ(f.drop_acks + f.drop_replies + f.duplicates + f.stale_replies, 0u) << "every fault struck";
        EXPECT_GT(udp.repeats(), 0u) << "a repeated block was answered, not carried out again";
    }
    EXPECT_GT(b.udp.retries(), 0u);
    EXPECT_EQ(b.bdm.codec().stats().recoveries, 0u) << "the block protocol alone recovered";
}

} // namespace
} // namespace varnok::hcs08::bdm
