#pragma once
// The simulated USB cable behind the platform's FTDI-style device interface, so host code
// that talks to a real cable runs unchanged against the simulator.
#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ftdi_device.h"
#include "sim/cable/usb_packet_link.h"

namespace varnok::sim::cable {

class SimFtdiDevice final : public FtdiDevice {
public:
    // `link` null: a device that takes everything and never answers.
    SimFtdiDevice(UsbPacketLink* link, Clock& clock, FtdiDeviceInfo info);

    const FtdiDeviceInfo& info() const override { return info_; }
    bool is_open() const override { return open_; }
    FtdiStatus set_baud_rate(std::uint32_t) override { return checked(); }
    FtdiStatus set_latency_timer(std::chrono::milliseconds) override { return checked(); }
    FtdiStatus set_bit_mode(std::uint8_t, FtdiBitMode) override { return checked(); }
    FtdiStatus set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) override;
    FtdiStatus set_dtr(bool) override { return checked(); }
    FtdiStatus set_rts(bool) override { return checked(); }
    FtdiTransfer write(std::span<const std::uint8_t> data) override;
    FtdiTransfer read(std::span<std::uint8_t> buffer) override;
    FtdiTransfer queue_status() override;
    FtdiStatus purge(bool receive, bool transmit) override;
    FtdiStatus reset() override;
    FtdiTransfer read_user_area(std::span<std::uint8_t>) override { return {FtdiStatus::unsupported, 0}; }
    void close() override { open_ = false; }
    bool answers_at_once() const override { return true; }

private:
    FtdiStatus checked() const { return open_ ? FtdiStatus::ok : FtdiStatus::not_open; }

    UsbPacketLink* link_;
    Clock& clock_;
    FtdiDeviceInfo info_;
    bool open_ = true;
    std::chrono::milliseconds read_timeout_{3000};
};

// Lists the devices given; the first is the simulated cable, any others are decoys that open
// but never answer.
class SimFtdiProvider final : public FtdiProvider {
public:
    SimFtdiProvider(UsbPacketLink& link, Clock& clock, std::vector<FtdiDeviceInfo> devices);
    std::vector<FtdiDeviceInfo> list_devices() override { return devices_; }
    OpenResult<FtdiDevice> open_by_serial(const std::string& serial) override;
    OpenResult<FtdiDevice> open_by_index(int index) override;

    static FtdiDeviceInfo default_cable_info();

private:
    UsbPacketLink& link_;
    Clock& clock_;
    std::vector<FtdiDeviceInfo> devices_;
};

} // namespace varnok::sim::cable
