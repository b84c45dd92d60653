// The simulated demonstration board seen through the platform's USB interface: commands,
// capture at the target's rate, echo, line-setting mismatch, overrun, unplugging, presets.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim/demoboard/simulator.h"

namespace varnok::sim::demoboard {
namespace {

using namespace std::chrono_literals;

// The board on the rig's virtual clock (unless `real_time`): the characters a test sees do
// not depend on how fast the machine is.
struct Rig {
    // The board receives the address of the clock, and the bus that of the board, so the members
    // must keep their order. It also destroys the device before the board it refers to.
    explicit Rig(DemoBoardConfig config = {}, bool real_time = false)
        : board(on_clock(config, real_time ? nullptr : &clock)), bus(&board) {
        auto opened = bus.open(kVendorId, kProductId, 0);
        EXPECT_TRUE(opened) << opened.error;
        device = std::move(opened.device);
        EXPECT_EQ(device->set_interface(kCaptureInterface, 0), UsbStatus::ok);
    }
    // Pads the command with zeros to a full transfer, the way the host's fixed-size writes reach
    // the board.
    UsbTransfer command(std::initializer_list<std::uint8_t> bytes) {
        std::array<std::uint8_t, kTransferSize> t{};
        std::copy(bytes.begin(), bytes.end(), t.begin());
        return device->bulk_write(kPipeOut, t, 1000ms);
    }
    static DemoBoardConfig on_clock(DemoBoardConfig config, Clock* clock) {
        config.clock = clock;
        return config;
    }
    // Characters of the capture for `time` on the board's clock.
    std::string capture(std::chrono::milliseconds time, std::uint8_t* status = nullptr) {
        // Meant for a rig on the virtual clock, because the board's own sleeps are what move that
        // clock to the end time. A read that times out still advances it by 20 ms, so the loop
        // also ends when nothing is sent.
        std::string out;
        const auto end = clock.now() + time;
        while (clock.now() < end) {
            std::array<std::uint8_t, kTransferSize> in{};
            const UsbTransfer r = device->bulk_read(kPipeIn, in, 20ms);
            if (r.status != UsbStatus::ok) continue;
            // Two header bytes and at least one character: the board reports a time-out instead of
            // an empty capture transfer.
            EXPECT_GE(r.transferred, 3u);
            EXPECT_EQ(in[1], r.transferred);
            if (status) *status |= in[0];
            out.append(reinterpret_cast<const char*>(in.data() + 2), r.transferred - 2);
        }
        return out;
    }
    VirtualClock clock;
    DemoBoard board;
    SimDemoUsbProvider bus;
    std::unique_ptr<UsbBulkDevice> device;
};

TEST(DemoBoard, ListsOneCaptureFunctionAndRefusesOtherInterfaces) {
    DemoBoard board;
    SimDemoUsbProvider bus(&board);
    EXPECT_EQ(bus.enumerate(kVendorId, kProductId).size(), 1u);
    EXPECT_EQ(bus.enumerate(kVendorId, 0).size(), 1u);
    // Another product of the same vendor must not match, while product 0 above does.
    EXPECT_TRUE(bus.enumerate(kVendorId, 0x0503).empty());
    EXPECT_TRUE(SimDemoUsbProvider(nullptr).enumerate(kVendorId, kProductId).empty());
    auto device = bus.open(kVendorId, kProductId, 0).device;
    ASSERT_TRUE(device);
    std::array<std::uint8_t, kTransferSize> t{0xAA, 0x02};
    // The device is open and the command is valid; only the missing claim makes the write fail.
    EXPECT_EQ(device->bulk_write(kPipeOut, t, 100ms).status, UsbStatus::io_error) << "not claimed yet";
    EXPECT_EQ(device->set_interface(0, 0), UsbStatus::io_error);
    EXPECT_EQ(device->set_interface(kCaptureInterface, 0), UsbStatus::ok);
    EXPECT_EQ(device->clear_halt(kPipeOut), UsbStatus::ok);
    EXPECT_EQ(device->clear_halt(kPipeIn), UsbStatus::ok);
    // There is a single board, so index 1 is past the end of the list.
    EXPECT_FALSE(bus.open(kVendorId, kProductId, 1));
}

TEST(DemoBoard, AnswersTheVersionQueryWithItsFirmware) {
    for (std::uint8_t version : {0xA3, 0xA2}) {
        Rig rig({.firmware = version});
        // No set-line comes first: a version reply does not depend on a running capture.
        rig.command({0xAA, 0x02});
        std::array<std::uint8_t, kTransferSize> in{};
        const UsbTransfer r = rig.device->bulk_read(kPipeIn, in, 200ms);
        ASSERT_EQ(r.status, UsbStatus::ok);
        EXPECT_EQ(in[0], version);
        EXPECT_EQ(rig.board.command_log(), std::vector<std::string>{"version"});
    }
}

TEST(DemoBoard, CapturesTheProgramsLinesAtTheTargetRate) {
    Rig rig({.program = DemoProgram::counter});
    rig.command({0xAA, 0x05, 0x00, 0x00, 16, 0x00});  // 117,187 baud: within 3 % of 115,200
    EXPECT_TRUE(rig.board.capturing());
    std::uint8_t status = 0;
    const std::string got = rig.capture(300ms, &status);
    EXPECT_EQ(status, 0);
    // 11,520 characters a second: 3,456 in 300 ms, give or take the last transfer.
    EXPECT_GE(got.size(), 3456u - 62u);
    EXPECT_LE(got.size(), 3456u + 62u);
    std::string expected;
    for (std::uint64_t k = 0; expected.size() < got.size(); ++k) expected += program_line(DemoProgram::counter, k);
    EXPECT_EQ(got, expected.substr(0, got.size()));

    rig.command({0xAA, 0x03});
    EXPECT_FALSE(rig.board.capturing());
    // Each read now runs to its time-out, so this also shows that capture returns when there is no
    // data.
    EXPECT_TRUE(rig.capture(100ms).empty());
    EXPECT_EQ(rig.board.command_log(), (std::vector<std::string>{"set-line 16 0", "end-capture"}));
}

TEST(DemoBoard, EchoesASentCharacterAfterTheCurrentLine) {
    Rig rig({.program = DemoProgram::counter});
    rig.command({0xAA, 0x05, 0x00, 0x00, 16, 0x00});
    // About 345 characters, which is 16 whole lines of 21 and part of the next, so the echo has a
    // line to wait for.
    std::string got = rig.capture(30ms);
    ASSERT_FALSE(got.empty());
    rig.command({0xAA, 0x04, 0x01, 'x'});
    got += rig.capture(100ms);
    EXPECT_EQ(rig.board.target_received(), "x");
    // The counter prints only upper-case hex digits, commas and line ends, so a lower-case x can
    // come from nothing but the echo.
    const auto x = got.find('x');
    ASSERT_NE(x, std::string::npos) << got;
    ASSERT_GT(x, 0u);
    EXPECT_EQ(got[x - 1], '\n') << "the echo comes between lines";
}

TEST(DemoBoard, WrongLineSettingsGiveNoiseWithAFramingError) {
    Rig rig({.program = DemoProgram::counter});
    rig.command({0xAA, 0x05, 0x00, 0x00, 195, 0x00});  // 9,615 baud against 115,200
    std::uint8_t status = 0;
    const std::string got = rig.capture(100ms, &status);
    EXPECT_EQ(status & 0x02, 0x02);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got.find("0000,0000"), std::string::npos);
}

TEST(DemoBoard, AReaderFarBehindLosesTheOldestCharacters) {
    Rig rig({.program = DemoProgram::counter});
    rig.command({0xAA, 0x05, 0x00, 0x00, 16, 0x00});
    // Moving the clock without reading lets the backlog build up. The next read handles the whole
    // loss at once, so a single overrun is counted.
    rig.clock.advance(300ms);  // 3,456 characters, more than the board keeps
    std::array<std::uint8_t, kTransferSize> in{};
    ASSERT_EQ(rig.device->bulk_read(kPipeIn, in, 100ms).status, UsbStatus::ok);
    EXPECT_EQ(in[0] & 0x01, 0x01);
    EXPECT_EQ(rig.board.overruns(), 1u);
}

TEST(DemoBoard, UnpluggingEndsEveryTransferAndABlockedRead) {
    // Real time is needed here: on the virtual clock the read would sleep straight to its
    // deadline, leaving no wait for the other thread to interrupt.
    Rig rig({.program = DemoProgram::silent}, true);
    rig.command({0xAA, 0x05, 0x00, 0x00, 16, 0x00});
    // Unplugged while the read waits: it ends then, not at its time-out (which only a hang
    // reaches).
    std::thread unplug([&] {
        // The count rises under the board's lock, which the waiting read gives up only inside its
        // wait, so seeing 1 means the read is really blocked. The loop gives up after about 60 s,
        // well before the read's 120 s time-out.
        for (int i = 0; i < 60000 && rig.board.reads_waiting() == 0; ++i) std::this_thread::sleep_for(1ms);
        rig.board.unplug();
    });
    std::array<std::uint8_t, kTransferSize> in{};
    EXPECT_EQ(rig.device->bulk_read(kPipeIn, in, 120000ms).status, UsbStatus::no_device);
    unplug.join();
    EXPECT_TRUE(rig.device->detached());
    EXPECT_EQ(rig.command({0xAA, 0x02}).status, UsbStatus::no_device);
    EXPECT_TRUE(rig.bus.enumerate(kVendorId, kProductId).empty());
    // Plugging in again starts a new generation, so the board is listed while the old device still
    // carries the earlier number.
    rig.board.plug();
    EXPECT_TRUE(rig.device->detached()) << "a device opened before stays gone";
    EXPECT_EQ(rig.bus.enumerate(kVendorId, kProductId).size(), 1u);
}

TEST(DemoBoard, PresetsAndSettingsFiles) {
    std::string error;
    EXPECT_EQ(demoboard_config("demoboard", &error)->firmware, 0xA3);
    EXPECT_EQ(demoboard_config("demoboard-old", &error)->firmware, 0xA2);
    EXPECT_EQ(demoboard_config("demoboard-accel", &error)->program, DemoProgram::accelerometer);
    // Neither a preset nor an existing file, so the result is empty without an error.
    EXPECT_FALSE(demoboard_config("hcs08", &error));
    EXPECT_TRUE(error.empty()) << "not a board value: no error of ours";

    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("demoboard_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "board.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. data_bits is left out and takes its default.
    std::ofstream(file) << "[demoboard]\nfirmware=0x93\nprogram=bars\nbaud=9600\nparity=E\nplugged=0\n";
    const auto config = demoboard_config(file.string(), &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->firmware, 0x93);
    EXPECT_EQ(config->program, DemoProgram::bars);
    EXPECT_EQ(config->target_baud, 9600u);
    EXPECT_EQ(config->target_parity, 'E');
    EXPECT_FALSE(config->plugged);
    // Opening the stream again empties the file, so none of the earlier settings remain.
    std::ofstream(file) << "[demoboard]\nprogram=fireworks\n";
    EXPECT_FALSE(demoboard_config(file.string(), &error));
    EXPECT_NE(error.find("program=fireworks"), std::string::npos) << error;
    std::ofstream(file) << "[target]\nprofile=flat60k\n";
    EXPECT_FALSE(demoboard_config(file.string(), &error));
    EXPECT_TRUE(error.empty()) << "a file for other simulators";
    std::filesystem::remove_all(dir);
}

TEST(DemoBoard, InstalledBoardReplacesTheMachinesUsbDevices) {
    {
        // The inner scope ends before the second simulator is installed, because the destructor
        // resets the platform's provider and would otherwise remove the newer one.
        DemoBoardSimulator sim(DemoBoardConfig{});
        sim.install();
        EXPECT_EQ(&usb_bulk_provider(), &sim.provider());
        EXPECT_EQ(usb_bulk_provider().enumerate(kVendorId, kProductId).size(), 1u);
    }
    DemoBoardSimulator empty(std::nullopt);
    empty.install();
    // An empty bus still replaces the platform's provider, so the result does not depend on what
    // is attached to the machine.
    EXPECT_TRUE(usb_bulk_provider().enumerate(kVendorId, 0).empty());
}

}  // namespace
}  // namespace varnok::sim::demoboard
