/*
 * Presents FTDI and bulk-pipe cables as one list numbered from 1, and routes the byte operations
 * to the back end named by backend_. FTDI bytes go straight to and from the device. A bulk-pipe
 * write is a whole exchange: it also fetches the reply into wd_reply_, and later reads are served
 * from there. Cables and programmers share one WdLink, so opening either first drops whatever was
 * open. Cable numbers hold only until the next refresh; open_cable builds the lists itself if
 * neither was ever refreshed.
 */
#include "probe/usb/usb_cable_backends.h"

#include <algorithm>

#include "platform/text.h"

namespace varnok {

std::vector<FtdiCableEntry> filter_ftdi_cables(const std::vector<FtdiDeviceInfo>& devices,
                                              std::string_view serial_prefix,
                                              std::string_view description_prefix) {
    std::vector<FtdiCableEntry> out;
    for (const FtdiDeviceInfo& d : devices) {
        if (!text::istarts_with(d.serial, serial_prefix)) continue;
        if (!text::istarts_with(d.description, description_prefix)) continue;
        // Stands after both filters, so the limit counts matching cables and not every device
        // seen.
        if (out.size() >= static_cast<std::size_t>(kMaxFtdiCables)) break;
        // The serial goes back to the library as a string of at most 49 characters.
        out.push_back({d.serial.substr(0, 49), d.description.substr(0, 255)});
    }
    return out;
}

// The payload may have at most 65535 bytes, as the header keeps just the low 16 bits of its
// length. For 300 bytes the header is AA 55 01 2C.
std::vector<std::uint8_t> usb_packet(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> p{0xAA, 0x55, static_cast<std::uint8_t>(payload.size() >> 8),
                                static_cast<std::uint8_t>(payload.size())};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The payloads are views into bytes and last no longer than the caller's buffer. AA 55 00 01 07 AA
// 55 00 02 08 09 gives {07} and {08 09}. An empty run is false, and after a failure the list still
// holds the packets found before the bad one.
bool split_usb_packets(std::span<const std::uint8_t> bytes, std::vector<std::span<const std::uint8_t>>& payloads) {
    payloads.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 4 || bytes[pos] != 0xAA || bytes[pos + 1] != 0x55) return false;
        const std::size_t n = (std::size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
        // Compared with what remains after the header; the check above made sure of 4 bytes, so
        // the subtraction cannot wrap.
        if (n > bytes.size() - pos - 4) return false;
        payloads.push_back(bytes.subspan(pos + 4, n));
        pos += 4 + n;
    }
    return !payloads.empty();
}

// The count has one byte, so a batch holds at most 255 payloads. {07} and {08 09} become 07 14 02
// 00 01 07 00 02 08 09.
std::vector<std::uint8_t> encode_batch_payload(const std::vector<std::span<const std::uint8_t>>& payloads) {
    std::vector<std::uint8_t> out{0x07, kBatchEscape, static_cast<std::uint8_t>(payloads.size())};
    for (auto p : payloads) {
        out.push_back(static_cast<std::uint8_t>(p.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

UsbCableBackends::UsbCableBackends(FtdiProvider& ftdi, UsbBulkProvider& bulk, Clock& clock)
    : ftdi_provider_(ftdi), wd_(bulk, clock) {}

UsbCableBackends::~UsbCableBackends() { select_none(); }

void UsbCableBackends::ftdi_refresh_list() {
    // Set even if no cable turns up, so that ftdi_count() does not enumerate again on each call.
    ftdi_refreshed_ = true;
    if (ftdi_device_) {
        ftdi_device_->close();
        ftdi_device_.reset();
        // A selected bulk-pipe cable is left alone, since only the FTDI device was closed here.
        if (backend_ == UsbBackend::ftdi) backend_ = UsbBackend::none;
    }
    ftdi_list_ = filter_ftdi_cables(ftdi_provider_.list_devices());
}

void UsbCableBackends::refresh() {
    select_none();
    ftdi_refresh_list();
    wd_.list_devices();
    wd_refreshed_ = true;
}

int UsbCableBackends::ftdi_count() const {
    // Fills the FTDI list on demand from a const getter, hence the cast. The bulk-pipe list is not
    // touched; refresh() fills that one.
    if (!ftdi_refreshed_) const_cast<UsbCableBackends*>(this)->ftdi_refresh_list();
    return static_cast<int>(ftdi_list_.size());
}

int UsbCableBackends::cable_count() const {
    return std::min(kMaxFtdiCables, ftdi_count() + wd_.cable_count());
}

std::string UsbCableBackends::cable_name(int k) const {
    if (k < 1 || k > cable_count()) return {};
    if (k <= ftdi_count()) return ftdi_list_[static_cast<std::size_t>(k - 1)].description;
    // With 2 FTDI cables, cable 3 is bulk-pipe entry 3 - 2 - 1 = 0.
    const WdDeviceEntry& e = wd_.cables()[static_cast<std::size_t>(k - ftdi_count() - 1)];
    return wd_record_field(e.record, 2);
}

std::string UsbCableBackends::cable_serial(int k) const {
    if (k < 1 || k > cable_count()) return {};
    if (k <= ftdi_count()) return ftdi_list_[static_cast<std::size_t>(k - 1)].serial;
    return wd_.cables()[static_cast<std::size_t>(k - ftdi_count() - 1)].id_text;
}

int UsbCableBackends::programmer_count() const { return std::min(19, wd_.programmer_count()); }

std::string UsbCableBackends::programmer_id_text(int j) const {
    if (j < 1 || j > programmer_count()) return {};
    return wd_.programmers()[static_cast<std::size_t>(j - 1)].id_text;
}

bool UsbCableBackends::cable_answers_at_once() const {
    switch (backend_) {
    case UsbBackend::ftdi: return ftdi_device_ && ftdi_device_->answers_at_once();
    case UsbBackend::windriver: return wd_.held_answers_at_once();
    case UsbBackend::none: break;
    }
    return false;
}

void UsbCableBackends::release_all() {
    select_none();
    wd_.close();
}

// May be called with nothing open, as the destructor does. The stored reply is dropped so that the
// next cable cannot hand out bytes of this one; mini_ and open_description_ keep their last
// values.
void UsbCableBackends::select_none() {
    if (ftdi_device_) {
        ftdi_device_->close();
        ftdi_device_.reset();
    }
    wd_.close();
    wd_reply_.clear();
    wd_reply_pos_ = 0;
    backend_ = UsbBackend::none;
}

bool UsbCableBackends::ftdi_open(int k) {
    if (k < 1 || k > ftdi_count()) return false;
    if (ftdi_device_) {
        ftdi_device_->close();
        ftdi_device_.reset();
    }
    // Opening by serial and not by position still finds the right cable if the enumeration order
    // has changed since the list was built.
    auto opened = ftdi_provider_.open_by_serial(ftdi_list_[static_cast<std::size_t>(k - 1)].serial);
    if (!opened) {
        ftdi_status_ = FtdiStatus::device_not_found;
        open_error_ = opened.error.empty() ? "The USB cable could not be opened." : opened.error;
        return false;
    }
    ftdi_device_ = std::move(opened.device);
    ftdi_status_ = ftdi_device_->set_timeouts(std::chrono::milliseconds(3000), std::chrono::milliseconds(3000));
    // Runs only if the time-outs were accepted, so ftdi_status_ keeps the first failure for the
    // message below. The 1 ms latency makes the chip pass on short replies without waiting for a
    // fuller buffer.
    if (ftdi_status_ == FtdiStatus::ok) ftdi_status_ = ftdi_device_->set_latency_timer(std::chrono::milliseconds(1));
    if (ftdi_status_ != FtdiStatus::ok) {
        open_error_ = std::string("The USB cable could not be set up: ") + ftdi_status_text(ftdi_status_) + ".";
        ftdi_device_->close();
        ftdi_device_.reset();
        return false;
    }
    return true;
}

bool UsbCableBackends::open_cable(int k) {
    select_none();
    open_error_.clear();
    if (!wd_refreshed_ && !ftdi_refreshed_) refresh();
    if (k < 1 || k > cable_count()) {
        open_description_.clear();
        open_error_ = cable_count() == 0 ? "No USB cable found." : "There is no USB cable " + std::to_string(k) + ".";
        return false;
    }
    bool ok = false;
    if (k > ftdi_count()) {
        const WdDeviceEntry& e = wd_.cables()[static_cast<std::size_t>(k - ftdi_count() - 1)];
        ok = wd_.open_device(e.id_text);
        if (ok) {
            backend_ = UsbBackend::windriver;
            // Field 2 of the identification record is the text cable_name() shows, so the mini
            // cable is told by its description, in either letter case.
            mini_ = text::icontains(wd_record_field(wd_.held_record(), 2), "MINI");
        } else {
            open_error_ = "The USB cable " + e.id_text + " did not answer.";
        }
    } else {
        ok = ftdi_open(k);
        if (ok) {
            backend_ = UsbBackend::ftdi;
            mini_ = false;
        }
    }
    // Set after a failed open too, so the description names the cable that was tried.
    open_description_ = cable_name(k);
    return ok;
}

bool UsbCableBackends::wd_write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    // Dropped before anything can fail, so a failed write leaves no earlier reply to be read as
    // its own.
    wd_reply_.clear();
    wd_reply_pos_ = 0;
    std::vector<std::span<const std::uint8_t>> payloads;
    if (!split_usb_packets(bytes, payloads)) {
        wd_.set_last_status(wd_status::bad_frame);
        return false;
    }
    // A single packet travels as its bare payload; several are joined into one batch frame, and
    // one reply frame is read for the whole batch.
    const bool sent = payloads.size() == 1 ? wd_.write_frame(payloads.front())
                                           : wd_.write_frame(encode_batch_payload(payloads));
    if (!sent) return false;
    // With replies switched off, a sent frame is already a success and nothing is left to read.
    if (!reply_expected_) return true;
    if (wd_.read_frame(wd_reply_, timeout)) return true;
    // No reply frame: nudge the cable with an empty escape so the pipes stay in step; its
    // answer, if any, is not a reply to the packet, so the status stays failed.
    const std::uint32_t failed_status = wd_.last_status();
    static constexpr std::uint8_t kNudge[] = {0x07, 0xFF};
    // write_frame takes no time-out, so the link's own setting is lowered to 250 ms for the nudge
    // and restored after it.
    const auto saved = wd_.transfer_timeout();
    wd_.set_transfer_timeout(std::chrono::milliseconds(250));
    std::vector<std::uint8_t> discard;
    if (wd_.write_frame(kNudge)) wd_.read_frame(discard, std::chrono::milliseconds(250));
    wd_.set_transfer_timeout(saved);
    wd_reply_.clear();
    // The nudge may have changed the status, so the earlier failure is put back. If that was ok,
    // io_error replaces it; otherwise cable_error_status() would give 0 after a failed write.
    wd_.set_last_status(failed_status == wd_status::ok ? wd_status::io_error : failed_status);
    return false;
}

// The time-out applies to the bulk-pipe reply. An FTDI write uses the 3000 ms set in ftdi_open and
// does not wait for a reply.
bool UsbCableBackends::cable_write(std::span<const std::uint8_t> packet, std::chrono::milliseconds timeout) {
    switch (backend_) {
    case UsbBackend::ftdi: {
        const FtdiTransfer t = ftdi_device_->write(packet);
        ftdi_status_ = t.status;
        // A short write can come with status ok: 3 of 10 bytes taken is reported as a time-out.
        if (t.status == FtdiStatus::ok && t.count != packet.size()) ftdi_status_ = FtdiStatus::timeout;
        return ftdi_status_ == FtdiStatus::ok;
    }
    case UsbBackend::windriver:
        return wd_write(packet, timeout);
    case UsbBackend::none:
        break;
    }
    return false;
}

std::size_t UsbCableBackends::cable_rx_count() {
    switch (backend_) {
    case UsbBackend::ftdi: {
        const FtdiTransfer t = ftdi_device_->queue_status();
        ftdi_status_ = t.status;
        return t.status == FtdiStatus::ok ? t.count : 0;
    }
    case UsbBackend::windriver:
        // Counts the unread rest of the stored reply without any USB transfer: 10 bytes with 4
        // read gives 6.
        return wd_reply_.size() - wd_reply_pos_;
    case UsbBackend::none:
        break;
    }
    return 0;
}

std::size_t UsbCableBackends::cable_read(std::span<std::uint8_t> buffer) {
    switch (backend_) {
    case UsbBackend::ftdi: {
        const FtdiTransfer t = ftdi_device_->read(buffer);
        ftdi_status_ = t.status;
        return t.count;
    }
    case UsbBackend::windriver: {
        // Limited by both the buffer and the unread rest, so a reply can be fetched in several
        // reads and the position never passes its end.
        const std::size_t n = std::min(buffer.size(), wd_reply_.size() - wd_reply_pos_);
        std::copy_n(wd_reply_.begin() + static_cast<std::ptrdiff_t>(wd_reply_pos_), n, buffer.begin());
        wd_reply_pos_ += n;
        return n;
    }
    case UsbBackend::none:
        break;
    }
    return 0;
}

// The FTDI steps stop at the first failure and keep its status. For a bulk-pipe cable no transfer
// is made: the stored reply is forgotten and the last error cleared.
void UsbCableBackends::cable_purge() {
    switch (backend_) {
    case UsbBackend::ftdi:
        ftdi_status_ = ftdi_device_->reset();
        if (ftdi_status_ == FtdiStatus::ok) ftdi_status_ = ftdi_device_->purge(true, false);
        if (ftdi_status_ == FtdiStatus::ok) ftdi_status_ = ftdi_device_->purge(false, true);
        break;
    case UsbBackend::windriver:
        wd_reply_.clear();
        wd_reply_pos_ = 0;
        wd_.set_last_status(wd_status::ok);
        break;
    case UsbBackend::none:
        break;
    }
}

// With a programmer open this gives 0 whatever its frames did, because backend_ is none then.
std::uint32_t UsbCableBackends::cable_error_status() const {
    switch (backend_) {
    case UsbBackend::ftdi: return ftdi_status_ == FtdiStatus::ok ? 0 : static_cast<std::uint32_t>(ftdi_status_);
    case UsbBackend::windriver: return wd_.last_status();
    case UsbBackend::none: break;
    }
    return 0;
}

// The open cable is given up first and stays closed even if the programmer cannot be opened.
bool UsbCableBackends::open_programmer(const std::string& id_text) {
    select_none();
    if (!wd_.open_device(id_text)) return false;
    backend_ = UsbBackend::none;  // a programmer is not a cable: the cable operations stay inert
    return true;
}

void UsbCableBackends::close_programmer() { wd_.close(); }

// Unlike wd_write, this passes the payload on as it is, with no packet header to strip, and reads
// no reply; the caller fetches that with programmer_read_frame.
bool UsbCableBackends::programmer_write_frame(std::span<const std::uint8_t> payload) {
    return wd_.write_frame(payload);
}

bool UsbCableBackends::programmer_read_frame(std::vector<std::uint8_t>& payload,
                                             std::chrono::milliseconds timeout) {
    return wd_.read_frame(payload, timeout);
}

} // namespace varnok
