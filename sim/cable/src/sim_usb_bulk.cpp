#include "sim/cable/sim_usb_bulk.h"

#include <algorithm>

namespace varnok::sim::cable {

namespace {
constexpr std::size_t kShort = 256, kLong = 1280;
constexpr std::uint8_t kOutPipe = 0x02, kInPipe = 0x81;
} // namespace

SimUsbBulkDevice::SimUsbBulkDevice(CableCore& core, Clock& clock, UsbDeviceInfo info, std::string identification)
    : core_(core), clock_(clock), info_(std::move(info)), identification_(std::move(identification)) {}

UsbStatus SimUsbBulkDevice::set_interface(int interface_number, int alternate_setting) {
    if (!open_)
        return UsbStatus::not_open;
    if (detached_)
        return UsbStatus::no_device;
    if (interface_number != 0 || alternate_setting != 0)
        return UsbStatus::io_error;
    claimed_ = true;
    return UsbStatus::ok;
}

UsbStatus SimUsbBulkDevice::clear_halt(std::uint8_t endpoint) {
    if (!open_)
        return UsbStatus::not_open;
    if (detached_)
        return UsbStatus::no_device;
    return endpoint == kOutPipe || endpoint == kInPipe ? UsbStatus::ok : UsbStatus::io_error;
}

void SimUsbBulkDevice::queue_reply(const std::vector<std::uint8_t>& payload) {
    const bool long_frame = payload.size() > kShort - 4;
    std::vector<std::uint8_t> frame(long_frame ? kLong : kShort, 0);
    frame[0] = long_frame ? 0x88 : 0x99;
    frame[1] = long_frame ? 0xA5 : 0x66;
    const std::size_t n = std::min(payload.size(), frame.size() - 4);
    frame[2] = static_cast<std::uint8_t>(n >> 8);
    frame[3] = static_cast<std::uint8_t>(n);
    std::copy_n(payload.begin(), n, frame.begin() + 4);
    in_.insert(in_.end(), frame.begin(), frame.end());
}

UsbTransfer SimUsbBulkDevice::bulk_write(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                                         std::chrono::milliseconds) {
    if (!open_)
        return {UsbStatus::not_open, 0};
    if (detached_)
        return {UsbStatus::no_device, 0};
    if (endpoint != kOutPipe || !claimed_)
        return {UsbStatus::io_error, 0};
    ++frames_in_;
    const bool short_frame = data.size() == kShort && data[0] == 0xAA && data[1] == 0x55;
    const bool long_frame = data.size() == kLong && data[0] == 0xBB && data[1] == 0x66;
    if (!short_frame && !long_frame)
        return {UsbStatus::ok, data.size()}; // not a frame: the firmware drops it
    const std::size_t n = static_cast<std::size_t>(data[2] << 8 | data[3]);
    if (n > data.size() - 4)
        return {UsbStatus::ok, data.size()};
    const std::vector<std::uint8_t> payload(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(n));
    if (drop_) {
        --drop_;
        return {UsbStatus::ok, data.size()};
    }
    if (payload == std::vector<std::uint8_t>{0x01, 0x0B}) {
        queue_reply(std::vector<std::uint8_t>(identification_.begin(), identification_.end()));
    } else if (payload == std::vector<std::uint8_t>{0x07, 0xFF}) {
        queue_reply({0xEE});
    } else if (const auto words = core_.execute(payload)) {
        std::vector<std::uint8_t> reply{0xEE};
        for (std::uint16_t w : *words) {
            reply.push_back(static_cast<std::uint8_t>(w >> 8));
            reply.push_back(static_cast<std::uint8_t>(w));
        }
        queue_reply(reply);
    }
    return {UsbStatus::ok, data.size()};
}

UsbTransfer SimUsbBulkDevice::bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                        std::chrono::milliseconds timeout) {
    if (!open_)
        return {UsbStatus::not_open, 0};
    if (detached_)
        return {UsbStatus::no_device, 0};
    if (endpoint != kInPipe || !claimed_)
        return {UsbStatus::io_error, 0};
    if (in_.empty()) {
        clock_.sleep_for(timeout);
        return {UsbStatus::timeout, 0};
    }
    const std::size_t n = std::min(buffer.size(), in_.size());
    std::copy_n(in_.begin(), n, buffer.begin());
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
    return {UsbStatus::ok, n};
}

SimUsbBulkProvider::SimUsbBulkProvider(CableCore& core, Clock& clock, std::string identification)
    : core_(core), clock_(clock), identification_(std::move(identification)) {
    info_.vendor_id = kCableVendorId;
    info_.product_id = 0x0503;
    info_.bus = 1;
    info_.address = 7;
    info_.manufacturer = "VNK";
    info_.product = core.personality().device_name;
}

std::vector<UsbDeviceInfo> SimUsbBulkProvider::enumerate(std::uint16_t vendor_id, std::uint16_t product_id) {
    if (vendor_id != info_.vendor_id || (product_id != 0 && product_id != info_.product_id))
        return {};
    return {info_};
}

OpenResult<UsbBulkDevice> SimUsbBulkProvider::open(std::uint16_t vendor_id, std::uint16_t product_id, int index) {
    if (index != 0 || enumerate(vendor_id, product_id).empty())
        return OpenResult<UsbBulkDevice>::failure("No simulated USB device of this kind.");
    return OpenResult<UsbBulkDevice>::success(
        std::make_unique<SimUsbBulkDevice>(core_, clock_, info_, identification_));
}

} // namespace varnok::sim::cable
