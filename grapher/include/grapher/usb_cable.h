#pragma once
// One USB device of the maker's debug cables, found by its serial text, with 64-byte
// transfers over its pipes: what the demonstration board's serial capture runs on.
//
// Devices are looked at synchronously when a device is opened (no attach notifications
// and no settle delays): each board of the cable's vendor and product is opened in turn,
// and the one whose capture interface answers is the serial-capture function "VNK123456".
//
// The capture thread reads the IN pipe while the window thread writes the OUT pipe and
// closes; the device is only ever used by one of them at a time, and a read waits in short
// slices so that a halt or a write never waits long for it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/timer.h"
#include "grapher/usb_driver.h"
#include "platform/clock.h"
#include "platform/usb_bulk_device.h"

namespace varnok::grapher {

inline constexpr std::uint16_t kCableVendorId = 0x1357;
inline constexpr std::uint16_t kDemoBoardProductId = 0x0504;
inline constexpr int kCaptureInterface = 1;
inline constexpr int kCaptureAlternate = 0;
inline constexpr std::uint8_t kPipeOut = 0x01;
inline constexpr std::uint8_t kPipeIn = 0x83;
inline constexpr std::size_t kTransferSize = 64;
inline constexpr std::string_view kCaptureSerial = "VNK123456";
inline constexpr int kOpenAttempts = 4;

struct PipeRead {
    UsbStatus status = UsbStatus::not_open;
    std::size_t count = 0;
    bool halted = false;  // ended by halt_transfer()
    bool ok() const { return status == UsbStatus::ok && !halted; }
};

class UsbCableAccess {
public:
    // The driver and the clock must outlive this object.
    UsbCableAccess(UsbDriverLibrary& driver, Clock& clock);
    ~UsbCableAccess();
    UsbCableAccess(const UsbCableAccess&) = delete;
    UsbCableAccess& operator=(const UsbCableAccess&) = delete;

    // `wdusb_library_start`, `wdusb_library_stop`.
    void library_start();
    void library_stop();
    bool library_loaded() const { return driver_.loaded(); }

    // `wdusb_device_open`: up to four attempts; true when a device with that serial text was
    // taken (its capture interface selected).
    bool device_open(std::string_view serial);
    // `wdusb_device_close`.
    void device_close();
    bool device_held() const;
    // The held device went away (a transfer said so).
    bool detached() const { return lost_.load(std::memory_order_acquire); }

    // `wdusb_pipe_write`: the bytes, padded to one 64-byte transfer on the OUT pipe, 1000 ms,
    // repeated after failures other than a time-out. False for more than 64 bytes.
    bool pipe_write(std::span<const std::uint8_t> data);
    // `wdusb_pipe_read`: one read of up to 64 bytes from the IN pipe, no repeats.
    PipeRead pipe_read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
    // End the pending IN read (and any that starts before resume_transfers) at once.
    void halt_transfer();
    void resume_transfers();
    // Reads under way, and reads that a halt ended before their time-out (for tests that check
    // a close did not wait a read out).
    unsigned reads_in_progress() const { return reads_in_progress_.load(std::memory_order_acquire); }
    unsigned reads_halted() const { return reads_halted_.load(std::memory_order_acquire); }

    // Where the device texts go ("Failed 1st Open.", "WDUSB Device ... Opened Properly");
    // the grapher builds discard them.
    std::function<void(const std::string&)> diagnostic;

    // Longest single wait inside a read (tests shorten or lengthen it).
    void set_read_slice(std::chrono::milliseconds slice) { slice_ = slice; }
    void set_attempt_pause(std::chrono::milliseconds pause) { attempt_pause_ = pause; }

    static constexpr auto kWriteTimeout = std::chrono::milliseconds(1000);

private:
    bool attempt_open(std::string_view serial);
    void note(UsbStatus status);
    void say(const std::string& text) const {
        if (diagnostic) diagnostic(text);
    }

    UsbDriverLibrary& driver_;
    Clock& clock_;
    HiresTimer timer_;
    mutable std::mutex device_mutex_;
    std::unique_ptr<UsbBulkDevice> device_;
    std::atomic<bool> lost_{false};
    std::atomic<bool> halted_{false};
    std::atomic<unsigned> reads_in_progress_{0};
    std::atomic<unsigned> reads_halted_{0};
    std::chrono::milliseconds slice_{20};
    std::chrono::milliseconds attempt_pause_{250};
};

}  // namespace varnok::grapher
