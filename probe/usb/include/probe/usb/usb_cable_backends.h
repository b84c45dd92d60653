#pragma once
// The USB cables of both kinds as one numbered list (FTDI-style devices first, then the
// bulk-pipe cables) and the byte operations of the open cable, whichever back end carries
// it. Also opens stand-alone programmers on USB for the programmer link.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"
#include "probe/usb/usb_interfaces.h"
#include "probe/usb/wd_link.h"

namespace varnok {

// `UsbBackend`: which library carries the open cable.
enum class UsbBackend : std::uint8_t { ftdi = 0, windriver = 1, none = 2 };

inline constexpr int kMaxFtdiCables = 19;
inline constexpr std::size_t kUsbBufferSize = 32768;

struct FtdiCableEntry {
    std::string serial;
    std::string description;
};

// The FTDI-style device list filtered by the cables' serial and description prefixes.
std::vector<FtdiCableEntry> filter_ftdi_cables(const std::vector<FtdiDeviceInfo>& devices,
                                              std::string_view serial_prefix = "VNK3",
                                              std::string_view description_prefix = "VNK");

class UsbCableBackends final : public UsbInterfaces {
public:
    // Providers and clock must outlive the object.
    UsbCableBackends(FtdiProvider& ftdi, UsbBulkProvider& bulk, Clock& clock);
    ~UsbCableBackends() override;

    // ---- lists ----
    void refresh() override;                    // `scan_usb_devices`
    int cable_count() const override;
    std::string cable_name(int k) const override;    // `usb_device_name_text`
    std::string cable_serial(int k) const override;  // `usb_device_serial_text`
    int programmer_count() const override;
    std::string programmer_id_text(int j) const override;
    void release_all() override;
    int ftdi_count() const;  // `ftdi_device_count` (refreshes once when never refreshed)

    // ---- the open cable ----
    bool open_cable(int k) override;            // `usb_open_device`
    void select_none() override;                // `usb_select_none`
    std::string open_cable_description() const override { return open_description_; }
    bool mini_cable() const override { return mini_; }
    // `usb_write`: one or more complete USB packets (0xAA 0x55 length payload).
    bool cable_write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) override;
    std::size_t cable_rx_count() override;      // `usb_rx_count`
    std::size_t cable_read(std::span<std::uint8_t> buffer) override;  // `usb_read`
    void cable_purge() override;                // `usb_purge`
    std::uint32_t cable_error_status() const override;  // `usb_error_status`
    bool cable_answers_at_once() const override;

    UsbBackend backend() const { return backend_; }
    // Why the last open_cable failed, e.g. "No USB cable found."; empty after success.
    const std::string& open_error() const { return open_error_; }
    // The firmware update switches replies off while a cable restarts.
    void set_reply_expected(bool on) { reply_expected_ = on; }

    // ---- stand-alone programmer on USB ----
    bool open_programmer(const std::string& id_text) override;
    void close_programmer() override;
    bool programmer_write_frame(std::span<const std::uint8_t> payload) override;
    bool programmer_read_frame(std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout) override;

    WdLink& wd_link() { return wd_; }

private:
    void ftdi_refresh_list();
    bool ftdi_open(int k);
    bool wd_write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

    FtdiProvider& ftdi_provider_;
    WdLink wd_;
    bool ftdi_refreshed_ = false;
    bool wd_refreshed_ = false;
    std::vector<FtdiCableEntry> ftdi_list_;
    std::unique_ptr<FtdiDevice> ftdi_device_;
    FtdiStatus ftdi_status_ = FtdiStatus::ok;
    UsbBackend backend_ = UsbBackend::none;
    std::string open_description_;
    std::string open_error_;
    bool mini_ = false;
    bool reply_expected_ = true;
    // Reply of the last bulk-pipe exchange and how much of it was read.
    std::vector<std::uint8_t> wd_reply_;
    std::size_t wd_reply_pos_ = 0;
};

// One USB cable packet: 0xAA 0x55, the payload's length (16 bits, high byte first), the payload.
std::vector<std::uint8_t> usb_packet(std::span<const std::uint8_t> payload);
// Split a byte run of complete USB packets into their payloads; false when the run is not
// made of whole packets.
bool split_usb_packets(std::span<const std::uint8_t> bytes, std::vector<std::span<const std::uint8_t>>& payloads);
// The payload a bulk-pipe cable gets for several packets sent as one batch: escape 7, 20,
// the packet count, then each payload behind its 16-bit length.
inline constexpr std::uint8_t kBatchEscape = 20;
std::vector<std::uint8_t> encode_batch_payload(const std::vector<std::span<const std::uint8_t>>& payloads);

} // namespace varnok
