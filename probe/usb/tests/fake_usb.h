/*
 * Replaces the FTDI and bulk USB layers with byte queues in memory. A write computes the device's
 * answer at once and queues it, and a later read drains the queue without waiting, so a missing
 * answer shows up as an immediate timeout. A test fills a provider's device list, hands the
 * provider to the code under test and can inspect the opened device through last_opened. That
 * pointer owns nothing and is valid only while the opener keeps the device.
 */
#pragma once
// In-process USB devices for the back-end tests: FTDI-style devices whose written bytes go
// to a handler that queues the answer, and bulk-pipe devices that answer frames.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"

namespace varnok::testing {

class FakeFtdiDevice final : public FtdiDevice {
public:
    using Handler = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;
    FakeFtdiDevice(FtdiDeviceInfo info, Handler handler) : info_(std::move(info)), handler_(std::move(handler)) {}
    const FtdiDeviceInfo& info() const override { return info_; }
    bool is_open() const override { return open_; }
    FtdiStatus set_baud_rate(std::uint32_t) override { return FtdiStatus::ok; }
    FtdiStatus set_latency_timer(std::chrono::milliseconds l) override {
        latency = l;
        return FtdiStatus::ok;
    }
    FtdiStatus set_bit_mode(std::uint8_t, FtdiBitMode) override { return FtdiStatus::ok; }
    FtdiStatus set_timeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override {
        read_timeout = r;
        write_timeout = w;
        return FtdiStatus::ok;
    }
    FtdiStatus set_dtr(bool) override { return FtdiStatus::ok; }
    FtdiStatus set_rts(bool) override { return FtdiStatus::ok; }
    // The answer is queued before write returns, so queue_status counts it straight away. The
    // handler runs on every write, and its bytes join whatever is still unread.
    FtdiTransfer write(std::span<const std::uint8_t> data) override {
        writes.emplace_back(data.begin(), data.end());
        for (auto b : handler_(data)) rx.push_back(b);
        return {FtdiStatus::ok, data.size()};
    }
    // Hands over what is queued, up to the buffer size. With three bytes queued and room for four,
    // it returns timeout with a count of 3.
    FtdiTransfer read(std::span<std::uint8_t> buffer) override {
        std::size_t n = 0;
        while (n < buffer.size() && !rx.empty()) {
            buffer[n++] = rx.front();
            rx.pop_front();
        }
        return {n == buffer.size() ? FtdiStatus::ok : FtdiStatus::timeout, n};
    }
    FtdiTransfer queue_status() override { return {FtdiStatus::ok, rx.size()}; }
    // Unread answers are dropped only for a receive purge, while purges counts every call.
    FtdiStatus purge(bool receive, bool) override {
        if (receive) rx.clear();
        ++purges;
        return FtdiStatus::ok;
    }
    FtdiStatus reset() override { return FtdiStatus::ok; }
    FtdiTransfer read_user_area(std::span<std::uint8_t>) override { return {FtdiStatus::unsupported, 0}; }
    void close() override { open_ = false; }

    std::chrono::milliseconds latency{0}, read_timeout{0}, write_timeout{0};
    std::vector<std::vector<std::uint8_t>> writes;
    std::deque<std::uint8_t> rx;
    int purges = 0;

private:
    FtdiDeviceInfo info_;
    Handler handler_;
    bool open_ = true;
};

class FakeFtdiProvider final : public FtdiProvider {
public:
    std::vector<FtdiDeviceInfo> devices;
    FakeFtdiDevice::Handler handler = [](std::span<const std::uint8_t>) { return std::vector<std::uint8_t>{}; };
    FakeFtdiDevice* last_opened = nullptr;

    std::vector<FtdiDeviceInfo> list_devices() override { return devices; }
    // The first entry with this serial wins. The device gets its own copy of handler, so a test
    // has to set the handler before the open.
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override {
        for (const auto& d : devices)
            if (d.serial == serial) {
                auto dev = std::make_unique<FakeFtdiDevice>(d, handler);
                last_opened = dev.get();
                return OpenResult<FtdiDevice>::success(std::move(dev));
            }
        return OpenResult<FtdiDevice>::failure("not found");
    }
    // Goes through the serial, so entries sharing one all open the first. An index outside the
    // list throws std::out_of_range from at().
    OpenResult<FtdiDevice> open_by_index(int index) override {
        return open_by_serial(devices.at(static_cast<std::size_t>(index)).serial);
    }
};

// A bulk-pipe device: `respond` gets each host payload and gives the reply payload, or
// nothing for a device that stays silent.
// `accepts`, when set, refuses a frame (an I/O error) before its payload is read.
struct FakeBulkSpec {
    UsbDeviceInfo info;
    std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>&)> respond;
    std::function<bool(std::span<const std::uint8_t>)> accepts = nullptr;
};

