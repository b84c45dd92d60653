// The programmer reached through the operating system: its serial line on a pseudo terminal
// and its Ethernet port as a UDP server on the loopback network, each served by a thread;
// the settings that choose them, and what install() does with the COM port and UDP.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/shared_settings.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/simulator.h"

namespace varnok::sim::cable {
namespace {

using B = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The longest wait for an answer a service thread owes: only a hang reaches it.
constexpr auto kAnswerWait = 60000ms;

// The length byte counts the type, the stream and the CRC but not itself, so the stream may hold
// at most 253 bytes. The CRC covers everything after the length byte and is computed before it is
// appended. Stream {0x0B} with type 1 gives 03 01 0B and the CRC, four bytes in all.
B serial_frame(std::uint8_t type, const B& stream) {
    B f{static_cast<std::uint8_t>(stream.size() + 2), type};
    f.insert(f.end(), stream.begin(), stream.end());
    f.push_back(crc8_smbus(std::span(f).subspan(1)));
    return f;
}

// Opcode and block number go out high byte first. Opcode 3, block 10, type 1 and stream {0x1D}
// become 00 03 00 0A 01 1D.
B datagram(std::uint16_t opcode, std::uint16_t block, std::uint8_t type, const B& stream) {
    B d{static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode),
        static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block), type};
    d.insert(d.end(), stream.begin(), stream.end());
    return d;
}

// The view carries its own length, so a zero byte inside the text is kept.
B text(std::string_view t) { return B(t.begin(), t.end()); }

const B kDiscovery{0x20, 'S', 'e', 'r', 'v', 'e', 'r', 0};
const std::string kIdentification = "VNK,0 VORTRA PRO SIM,PRO-0001";

