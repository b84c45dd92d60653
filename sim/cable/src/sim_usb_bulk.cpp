/*
 * Simulates USB devices that talk in fixed-size frames over one OUT and one IN pipe. bulk_write()
 * unpacks a frame and hands the payload to the firmware object, which does its work within that
 * call; queue_reply() frames the answer into in_, from where bulk_read() takes it. Both pipes
 * refuse data until set_interface() has claimed the interface. The provider lists the devices
 * whose firmware says it is present and opens them by their position in that list.
 */
#include "sim/cable/sim_usb_bulk.h"

#include <algorithm>

namespace varnok::sim::cable {

namespace {
// Both sizes include a header of four bytes, which leaves 252 and 1276 bytes for the payload.
constexpr std::size_t kShort = 256, kLong = 1280;
// Bit 7 of a USB endpoint address gives the direction: set means towards the host.
constexpr std::uint8_t kOutPipe = 0x02, kInPipe = 0x81;
constexpr std::uint8_t kBatchEscape = 20;
} // namespace

// ---------------------------------------------------------------- firmware behind the pipes

CableBulkFirmware::CableBulkFirmware(CableCommands& core, std::string identification)
    : core_(core), link_(core), identification_(std::move(identification)) {}

// Puts the marker and a big-endian 16-bit length before the payload, the form in which the link is
// fed. A payload of 300 bytes gets the length bytes 0x01 0x2C.
void CableBulkFirmware::packet(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> p{0xAA, 0x55, static_cast<std::uint8_t>(payload.size() >> 8),
                                static_cast<std::uint8_t>(payload.size())};
    p.insert(p.end(), payload.begin(), payload.end());
    link_.host_write(p);
}

// Two fixed requests are answered right here. The rest goes through the link, and whatever the
// link then holds for the host is the reply; an empty reply becomes nullopt, so no frame is queued
// for it.
std::optional<std::vector<std::uint8_t>> CableBulkFirmware::answer(std::span<const std::uint8_t> p) {
    const std::size_t n = p.size();
    if (n == 2 && p[0] == 0x01 && p[1] == 0x0B)
        return std::vector<std::uint8_t>(identification_.begin(), identification_.end());
    if (n == 2 && p[0] == 0x07 && p[1] == 0xFF)
        return std::vector<std::uint8_t>{0xEE};
    // Clears leftovers, so that the reply holds only what this request produced.
    link_.to_host().clear();
    // A batch has a count in its third byte, then for each packet a big-endian length and its
    // bytes. In 07 14 02 00 01 A 00 02 B C, pos moves from 3 to 6 to 10, which is the end. The
    // replies of the packets are gathered into one.
    if (n >= 3 && p[0] == 0x07 && p[1] == kBatchEscape) {
        std::size_t pos = 3;
        for (unsigned k = 0; k < p[2]; ++k) {
            // The two length bytes must be there before they are read.
            if (pos + 2 > n)
                break;
            const std::size_t len = std::size_t{p[pos]} << 8 | p[pos + 1];
            if (pos + 2 + len > n)
                break; // a cut batch: the packets before it have been carried out
            packet(p.subspan(pos + 2, len));
            pos += 2 + len;
        }
    } else {
        packet(p);
    }
    std::vector<std::uint8_t> reply(link_.to_host().begin(), link_.to_host().end());
    link_.to_host().clear();
    if (reply.empty())
        return std::nullopt;
    return reply;
}

// The first byte is passed as the request code and the rest as its data, so an empty payload has
// to be turned away first.
std::optional<std::vector<std::uint8_t>> ProgrammerBulkFirmware::answer(std::span<const std::uint8_t> p) {
    if (p.empty())
        return std::nullopt;
    return core_.request(p[0], p.subspan(1));
}

// ---------------------------------------------------------------- the device

SimUsbBulkDevice::SimUsbBulkDevice(BulkFirmware& firmware, Clock& clock, UsbDeviceInfo info)
    : firmware_(firmware), clock_(clock), info_(std::move(info)), generation_(firmware.generation()) {}

UsbStatus SimUsbBulkDevice::set_interface(int interface_number, int alternate_setting) {
    if (!open_)
        return UsbStatus::not_open;
    if (detached())
        return UsbStatus::no_device;
    // Interface 0 with setting 0 is the only one there is. A refused call leaves an earlier claim
    // in force.
    if (interface_number != 0 || alternate_setting != 0)
        return UsbStatus::io_error;
    claimed_ = true;
    return UsbStatus::ok;
}

UsbStatus SimUsbBulkDevice::clear_halt(std::uint8_t endpoint) {
    if (!open_)
        return UsbStatus::not_open;
    if (detached())
        return UsbStatus::no_device;
    return endpoint == kOutPipe || endpoint == kInPipe ? UsbStatus::ok : UsbStatus::io_error;
}

// Picks the smallest frame that holds the payload: 252 bytes still go into a short one, 253 need a
// long one, and anything above 1276 is cut. The length field counts the payload only, not the zero
// padding after it.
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
    if (detached())
        return {UsbStatus::no_device, 0};
    if (endpoint != kOutPipe || !claimed_)
        return {UsbStatus::io_error, 0};
    // Counts each write that reaches the pipe, malformed frames included.
    ++frames_in_;
    // The size is compared first, so the marker bytes are not read from an empty or shorter
    // transfer.
    const bool short_frame = data.size() == kShort && data[0] == 0xAA && data[1] == 0x55;
    const bool long_frame = data.size() == kLong && data[0] == 0xBB && data[1] == 0x66;
    if (!short_frame && !long_frame)
        return {UsbStatus::ok, data.size()}; // not a frame: the firmware drops it
    const std::size_t n = static_cast<std::size_t>(data[2] << 8 | data[3]);
    // A length that runs past the frame is dropped like a bad marker, while the host sees a
    // successful write and gets no reply.
    if (n > data.size() - 4)
        return {UsbStatus::ok, data.size()};
    const auto reply = firmware_.answer(data.subspan(4, n));
    // The firmware has already carried out the request at this point; only its reply is lost.
    // drop_ counts how many more replies go that way.
    if (drop_) {
        --drop_;
        return {UsbStatus::ok, data.size()};
    }
    if (reply)
        queue_reply(*reply);
    return {UsbStatus::ok, data.size()};
}

