/*
 * Exchanges fixed-size frames with USB bulk devices, finds those devices and keeps one of them
 * open. Listing and opening both go through identify, which opens a device, asks for its
 * comma-separated record and takes the name and id text from it. Once open_device holds a match,
 * write_frame and read_frame first search for it again if it has detached, then go through
 * frame_write or frame_read to transfer, which retries. These calls share last_status_, and
 * identifying a device changes it too.
 */
#include "probe/usb/wd_link.h"

#include <algorithm>

#include "platform/text.h"

namespace varnok {

namespace wd_status {
std::uint32_t from_usb(UsbStatus status) {
    switch (status) {
    case UsbStatus::ok: return ok;
    case UsbStatus::timeout: return timeout;
    case UsbStatus::no_device: return no_device;
    case UsbStatus::stall: return stall;
    case UsbStatus::not_open: return not_open;
    case UsbStatus::io_error: return io_error;
    }
    return io_error;
}
} // namespace wd_status

// Fields count from 1 and come back untrimmed. For "VNK,USB-OV-12,ONE" and n = 2 the loop moves
// start to 4, the next comma is at 13, and substr(4, 9) gives "USB-OV-12". A missing field gives
// an empty string.
std::string wd_record_field(const std::string& record, int n) {
    std::size_t start = 0;
    for (int field = 1; field < n; ++field) {
        const std::size_t comma = record.find(',', start);
        if (comma == std::string::npos) return {};
        start = comma + 1;
    }
    const std::size_t end = record.find(',', start);
    return record.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The frame has one of two full sizes, padded with zeros, so the receiver needs the length in
// bytes 2 and 3, high byte first. A payload beyond kWdLongPayload is cut, and the length field
// states the cut size.
std::vector<std::uint8_t> wd_encode_frame(std::span<const std::uint8_t> payload) {
    const bool is_long = payload.size() > kWdShortPayload;
    const std::size_t n = std::min(payload.size(), kWdLongPayload);
    std::vector<std::uint8_t> frame(is_long ? kWdLongFrame : kWdShortFrame, 0);
    frame[0] = is_long ? 0xBB : 0xAA;
    frame[1] = is_long ? 0x66 : 0x55;
    frame[2] = static_cast<std::uint8_t>(n >> 8);
    frame[3] = static_cast<std::uint8_t>(n);
    std::copy_n(payload.begin(), n, frame.begin() + 4);
    return frame;
}

// Accepts only the device's headers, 88 A5 and 99 66, so a frame built by wd_encode_frame is
// refused. Header and frame size must agree, and payload is left empty on failure.
bool wd_decode_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>& payload) {
    payload.clear();
    if (frame.size() < 4) return false;
    const bool is_long = frame[0] == 0x88 && frame[1] == 0xA5;
    const bool is_short = frame[0] == 0x99 && frame[1] == 0x66;
    if (!(is_long && frame.size() == kWdLongFrame) && !(is_short && frame.size() == kWdShortFrame))
        return false;
    const std::size_t n = (std::size_t{frame[2]} << 8) | frame[3];
    // The length must lie inside what arrived, or the reply would be read past its end.
    if (n > frame.size() - 4) return false;
    payload.assign(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(n));
    return true;
}

WdLink::WdLink(UsbBulkProvider& provider, Clock& clock) : provider_(provider), clock_(clock) {}

WdLink::~WdLink() { close(); }

// Can be called repeatedly: a second call finds device_ empty. The held id text goes too, since
// reattach_if_detached searches by it.
void WdLink::close() {
    if (device_) device_->close();
    device_.reset();
    held_id_text_.clear();
    held_record_.clear();
}

bool WdLink::prepare_pipes(UsbBulkDevice& device) {
    return device.set_interface(0, 0) == UsbStatus::ok && device.clear_halt(kWdPipeOut) == UsbStatus::ok &&
           device.clear_halt(kWdPipeIn) == UsbStatus::ok;
}

// A result without a device means the open failed. Otherwise the device comes back still open,
// even when it did not answer, and the caller has to close or keep it.
WdLink::Identified WdLink::identify(int index) {
    Identified result;
    auto opened = provider_.open(kWdVendorId, 0, index);
    if (!opened) return result;
    const UsbDeviceInfo& info = opened.device->info();
    // Bus 1 and address 6 give 0x106, so the handle is "00000106"; it serves as name and id text
    // until a record supplies better ones.
    const std::string handle = text::hex((std::uint32_t{info.bus} << 8) | info.address, 8);
    WdDeviceEntry& e = result.entry;
    e.index = index;
    e.record = "VNK,UNKNOWN," + handle + ",,,,,";
    e.name = handle;
    e.id_text = handle;
    if (prepare_pipes(*opened.device)) {
        static constexpr std::uint8_t kIdentify[] = {0x01, 0x0B};
        std::vector<std::uint8_t> reply;
        if (frame_write(*this, *opened.device, kIdentify, id_timeout_) &&
            frame_read(*this, *opened.device, reply, id_timeout_)) {
            e.record.assign(reply.begin(), reply.end());
            // A record is text: stop at an embedded zero byte.
            if (const auto z = e.record.find('\0'); z != std::string::npos) e.record.resize(z);
            const std::string name(text::trim(wd_record_field(e.record, 3)));
            if (!name.empty()) e.name = e.id_text = name;
            const std::string maker(text::trim(wd_record_field(e.record, 1)));
            // Another maker's word replaces the name as id text: "ACME,USB-OV-12 X,BETA" has the
            // name BETA but the id text ACME.
            if (!maker.empty() && maker != "VNK") e.id_text = text::to_upper(maker);
        }
    }
    result.device = std::move(opened.device);
    return result;
}

// Closes the held device, so a caller must open it again after listing. Each device found is open
// only while it is identified.
void WdLink::list_devices() {
    close();
    raw_.clear();
    cables_.clear();
    programmers_.clear();
    const auto found = provider_.enumerate(kWdVendorId, 0);
    for (std::size_t i = 0; i < found.size() && raw_.size() < kWdMaxDevices; ++i) {
        Identified id = identify(static_cast<int>(i));
        if (id.device) {
            id.device->close();
            raw_.push_back(std::move(id.entry));
        }
    }
    // Sorting before the split gives both lists the same name order; equal names keep their
    // enumeration order.
    std::stable_sort(raw_.begin(), raw_.end(),
                     [](const WdDeviceEntry& a, const WdDeviceEntry& b) { return a.name < b.name; });
    for (const WdDeviceEntry& e : raw_) {
        // Models matching neither prefix stay in raw_ alone.
        const std::string model(text::trim(wd_record_field(e.record, 2)));
        if (model.starts_with("USB-OV-12"))
            cables_.push_back(e);
        else if (model.starts_with("0"))
            programmers_.push_back(e);
    }
}

// Makes up to seven passes over the enumerated devices and keeps the first whose id text matches
// exactly. A pause comes before every pass but the first, so a fruitless search sleeps 600 ms.
bool WdLink::open_device(const std::string& id_text) {
    for (int attempt = 0; attempt < 7; ++attempt) {
        close();
        if (attempt > 0) clock_.sleep_for(std::chrono::milliseconds(100));
        const auto found = provider_.enumerate(kWdVendorId, 0);
        for (std::size_t i = 0; i < found.size() && i < kWdMaxDevices; ++i) {
            Identified id = identify(static_cast<int>(i));
            if (!id.device) continue;
            if (id.entry.id_text == id_text && id.device->set_interface(0, 0) == UsbStatus::ok) {
                device_ = std::move(id.device);
                held_id_text_ = id_text;
                held_record_ = id.entry.record;
                return true;
            }
            id.device->close();
        }
    }
    return false;
}

// True means an attached device is held. After a failed search device_ still holds the detached
// device, which lets the callers tell no_device from not_open.
bool WdLink::reattach_if_detached() {
    if (!device_ || !device_->detached()) return device_ != nullptr;
    // The device re-enumerates after a firmware restart: look for it again for up to 1.5 s.
    const std::string wanted = held_id_text_;
    for (int step = 0; step < 15; ++step) {
        clock_.sleep_for(std::chrono::milliseconds(100));
        const auto found = provider_.enumerate(kWdVendorId, 0);
        for (std::size_t i = 0; i < found.size() && i < kWdMaxDevices; ++i) {
            Identified id = identify(static_cast<int>(i));
            if (id.device && id.entry.id_text == wanted && id.device->set_interface(0, 0) == UsbStatus::ok) {
                device_ = std::move(id.device);
                held_record_ = id.entry.record;
                return true;
            }
            if (id.device) id.device->close();
        }
    }
    return false;
}

// Repeats on a stall or I/O error, pausing 100 µs, then 110, 120 and so on. Each try gets the full
// timeout and the clock is checked only between tries, so the call can outlast timeout. Only the
// last try's status is stored.
UsbTransfer WdLink::transfer(UsbBulkDevice& device, bool read, std::span<std::uint8_t> buffer,
                             std::chrono::milliseconds timeout) {
    const auto start = clock_.now();
    auto pause = std::chrono::microseconds(100);
    UsbTransfer t;
    for (;;) {
        t = read ? device.bulk_read(kWdPipeIn, buffer, timeout) : device.bulk_write(kWdPipeOut, buffer, timeout);
        if (t.status == UsbStatus::ok || t.status == UsbStatus::timeout || t.status == UsbStatus::no_device ||
            t.status == UsbStatus::not_open)
            break;
        if (clock_.now() - start > timeout) break;
        clock_.sleep_for(pause);
        pause += std::chrono::microseconds(10);
    }
    last_status_ = wd_status::from_usb(t.status);
    return t;
}

bool WdLink::frame_write(WdLink& self, UsbBulkDevice& device, std::span<const std::uint8_t> payload,
                         std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> frame = wd_encode_frame(payload);
    const UsbTransfer t = self.transfer(device, false, frame, timeout);
    return t.status == UsbStatus::ok && t.transferred == frame.size();
}

bool WdLink::frame_read(WdLink& self, UsbBulkDevice& device, std::vector<std::uint8_t>& payload,
                        std::chrono::milliseconds timeout) {
    payload.clear();
    std::vector<std::uint8_t> frame(kWdLongFrame);
    // A short frame's worth is read first, because only the header in it tells whether the rest of
    // a long frame follows.
    UsbTransfer t = self.transfer(device, true, std::span(frame).first(kWdShortFrame), timeout);
    if (t.status != UsbStatus::ok) return false;
    if (t.transferred != kWdShortFrame) {
        self.last_status_ = wd_status::bad_frame;
        return false;
    }
    std::size_t total = kWdShortFrame;
    if (frame[0] == 0x88 && frame[1] == 0xA5) {
        t = self.transfer(device, true, std::span(frame).subspan(kWdShortFrame), timeout);
        if (t.status != UsbStatus::ok) return false;
        if (t.transferred != kWdLongFrame - kWdShortFrame) {
            self.last_status_ = wd_status::bad_frame;
            return false;
        }
        total = kWdLongFrame;
    }
    if (!wd_decode_frame(std::span(frame).first(total), payload)) {
        self.last_status_ = wd_status::bad_frame;
        return false;
    }
    return true;
}

bool WdLink::write_frame(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return false;
    if (!reattach_if_detached()) {
        last_status_ = device_ ? wd_status::no_device : wd_status::not_open;
        return false;
    }
    return frame_write(*this, *device_, payload, transfer_timeout_);
}

bool WdLink::read_frame(std::vector<std::uint8_t>& payload, std::chrono::milliseconds timeout) {
    payload.clear();
    if (!reattach_if_detached()) {
        last_status_ = device_ ? wd_status::no_device : wd_status::not_open;
        return false;
    }
    return frame_read(*this, *device_, payload, timeout);
}

} // namespace varnok
