/*
 * Drives the demo board's serial capture over its USB cable and falls back to a firmware update
 * when the board cannot be opened or reports an unsuitable version. Opening computes the line
 * settings, takes the device, checks the version and resends the settings; only when that last
 * write succeeds does the capture thread start. That thread alone fills the ring, while commands
 * go out from the caller's thread. Closing ends the thread before the device is given up, and an
 * update hands the USB driver over for its duration.
 */
#include "grapher/demo_serial.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace varnok::grapher {

namespace {

// A read that fails at once (the board is gone) must not turn the capture loop into a spin.
constexpr auto kFailedReadPause = std::chrono::milliseconds(10);

// The divisor must not be 0. Both rates are widened to signed 64 bits, so a rate below the request
// does not wrap.
std::int64_t rate_error(std::uint32_t baud, std::uint32_t divisor) {
    return std::llabs(static_cast<std::int64_t>(baud) - static_cast<std::int64_t>(kBoardSerialClock / divisor));
}

}  // namespace

DemoSerialPort::DemoSerialPort(UsbCableAccess& usb, TargetLibraryBinder& binder, UserPrompts& prompts,
                               std::string firmware_library)
    : usb_(usb), binder_(binder), prompts_(prompts), firmware_library_(std::move(firmware_library)) {}

// Joins the capture thread; destroying a std::thread that is still joinable would end the program.
DemoSerialPort::~DemoSerialPort() { close(); }

std::uint16_t DemoSerialPort::baud_divisor(std::uint32_t baud) {
    if (baud == 0) return 0xFFFF;
    // Rates above the board's clock still get the fastest divisor rather than a division by 0.
    const std::uint32_t d = std::clamp<std::uint32_t>(kBoardSerialClock / baud, 1, 0xFFFE);
    const std::int64_t e_low = d > 1 ? rate_error(baud, d - 1) : 1'000'000;
    const std::int64_t e_mid = rate_error(baud, d);
    std::int64_t e_high = rate_error(baud, d + 1);
    // A slower neighbour's error counts half when it is under 3.5 %, which favours running
    // slightly slow. For 57600, divisor 32 errs by 993 and 33 by 782, halved to 391, so 33 wins.
    // For 115200, divisor 17 errs by 4906 (4.3 %), stays unhalved, and 16 wins with 1987.
    if (static_cast<double>(e_high) / baud < 0.035) e_high /= 2;
    const std::int64_t m = std::min({e_low, e_mid, e_high});
    if (m == e_mid) return static_cast<std::uint16_t>(d);
    // Divisor 0 (asked for by rates far above the board's clock) would stop its serial line.
    if (m == e_low) return static_cast<std::uint16_t>(std::max<std::uint32_t>(d - 1, 1));
    // The clamp to 0xFFFE keeps this sum within 16 bits.
    return static_cast<std::uint16_t>(d + 1);
}

std::uint8_t DemoSerialPort::line_flags(char parity, int data_bits) {
    std::uint8_t flags = parity == 'E' ? 2 : parity == 'O' ? 3 : 0;
    if (data_bits == 9) flags += 0x10;
    return flags;
}

void DemoSerialPort::start() { usb_.library_start(); }

void DemoSerialPort::stop() {
    // The capture thread and the device still use the driver, so they go first.
    close();
    usb_.library_stop();
}

bool DemoSerialPort::send_set_line() {
    const std::array<std::uint8_t, 6> cmd{demo_command::kLead, demo_command::kSetLine, 0x00,
                                          static_cast<std::uint8_t>(divisor_ >> 8), static_cast<std::uint8_t>(divisor_),
                                          flags_};
    return usb_.pipe_write(cmd);
}

bool DemoSerialPort::send_end_capture() {
    const std::array<std::uint8_t, 2> cmd{demo_command::kLead, demo_command::kEndCapture};
    return usb_.pipe_write(cmd);
}

bool DemoSerialPort::version_ok() {
    std::array<std::uint8_t, kTransferSize> buffer{};
    // Input still queued would be taken for the version reply, so it is read away until a read
    // fails or times out.
    for (int k = 0; k < kDrainLimit; ++k)
        if (!usb_.pipe_read(buffer, kReplyTimeout).ok()) break;
    const std::array<std::uint8_t, 2> query{demo_command::kLead, demo_command::kVersion};
    if (!usb_.pipe_write(query)) return false;
    const PipeRead reply = usb_.pipe_read(buffer, kReplyTimeout);
    if (!reply.ok() || reply.count == 0) return false;
    const std::uint8_t v = buffer[0];
    // Accepts 0xA3 to 0xAF; 0xA2 and 0xB0 both count as unsuitable.
    return (v >> 4) == 0xA && (v & 0x0F) >= 3;
}

