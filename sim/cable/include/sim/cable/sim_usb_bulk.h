#pragma once
// The high-speed (WinDriver-style) USB cable behind the platform's bulk-device interface.
//
// Frames both ways: header (0xAA 0x55 short / 0xBB 0x66 long out, 0x99 0x66 short /
// 0x88 0xA5 long in), payload length high byte first, payload. Short frames are 256 bytes,
// long ones 1280 (a long reply is read as 256 + 1024). The payload 0x01 0x0B asks for the
// identification record; 0x07 0xFF gets a bare 0xEE; anything else is one cable command,
// answered by 0xEE and the reply words.
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/usb_bulk_device.h"
#include "sim/cable/cable_core.h"

namespace varnok::sim::cable {

inline constexpr std::uint16_t kCableVendorId = 0x1357;

class SimUsbBulkDevice final : public UsbBulkDevice {
public:
    // `identification`: the record sent for 0x01 0x0B, e.g. "VNK,USB-OV-12 : HCS08 SIM,SIM0001,,,,".
    SimUsbBulkDevice(CableCore& core, Clock& clock, UsbDeviceInfo info, std::string identification);

    const UsbDeviceInfo& info() const override { return info_; }
    UsbStatus set_interface(int interface_number, int alternate_setting) override;
    UsbStatus clear_halt(std::uint8_t endpoint) override;
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) override;
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) override;
    bool detached() const override { return detached_; }
    void close() override { open_ = false; }

    // Fault injection.
    void set_detached(bool on) { detached_ = on; }
    void drop_next_replies(unsigned n) { drop_ = n; }
    unsigned frames_in() const { return frames_in_; }

private:
    void queue_reply(const std::vector<std::uint8_t>& payload);

    CableCore& core_;
    Clock& clock_;
    UsbDeviceInfo info_;
    std::string identification_;
    bool open_ = true, claimed_ = false, detached_ = false;
    std::deque<std::uint8_t> in_;
    unsigned drop_ = 0, frames_in_ = 0;
};

class SimUsbBulkProvider final : public UsbBulkProvider {
public:
    SimUsbBulkProvider(CableCore& core, Clock& clock, std::string identification);
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) override;
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id, int index) override;

private:
    CableCore& core_;
    Clock& clock_;
    std::string identification_;
    UsbDeviceInfo info_;
};

} // namespace varnok::sim::cable
