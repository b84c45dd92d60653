#pragma once
// The stand-alone programmer link: opens the programmer on a serial port, on USB or on
// Ethernet, frames each command stream for that link and collects one reply.
//
// Serial frame of a stream of s bytes with type t: s <= 240: [s+2][t][stream][CRC-8];
// s > 240: [0][L hi][L lo][t][stream][CRC-8] with L = s + 4. The CRC-8 (polynomial 0x07,
// initial 0) covers t and the stream. Replies: [n][n bytes] or [0][n hi][n lo][n bytes].
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "probe/interface/serial_holder.h"
#include "probe/interface/udp_link.h"
#include "probe/usb/usb_interfaces.h"
#include "probe/interface/user_prompt.h"

namespace varnok {

enum class SapDeviceKind : std::uint8_t { ethernet = 0, usb = 1, serial = 2, none = 3 };

namespace sap_result {
inline constexpr int ok = 0;
inline constexpr int no_reply = 10;
inline constexpr int ethernet_failed = 11;
inline constexpr int serial_failed = 16;
inline constexpr int usb_failed = 17;
inline constexpr int exception = 18;
} // namespace sap_result

namespace sap_type {
inline constexpr std::uint8_t query = 0x01;
inline constexpr std::uint8_t action = 0x02;
inline constexpr std::uint8_t bdm_stream = 0x15;
} // namespace sap_type

inline constexpr std::size_t kSapReplyCapacity = 8192;
inline constexpr std::size_t kSapSerialFrameLimit = 240;
inline constexpr std::size_t kSapBlockChunk = kSapSerialFrameLimit - 12;  // 228

inline constexpr std::string_view kInUseQuestion =
    "This device is currently in use by another user, do you wish to obtain control of the unit and continue?";

// CRC-8 with polynomial 0x07, no reflection, no final XOR, from `initial`.
std::uint8_t sap_crc8(std::span<const std::uint8_t> data, std::uint8_t initial = 0);
// The serial frame of a stream.
std::vector<std::uint8_t> sap_serial_frame(std::span<const std::uint8_t> stream, std::uint8_t type);

class SapLink {
public:
    using StatusLine = std::function<void(std::string_view)>;

    SapLink(SerialHolder& serial, UdpLink& udp, UsbInterfaces& usb, UserPrompt& prompt, Clock& clock,
            StatusLine status = {});

    // ---- opening ----
    int sap_open_serial(int n) { return sap_open_serial_at(n, 115200); }
    int sap_open_serial_at(int n, std::uint32_t baud);
    int sap_open_usb(int k);
    int sap_open_ethernet(std::string_view ip);
    void sap_close();

    SapDeviceKind device_kind() const { return kind_; }
    bool is_open() const { return open_; }

    // ---- exchanges ----
    bool sap_transact(std::span<const std::uint8_t> stream, std::uint8_t type);
    void sap_send(std::span<const std::uint8_t> stream, std::uint8_t type);

    // ---- time-outs (ms) ----
    void sap_set_serial_timeout(std::uint32_t ms) { serial_timeout_ = ms; }
    void sap_set_ethernet_timeout(std::uint32_t ms) { ethernet_timeout_ = ms; }
    void sap_set_usb_timeout(std::uint32_t ms) { usb_timeout_ = ms; }
    std::uint32_t sap_serial_timeout() const { return serial_timeout_; }
    std::uint32_t sap_ethernet_timeout() const { return ethernet_timeout_; }
    std::uint32_t sap_usb_timeout() const { return usb_timeout_; }
    void sap_save_timeouts();
    void sap_set_all_timeouts(std::uint32_t ms);
    void sap_restore_timeouts();

    // ---- commands ----
    int sap_check_device_id();
    int sap_get_firmware_version(std::string& text, std::size_t max_length = 255);
    int sap_fpga_version(std::string& text, std::size_t max_length = 255);
    int sap_firmware_fpga_version(std::string& text, std::size_t max_length = 255);
    bool sap_write_block(std::uint32_t address, std::span<const std::uint8_t> data);
    std::uint8_t sap_erase_sector(std::uint8_t sector);
    bool sap_fpga_upgrade();
    bool sap_check_success();
    int sap_restart_device(std::uint32_t wait_ms);

    // ---- the reply ----
    const std::vector<std::uint8_t>& reply() const { return reply_; }
    std::string reply_text() const;          // at most 255 bytes
    std::uint8_t reply_byte() const { return reply_.empty() ? 0 : reply_[0]; }
    std::uint32_t reply_long() const;        // first four bytes, big-endian

    SerialHolder& serial() const { return serial_; }
    UdpLink& udp() const { return udp_; }
    UsbInterfaces& usb() const { return usb_; }

private:
    bool transact_serial(std::span<const std::uint8_t> stream, std::uint8_t type);
    bool transact_usb(std::span<const std::uint8_t> stream, std::uint8_t type);
    bool transact_ethernet(std::span<const std::uint8_t> stream, std::uint8_t type, bool send_only);
    void send_serial_frame(std::span<const std::uint8_t> stream, std::uint8_t type);
    int query_text(std::uint8_t command, std::string& text, std::size_t max_length);
    void status_line(std::string_view text) const;

    SerialHolder& serial_;
    UdpLink& udp_;
    UsbInterfaces& usb_;
    UserPrompt& prompt_;
    Clock& clock_;
    StatusLine status_fn_;
    SapDeviceKind kind_ = SapDeviceKind::none;
    bool open_ = false;
    std::uint32_t serial_timeout_ = 1000;
    std::uint32_t ethernet_timeout_ = 1000;
    std::uint32_t usb_timeout_ = 1000;
    std::uint32_t saved_[3] = {1000, 1000, 1000};
    std::vector<std::uint8_t> reply_;
};

} // namespace varnok
