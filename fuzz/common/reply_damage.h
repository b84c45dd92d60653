#pragma once
// Replies damaged on their way to the host: the damage itself, read from the fuzz input, and
// the USB device factories (FTDI-style chip, bulk pipe) that pass what the simulated cable
// hands the real USB back ends through it first. The reply harnesses of every family share
// them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"

namespace varnok::fuzz {

// Damages the replies a simulated cable or programmer gives, as a bad cable, a noisy line or
// a wrong firmware would: the fuzz input is read as one instruction per reply byte (keep it,
// change it, drop it, or put a byte before it); once the input is used up, the replies pass
// unchanged.
class ReplyDamage {
public:
    explicit ReplyDamage(std::string_view input) : in_(input) {}

    std::vector<std::uint8_t> apply(const std::vector<std::uint8_t>& reply) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < reply.size(); ++i) {
            if (in_.empty()) {
                out.insert(out.end(), reply.begin() + static_cast<std::ptrdiff_t>(i), reply.end());
                break;
            }
            const auto op = static_cast<std::uint8_t>(in_.front());
            in_.remove_prefix(1);
            damaged_ = damaged_ || op >= 0xC0;
            if (op < 0xC0) {
                out.push_back(reply[i]);
            } else if (op < 0xE0) {
                out.push_back(next_byte(reply[i]));
            } else if (op < 0xF0) {
                // dropped
            } else {
                out.push_back(next_byte(0));
                out.push_back(reply[i]);
            }
        }
        return out;
    }

    // Whether any reply was changed so far.
    bool damaged() const { return damaged_; }

private:
    std::uint8_t next_byte(std::uint8_t fallback) {
        if (in_.empty()) return fallback;
        const auto b = static_cast<std::uint8_t>(in_.front());
        in_.remove_prefix(1);
        return b;
    }
    std::string_view in_;
    bool damaged_ = false;
};

class DamagedFtdi final : public FtdiDevice {
public:
    DamagedFtdi(std::unique_ptr<FtdiDevice> real, ReplyDamage& damage)
        : real_(std::move(real)), damage_(damage) {}
    const FtdiDeviceInfo& info() const override { return real_->info(); }
    bool is_open() const override { return real_->is_open(); }
    FtdiStatus set_baud_rate(std::uint32_t baud) override { return real_->set_baud_rate(baud); }
    FtdiStatus set_latency_timer(std::chrono::milliseconds l) override { return real_->set_latency_timer(l); }
    FtdiStatus set_bit_mode(std::uint8_t mask, FtdiBitMode mode) override { return real_->set_bit_mode(mask, mode); }
    FtdiStatus set_timeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override {
        return real_->set_timeouts(r, w);
    }
    FtdiStatus set_dtr(bool on) override { return real_->set_dtr(on); }
    FtdiStatus set_rts(bool on) override { return real_->set_rts(on); }
    FtdiTransfer write(std::span<const std::uint8_t> data) override { return real_->write(data); }
    FtdiTransfer read(std::span<std::uint8_t> buffer) override {
        pull();
        if (rx_.size() < buffer.size()) {
            // The rest never comes: the real device waits out its time-out and says so.
            std::uint8_t none[1];
            (void)real_->read(std::span<std::uint8_t>(none, 1));
        }
        const std::size_t n = std::min(buffer.size(), rx_.size());
        std::copy_n(rx_.begin(), n, buffer.begin());
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
        return {n == buffer.size() ? FtdiStatus::ok : FtdiStatus::timeout, n};
    }
    FtdiTransfer queue_status() override {
        const FtdiTransfer t = pull();
        return {t.status, rx_.size()};
    }
    FtdiStatus purge(bool receive, bool transmit) override {
        if (receive) rx_.clear();
        return real_->purge(receive, transmit);
    }
    FtdiStatus reset() override { return real_->reset(); }
    FtdiTransfer read_user_area(std::span<std::uint8_t> buffer) override { return real_->read_user_area(buffer); }
    void close() override { real_->close(); }

private:
    FtdiTransfer pull() {
        const FtdiTransfer waiting = real_->queue_status();
        if (waiting.status != FtdiStatus::ok || waiting.count == 0) return waiting;
        std::vector<std::uint8_t> got(waiting.count);
        got.resize(real_->read(got).count);
        for (auto b : damage_.apply(got)) rx_.push_back(b);
        return waiting;
    }
    std::unique_ptr<FtdiDevice> real_;
    ReplyDamage& damage_;
    std::deque<std::uint8_t> rx_;
};

class DamagedFtdiProvider final : public FtdiProvider {
public:
    DamagedFtdiProvider(FtdiProvider& real, ReplyDamage& damage) : real_(real), damage_(damage) {}
    std::vector<FtdiDeviceInfo> list_devices() override { return real_.list_devices(); }
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override { return wrap(real_.open_by_serial(serial)); }
    OpenResult<FtdiDevice> open_by_index(int index) override { return wrap(real_.open_by_index(index)); }

private:
    OpenResult<FtdiDevice> wrap(OpenResult<FtdiDevice> r) {
        if (!r) return r;
        return OpenResult<FtdiDevice>::success(std::make_unique<DamagedFtdi>(std::move(r.device), damage_));
    }
    FtdiProvider& real_;
    ReplyDamage& damage_;
};

class DamagedBulk final : public UsbBulkDevice {
public:
    DamagedBulk(std::unique_ptr<UsbBulkDevice> real, ReplyDamage& damage)
        : real_(std::move(real)), damage_(damage) {}
    const UsbDeviceInfo& info() const override { return real_->info(); }
    UsbStatus set_interface(int n, int alternate) override { return real_->set_interface(n, alternate); }
    UsbStatus clear_halt(std::uint8_t endpoint) override { return real_->clear_halt(endpoint); }
    UsbTransfer bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                           std::chrono::milliseconds timeout) override {
        return real_->bulk_write(endpoint, data, timeout);
    }
    UsbTransfer bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                          std::chrono::milliseconds timeout) override {
        std::vector<std::uint8_t> got(buffer.size());
        UsbTransfer t = real_->bulk_read(endpoint, got, timeout);
        got.resize(t.transferred);
        got = damage_.apply(got);
        // A transfer never brings more than was asked for.
        t.transferred = std::min(got.size(), buffer.size());
        std::copy_n(got.begin(), t.transferred, buffer.begin());
        return t;
    }
    bool detached() const override { return real_->detached(); }
    void close() override { real_->close(); }

private:
    std::unique_ptr<UsbBulkDevice> real_;
    ReplyDamage& damage_;
};

class DamagedBulkProvider final : public UsbBulkProvider {
public:
    DamagedBulkProvider(UsbBulkProvider& real, ReplyDamage& damage) : real_(real), damage_(damage) {}
    std::vector<UsbDeviceInfo> enumerate(std::uint16_t vendor, std::uint16_t product) override {
        return real_.enumerate(vendor, product);
    }
    OpenResult<UsbBulkDevice> open(std::uint16_t vendor, std::uint16_t product, int index) override {
        auto r = real_.open(vendor, product, index);
        if (!r) return r;
        return OpenResult<UsbBulkDevice>::success(std::make_unique<DamagedBulk>(std::move(r.device), damage_));
    }

private:
    UsbBulkProvider& real_;
    ReplyDamage& damage_;
};

}  // namespace varnok::fuzz
