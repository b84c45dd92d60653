#pragma once
// The demonstration board's serial-capture function as a serial port: open with line
// settings, send one character, receive characters into a ring, close. A board whose
// interface firmware is too old, or that cannot be opened, is brought up to date through
// the firmware-update library and opened again.
//
// Wire format: every command is one 64-byte transfer on OUT pipe 1 beginning with 0xAA:
//   AA 05 00 d_hi d_lo flags   set the line (divisor of 1,875,000 Hz; flags E 2, O 3, +0x10 for 9 bits)
//   AA 03                      end of capture
//   AA 02                      version query, answered by one IN transfer whose byte 0 is the version
//   AA 04 01 ch                send ch on the board's serial line
// Data come as IN transfers on pipe 0x83: status, length L (with these two bytes), characters.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "grapher/rx_ring.h"
#include "grapher/usb_cable.h"
#include "grapher/user_prompts.h"
#include "libraries/client/target_library.h"

namespace varnok::grapher {

inline constexpr std::uint32_t kBoardSerialClock = 30'000'000 / 16;
inline constexpr std::uint8_t kOldestGoodFirmware = 0xA3;

namespace demo_command {
inline constexpr std::uint8_t kLead = 0xAA;
inline constexpr std::uint8_t kEndCapture = 0x03;
inline constexpr std::uint8_t kVersion = 0x02;
inline constexpr std::uint8_t kSendChar = 0x04;
inline constexpr std::uint8_t kSetLine = 0x05;
}  // namespace demo_command

// The firmware-update library, looked for in the program's own folder.
inline constexpr std::string_view kFirmwareLibraryFile = "libPravoline.so";

// Texts of the two boxes the firmware update shows.
inline constexpr std::string_view kFirmwareNeedsUpdate =
    "The firmware of the DEMO board needs to be updated. Please close any open debugger/programmer "
    "application currently connected to the DEMO board.";
inline constexpr std::string_view kReplugBoard = "Please Unplug and Re-Plug the DEMO Board USB connection ";

class DemoSerialPort {
public:
    // `firmware_library`: the firmware-update library's file, with its folder.
    DemoSerialPort(UsbCableAccess& usb, TargetLibraryBinder& binder, UserPrompts& prompts, std::string firmware_library);
    ~DemoSerialPort();
    DemoSerialPort(const DemoSerialPort&) = delete;
    DemoSerialPort& operator=(const DemoSerialPort&) = delete;

    // `demo_serial_start`, `demo_serial_stop`: take and release the USB driver.
    void start();
    void stop();
    // `demo_serial_open`.
    bool open(std::uint32_t baud, char parity, int data_bits);
    // `demo_serial_close`.
    void close();
    // `demo_serial_write_char`: sent only while open.
    void write_char(std::uint8_t ch);
    // `demo_rx_get`.
    bool rx_get(std::uint8_t& ch) { return ring_.get(ch); }
    // `update_demo_board_firmware`.
    bool update_firmware(bool ask_replug);

    bool is_open() const { return open_; }
    // The board went away while the port was open.
    bool device_lost() const { return open_ && usb_.detached(); }
    bool capturing() const { return capture_.joinable(); }

    // `demo_baud_divisor`.
    static std::uint16_t baud_divisor(std::uint32_t baud);
    // The flags byte of the set-line command.
    static std::uint8_t line_flags(char parity, int data_bits);

    std::uint64_t transfers_received() const { return transfers_.load(std::memory_order_relaxed); }
    std::uint64_t bytes_dropped() const { return dropped_.load(std::memory_order_relaxed); }
    const RxRing& ring() const { return ring_; }

    // Most IN transfers read while pending input is thrown away at open (a board that keeps
    // sending must not hold the open for ever).
    static constexpr int kDrainLimit = 1000;
    static constexpr auto kReplyTimeout = std::chrono::milliseconds(200);
    static constexpr auto kCaptureReadTimeout = std::chrono::milliseconds(30'000);

private:
    bool send_set_line();
    bool send_end_capture();
    bool version_ok();
    void capture_start();
    void capture_stop();
    void capture_thread();

    UsbCableAccess& usb_;
    TargetLibraryBinder& binder_;
    UserPrompts& prompts_;
    std::string firmware_library_;
    RxRing ring_;
    bool open_ = false;
    std::uint16_t divisor_ = 0;
    std::uint8_t flags_ = 0;
    std::thread capture_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> transfers_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace varnok::grapher
