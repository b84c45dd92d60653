// The demonstration board's USB serial port against the simulated board: divisors and flags,
// the open sequence with its version check, capture, a sent character, odd transfers, the
// firmware update through the update library, closing while a read waits, and a board that
// goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "grapher/demo_serial.h"
#include "platform/dynamic_library.h"
#include "sim/demoboard/demo_board.h"
#include "test_support.h"

namespace varnok::grapher {
namespace {

using namespace std::chrono_literals;
namespace demo = sim::demoboard;

struct Rig {
    explicit Rig(demo::DemoBoardConfig config = {}, std::string firmware_library = "/nonexistent/libPravoline.so")
        : board(config), bus(&board), driver([this](std::string&) -> UsbBulkProvider* { return &bus; }),
          usb(driver, system_clock()), binder([this](std::string_view text) { prompts.error(text); }), port(usb, binder, prompts, std::move(firmware_library)) {
        usb.set_attempt_pause(5ms);
        port.start();
    }
    // Bytes from the ring until `want` arrived or the time is up (the default bound is only
    // reached by a hang).
    std::string receive(std::size_t want, std::chrono::milliseconds timeout = 60000ms) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (out.size() < want && std::chrono::steady_clock::now() < end) {
            std::uint8_t c = 0;
            if (port.rx_get(c)) out.push_back(static_cast<char>(c));
            else std::this_thread::sleep_for(1ms);
        }
        return out;
    }
    demo::DemoBoard board;
    demo::SimDemoUsbProvider bus;
    UsbDriverLibrary driver;
    UsbCableAccess usb;
    test::RecordingPrompts prompts;
    TargetLibraryBinder binder;
    DemoSerialPort port;
};

std::string counter_stream(std::size_t n) {
    std::string s;
    for (std::uint64_t k = 0; s.size() < n; ++k) s += demo::program_line(demo::DemoProgram::counter, k);
    return s.substr(0, n);
}

TEST(DemoSerial, BaudDivisorsOnTheBoardsClock) {
    const std::pair<std::uint32_t, std::uint16_t> table[] = {
        {115200, 16}, {57600, 33}, {38400, 49}, {19200, 98}, {9600, 195}, {4800, 391}, {2400, 781}, {1200, 1562},
        // Out of the list's range: never a division by zero, never past 16 bits.
        {0, 0xFFFF}, {3'000'000, 1}, {1, 0xFFFE}};
    for (const auto& [baud, divisor] : table) EXPECT_EQ(DemoSerialPort::baud_divisor(baud), divisor) << baud;
}

TEST(DemoSerial, LineFlags) {
    EXPECT_EQ(DemoSerialPort::line_flags('N', 8), 0);
    EXPECT_EQ(DemoSerialPort::line_flags('E', 8), 2);
    EXPECT_EQ(DemoSerialPort::line_flags('O', 8), 3);
    EXPECT_EQ(DemoSerialPort::line_flags('e', 8), 0) << "the letter is not upper-cased";
    EXPECT_EQ(DemoSerialPort::line_flags('M', 8), 0);
    EXPECT_EQ(DemoSerialPort::line_flags('E', 9), 0x12);
}

TEST(DemoSerial, OpenChecksTheVersionThenCapturesUntilClosed) {
    // A board that keeps a minute of characters: a busy machine's pauses lose none.
    Rig rig({.program = demo::DemoProgram::counter, .fifo_size = 700'000});
    ASSERT_TRUE(rig.port.open(115200, 'N', 8));
    EXPECT_TRUE(rig.port.is_open());
    EXPECT_TRUE(rig.port.capturing());
    EXPECT_TRUE(rig.board.capturing());
    EXPECT_TRUE(rig.prompts.shown.empty());
    // Every character in order, nothing lost or doubled.
    const std::string got = rig.receive(2000);
    EXPECT_EQ(got, counter_stream(2000));
    rig.port.close();
    EXPECT_FALSE(rig.port.is_open());
    EXPECT_FALSE(rig.board.capturing());
    EXPECT_EQ(rig.board.command_log(),
              (std::vector<std::string>{"set-line 16 0", "end-capture", "version", "set-line 16 0", "end-capture"}));
    // Closed: a typed character goes nowhere.
    rig.port.write_char('z');
    EXPECT_TRUE(rig.board.target_received().empty());
}

TEST(DemoSerial, ASentCharacterReachesTheTargetAndComesBack) {
    Rig rig({.program = demo::DemoProgram::counter});
    ASSERT_TRUE(rig.port.open(115200, 'N', 8));
    rig.receive(100);
    rig.port.write_char('x');
    EXPECT_EQ(rig.board.target_received(), "x");
    // Whatever was already on its way comes first; the echo follows within a line.
    std::string got;
    for (int k = 0; k < 1200 && got.find('x') == std::string::npos; ++k) got += rig.receive(100, 50ms);
    EXPECT_NE(got.find('x'), std::string::npos) << got;
}

TEST(DemoSerial, OddTransfersCarryOnlyTheCharactersThatArrived) {
    Rig rig({.program = demo::DemoProgram::silent});
    ASSERT_TRUE(rig.port.open(115200, 'N', 8));
    rig.board.inject_transfer({0x00, 0x02, 'a', 'b'});      // length 2: nothing
    rig.board.inject_transfer({0x00, 0x01});                // length 1: nothing
    rig.board.inject_transfer({0x0F, 0x05, 'o', 'k', '!'});  // an error status is not acted on
    rig.board.inject_transfer({0x00, 0x40, 'h', 'i'});      // claims 64, brings 4
    rig.board.inject_transfer({0x00});                      // a single byte
    EXPECT_EQ(rig.receive(5), "ok!hi");
    EXPECT_EQ(rig.receive(1, 100ms), "");
}

TEST(DemoSerial, ClosingWhileTheCaptureWaitsEndsItAtOnce) {
    Rig rig({.program = demo::DemoProgram::silent});
    ASSERT_TRUE(rig.port.open(115200, 'N', 8));
    // The capture thread waits in its 30-second read.
    for (int i = 0; i < 60000 && rig.usb.reads_in_progress() != 1; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(rig.usb.reads_in_progress(), 1u);
    const unsigned halted = rig.usb.reads_halted();
    rig.port.close();
    // The close cut the read short instead of waiting it out.
    EXPECT_EQ(rig.usb.reads_halted(), halted + 1);
    EXPECT_FALSE(rig.port.capturing());
}

TEST(DemoSerial, OpenAndCloseAgainAndAgainWhileDataFlow) {
    Rig rig({.program = demo::DemoProgram::counter});
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(rig.port.open(115200, 'N', 8));
        EXPECT_EQ(rig.receive(50).size(), 50u);
        if (k % 2) {
            ASSERT_TRUE(rig.port.open(115200, 'N', 8)) << "an open port opens again";
        }
        rig.port.close();
        EXPECT_FALSE(rig.port.capturing());
        EXPECT_FALSE(rig.board.capturing());
    }
    EXPECT_EQ(rig.board.command_log().back(), "end-capture");
}

TEST(DemoSerial, OldFirmwareWithoutTheUpdateLibraryAsksTheUserAndOpensAnyway) {
    for (std::uint8_t version : {0xA2, 0x93, 0xB3}) {
        SCOPED_TRACE(static_cast<int>(version));
        Rig rig({.firmware = version});
        EXPECT_TRUE(rig.port.open(115200, 'N', 8));
        ASSERT_EQ(rig.prompts.shown.size(), 3u);
        EXPECT_EQ(rig.prompts.shown[0].rfind("error: DLL Load Warning : /nonexistent/libPravoline.so not loaded(2).", 0), 0u);
        EXPECT_EQ(rig.prompts.shown[1], "information: " + std::string(kFirmwareNeedsUpdate));
        EXPECT_EQ(rig.prompts.shown[2], rig.prompts.shown[0]);
        EXPECT_EQ(rig.board.command_log(), (std::vector<std::string>{"set-line 16 0", "end-capture", "version", "set-line 16 0"}));
        EXPECT_TRUE(rig.usb.library_loaded()) << "the USB driver is taken back after the attempt";
    }
}

TEST(DemoSerial, OldFirmwareIsUpdatedThroughTheDemoPortOfTheUpdateLibrary) {
    // Kept loaded here, so its record survives the port unloading it.
    DynamicLibrary fake;
    ASSERT_TRUE(fake.open(FAKE_TARGET_FULL)) << fake.last_error();
    fake.function<void (*)(const char*)>("fake_setup")("USB-ML-12 REF|USB DEMO FAIL|VNK USB DEMO board");
    Rig rig({.firmware = 0xA2}, FAKE_TARGET_FULL);
    EXPECT_TRUE(rig.port.open(57600, 'E', 8));
    EXPECT_EQ(std::string(fake.function<const char* (*)()>("fake_log")()),
              "reenumerate;count 3;open 3 2;open 3 3;reset;close;");
    EXPECT_TRUE(rig.prompts.shown.empty()) << "no box when the update went through";
    EXPECT_FALSE(rig.binder.loaded());
    EXPECT_TRUE(rig.usb.library_loaded());
    EXPECT_EQ(rig.board.command_log().back(), "set-line 33 2");
}

TEST(DemoSerial, NoBoardTriesTheUpdateQuietlyAndFails) {
    Rig rig({.plugged = false});
    EXPECT_FALSE(rig.port.open(115200, 'N', 8));
    EXPECT_FALSE(rig.port.is_open());
    EXPECT_TRUE(rig.prompts.shown.empty());

    DynamicLibrary fake;
    ASSERT_TRUE(fake.open(FAKE_TARGET_FULL));
    fake.function<void (*)(const char*)>("fake_setup")("VNK USB DEMO board");
    Rig with_library({.plugged = false}, FAKE_TARGET_FULL);
    EXPECT_FALSE(with_library.port.open(115200, 'N', 8)) << "still no board after the update";
    EXPECT_EQ(with_library.prompts.shown, std::vector<std::string>{"information: " + std::string(kReplugBoard)});
}

TEST(DemoSerial, ABoardThatGoesAwayMidCaptureIsNoticedAndClosesCleanly) {
    Rig rig({.program = demo::DemoProgram::counter});
    ASSERT_TRUE(rig.port.open(115200, 'N', 8));
    rig.receive(200);
    rig.board.unplug();
    const auto end = std::chrono::steady_clock::now() + 60s;  // only a hang reaches it
    while (!rig.port.device_lost() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(rig.port.device_lost());
    // The capture thread keeps trying without spinning; the port still closes at once.
    const auto transfers = rig.port.transfers_received();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.port.transfers_received(), transfers);
    rig.port.close();
    EXPECT_FALSE(rig.port.capturing());
    rig.port.write_char('x');  // nothing to write to: no crash, no wait
}

TEST(DemoSerial, RingDropsBytesWhenFullAndKeepsOrder) {
    RxRing ring(4);
    EXPECT_TRUE(ring.put('a'));
    EXPECT_TRUE(ring.put('b'));
    EXPECT_TRUE(ring.put('c'));
    EXPECT_FALSE(ring.put('d')) << "size - 1 bytes wait at most";
    std::uint8_t c = 0;
    ASSERT_TRUE(ring.get(c));
    EXPECT_EQ(c, 'a');
    EXPECT_TRUE(ring.put('e'));
    std::string rest;
    while (ring.get(c)) rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, "bce");
    EXPECT_EQ(RxRing().size(), 3'000'000u);
}

TEST(DemoSerial, RingBetweenTwoThreadsLosesNothing) {
    RxRing ring(1000);
    constexpr int kBytes = 2'000'000;
    std::thread producer([&] {
        for (int i = 0; i < kBytes; ++i)
            while (!ring.put(static_cast<std::uint8_t>(i * 7))) std::this_thread::yield();
    });
    int bad = 0;
    for (int i = 0; i < kBytes; ++i) {
        std::uint8_t c = 0;
        while (!ring.get(c)) std::this_thread::yield();
        bad += c != static_cast<std::uint8_t>(i * 7);
    }
    producer.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace varnok::grapher
