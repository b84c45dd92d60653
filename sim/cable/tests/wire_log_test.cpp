// The wire log: what the host sends to and reads from the simulated devices it opened through
// the recording factories, one line per frame, and nothing for a device opened past them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/simulator.h"

namespace varnok::sim::cable {
namespace {

// Gives each test its own log file and a virtual clock that outlives the simulator built in the
// test body. The process number and test name in the path keep parallel runs apart. SetUp()
// removes a file left by an earlier run, and lines() reads back what the log has written so far.
class WireLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("varnok_wire_log_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // A file that does not exist gives an empty vector, just as an empty file does.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // Two upper-case digits, high half first: 0xA5 gives "A5".
    static std::string hex(std::uint8_t b) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        return {kDigits[b >> 4], kDigits[b & 15]};
    }

    std::filesystem::path path_;
    VirtualClock clock_;
};

TEST_F(WireLogTest, RecordsFramesBothWaysAndSettings) {
    std::string error;
    auto config = simulator_config("hcs08", &error);
    ASSERT_TRUE(config) << error;
    Simulator sim(*config, clock_);
    // The log is set before devices() hands out the factories, so everything opened below goes
    // through recording.
    sim.record_wire_traffic(std::make_shared<WireLog>(path_.string()));
    const DeviceProviders devices = sim.devices();

    auto usb = devices.ftdi->open_by_index(0);
    ASSERT_TRUE(usb) << usb.error;
    usb.device->purge(true, true);
    // One framed cable command: read the cable's word at 0x4058 (its version).
    const std::uint8_t packet[] = {0xAA, 0x55, 0x00, 0x03, 0x01, 0x40, 0x58};
    usb.device->write(packet);
    std::uint8_t reply[3] = {};
    ASSERT_EQ(usb.device->read(reply).count, 3u);
    // Only the status byte is fixed here; the two version bytes go into the expected line as they
    // were read.
    ASSERT_EQ(reply[0], 0xEE);

    auto port = devices.port_io->open(0x378);
    ASSERT_TRUE(port) << port.error;
    port.device->write_control(7);
    // Kept because the logged value must equal what the host got, whatever the port returned.
    const std::uint8_t status = port.device->read_status();

    // The number before the data on the lpt lines is the register offset from the base address: 2
    // for control, 1 for status. The simulator is still alive at this point, so each line must
    // already have reached the file.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "ftdi VNK3SIM0001 = purge 11",
                           "ftdi VNK3SIM0001 > AA 55 00 03 01 40 58",
                           "ftdi VNK3SIM0001 < EE " + hex(reply[1]) + " " + hex(reply[2]),
                           "lpt 0378 > 02 07",
                           "lpt 0378 < 01 " + hex(status),
                       }));
}

TEST_F(WireLogTest, NothingWithoutALogAndAfterItIsTakenAway) {
    std::string error;
    auto config = simulator_config("hcs08", &error);
    ASSERT_TRUE(config) << error;
    Simulator sim(*config, clock_);
    sim.record_wire_traffic(std::make_shared<WireLog>(path_.string()));
    // Passing null takes the log away before any device is opened, so the control write below must
    // leave no line.
    sim.record_wire_traffic(nullptr);
    auto port = sim.devices().port_io->open(0x378);
    ASSERT_TRUE(port) << port.error;
    port.device->write_control(7);
    EXPECT_TRUE(lines().empty());
}

} // namespace
} // namespace varnok::sim::cable
