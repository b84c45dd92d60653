#pragma once
// Link to the bulk-pipe USB devices (vendor 0x1357): high-speed cables and stand-alone
// programmers. Every device is identified by one request frame when the list is built;
// one device is held open at a time and carries framed payloads over pipes 0x02 and 0x81.
//
// Enumeration and identification run synchronously on the caller's thread: there are no
// attach callbacks, so no flag is shared between threads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/usb_bulk_device.h"

namespace varnok {

inline constexpr std::uint16_t kWdVendorId = 0x1357;
inline constexpr std::uint8_t kWdPipeOut = 0x02;
inline constexpr std::uint8_t kWdPipeIn = 0x81;
inline constexpr std::size_t kWdShortFrame = 256;
inline constexpr std::size_t kWdLongFrame = 1280;
inline constexpr std::size_t kWdShortPayload = kWdShortFrame - 4;  // 252
inline constexpr std::size_t kWdLongPayload = kWdLongFrame - 4;    // 1276
// Bound of the raw device list (the port list numbers 19 cables and 19 programmers).
inline constexpr std::size_t kWdMaxDevices = 64;

// Status of the last transfer, in the numbering the cable layer reports: 0 is success and
// time-out has its own code, so callers can tell a silent device from a broken one.
namespace wd_status {
inline constexpr std::uint32_t ok = 0;
inline constexpr std::uint32_t timeout = 0x20000015;
inline constexpr std::uint32_t no_device = 0x20000016;
inline constexpr std::uint32_t stall = 0x20000017;
inline constexpr std::uint32_t not_open = 0x20000018;
inline constexpr std::uint32_t io_error = 0x20000019;
inline constexpr std::uint32_t bad_frame = 0x2000001A;
std::uint32_t from_usb(UsbStatus status);
} // namespace wd_status

struct WdDeviceEntry {
    std::string name;     // device name (field 3 of the record) or the handle in hex
    std::string record;   // identification record, comma-separated fields
    std::string id_text;  // text the device is opened by
    int index = 0;        // position in the provider's enumeration when listed
};

// Field n (1-based) of a comma-separated record, untrimmed; empty when missing.
std::string wd_record_field(const std::string& record, int n);

// Frame coding (exposed for tests and the simulator): a frame of 256 or 1280 bytes.
std::vector<std::uint8_t> wd_encode_frame(std::span<const std::uint8_t> payload);
// Decode a received frame: 256 bytes with 0x99 0x66, or 1280 with 0x88 0xA5; false when the
// header, the size or the length field does not fit.
bool wd_decode_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& payload);

class WdLink {
public:
    // Provider and clock must outlive the link.
    WdLink(UsbBulkProvider& provider, Clock& clock);
    ~WdLink();
    WdLink(const WdLink&) = delete;
    WdLink& operator=(const WdLink&) = delete;

    // `wd_list_devices`: enumerate, identify, sort by name, split cables and programmers.
    void list_devices();
    const std::vector<WdDeviceEntry>& raw_devices() const { return raw_; }
    const std::vector<WdDeviceEntry>& cables() const { return cables_; }
    const std::vector<WdDeviceEntry>& programmers() const { return programmers_; }
    int cable_count() const { return static_cast<int>(cables_.size()); }
    int programmer_count() const { return static_cast<int>(programmers_.size()); }

    // `wd_open_device`: hold the device whose identification text matches; up to seven
    // attempts 100 ms apart.
    bool open_device(const std::string& id_text);
    // `wd_close`.
    void close();
    bool held() const { return device_ != nullptr; }
    bool held_answers_at_once() const { return device_ && device_->answers_at_once(); }
    const std::string& held_record() const { return held_record_; }

    bool write_frame(std::span<const std::uint8_t> payload);
    bool read_frame(std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout);

    std::uint32_t last_status() const { return last_status_; }
    void set_last_status(std::uint32_t status) { last_status_ = status; }
    std::chrono::milliseconds transfer_timeout() const { return transfer_timeout_; }
    void set_transfer_timeout(std::chrono::milliseconds t) { transfer_timeout_ = t; }
    std::chrono::milliseconds identification_timeout() const { return id_timeout_; }

private:
    struct Identified {
        std::unique_ptr<UsbBulkDevice> device;
        WdDeviceEntry entry;
    };
    Identified identify(int index);
    bool prepare_pipes(UsbBulkDevice& device);
    bool reattach_if_detached();
    // `wd_transfer`: retry failures other than a time-out until the time-out has passed.
    UsbTransfer transfer(UsbBulkDevice& device, bool read, std::span<std::uint8_t> buffer,
                         std::chrono::milliseconds timeout);
    static bool frame_write(WdLink& self, UsbBulkDevice& device, std::span<const std::uint8_t> payload,
                            std::chrono::milliseconds timeout);
    static bool frame_read(WdLink& self, UsbBulkDevice& device, std::vector<std::uint8_t>& payload,
                           std::chrono::milliseconds timeout);

    UsbBulkProvider& provider_;
    Clock& clock_;
    std::vector<WdDeviceEntry> raw_, cables_, programmers_;
    std::unique_ptr<UsbBulkDevice> device_;
    std::string held_id_text_;
    std::string held_record_;
    std::uint32_t last_status_ = 0;
    std::chrono::milliseconds transfer_timeout_{3000};
    std::chrono::milliseconds id_timeout_{250};
};

} // namespace varnok
