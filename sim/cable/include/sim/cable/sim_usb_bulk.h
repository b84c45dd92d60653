#pragma once
// The bulk-pipe USB devices (vendor 0x1357) behind the platform's bulk-device interface: the
// high-speed cable and the stand-alone programmer.
//
// Frames both ways: header (0xAA 0x55 short / 0xBB 0x66 long out, 0x99 0x66 short /
// 0x88 0xA5 long in), payload length high byte first, payload. Short frames are 256 bytes,
// long ones 1280 (a long reply is read as 256 + 1024). The payload 0x01 0x0B asks for the
// identification record.
//
// High-speed cable: 0x07 0xFF gets a bare 0xEE; 0x07 20 n then n times (16-bit length,
// packet) carries a batch of cable commands, answered by their replies one after the other;
// anything else is one cable command, answered by 0xEE and the reply words.
// Programmer: the payload is a packet type and a command stream, answered by the reply.
// A device that restarts leaves the bus: transfers on it report no_device and it is listed
// again once its firmware is back.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/usb_bulk_device.h"
#include "sim/cable/cable_core.h"
#include "sim/cable/programmer.h"
#include "sim/cable/usb_packet_link.h"

namespace varnok::sim::cable {

inline constexpr std::uint16_t kCableVendorId = 0x1357;

// What answers behind the pipes.
class BulkFirmware {
public:
    virtual ~BulkFirmware() = default;
    // The reply payload to one request payload; nullopt: no reply frame.
    virtual std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> payload) = 0;
    // Changes with every restart: a device opened before it is gone.
    virtual unsigned generation() const = 0;
    // False while off the bus.
    virtual bool present() const = 0;
    // The host opened the device.
    virtual void host_opened() {}
};

// The high-speed cable. Commands pass through a packet link, so its fault switches apply.
class CableBulkFirmware final : public BulkFirmware {
public:
    // `identification`, e.g. "VNK,USB-OV-12 : HCS08 SIM,SIM0001,,,,".
    CableBulkFirmware(CableCommands& core, std::string identification);
    std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> payload) override;
    unsigned generation() const override { return core_.restarts(); }
    bool present() const override { return core_.present(); }
    UsbPacketLink& link() { return link_; }
    CableCommands& core() { return core_; }
    void host_opened() override { link_.host_opened(); }
    const std::string& identification() const { return identification_; }

private:
    void packet(std::span<const std::uint8_t> payload);

    CableCommands& core_;
    UsbPacketLink link_;
    std::string identification_;
};

// The stand-alone programmer on USB.
class ProgrammerBulkFirmware final : public BulkFirmware {
public:
    explicit ProgrammerBulkFirmware(ProgrammerCore& core) : core_(core) {}
    std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> payload) override;
    unsigned generation() const override { return core_.restarts(); }
    bool present() const override { return core_.available(); }

private:
    ProgrammerCore& core_;
};

class SimUsbBulkDevice final : public UsbBulkDevice {
public:
    SimUsbBulkDevice(BulkFirmware& firmware, Clock& clock, UsbDeviceInfo info);

    const UsbDeviceInfo& info() const override { return info_; }
    UsbStatus set_interface(int interface_number, int alternate_setting) override;
    UsbStatus clear_halt(std::uint8_t endpoint) override;
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) override;
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) override;
    bool detached() const override { return detached_ || gone(); }
    void close() override { open_ = false; }
    bool answers_at_once() const override { return true; }

    // Fault injection.
    void set_detached(bool on) { detached_ = on; }
    void drop_next_replies(unsigned n) { drop_ = n; }
    unsigned frames_in() const { return frames_in_; }

private:
    bool gone() const { return firmware_.generation() != generation_ || !firmware_.present(); }
    void queue_reply(const std::vector<std::uint8_t>& payload);

    BulkFirmware& firmware_;
    Clock& clock_;
    UsbDeviceInfo info_;
    unsigned generation_;
    bool open_ = true, claimed_ = false, detached_ = false;
    std::deque<std::uint8_t> in_;
    unsigned drop_ = 0, frames_in_ = 0;
};

class SimUsbBulkProvider final : public UsbBulkProvider {
public:
    explicit SimUsbBulkProvider(Clock& clock) : clock_(clock) {}
    // One high-speed cable over `core` (its firmware is owned by the provider).
    SimUsbBulkProvider(CableCore& core, Clock& clock, std::string identification);

    // Lists `firmware` (not owned) as a device; bus addresses follow the order of adding.
    void add_device(BulkFirmware& firmware, std::uint16_t product_id, std::string product);
    // The firmware of the cable made by the convenience constructor.
    CableBulkFirmware* cable_firmware() { return owned_.get(); }

    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor_id, std::uint16_t product_id) override;
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor_id, std::uint16_t product_id, int index) override;

private:
    struct Entry {
        BulkFirmware* firmware;
        UsbDeviceInfo info;
    };
    std::vector<const Entry*> listed(std::uint16_t vendor_id, std::uint16_t product_id) const;

    Clock& clock_;
    std::unique_ptr<CableBulkFirmware> owned_;
    std::vector<Entry> devices_;
};

} // namespace varnok::sim::cable