bool DemoSerialPort::open(std::uint32_t baud, char parity, int data_bits) {
    flags_ = line_flags(parity, data_bits);
    divisor_ = baud_divisor(baud);
    // Starting a second capture over a joinable thread would end the program, so an open port is
    // closed first.
    if (capturing()) close();
    bool result = false;
    if (usb_.device_open(kCaptureSerial)) {
        send_set_line();
        send_end_capture();
        if (!version_ok()) {
            usb_.device_close();
            open_ = false;
            if (!update_firmware(false)) {
                prompts_.information(kFirmwareNeedsUpdate);
                update_firmware(false);
            }
            usb_.device_open(kCaptureSerial);
        }
    } else {
        close();
        if (!(update_firmware(true) && usb_.device_open(kCaptureSerial))) {
            open_ = false;
            return false;
        }
    }
    if (send_set_line()) {
        capture_start();
        result = true;
    }
    open_ = result;
    return result;
}

void DemoSerialPort::close() {
    // The end-capture command waits until the thread is joined, and needs the device still held.
    capture_stop();
    if (open_) send_end_capture();
    usb_.device_close();
    open_ = false;
}

void DemoSerialPort::write_char(std::uint8_t ch) {
    if (!open_) return;
    const std::array<std::uint8_t, 4> cmd{demo_command::kLead, demo_command::kSendChar, 0x01, ch};
    usb_.pipe_write(cmd);
}

void DemoSerialPort::capture_start() {
    // Both the stop flag and the halt from an earlier stop are cleared before the thread exists,
    // or its loop or reads could end at once.
    stop_.store(false, std::memory_order_release);
    usb_.resume_transfers();
    capture_ = std::thread([this] { capture_thread(); });
}

void DemoSerialPort::capture_stop() {
    if (!capture_.joinable()) return;
    // Stop flag, then halt the pending read, then wait: the thread ends at once.
    stop_.store(true, std::memory_order_release);
    usb_.halt_transfer();
    capture_.join();
}

void DemoSerialPort::capture_thread() {
    std::array<std::uint8_t, kTransferSize> buffer{};
    while (!stop_.load(std::memory_order_acquire)) {
        const PipeRead r = usb_.pipe_read(buffer, kCaptureReadTimeout);
        if (!r.ok()) {
            if (!r.halted && r.status != UsbStatus::timeout) std::this_thread::sleep_for(kFailedReadPause);
            continue;
        }
        transfers_.fetch_add(1, std::memory_order_relaxed);
        // Without a second byte there is no length, and buffer[1] would be left over from before.
        if (r.count < 2) continue;
        // Never past what actually arrived, whatever the length byte claims.
        const std::size_t end = std::min<std::size_t>(buffer[1], r.count);
        // The length counts the two header bytes: 5 means characters at 2, 3 and 4, and 2 or less
        // means none.
        for (std::size_t i = 2; i < end; ++i)
            if (!ring_.put(buffer[i])) dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

bool DemoSerialPort::update_firmware(bool ask_replug) {
    // The driver must let go of the cable before the update library can use it; both calls in
    // open() have closed the device by then.
    usb_.library_stop();
    // The library is given back whatever happens, so it never holds the cable afterwards.
    auto give_up = [this] {
        binder_.unload_interface_library();
        usb_.library_start();
        return false;
    };
    // Without a board on the bus (ask_replug) the open reports the failure itself; a board
    // that answered with old firmware must say why it cannot be brought up to date.
    if (!binder_.load_library(firmware_library_, ask_replug)) return give_up();
    binder_.reenumerate_all_port_types();
    const std::int32_t n = binder_.get_enumerated_number_of_ports(kPortTypeUsbCable);
    if (n == 0) return give_up();
    // Only the low byte is the count; if it is 0 the loop is skipped and the update fails.
    const int count = n & 0xFF;
    // Ports are numbered from 1. The int counter can pass 255, where an 8-bit one would wrap and
    // never finish.
    for (int i = 1; i <= count; ++i) {
        const auto index = static_cast<std::uint8_t>(i);
        if (binder_.get_port_descriptor(kPortTypeUsbCable, index).find("DEMO") == std::string::npos) continue;
        if (!binder_.open_port(kPortTypeUsbCable, index)) continue;
        binder_.reset_hardware_interface();
        binder_.close_port();
        binder_.unload_interface_library();
        usb_.library_start();
        if (ask_replug) prompts_.information(kReplugBoard);
        return true;
    }
    return give_up();
}

}  // namespace varnok::grapher