// A config folder of its own, named by VARNOK_CONFIG_DIR while it lives.
class ConfigFolder {
public:
    // The random name keeps test processes that run at the same time out of each other's folders.
    // The old value of the variable is saved before it is overwritten, because the destructor has
    // to put it back.
    ConfigFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("varnok-simnet-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
        if (const char* old = std::getenv("VARNOK_CONFIG_DIR"))
            old_ = old;
        ::setenv("VARNOK_CONFIG_DIR", path_.c_str(), 1);
    }
    // A variable that was not set before is removed rather than set to an empty string. The error
    // code overload keeps a failed removal from throwing out of the destructor.
    ~ConfigFolder() {
        if (old_)
            ::setenv("VARNOK_CONFIG_DIR", old_->c_str(), 1);
        else
            ::unsetenv("VARNOK_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Each call builds a new settings object on the same file inside this folder.
    SharedSettings registry() const { return SharedSettings(path_ / "registry.ini"); }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};

// Copies of this test may run side by side.
std::string unique_temp_file(const std::string& stem) {
    // The process id separates parallel runs only. Two calls with the same stem in one process
    // give the same path, so each test uses a stem of its own.
    return ::testing::TempDir() + stem + "_" + std::to_string(::getpid()) + ".ini";
}

// The result is dereferenced unchecked, so the preset name must exist. With port 0 the system
// picks the port, and tests must ask the server which one it got.
SimulatorConfig host_io_config() {
    std::string error;
    SimulatorConfig config = *simulator_config("hcs08-pty-udp", &error);
    config.udp_port = 0; // tests run side by side: any free port
    return config;
}

// The host's side of the pseudo terminal: whole replies, [n][n bytes].
std::optional<B> read_reply(SerialPort& port, std::chrono::milliseconds wait = kAnswerWait) {
    // The wait applies to each of the two reads, so a call can last twice as long. A length of 0
    // gives an empty reply, while nullopt means that the length byte or part of the body never
    // came.
    std::uint8_t n = 0;
    if (port.read(std::span(&n, 1), wait).count != 1)
        return std::nullopt;
    B reply(n);
    if (n && port.read(reply, wait).count != n)
        return std::nullopt;
    return reply;
}

TEST(PtyProgrammer, AnswersSplitFramesIgnoresDamagedOnesAndOutlivesTheHostsPort) {
    VirtualClock clock;
    Simulator sim(host_io_config(), clock);
    ASSERT_EQ(sim.start_error(), "");
    PtyProgrammer* pty = sim.pty_programmer();
    ASSERT_NE(pty, nullptr);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(pty->slave_path().rfind("/dev/pts/", 0), 0u) << pty->slave_path();
    EXPECT_EQ(sim.serial().list_ports(), std::vector<std::string>{pty->slave_path()}) << "only the pty shows";

    auto opened = sim.serial().open(pty->slave_path(), SerialSettings{.baud_rate = 115200});
    ASSERT_TRUE(opened) << opened.error;
    SerialPort& port = *opened.device;
    // One frame in two writes: the programmer waits for the rest.
    const B id = serial_frame(0x01, {0x0B});
    // The first two bytes are 03 01. The length promises three bytes after it and only one has
    // come, so the frame stays open until the second write.
    port.write(std::span(id).first(2));
    EXPECT_FALSE(read_reply(port, 50ms)) << "half a frame gets no answer";
    port.write(std::span(id).subspan(2));
    EXPECT_EQ(read_reply(port), text(kIdentification));

    B damaged = serial_frame(0x01, {0x1D});
    // Flipping one bit of the CRC leaves the length right, so the programmer still knows where
    // this frame ends and reads the next one from its start.
    damaged.back() ^= 0x01;
    port.write(damaged);
    EXPECT_FALSE(read_reply(port, 50ms)) << "a damaged frame gets no answer";
    port.write(serial_frame(0x01, {0x1D}));
    EXPECT_EQ(read_reply(port), text("6.25"));
    {
        // The count is read under the simulator's lock, and the inner scope gives the lock up
        // before the test goes on.
        const auto held = sim.lock();
        EXPECT_EQ(pty->bad_frames(), 1u);
    }
    // Each of the three frames is four bytes long, so the total is 12; the damaged frame counts as
    // well.
    EXPECT_EQ(pty->bytes_from_host(), id.size() + 2 * damaged.size());

    // The host closes its port and opens it again: the line still answers.
    opened.device.reset();
    auto again = sim.serial().open(pty->slave_path(), SerialSettings{.baud_rate = 28800});
    ASSERT_TRUE(again) << again.error;
    // The new port was opened at 28800 baud instead of 115200, and the answer is the same.
    again.device->write(serial_frame(0x01, {0x0B}));
    EXPECT_EQ(read_reply(*again.device), text(kIdentification));

    const auto elsewhere = sim.serial().open("/dev/ttyS0", {});
    EXPECT_FALSE(elsewhere);
    EXPECT_NE(elsewhere.error.find(pty->slave_path()), std::string::npos) << elsewhere.error;
}

TEST(UdpProgrammerServer, AnswersUnicastAndLoopbackBroadcastFromItsOwnAddress) {
    VirtualClock clock;
    Simulator sim(host_io_config(), clock);
    ASSERT_EQ(sim.start_error(), "");
    UdpProgrammerServer* server = sim.udp_server();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->ip(), "127.0.0.1");
    // The configuration asked for port 0, so the port the system really assigned must be known
    // before anything can be sent to it.
    ASSERT_NE(server->port(), 0);
    const UdpEndpoint programmer{"127.0.0.1", server->port()};

    // The platform's own POSIX sockets (nothing is installed).
    auto bound = udp_socket_provider().bind(0, "127.0.0.1");
    ASSERT_TRUE(bound) << bound.error;
    UdpSocket& host = *bound.device;
    // Without an argument a receive waits for an answer that is owed. The short waits below are
    // for silence, and each costs its full time when the test passes.
    auto next = [&](std::chrono::milliseconds wait = kAnswerWait) { return host.receive_from(8192, wait); };

    // POSIX sockets refuse to send to a broadcast address until this option is on.
    ASSERT_TRUE(host.set_broadcast(true));
    ASSERT_TRUE(host.send_to({kLoopbackBroadcast, server->port()}, datagram(3, 9, 0x01, kDiscovery)));
    UdpDatagram found = next();
    ASSERT_EQ(found.status, UdpReceiveStatus::datagram);
    EXPECT_EQ(found.from.address, programmer.address) << "answered from the programmer's own address";
    EXPECT_EQ(found.from.port, programmer.port);
    // The reply repeats the opcode and block of the request, has type 0, and its stream starts
    // with a zero byte. That byte needs the length argument, since "\0" alone would convert to an
    // empty string.
    EXPECT_EQ(found.data, datagram(3, 9, 0, text(std::string("\0", 1) + "VNK,0,Vortra PRO SIM," + kIdentification)));
    EXPECT_EQ(next(50ms).status, UdpReceiveStatus::timeout) << "discovery gets its data reply only";
    EXPECT_EQ(server->broadcasts(), 1u);

    // A block: acknowledgement, then the data reply.
    host.send_to(programmer, datagram(3, 10, 0x01, {0x1D}));
    // The acknowledgement is four bytes, opcode 4 and the block number, here 10, and it must
    // arrive before the data.
    EXPECT_EQ(next().data, (B{0, 4, 0, 10}));
    EXPECT_EQ(next().data, datagram(3, 10, 0, text(std::string("\0", 1) + "6.25")));

    // A foreign copy comes first, from another address on the same port.
    server->set_foreign_copies(1);
    // Three datagrams answer this block: the foreign copy, the real acknowledgement and the data.
    // The first two hold the same bytes, so only the sender's address tells them apart.
    host.send_to(programmer, datagram(3, 11, 0x01, {0x1D}));
    const UdpDatagram foreign = next();
    EXPECT_EQ(foreign.from.address, "127.0.0.2");
    EXPECT_EQ(foreign.from.port, programmer.port);
    EXPECT_EQ(foreign.data, (B{0, 4, 0, 11}));
    const UdpDatagram ack = next();
    EXPECT_EQ(ack.from.address, programmer.address);
    EXPECT_EQ(ack.data, foreign.data);
    EXPECT_EQ(next().data, datagram(3, 11, 0, text(std::string("\0", 1) + "6.25")));
    EXPECT_EQ(server->foreign_copies_left(), 0u);

    // Unplugged, it reads and drops; plugged in again, it answers.
    server->set_present(false);
    // Block 12 is lost, not queued: after the server is present again, the next answer is the one
    // for block 13.
    host.send_to(programmer, datagram(3, 12, 0x01, {0x1D}));
    EXPECT_EQ(next(100ms).status, UdpReceiveStatus::timeout);
    server->set_present(true);
    host.send_to(programmer, datagram(3, 13, 0x01, {0x1D}));
    EXPECT_EQ(next().data, (B{0, 4, 0, 13}));
    // The discovery and blocks 10 to 13 make five, so the datagram dropped while unplugged is
    // counted too.
    EXPECT_EQ(server->datagrams(), 5u);
}

// A UDP back end that records instead of sending anything.
struct RecordingUdp final : UdpSocketProvider {
    // These two lists show what reaches the back end: the address each bind used and the
    // destination of each send, after the provider under test has checked or changed them.
    std::vector<std::string> bound_addresses;
    std::vector<UdpEndpoint> sent;
    // The socket writes into its owner's list through a reference, so the RecordingUdp must
    // outlive every socket it hands out.
    struct Socket final : UdpSocket {
        explicit Socket(RecordingUdp& owner) : owner_(owner) {}
        std::uint16_t local_port() const override { return 4369; }
        bool set_broadcast(bool) override { return true; }
        bool send_to(const UdpEndpoint& to, std::span<const std::uint8_t>) override {
            owner_.sent.push_back(to);
            return true;
        }
        UdpDatagram receive_from(std::size_t, std::chrono::milliseconds) override { return {}; }
        const std::string& last_error() const override { return none_; }
        RecordingUdp& owner_;
        std::string none_;
    };
    // The bind succeeds for any address and ignores the port, so a refusal seen in the test comes
    // from LoopbackUdpProvider.
    OpenResult<UdpSocket> bind(std::uint16_t, const std::string& address) override {
        bound_addresses.push_back(address);
        return OpenResult<UdpSocket>::success(std::make_unique<Socket>(*this));
    }
};

TEST(LoopbackUdpProvider, KeepsTheHostsSocketsOnThisMachine) {
    RecordingUdp backend;
    LoopbackUdpProvider network(backend);
    // This refusal happens before the back end is asked; otherwise its address would also stand in
    // bound_addresses, which ends up with a single entry.
    const auto refused = network.bind(4369, "192.168.1.2");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("this machine only"), std::string::npos) << refused.error;
    auto bound = network.bind(4369);
    ASSERT_TRUE(bound);
    EXPECT_EQ(backend.bound_addresses, (std::vector<std::string>{"127.0.0.1"})) << "all addresses: loopback only";

