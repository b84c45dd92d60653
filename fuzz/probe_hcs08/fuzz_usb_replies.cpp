// The USB cable's replies (status byte and reply words) reach the packet layer damaged,
// through the real USB back ends and the simulated cable: full-speed (FTDI-style) when the
// input's length is even, high-speed (bulk pipes) when odd. Whatever comes back, the layer
// ends each command or reports the failure; it never reads outside what it was given.
#include <cstdint>
#include <deque>
#include <memory>

#include "probe/usb/usb_cable_backends.h"
#include "reply_rig.h"
#include "fuzz_input.h"

namespace {

using namespace varnok;

// The back ends' link with every byte read passing through the damage.
class DamagedLink final : public hcs08::bdm::UsbCableLink {
public:
    DamagedLink(hcs08::bdm::UsbCableLink& real, fuzz::ReplyDamage& damage) : real_(real), damage_(damage) {}
    bool write(std::span<const std::uint8_t> packets, std::chrono::milliseconds timeout) override {
        return real_.write(packets, timeout);
    }
    std::size_t rx_count() override {
        pull();
        return rx_.size();
    }
    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (rx_.size() < buffer.size()) pull();
        std::size_t n = 0;
        while (n < buffer.size() && !rx_.empty()) {
            buffer[n++] = rx_.front();
            rx_.pop_front();
        }
        return n;
    }
    void purge() override {
        rx_.clear();
        real_.purge();
    }
    std::uint32_t error_status() const override { return real_.error_status(); }
    bool high_speed() const override { return real_.high_speed(); }
    bool mini() const override { return real_.mini(); }
    std::string device_name() const override { return real_.device_name(); }
    std::size_t max_transfer_bytes() const override { return real_.max_transfer_bytes(); }

private:
    void pull() {
        const std::size_t waiting = real_.rx_count();
        if (waiting == 0) return;
        std::vector<std::uint8_t> got(waiting);
        got.resize(real_.read(got));
        for (auto b : damage_.apply(got)) rx_.push_back(b);
    }
    hcs08::bdm::UsbCableLink& real_;
    fuzz::ReplyDamage& damage_;
    std::deque<std::uint8_t> rx_;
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
    UsbCableBackends usb(board.sim.ftdi(), board.sim.usb_bulk(), board.clock);
    usb.refresh();
    if (!usb.open_cable(1)) std::abort();  // the simulated cable is always there
    hcs08::bdm::UsbBackendsCableLink real(usb);
    fuzz::ReplyDamage damage(fuzz::as_text(data, size));
    DamagedLink link(real, damage);
    hcs08::bdm::CableLink cable;
    cable.kind = InterfaceKind::usb_cable;
    cable.usb = &link;
    board.run(cable, damage);
    return 0;
}
