/*
 * Puts a FakeCable behind the FTDI and bulk USB interfaces. Each write is split into packet
 * payloads that go to cable_.respond(), and the answers wait in a queue in the device until they
 * are read. The FTDI device queues bare answer bytes, while the bulk device packs the answers to
 * one write into a single padded frame. The providers hand out these devices, and the cable is
 * held by reference, so it must outlive them all.
 */
#pragma once
// The fake cable behind the platform's USB device interfaces, so the packet layer runs over
// the real back ends of target/usb: an FTDI-style device that streams packets, and a
// bulk-pipe device that answers frames (single packets, batches and the identification).
#include <deque>

#include "fake_cable.h"
#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"

namespace varnok::bdm::testing {

// The line settings are accepted and have no effect, since the answers do not depend on baud rate,
// latency or timeouts.
class CableFtdiDevice final : public FtdiDevice {
public:
    CableFtdiDevice(FakeCable& cable, FtdiDeviceInfo info) : cable_(cable), info_(std::move(info)) {}
    const FtdiDeviceInfo& info() const override { return info_; }
    bool is_open() const override { return true; }
    FtdiStatus set_baud_rate(std::uint32_t) override { return FtdiStatus::ok; }
    FtdiStatus set_latency_timer(std::chrono::milliseconds) override { return FtdiStatus::ok; }
    FtdiStatus set_bit_mode(std::uint8_t, FtdiBitMode) override { return FtdiStatus::ok; }
    FtdiStatus set_timeouts(std::chrono::milliseconds, std::chrono::milliseconds) override { return FtdiStatus::ok; }
    FtdiStatus set_dtr(bool) override { return FtdiStatus::ok; }
    FtdiStatus set_rts(bool) override { return FtdiStatus::ok; }
    FtdiTransfer write(std::span<const std::uint8_t> data) override {
        std::size_t pos = 0;
        // One write may carry several packets back to back. Each has a four-byte header with a
        // big-endian length in bytes 2 and 3, so a payload of 3 bytes moves pos on by 7. The two
        // marker bytes are not checked, and a tail shorter than a header is ignored.
        while (pos + 4 <= data.size()) {
            const std::size_t n = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
            const std::vector<std::uint8_t> payload(data.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                                    data.begin() + static_cast<std::ptrdiff_t>(pos + 4 + n));
            for (auto b : cable_.respond(payload)) rx_.push_back(b);
            pos += 4 + n;
        }
        // Counts calls, not packets, so a test can tell whether packets were sent together.
        ++writes;
        return {FtdiStatus::ok, data.size()};
    }
    FtdiTransfer read(std::span<std::uint8_t> buffer) override {
        std::size_t n = 0;
        while (n < buffer.size() && !rx_.empty()) {
            buffer[n++] = rx_.front();
            rx_.pop_front();
        }
        // A short read still hands over what was there: asking for 10 bytes with 4 queued gives a
        // timeout status and a count of 4.
        return {n == buffer.size() ? FtdiStatus::ok : FtdiStatus::timeout, n};
    }
    FtdiTransfer queue_status() override { return {FtdiStatus::ok, rx_.size()}; }
    FtdiStatus purge(bool receive, bool) override {
        // Only the receive side holds anything, because write() answers its packets before it
        // returns.
        if (receive) rx_.clear();
        return FtdiStatus::ok;
    }
    FtdiStatus reset() override { return FtdiStatus::ok; }
    FtdiTransfer read_user_area(std::span<std::uint8_t>) override { return {FtdiStatus::unsupported, 0}; }
    void close() override {}
    int writes = 0;

private:
    FakeCable& cable_;
    FtdiDeviceInfo info_;
    std::deque<std::uint8_t> rx_;
};

// Lists a single cable, which can be opened more than once; each device then has its own receive
// queue over the same FakeCable.
class CableFtdiProvider final : public FtdiProvider {
public:
    explicit CableFtdiProvider(FakeCable& cable) : cable_(cable) {
        info_.vendor_id = 0x0403;
        info_.product_id = 0x6001;
        info_.serial = "VNK3TEST";
        info_.description = "VNK USB HCS08 cable";
    }
    std::vector<FtdiDeviceInfo> list_devices() override { return {info_}; }
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override {
        if (serial != info_.serial) return OpenResult<FtdiDevice>::failure("no such cable");
        return OpenResult<FtdiDevice>::success(std::make_unique<CableFtdiDevice>(cable_, info_));
    }
    // The index is ignored, so any index opens the one cable.
    OpenResult<FtdiDevice> open_by_index(int) override { return open_by_serial(info_.serial); }

private:
    FakeCable& cable_;
    FtdiDeviceInfo info_;
};

// The bulk form of the same cable. The identification and the nudge are answered here, and other
// payloads go to the FakeCable.
class CableBulkDevice final : public UsbBulkDevice {
public:
    CableBulkDevice(FakeCable& cable, UsbDeviceInfo info, std::string record)
        : cable_(cable), info_(std::move(info)), record_(std::move(record)) {}
    const UsbDeviceInfo& info() const override { return info_; }
    UsbStatus set_interface(int, int) override { return UsbStatus::ok; }
    UsbStatus clear_halt(std::uint8_t) override { return UsbStatus::ok; }
    UsbTransfer bulk_write(std::uint8_t, std::span<const std::uint8_t> f, std::chrono::milliseconds) override {
        // A frame is taken only if its markers fit its size, 256 bytes for AA 55 and 1280 for BB
        // 66; others fail before the cable sees anything.
        const bool ok_header = (f[0] == 0xAA && f[1] == 0x55 && f.size() == 256) ||
                               (f[0] == 0xBB && f[1] == 0x66 && f.size() == 1280);
        if (!ok_header) return {UsbStatus::io_error, 0};
        const std::size_t n = (std::size_t{f[2]} << 8) | f[3];
        const std::vector<std::uint8_t> p(f.begin() + 4, f.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        std::vector<std::uint8_t> reply;
        // The comparison covers the length too, so a longer payload that starts with the same two
        // bytes goes on to the later branches.
        if (p == std::vector<std::uint8_t>{0x01, 0x0B}) {
            reply.assign(record_.begin(), record_.end());
        } else if (p == std::vector<std::uint8_t>{0x07, 0xFF}) {
            reply = {0xEE};
        } else if (p.size() >= 3 && p[0] == 0x07 && p[1] == 20) {
            // Goes up once for a whole batch, however many packets it holds.
            ++batches;
            std::size_t pos = 3;
            // Each entry is a two-byte length and then the packet, the first one starting at
            // offset 3 after the command bytes and the count. A first packet of 5 bytes puts the
            // second entry at 3 + 2 + 5 = 10.
            for (int k = 0; k < p[2]; ++k) {
                const std::size_t len = (std::size_t{p[pos]} << 8) | p[pos + 1];
                const std::vector<std::uint8_t> one(p.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                                    p.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len));
                const auto a = cable_.respond(one);
                // Answers are joined in packet order with nothing between them, so the reader has
                // to split them by their own contents.
                reply.insert(reply.end(), a.begin(), a.end());
                pos += 2 + len;
            }
        } else {
            reply = cable_.respond(p);
        }
        // An empty answer queues no frame, so the host's next read times out if nothing older is
        // waiting.
        if (!reply.empty()) queue_frame(reply);
        return {UsbStatus::ok, f.size()};
    }
    UsbTransfer bulk_read(std::uint8_t, std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
        if (pending_.empty()) return {UsbStatus::timeout, 0};
        // Takes at most one buffer's worth and leaves the rest queued in order, so a frame can be
        // read over several calls.
        const std::size_t n = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), n, buffer.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return {UsbStatus::ok, n};
    }
    bool detached() const override { return false; }
    void close() override {}
    int batches = 0;

private:
    void queue_frame(const std::vector<std::uint8_t>& payload) {
        // Up to 252 bytes fit in a 256-byte frame behind the four-byte header; 253 or more need
        // the 1280-byte one. The two sizes carry different markers, and the unused end stays zero.
        const bool is_long = payload.size() > 252;
        std::vector<std::uint8_t> frame(is_long ? 1280 : 256, 0);
        frame[0] = is_long ? 0x88 : 0x99;
        frame[1] = is_long ? 0xA5 : 0x66;
        frame[2] = static_cast<std::uint8_t>(payload.size() >> 8);
        frame[3] = static_cast<std::uint8_t>(payload.size());
        std::copy(payload.begin(), payload.end(), frame.begin() + 4);
        pending_.insert(pending_.end(), frame.begin(), frame.end());
    }
    FakeCable& cable_;
    UsbDeviceInfo info_;
    std::string record_;
    std::deque<std::uint8_t> pending_;
};

// Offers one bulk cable, and passes the identification record on to each device it opens.
class CableBulkProvider final : public UsbBulkProvider {
public:
    CableBulkProvider(FakeCable& cable, std::string record) : cable_(cable), record_(std::move(record)) {
        info_.vendor_id = 0x1357;
        info_.product_id = 0x0201;
        info_.bus = 1;
        info_.address = 4;
    }
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor, std::uint16_t) override {
        if (vendor != 0x1357) return {};
        return {info_};
    }
    OpenResult<UsbBulkDevice> open(std::uint16_t, std::uint16_t, int index) override {
        if (index != 0) return OpenResult<UsbBulkDevice>::failure("none");
        auto d = std::make_unique<CableBulkDevice>(cable_, info_, record_);
        // The pointer has to be taken before the device is moved into the result, because d is
        // null afterwards.
        last = d.get();
        return OpenResult<UsbBulkDevice>::success(std::move(d));
    }
    // Gives a test access to the batches counter of the device opened last. It does not own the
    // device, so it is valid only while the caller of open() keeps that device alive.
    CableBulkDevice* last = nullptr;

private:
    FakeCable& cable_;
    std::string record_;
    UsbDeviceInfo info_;
};

} // namespace varnok::bdm::testing