UsbTransfer SimUsbBulkDevice::bulk_read(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                        std::chrono::milliseconds timeout) {
    if (!open_)
        return {UsbStatus::not_open, 0};
    if (detached())
        return {UsbStatus::no_device, 0};
    if (endpoint != kInPipe || !claimed_)
        return {UsbStatus::io_error, 0};
    // Replies are queued by bulk_write() alone, so the wait simply uses up the timeout on the
    // clock.
    if (in_.empty()) {
        clock_.sleep_for(timeout);
        return {UsbStatus::timeout, 0};
    }
    // Frame borders are not kept: a buffer of 512 bytes takes two queued short frames at once, and
    // a smaller buffer leaves the rest for the next read.
    const std::size_t n = std::min(buffer.size(), in_.size());
    std::copy_n(in_.begin(), n, buffer.begin());
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
    return {UsbStatus::ok, n};
}

// ---------------------------------------------------------------- the bus

SimUsbBulkProvider::SimUsbBulkProvider(CableCore& core, Clock& clock, std::string identification)
    : clock_(clock), owned_(std::make_unique<CableBulkFirmware>(core, std::move(identification))) {
    add_device(*owned_, 0x0503, core.personality().device_name);
}

// Only a pointer to the firmware is kept, so it must outlive the provider. Addresses follow the
// order of adding: 7, 8 and so on.
void SimUsbBulkProvider::add_device(BulkFirmware& firmware, std::uint16_t product_id, std::string product) {
    UsbDeviceInfo info;
    info.vendor_id = kCableVendorId;
    info.product_id = product_id;
    info.bus = 1;
    info.address = static_cast<std::uint8_t>(7 + devices_.size());
    info.manufacturer = "VNK";
    info.product = std::move(product);
    devices_.push_back({&firmware, std::move(info)});
}

// A product id of 0 matches each product of the vendor. The pointers lead into devices_, so they
// do not survive a later add_device().
std::vector<const SimUsbBulkProvider::Entry*> SimUsbBulkProvider::listed(std::uint16_t vendor_id,
                                                                        std::uint16_t product_id) const {
    std::vector<const Entry*> out;
    for (const Entry& e : devices_) {
        if (e.info.vendor_id != vendor_id || (product_id != 0 && product_id != e.info.product_id))
            continue;
        if (e.firmware->present())
            out.push_back(&e);
    }
    return out;
}

std::vector<UsbDeviceInfo> SimUsbBulkProvider::enumerate(std::uint16_t vendor_id, std::uint16_t product_id) {
    std::vector<UsbDeviceInfo> out;
    for (const Entry* e : listed(vendor_id, product_id)) {
        out.push_back(e->info);
        // The index is the place in this filtered list, which is what open() expects along with
        // the same ids.
        out.back().index = static_cast<int>(out.size() - 1);
    }
    return out;
}

OpenResult<UsbBulkDevice> SimUsbBulkProvider::open(std::uint16_t vendor_id, std::uint16_t product_id, int index) {
    const auto found = listed(vendor_id, product_id);
    if (index < 0 || static_cast<std::size_t>(index) >= found.size())
        return OpenResult<UsbBulkDevice>::failure("No simulated USB device of this kind.");
    const Entry& e = *found[static_cast<std::size_t>(index)];
    UsbDeviceInfo info = e.info;
    info.index = index;
    // Called before the device object is built, whose constructor remembers the firmware's
    // generation as it is after this call.
    e.firmware->host_opened();
    return OpenResult<UsbBulkDevice>::success(std::make_unique<SimUsbBulkDevice>(*e.firmware, clock_, info));
}

} // namespace varnok::sim::cable
