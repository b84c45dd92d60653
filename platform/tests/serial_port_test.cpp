/*
 * Runs the serial port code against a pseudo terminal, so no hardware is needed, and against a
 * made-up folder tree for the port list. The test writes and reads the master end while the port
 * under test has the other end open by its path. Bytes are compared in both directions, then
 * settings, error texts and listing are checked.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "testing/temp_dir.h"

namespace varnok {
namespace {

// A pseudo terminal stands in for the line: we drive the master end, the port opens the other.
class PtyLine {
public:
    PtyLine() {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. The other end
        // can be opened only after grantpt and unlockpt; a constructor cannot use ASSERT, hence
        // the abort.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
        // ptsname returns a static buffer that a later call overwrites, so the name is copied at
        // once.
        path_ = ::ptsname(master_);
    }
    ~PtyLine() { ::close(master_); }
    const std::string& path() const { return path_; }
    void send(std::string_view s) { ASSERT_EQ(::write(master_, s.data(), s.size()), (ssize_t)s.size()); }
    // Collects up to n bytes, since one read may return only part of them. It gives up after 2 s
    // of silence, on an error or at the end of input, so a short result shows up in the caller's
    // comparison instead of a hang.
    std::string receive(std::size_t n) {
        std::string out;
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char buf[256];
            const ssize_t got = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.append(buf, static_cast<std::size_t>(got));
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};

TEST(SerialPortTest, RawBytesBothWaysWithTimeouts) {
    PtyLine line;
    SerialSettings s;
    s.baud_rate = 115200;
    auto opened = serial_port_provider().open(line.path(), s);
    ASSERT_TRUE(opened) << opened.error;
    SerialPort& port = *opened.device;

    // Bytes that a cooked terminal would translate or swallow pass unchanged.
    const std::string bytes("\x03\r\n\x11\x13\x7f\xff\x00", 8);
    line.send(bytes);
    // Eight bytes, counting the final zero; that zero is why the string above is built with an
    // explicit length.
    std::vector<std::uint8_t> in(8);
    SerialRead r = port.read(in, std::chrono::milliseconds(2000));
    EXPECT_EQ(r.count, 8u);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(std::string(in.begin(), in.end()), bytes);

    const std::vector<std::uint8_t> out{0x05, 0x0A, 0x0D, 0xEE};
    EXPECT_EQ(port.write(out), 4u);
    EXPECT_EQ(line.receive(4), std::string("\x05\x0a\x0d\xee", 4));

    // Fewer bytes than asked for: what came, and a time-out.
    line.send("ab");
    std::vector<std::uint8_t> three(3);
    // Two of the three bytes are there already, so the read runs into its 50 ms limit and must
    // still deliver them.
    r = port.read(three, std::chrono::milliseconds(50));
    EXPECT_EQ(r.count, 2u);
    EXPECT_TRUE(r.timed_out);
}

TEST(SerialPortTest, SettingsIncludingOddRatesAndParity) {
    PtyLine line;
    auto opened = serial_port_provider().open(line.path(), {});
    ASSERT_TRUE(opened) << opened.error;
    SerialPort& port = *opened.device;
    // The last three rates have no constant in termios, so they need another way of being set than
    // 115200 does.
    for (std::uint32_t baud : {115200u, 28800u, 23040u, 16457u}) EXPECT_TRUE(port.set_baud_rate(baud)) << baud;
    for (Parity p : {Parity::even, Parity::odd, Parity::mark, Parity::space, Parity::none}) {
        SerialSettings s;
        s.parity = p;
        s.data_bits = 7;
        s.stop_bits = StopBits::two;
        EXPECT_TRUE(port.configure(s)) << port.last_error();
    }
    SerialSettings bad;
    bad.data_bits = 9;
    EXPECT_FALSE(port.configure(bad));
    EXPECT_NE(port.last_error().find("data bits"), std::string::npos);
    port.close();
    // After close a write sends nothing and returns 0, with the reason in last_error.
    EXPECT_EQ(port.write(std::vector<std::uint8_t>{1}), 0u);
    EXPECT_NE(port.last_error().find("not open"), std::string::npos);
}

TEST(SerialPortTest, OpenErrorsNameTheDevice) {
    auto missing = serial_port_provider().open("/dev/varnok-no-such-tty", {});
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("/dev/varnok-no-such-tty"), std::string::npos);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos);
    // /dev/null can be opened, so this failure must come from the check that the device is a
    // terminal.
    auto not_tty = serial_port_provider().open("/dev/null", {});
    EXPECT_FALSE(not_tty);
    EXPECT_NE(not_tty.error.find("not a serial port"), std::string::npos);
}

TEST(SerialPortTest, ListsKnownUartsAndUsbAdapters) {
    test::TempDir dir;
    // ttyS1 is a legacy node with no chip behind it (type 0); tty1 is a console, no UART;
    // ttyAMA0 is a UART of another driver whose type is known.
    for (const auto& [name, type] : std::map<std::string, std::string>{
             {"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyUSB0", ""}, {"ttyACM3", ""}, {"tty1", ""}, {"ttyAMA0", "91"}}) {
        std::filesystem::create_directories(dir / name);
        // An empty type means that no type file is written. ttyUSB0, ttyACM3 and tty1 all lack
        // one, yet only tty1 must be left out, so the name has to decide there.
        if (!type.empty()) dir.write(name + "/type", type + "\n");
    }
    TermiosSerialProvider provider(dir.path());
    // The result is sorted by bytes, not in the order of the folder: "ttyAC" comes before "ttyAM",
    // then "ttyS" and "ttyU".
    EXPECT_EQ(provider.list_ports(), (std::vector<std::string>{"/dev/ttyACM3", "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyUSB0"}));
    EXPECT_TRUE(TermiosSerialProvider(dir / "absent").list_ports().empty());
}

} // namespace
} // namespace varnok
