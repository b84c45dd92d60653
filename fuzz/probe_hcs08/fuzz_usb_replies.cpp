// The USB cable's replies reach the host damaged at the device: what the simulated cable's
// FTDI-style chip (full speed, inputs of even length) or bulk pipe (high speed, odd) hands
// to the real USB back ends passes through the damage first, so the back ends' framing and
// the cable's identification are read from damaged bytes as well as the packet layer's
// status bytes and reply words. Whatever comes back, every command ends or reports the
// failure; nothing reads outside what it was given.
#include <cstdint>
#include <deque>
#include <memory>

#include "fuzz_input.h"
#include "platform/ftdi_device.h"
#include "platform/usb_bulk_device.h"
#include "probe/usb/usb_cable_backends.h"
#include "reply_rig.h"

namespace {

using namespace varnok;

class DamagedFtdi final : public FtdiDevice {
public:
    DamagedFtdi(std::unique_ptr<FtdiDevice> real, fuzz::ReplyDamage& damage)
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
    fuzz::ReplyDamage& damage_;
    std::deque<std::uint8_t> rx_;
};

class DamagedFtdiProvider final : public FtdiProvider {
public:
    DamagedFtdiProvider(FtdiProvider& real, fuzz::ReplyDamage& damage) : real_(real), damage_(damage) {}
    std::vector<FtdiDeviceInfo> list_devices() override { return real_.list_devices(); }
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override { return wrap(real_.open_by_serial(serial)); }
    OpenResult<FtdiDevice> open_by_index(int index) override { return wrap(real_.open_by_index(index)); }

private:
    OpenResult<FtdiDevice> wrap(OpenResult<FtdiDevice> r) {
        if (!r) return r;
        return OpenResult<FtdiDevice>::success(std::make_unique<DamagedFtdi>(std::move(r.device), damage_));
    }
    FtdiProvider& real_;
    fuzz::ReplyDamage& damage_;
};

class DamagedBulk final : public UsbBulkDevice {
public:
    DamagedBulk(std::unique_ptr<UsbBulkDevice> real, fuzz::ReplyDamage& damage)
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
    fuzz::ReplyDamage& damage_;
};

class DamagedBulkProvider final : public UsbBulkProvider {
public:
    DamagedBulkProvider(UsbBulkProvider& real, fuzz::ReplyDamage& damage) : real_(real), damage_(damage) {}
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
    fuzz::ReplyDamage& damage_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool bulk = size % 2 == 1;
    sim::cable::SimulatorConfig config;
    config.transport = bulk ? sim::cable::CableTransport::UsbHighSpeed : sim::cable::CableTransport::Usb;
    config.interfaces = {.usb = !bulk, .usb_hs = bulk, .parallel = false,
                         .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
    config.cable.high_speed = bulk;
    fuzz::Board board(config);
    fuzz::ReplyDamage damage(fuzz::as_text(data, size));
    DamagedFtdiProvider ftdi(board.sim.ftdi(), damage);
    DamagedBulkProvider pipes(board.sim.usb_bulk(), damage);
    UsbCableBackends usb(ftdi, pipes, board.clock);
    usb.refresh();
    if (!usb.open_cable(1)) {
        // Only a damaged identification may hide the simulated cable.
        if (!damage.damaged()) std::abort();
        return 0;
    }
    UsbBackendsCableLink link(usb);
    CableLink cable;
    cable.kind = InterfaceKind::usb_cable;
    cable.usb = &link;
    board.run(cable, damage);
    return 0;
}