// Keeps a reference to the spec inside the provider's vector, so that vector must not grow or be
// cleared while a device is open.
class FakeBulkDevice final : public UsbBulkDevice {
public:
    explicit FakeBulkDevice(FakeBulkSpec& spec) : spec_(spec) {}
    const UsbDeviceInfo& info() const override { return spec_.info; }
    UsbStatus set_interface(int, int) override { return UsbStatus::ok; }
    UsbStatus clear_halt(std::uint8_t) override { return UsbStatus::ok; }
    // The frame is recorded before the checks, so frames_written also holds the refused ones. A
    // device that gives no reply still reports a complete write; its silence appears at the next
    // read.
    UsbTransfer bulk_write(std::uint8_t, std::span<const std::uint8_t> data, std::chrono::milliseconds) override {
        frames_written.emplace_back(data.begin(), data.end());
        if (data.size() < 4) return {UsbStatus::io_error, 0};
        if (spec_.accepts && !spec_.accepts(data)) return {UsbStatus::io_error, 0};
        // The length field, not the frame size, bounds the payload, so the zero padding does not
        // reach respond: 00 03 in a 256-byte frame passes on three bytes.
        const std::size_t n = (std::size_t{data[2]} << 8) | data[3];
        std::vector<std::uint8_t> payload(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        if (auto reply = spec_.respond(payload)) {
            // 252 bytes and the 4-byte header just fill 256, so 253 needs the long frame. A reply
            // can hold at most 1276 bytes, the room behind the header of that frame.
            const bool is_long = reply->size() > 252;
            std::vector<std::uint8_t> frame(is_long ? 1280 : 256, 0);
            frame[0] = is_long ? 0x88 : 0x99;
            frame[1] = is_long ? 0xA5 : 0x66;
            frame[2] = static_cast<std::uint8_t>(reply->size() >> 8);
            frame[3] = static_cast<std::uint8_t>(reply->size());
            std::copy(reply->begin(), reply->end(), frame.begin() + 4);
            pending_.insert(pending_.end(), frame.begin(), frame.end());
        }
        return {UsbStatus::ok, data.size()};
    }
    // Unread bytes stay for the next call, which lets WdLink take a long frame as 256 and then
    // 1024 bytes.
    UsbTransfer bulk_read(std::uint8_t, std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
        if (pending_.empty()) return {UsbStatus::timeout, 0};
        const std::size_t n = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), n, buffer.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return {UsbStatus::ok, n};
    }
    // Keeps WdLink out of its search for a lost device.
    bool detached() const override { return false; }
    void close() override {}
    std::vector<std::vector<std::uint8_t>> frames_written;

private:
    FakeBulkSpec& spec_;
    std::deque<std::uint8_t> pending_;
};

class FakeBulkProvider final : public UsbBulkProvider {
public:
    std::vector<FakeBulkSpec> devices;
    FakeBulkDevice* last_opened = nullptr;
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor, std::uint16_t) override {
        std::vector<UsbDeviceInfo> out;
        for (auto& d : devices)
            if (d.info.vendor_id == vendor) out.push_back(d.info);
        return out;
    }
    // index counts only the entries of this vendor, in the order enumerate lists them, because the
    // && skips i++ for other vendors. The product id is ignored in both.
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor, std::uint16_t, int index) override {
        int i = 0;
        for (auto& d : devices)
            if (d.info.vendor_id == vendor && i++ == index) {
                auto dev = std::make_unique<FakeBulkDevice>(d);
                last_opened = dev.get();
                return OpenResult<UsbBulkDevice>::success(std::move(dev));
            }
        return OpenResult<UsbBulkDevice>::failure("none");
    }
};

// A bulk-pipe device that identifies itself with `record` and answers other payloads
// through `other` (nothing when absent).
inline FakeBulkSpec bulk_device(std::uint8_t address, std::string record,
                                std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>&)>
                                    other = nullptr) {
    FakeBulkSpec spec;
    spec.info.vendor_id = 0x1357;
    spec.info.product_id = 0x0001;
    spec.info.bus = 1;
    spec.info.address = address;
    spec.respond = [record = std::move(record), other = std::move(other)](const std::vector<std::uint8_t>& p)
        -> std::optional<std::vector<std::uint8_t>> {
        // The same two bytes that WdLink::identify sends. An empty record leaves them unanswered,
        // so the link falls back to its placeholder entry.
        if (p.size() == 2 && p[0] == 0x01 && p[1] == 0x0B) {
            if (record.empty()) return std::nullopt;
            return std::vector<std::uint8_t>(record.begin(), record.end());
        }
        if (other) return other(p);
        return std::nullopt;
    };
    return spec;
}

} // namespace varnok::testing
