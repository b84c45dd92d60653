/*
 * Offers simulated FTDI devices whose traffic runs over an in-memory packet link instead of USB.
 * The provider finds a device by index or serial number and gives the link to index 0 alone; the
 * others accept writes and never return data. Writes go straight into the link, and reads take
 * what the link holds for the host. The link and the clock are borrowed, so they must outlive the
 * provider and its devices.
 */
#include "sim/cable/sim_ftdi.h"

#include <algorithm>

namespace varnok::sim::cable {

SimFtdiDevice::SimFtdiDevice(UsbPacketLink* link, Clock& clock, FtdiDeviceInfo info)
    : link_(link), clock_(clock), info_(std::move(info)) {}

// The write timeout is ignored because write() finishes within the call.
FtdiStatus SimFtdiDevice::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds) {
    if (!open_)
        return FtdiStatus::not_open;
    read_timeout_ = read;
    return FtdiStatus::ok;
}

FtdiTransfer SimFtdiDevice::write(std::span<const std::uint8_t> data) {
    if (!open_)
        return {FtdiStatus::not_open, 0};
    if (link_)
        link_->host_write(data);
    return {FtdiStatus::ok, data.size()};
}

FtdiTransfer SimFtdiDevice::read(std::span<std::uint8_t> buffer) {
    if (!open_)
        return {FtdiStatus::not_open, 0};
    std::size_t n = 0;
    if (link_)
        n = link_->to_host().take(buffer);
    // A short read costs the whole read timeout and still delivers its bytes: 5 bytes for a buffer
    // of 8 give status timeout with a count of 5.
    if (n < buffer.size()) {
        // Nothing more will come: the wait runs out on the caller's clock.
        clock_.sleep_for(read_timeout_);
        return {FtdiStatus::timeout, n};
    }
    return {FtdiStatus::ok, n};
}

FtdiTransfer SimFtdiDevice::queue_status() {
    if (!open_)
        return {FtdiStatus::not_open, 0};
    return {FtdiStatus::ok, link_ ? link_->to_host().size() : 0};
}

// The second flag, for the transmit side, has no effect, as writes are not queued here.
FtdiStatus SimFtdiDevice::purge(bool receive, bool) {
    if (!open_)
        return FtdiStatus::not_open;
    if (receive && link_)
        link_->purge();
    return FtdiStatus::ok;
}

FtdiStatus SimFtdiDevice::reset() {
    if (!open_)
        return FtdiStatus::not_open;
    if (link_)
        link_->purge();
    return FtdiStatus::ok;
}

FtdiDeviceInfo SimFtdiProvider::default_cable_info() {
    FtdiDeviceInfo info;
    info.vendor_id = 0x0403;
    info.product_id = 0x6001;
    info.description = "VNK USB HCS08 SIM";
    info.serial = "VNK3SIM0001";
    return info;
}

SimFtdiProvider::SimFtdiProvider(UsbPacketLink& link, Clock& clock, std::vector<FtdiDeviceInfo> devices)
    : link_(link), clock_(clock), devices_(std::move(devices)) {
    // The index is rewritten to the position in the list, which open_by_serial() relies on when it
    // passes d.index on.
    for (std::size_t i = 0; i < devices_.size(); ++i)
        devices_[i].index = static_cast<int>(i);
}

OpenResult<FtdiDevice> SimFtdiProvider::open_by_index(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size())
        return OpenResult<FtdiDevice>::failure("No simulated USB device at index " + std::to_string(index) + ".");
    UsbPacketLink* link = index == 0 ? &link_ : nullptr;
    if (link)
        link->host_opened();
    return OpenResult<FtdiDevice>::success(std::make_unique<SimFtdiDevice>(link, clock_, devices_[index]));
}

OpenResult<FtdiDevice> SimFtdiProvider::open_by_serial(const std::string& serial) {
    // With duplicate serial numbers the first device in the list wins.
    for (const auto& d : devices_) {
        if (d.serial == serial)
            return open_by_index(d.index);
    }
    return OpenResult<FtdiDevice>::failure("No simulated USB device with serial \"" + serial + "\".");
}

} // namespace varnok::sim::cable