    struct Case {
        const char* to;
        const char* reaches; // nullptr: refused
    };
    const Case cases[] = {
        {"255.255.255.255", "127.255.255.255"}, {"192.168.1.255", "127.255.255.255"},
        {"127.255.255.255", "127.255.255.255"}, {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.9", "127.0.0.9"},             {"192.168.1.20", nullptr},
        {"10.0.0.1", nullptr},                  {"not an address", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // One socket serves all the cases, so the list is emptied to leave just this case's send
        // in it.
        backend.sent.clear();
        const B data{1};
        const bool ok = bound.device->send_to({c.to, 8738}, data);
        EXPECT_EQ(ok, c.reaches != nullptr);
        if (c.reaches) {
            ASSERT_EQ(backend.sent.size(), 1u);
            EXPECT_EQ(backend.sent[0].address, c.reaches);
            EXPECT_EQ(backend.sent[0].port, 8738);
        } else {
            EXPECT_TRUE(backend.sent.empty());
            EXPECT_NE(bound.device->last_error().find("this machine only"), std::string::npos);
        }
    }
}

TEST(Simulator, SettingsChooseThePtyAndTheLoopbackServer) {
    std::string error;
    const auto preset = simulator_config("hcs08-pty-udp", &error);
    ASSERT_TRUE(preset) << error;
    EXPECT_EQ(preset->serial_line, SerialLine::pty);
    EXPECT_EQ(preset->udp_network, UdpNetwork::loopback);
    EXPECT_EQ(preset->udp_port, 8738);
    const auto plain = simulator_config("hcs08", &error);
    EXPECT_EQ(plain->serial_line, SerialLine::simulated) << "the default stays in-process";
    EXPECT_EQ(plain->udp_network, UdpNetwork::simulated);

    const std::string path = unique_temp_file("sim_host_io");
    // The temporary stream closes at the end of its statement, so the file is complete before it
    // is read. Opening it again truncates what the previous call wrote.
    auto load = [&](const std::string& simulator_section) {
        std::ofstream(path) << "[simulator]\n" << simulator_section;
        return simulator_config(path, &error);
    };
    // The upper-case PTY is accepted. Port 0 is allowed here because the network is loopback; the
    // table below shows it refused without that setting.
    const auto file = load("serial=PTY\nserial_com=3\nudp=loopback\nudp_ip=127.0.0.7\nudp_port=0\n");
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->serial_line, SerialLine::pty);
    EXPECT_EQ(file->serial_com, 3);
    EXPECT_EQ(file->udp_network, UdpNetwork::loopback);
    EXPECT_EQ(file->udp_ip, "127.0.0.7");
    EXPECT_EQ(file->udp_port, 0);

    struct Bad {
        const char* section;
        const char* message;
    };
    const Bad bad[] = {
        {"serial=usb\n", "serial=\"usb\" is neither sim nor pty."},
        {"udp=wifi\n", "udp=\"wifi\" is neither sim nor loopback."},
        {"serial_com=0\n", "serial_com=0 is not a COM port from 1 to 9."},
        {"serial_com=10\n", "serial_com=10 is not a COM port from 1 to 9."},
        {"udp=loopback\nudp_ip=192.168.1.20\n", "udp_ip=192.168.1.20 is not on this machine"},
        {"udp=loopback\nudp_ip=127.255.255.255\n", "udp_ip=127.255.255.255 is not on this machine"},
        {"udp_port=0\n", "udp_port 0 is not a UDP port."},
        {"udp=loopback\nudp_port=65536\n", "udp_port 65536 is not a UDP port."},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.section);
        // Clearing the text keeps a message left by the previous case from satisfying this one.
        error.clear();
        EXPECT_FALSE(load(b.section));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
    std::remove(path.c_str());
}

// The pseudo terminal stands behind its COM port through the serial factory: the user's
// registry.ini is neither read for it nor written, whatever it holds.
TEST(Simulator, InstallPutsThePtyBehindItsComPortWithoutTouchingTheRegistry) {
    ConfigFolder folder;
    VirtualClock clock;
    SimulatorConfig config = host_io_config();
    config.serial_com = 2;
    // The first round has COM2 mapped in the registry, the second has no entry. The cast gives
    // both list elements the type const char*, without which the list's type could not be deduced.
    for (const char* before : {"/dev/ttyUSB0", static_cast<const char*>(nullptr)}) {
        SharedSettings registry = folder.registry();
        // The second round must start without the value that the first one wrote.
        registry.erase_value("Serial Ports", "COM2");
        if (before) {
            ASSERT_TRUE(registry.write_string("Serial Ports", "COM2", before));
        }
        const auto expected = before ? std::optional<std::string>(before) : std::nullopt;
        {
            Simulator sim(config, clock);
            ASSERT_EQ(sim.start_error(), "");
            // From here the process-wide serial_port_provider() answers for the simulator: COM2
            // leads to the pseudo terminal, and COM1 has no device.
            sim.install();
            const std::string pty = sim.pty_programmer()->slave_path();
            EXPECT_EQ(serial_port_provider().com_device(2), pty);
            EXPECT_EQ(serial_port_provider().com_device(1), "");
            EXPECT_EQ(serial_port_provider().list_ports(), std::vector<std::string>{pty});
            EXPECT_EQ(registry.read("Serial Ports", "COM2"), expected);
        }
        // The simulator is gone by now, so this also covers its teardown: neither installing nor
        // removing it changes the entry.
        EXPECT_EQ(registry.read("Serial Ports", "COM2"), expected);
    }
}

TEST(Simulator, AServerThatCannotStartIsReportedNotHidden) {
    VirtualClock clock;
    // This simulator must stay alive to the end of the test, because it holds the port that both
    // later attempts collide with.
    Simulator first(host_io_config(), clock);
    ASSERT_NE(first.udp_server(), nullptr);
    const std::uint16_t taken = first.udp_server()->port();
    SimulatorConfig config = host_io_config();
    config.udp_port = taken;
    Simulator second(config, clock);
    // The constructor does not throw on the taken port. The simulator exists without a UDP server,
    // and start_error() gives the reason.
    EXPECT_EQ(second.udp_server(), nullptr);
    const std::string expected = "Cannot bind the simulated programmer to 127.0.0.1:" + std::to_string(taken);
    EXPECT_NE(second.start_error().find(expected), std::string::npos) << second.start_error();
    EXPECT_NE(second.pty_programmer(), nullptr) << "the serial line does not depend on it";

    const std::string path = unique_temp_file("sim_taken_port");
    std::ofstream(path) << "[simulator]\nudp=loopback\nudp_port=" << taken << "\n";
    ::setenv("VARNOK_SIMULATOR", path.c_str(), 1);
    std::string error;
    // Unlike the constructor, this route gives no simulator at all when one of its parts cannot
    // start, and the reason goes to the error string.
    EXPECT_EQ(Simulator::from_environment(clock, &error), nullptr);
    ::unsetenv("VARNOK_SIMULATOR");
    EXPECT_NE(error.find(expected), std::string::npos) << error;
    std::remove(path.c_str());
}

// The target's SCI, on COM2 among the host's serial ports or on a pseudo terminal: what the
// program writes to its data register comes out, what the other end sends waits for it.
TEST(SciLine, TheTargetsSerialLineOnCom2AndOnAPseudoTerminal) {
    VirtualClock clock;
    std::string error;
    const auto config = simulator_config("hcs08", &error);
    ASSERT_TRUE(config) << error;
    for (const bool pty : {false, true}) {
        SCOPED_TRACE(pty ? "pty" : "COM2");
        // Each round changes its own copy, so the preset stays as loaded.
        SimulatorConfig c = *config;
        c.sci_pty = pty;
        Simulator sim(c, clock);
        ASSERT_EQ(sim.start_error(), "");
        hcs08::Hcs08Target& target = sim.target();
        const std::uint16_t sci = *target.profile().sci_regs;
        // Transmitter and receiver are switched on before the first byte is written to the data
        // register.
        target.bdc_write_byte(sci + hcs08::sci_reg::C2, hcs08::sci_reg::kTe | hcs08::sci_reg::kRe);
        // Both bytes are written before the other end is opened, so the line has to hold them
        // until the read below.
        for (char ch : std::string("Hi")) target.bdc_write_byte(sci + hcs08::sci_reg::D, static_cast<std::uint8_t>(ch));
        std::unique_ptr<SerialPort> port;
        if (pty) {
            ASSERT_NE(sim.sci_pty(), nullptr);
            EXPECT_FALSE(sim.serial().open("/dev/ttyS1", {}));  // the line is on the terminal only
            // The terminal is opened through the termios provider directly, as another program on
            // the machine would do it, and not through the simulator's own ports.
            TermiosSerialProvider termios;
            auto opened = termios.open(sim.sci_pty()->slave_path(), {});
            ASSERT_TRUE(opened) << opened.error;
            port = std::move(opened.device);
        } else {
            EXPECT_EQ(sim.sci_pty(), nullptr);
            // COM2 unmapped is /dev/ttyS1.
            auto opened = sim.serial().open("/dev/ttyS1", {});
            ASSERT_TRUE(opened) << opened.error;
            port = std::move(opened.device);
        }
        B got(2);
        ASSERT_EQ(port->read(got, kAnswerWait).count, 2u);
        EXPECT_EQ(got, text("Hi"));
        ASSERT_EQ(port->write(text("ok")), 2u);
        // The bytes may arrive from another thread, so this polls in real time: 12000 turns of 5
        // ms make 60 seconds, the same limit as kAnswerWait. If it runs out, the register checks
        // below fail.
        for (int i = 0; i < 12000 && target.sci()->received_waiting() < 2; ++i) ::usleep(5000);
        EXPECT_EQ(target.bdc_read_byte(sci + hcs08::sci_reg::S1) & hcs08::sci_reg::kRdrf, hcs08::sci_reg::kRdrf);
        // Each read of the data register takes the oldest waiting byte. After both have been read
        // the receive flag is clear, which shows that nothing extra had arrived.
        EXPECT_EQ(target.bdc_read_byte(sci + hcs08::sci_reg::D), 'o');
        EXPECT_EQ(target.bdc_read_byte(sci + hcs08::sci_reg::D), 'k');
        EXPECT_EQ(target.bdc_read_byte(sci + hcs08::sci_reg::S1) & hcs08::sci_reg::kRdrf, 0);
    }
}

} // namespace
} // namespace varnok::sim::cable
