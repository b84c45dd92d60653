/*
 * Lets code written for a bulk USB cable talk to the simulator's packet link without hardware. A
 * written frame is unwrapped, answered on the spot or passed to the link as packets, and the
 * answer is framed into pending_, which later reads drain. All the work happens inside
 * bulk_write(), so a read never waits: it returns queued bytes or a timeout. The link is held by
 * reference and must outlive the provider and its devices.
 */
#pragma once
// The simulated cable behind the bulk-pipe USB interface (vendor 0x1357): frames in and out
// of the simulator's packet link, with the identification exchange, batches and the nudge
// escape a high-speed cable answers.
#include <deque>

#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"
#include "sim/cable/usb_packet_link.h"

namespace varnok::bdm::testing {

class SimBulkDevice final : public UsbBulkDevice {
public:
    SimBulkDevice(sim::cable::UsbPacketLink& link, UsbDeviceInfo info, std::string record)
        : link_(link), info_(std::move(info)), record_(std::move(record)) {}
    const UsbDeviceInfo& info() const override { return info_; }
    UsbStatus set_interface(int, int) override { return UsbStatus::ok; }
    UsbStatus clear_halt(std::uint8_t) override { return UsbStatus::ok; }

    UsbTransfer bulk_write(std::uint8_t, std::span<const std::uint8_t> f, std::chrono::milliseconds) override {
        // The marker bytes and the frame size must agree: AA 55 goes with 256 bytes and BB 66 with
        // 1280.
        const bool framed = (f.size() == 256 && f[0] == 0xAA && f[1] == 0x55) ||
                            (f.size() == 1280 && f[0] == 0xBB && f[1] == 0x66);
        if (!framed) return {UsbStatus::io_error, 0};
        // The payload length is big-endian: bytes 01 2C mean 300. What follows the payload in the
        // frame is padding and is ignored.
        const std::size_t n = (std::size_t{f[2]} << 8) | f[3];
        const std::span<const std::uint8_t> p = f.subspan(4, n);
        std::vector<std::uint8_t> reply;
        // The identification request is answered from record_ and the nudge with a single EE;
        // neither reaches the link, so bytes waiting there are left alone.
        if (n == 2 && p[0] == 0x01 && p[1] == 0x0B) {
            reply.assign(record_.begin(), record_.end());
        } else if (n == 2 && p[0] == 0x07 && p[1] == 0xFF) {
            reply = {0xEE};
        } else {
            // Bytes left over from earlier traffic would otherwise be sent as part of this answer.
            link_.to_host().clear();
            if (n >= 3 && p[0] == 0x07 && p[1] == 20) {
                // Entries start after the two command bytes and the count, each with its own
                // two-byte length. For 07 14 02 00 02 A B 00 01 C, pos goes 3, 7, 10. The check on
                // pos ends the loop early if the count promises more entries than the payload
                // holds.
                std::size_t pos = 3;
                for (int k = 0; k < p[2] && pos + 2 <= n; ++k) {
                    const std::size_t len = (std::size_t{p[pos]} << 8) | p[pos + 1];
                    packet(p.subspan(pos + 2, len));
                    pos += 2 + len;
                }
            } else {
                packet(p);
            }
            // The link has gathered the answers to all the packets of a batch by now, so they go
            // back together in one frame.
            reply.assign(link_.to_host().begin(), link_.to_host().end());
            link_.to_host().clear();
        }
        // With no answer nothing is queued, and the next read on an empty queue reports a timeout.
        if (!reply.empty()) queue_frame(reply);
        return {UsbStatus::ok, f.size()};
    }
    UsbTransfer bulk_read(std::uint8_t, std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
        if (pending_.empty()) return {UsbStatus::timeout, 0};
        // A frame may be fetched in pieces: a 1280-byte frame read through a 256-byte buffer takes
        // five calls. Padding is handed over too, so the reader has to go by the length in the
        // header.
        const std::size_t n = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), n, buffer.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return {UsbStatus::ok, n};
    }
    bool detached() const override { return false; }
    void close() override {}

private:
    // Wraps the payload in the link's own packet form, which has the same AA 55 header but no
    // padding. Payloads taken from a long BB 66 frame get this header as well.
    void packet(std::span<const std::uint8_t> payload) {
        std::vector<std::uint8_t> p(4 + payload.size());
        p[0] = 0xAA;
        p[1] = 0x55;
        p[2] = static_cast<std::uint8_t>(payload.size() >> 8);
        p[3] = static_cast<std::uint8_t>(payload.size());
        std::copy(payload.begin(), payload.end(), p.begin() + 4);
        link_.host_write(p);
    }
    void queue_frame(const std::vector<std::uint8_t>& payload) {
        // A short frame has 256 - 4 = 252 bytes of room after its header. A 300-byte answer
        // therefore takes the 1280-byte form, with 01 2C as its length.
        const bool is_long = payload.size() > 252;
        std::vector<std::uint8_t> frame(is_long ? 1280 : 256, 0);
        frame[0] = is_long ? 0x88 : 0x99;
        frame[1] = is_long ? 0xA5 : 0x66;
        frame[2] = static_cast<std::uint8_t>(payload.size() >> 8);
        frame[3] = static_cast<std::uint8_t>(payload.size());
        std::copy(payload.begin(), payload.end(), frame.begin() + 4);
        pending_.insert(pending_.end(), frame.begin(), frame.end());
    }

    sim::cable::UsbPacketLink& link_;
    UsbDeviceInfo info_;
    std::string record_;
    std::deque<std::uint8_t> pending_;
};

// Offers one cable. Each open() makes a new device with its own queue of pending bytes, but all of
// them share the same link.
class SimBulkProvider final : public UsbBulkProvider {
public:
    SimBulkProvider(sim::cable::UsbPacketLink& link, std::string record) : link_(link), record_(std::move(record)) {
        info_.vendor_id = 0x1357;
        info_.product_id = 0x0201;
        info_.bus = 1;
        info_.address = 9;
    }
    // Only the vendor is compared; the product number asked for is ignored, here and in open().
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor, std::uint16_t) override {
        return vendor == 0x1357 ? std::vector<UsbDeviceInfo>{info_} : std::vector<UsbDeviceInfo>{};
    }
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor, std::uint16_t, int index) override {
        if (vendor != 0x1357 || index != 0) return OpenResult<UsbBulkDevice>::failure("No USB device found.");
        return OpenResult<UsbBulkDevice>::success(std::make_unique<SimBulkDevice>(link_, info_, record_));
    }

private:
    sim::cable::UsbPacketLink& link_;
    std::string record_;
    UsbDeviceInfo info_;
};

// Providers that list nothing.
class NoFtdiDevices final : public FtdiProvider {
public:
    std::vector<FtdiDeviceInfo> list_devices() override { return {}; }
    OpenResult<FtdiDevice> open_by_serial(const std::string&) override { return OpenResult<FtdiDevice>::failure("none"); }
    OpenResult<FtdiDevice> open_by_index(int) override { return OpenResult<FtdiDevice>::failure("none"); }
};
class NoBulkDevices final : public UsbBulkProvider {
public:
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t, std::uint16_t) override { return {}; }
    OpenResult<UsbBulkDevice> open(std::uint16_t, std::uint16_t, int) override {
        // Opening fails as well, in step with the empty list.
        return OpenResult<UsbBulkDevice>::failure("none");
    }
};

} // namespace varnok::bdm::testing
