/*
 * Talks to a programmer over serial, USB or Ethernet behind one interface. An open call closes the
 * previous link, records the transport in kind_ and sets open_; sap_transact then picks the
 * matching exchange and leaves the answer in reply_, where the command methods read it. Exceptions
 * derived from std::exception are turned into a status line and a failure result in the open,
 * close and exchange calls. Commands that need a longer or shorter wait save the time-outs, change
 * them for one exchange and restore them.
 */
#include "probe/interface/sap_link.h"

#include <exception>

#include "base/kstring.h"

namespace varnok {

// Bitwise CRC with polynomial 0x07, highest bit first. With an initial value of 0 the single byte
// 0x01 is shifted seven times to 0x80, and the eighth step folds in the polynomial and gives 0x07.
std::uint8_t sap_crc8(std::span<const std::uint8_t> data, std::uint8_t initial) {
    std::uint8_t crc = initial;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Puts a length, the type and a checksum around the stream. The length counts all bytes that
// follow the first one: a one-byte stream gets 3 (type, stream byte, checksum). The long form
// starts with 0 and adds 4 instead of 2, because its two length bytes are counted too.
std::vector<std::uint8_t> sap_serial_frame(std::span<const std::uint8_t> stream, std::uint8_t type) {
    std::vector<std::uint8_t> frame;
    const std::size_t s = stream.size();
    if (s <= kSapSerialFrameLimit) {
        frame.push_back(static_cast<std::uint8_t>(s + 2));
    } else {
        const std::size_t length = s + 4;
        // A short frame's length is s + 2, so a leading 0 is free to mark the long form.
        frame.push_back(0);
        frame.push_back(static_cast<std::uint8_t>(length >> 8));
        frame.push_back(static_cast<std::uint8_t>(length));
    }
    // Remembers where the type byte sits, so that the checksum covers type and stream but not the
    // length bytes, whichever form was used.
    const std::size_t body = frame.size();
    frame.push_back(type);
    frame.insert(frame.end(), stream.begin(), stream.end());
    frame.push_back(sap_crc8(std::span<const std::uint8_t>(frame).subspan(body)));
    return frame;
}

SapLink::SapLink(SerialHolder& serial, UdpLink& udp, UsbInterfaces& usb, UserPrompt& prompt, Clock& clock,
                 StatusLine status)
    : serial_(serial), udp_(udp), usb_(usb), prompt_(prompt), clock_(clock), status_fn_(std::move(status)) {}

void SapLink::status_line(std::string_view text) const {
    if (status_fn_) status_fn_(text);
}

// ---------------------------------------------------------------- opening

int SapLink::sap_open_serial_at(int n, std::uint32_t baud) {
    try {
        sap_close();
        serial_.serial_set_rts(false);
        if (serial_.serial_open(n, baud, 'N', 1024, 1024, 1, 8) && serial_.serial_port_is_open()) {
            kind_ = SapDeviceKind::serial;
            // kind_ and open_ are set only after the port is confirmed open; on a plain failure
            // both keep the cleared values from sap_close.
            open_ = true;
            return sap_result::ok;
        }
        return sap_result::serial_failed;
    } catch (const std::exception& e) {
        kind_ = SapDeviceKind::none;
        status_line(std::string("Serial Opening Exception - ") + e.what());
        return sap_result::exception;
    }
}

int SapLink::sap_open_usb(int k) {
    try {
        sap_close();
        // A number outside 1 to 19 is not refused but opens programmer 1.
        if (k < 1 || k > 19) k = 1;
        if (usb_.open_programmer(usb_.programmer_id_text(k))) {
            kind_ = SapDeviceKind::usb;
            open_ = true;
            return sap_result::ok;
        }
        return sap_result::usb_failed;
    } catch (const std::exception& e) {
        kind_ = SapDeviceKind::none;
        status_line(std::string("USB Opening Exception - ") + e.what());
        return sap_result::exception;
    }
}

int SapLink::sap_open_ethernet(std::string_view ip) {
    try {
        sap_close();
        const std::string address = trim_blanks(ip);
        if (address.empty()) return sap_result::ethernet_failed;
        udp_.udp_set_target_ip(address);
        // The transport must be known before the check, since sap_transact dispatches on kind_.
        // The Ethernet path does not look at open_, so the identity query works while open_ is
        // still false, and open_ is set only once the device has answered.
        kind_ = SapDeviceKind::ethernet;
        if (sap_check_device_id() != 0) {
            kind_ = SapDeviceKind::none;
            open_ = false;
            return sap_result::ethernet_failed;
        }
        open_ = true;
        return sap_result::ok;
    } catch (const std::exception& e) {
        kind_ = SapDeviceKind::none;
        status_line(std::string("Ethernet Opening Exception - ") + e.what());
        return sap_result::exception;
    }
}

// May be called in any state. Ethernet has nothing to close here, and a failing close is only
// reported: kind_ and open_ are reset regardless, so the next open starts clean.
void SapLink::sap_close() {
    if (open_) {
        try {
            if (kind_ == SapDeviceKind::usb) usb_.close_programmer();
            if (kind_ == SapDeviceKind::serial) serial_.serial_close();
        } catch (const std::exception& e) {
            status_line(std::string("SAP Port Close Exception - ") + e.what());
        }
    }
    kind_ = SapDeviceKind::none;
    open_ = false;
}

// ---------------------------------------------------------------- exchanges

void SapLink::send_serial_frame(std::span<const std::uint8_t> stream, std::uint8_t type) {
    serial_.serial_purge_output();
    for (std::uint8_t b : sap_serial_frame(stream, type)) {
        // Each byte is drained and followed by a 50 microsecond pause before the next, so the
        // frame goes out paced rather than in one burst.
        serial_.serial_write_char(b);
        serial_.serial_drain();
        clock_.sleep_for(std::chrono::microseconds(50));
    }
}

bool SapLink::transact_serial(std::span<const std::uint8_t> stream, std::uint8_t type) {
    if (!open_ || !serial_.serial_port_is_open()) return false;
    // Bytes left from an earlier exchange would be taken for the length of this reply, so they are
    // dropped before sending.
    if (serial_.serial_char_ready()) serial_.serial_purge_input();
    send_serial_frame(stream, type);
    // The serial layer counts in ticks of 55 ms; adding 1 keeps a short time-out from becoming
    // zero. 750 ms gives 750 / 55 + 1 = 14 ticks. The limit applies to each byte read, not to the
    // whole reply.
    const std::uint32_t ticks = serial_timeout_ / 55 + 1;
    std::uint8_t c = 0;
    if (!serial_.serial_read_char(c, ticks)) return false;
    std::size_t n = c;
    // A first byte of 0 announces a two-byte length, high byte first: 0, 0x01, 0x2C means 300
    // bytes follow.
    if (n == 0) {
        std::uint8_t hi = 0, lo = 0;
        if (!serial_.serial_read_char(hi, ticks) || !serial_.serial_read_char(lo, ticks)) return false;
        n = static_cast<std::size_t>(hi) << 8 | lo;
    }
    if (n > kSapReplyCapacity) {
        // A reply longer than the buffer is noise or a fault: refuse it whole.
        serial_.serial_purge_input();
        status_line("Programmer reply of " + std::to_string(n) + " bytes is longer than " +
                    std::to_string(kSapReplyCapacity) + " bytes and was discarded.");
        return false;
    }
    reply_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!serial_.serial_read_char(c, ticks)) {
            // A reply cut short is thrown away whole, so that callers never work with part of one.
            reply_.clear();
            serial_.serial_purge_input();
            serial_.serial_purge_output();
            return false;
        }
        reply_.push_back(c);
    }
    return true;
}

bool SapLink::transact_usb(std::span<const std::uint8_t> stream, std::uint8_t type) {
    if (!open_) return false;
    std::vector<std::uint8_t> payload;
    payload.reserve(stream.size() + 1);
    // The USB frame carries only the type and the stream here; the serial length and checksum are
    // not added.
    payload.push_back(type);
    payload.insert(payload.end(), stream.begin(), stream.end());
    if (!usb_.programmer_write_frame(payload)) return false;
    std::vector<std::uint8_t> reply;
    if (!usb_.programmer_read_frame(reply, std::chrono::milliseconds(usb_timeout_))) return false;
    if (reply.size() > kSapReplyCapacity) return false;
    reply_ = std::move(reply);
    return true;
}

// Tries up to five times, and each try may itself resend the datagram up to five times. If the
// device refuses because it is in use, the user is asked: yes makes the following tries request
// control, no ends the loop at once. In send_only mode success means the block was acknowledged,
// and no reply is awaited.
bool SapLink::transact_ethernet(std::span<const std::uint8_t> stream, std::uint8_t type, bool send_only) {
    bool request_control = false;
    bool delivered = false;
    bool refused_by_user = false;
    for (int attempt = 0; attempt < 5 && !delivered; ++attempt) {
        int status = udp_status::ok;
        const bool ok = send_only
                            ? udp_.udp_send_block(stream, type, udp_.settings().ack_timeout, request_control, status)
                            : udp_.udp_exchange(stream, type, std::chrono::milliseconds(ethernet_timeout_),
                                                request_control, status);
        if (ok) {
            delivered = true;
            break;
        }
        if (status == udp_status::refused) {
            if (!prompt_.confirm("Confirm", kInUseQuestion)) {
                refused_by_user = true;
                break;
            }
            request_control = true;
        }
    }
    if (!delivered || refused_by_user) {
        // Three zero bytes stand in for the reply, so a caller that looks at the first byte reads
        // 0, the value the write and erase commands treat as failure.
        reply_.assign(3, 0);
        return false;
    }
    if (!send_only) {
        const auto& r = udp_.reply();
        if (r.size() > kSapReplyCapacity) {
            reply_.clear();
            return false;
        }
        reply_ = r;
    }
    return send_only || udp_.reply_delivered();
}

// Clears reply_ first, so after a failure no command can mistake the previous answer for a new
// one. A true result means a reply was received, not that the device carried out the command; that
// is for the caller to read from reply_.
bool SapLink::sap_transact(std::span<const std::uint8_t> stream, std::uint8_t type) {
    reply_.clear();
    try {
        switch (kind_) {
        case SapDeviceKind::serial: return transact_serial(stream, type);
        case SapDeviceKind::usb: return transact_usb(stream, type);
        case SapDeviceKind::ethernet: return transact_ethernet(stream, type, false);
        case SapDeviceKind::none: return false;
        }
    } catch (const std::exception& e) {
        status_line(std::string("SapInterface Exception - ") + e.what());
    }
    return false;
}

// Sends without waiting for a reply and reports no result. Over Ethernet the block is still
// acknowledged and resent, so the call can wait and can even ask the user about taking control.
void SapLink::sap_send(std::span<const std::uint8_t> stream, std::uint8_t type) {
    try {
        switch (kind_) {
        case SapDeviceKind::serial:
            if (open_) send_serial_frame(stream, type);
            break;
        case SapDeviceKind::usb: {
            if (!open_) break;
            std::vector<std::uint8_t> payload{type};
            payload.insert(payload.end(), stream.begin(), stream.end());
            usb_.programmer_write_frame(payload);
            break;
        }
        case SapDeviceKind::ethernet: transact_ethernet(stream, type, true); break;
        case SapDeviceKind::none: break;
        }
    } catch (const std::exception& e) {
        status_line(std::string("SapInterface Exception - ") + e.what());
    }
}

// ---------------------------------------------------------------- time-outs

void SapLink::sap_save_timeouts() {
    saved_[0] = serial_timeout_;
    saved_[1] = ethernet_timeout_;
    saved_[2] = usb_timeout_;
}

void SapLink::sap_set_all_timeouts(std::uint32_t ms) { serial_timeout_ = ethernet_timeout_ = usb_timeout_ = ms; }

void SapLink::sap_restore_timeouts() {
    serial_timeout_ = saved_[0];
    ethernet_timeout_ = saved_[1];
    usb_timeout_ = saved_[2];
}

// ---------------------------------------------------------------- commands

std::string SapLink::reply_text() const {
    // At most 255 bytes of the reply are returned as text.
    const std::size_t n = std::min<std::size_t>(reply_.size(), 255);
    return std::string(reply_.begin(), reply_.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads the first four bytes with the highest first and counts absent ones as 0: a reply of 0x12,
// 0x34 gives 0x12340000.
std::uint32_t SapLink::reply_long() const {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (i < reply_.size() ? reply_[i] : 0);
    return v;
}

// The device is accepted when its answer begins with "VNK". The failure code is serial_failed on
// every transport, so callers should test only for success.
int SapLink::sap_check_device_id() {
    sap_save_timeouts();
    sap_set_all_timeouts(750);
    const std::uint8_t command[] = {0x0B};
    const bool ok = sap_transact(command, sap_type::query);
    sap_restore_timeouts();
    return ok && reply_text().rfind("VNK", 0) == 0 ? sap_result::ok : sap_result::serial_failed;
}

// On failure the text is emptied, so the caller does not keep an older version string.
int SapLink::query_text(std::uint8_t command, std::string& text, std::size_t max_length) {
    const std::uint8_t stream[] = {command};
    if (!sap_transact(stream, sap_type::query)) {
        text.clear();
        return sap_result::no_reply;
    }
    text = reply_text().substr(0, max_length);
    return sap_result::ok;
}

int SapLink::sap_get_firmware_version(std::string& text, std::size_t max_length) {
    return query_text(0x1D, text, max_length);
}
int SapLink::sap_fpga_version(std::string& text, std::size_t max_length) { return query_text(0x1F, text, max_length); }
int SapLink::sap_firmware_fpga_version(std::string& text, std::size_t max_length) {
    return query_text(0x24, text, max_length);
}

// Splits the data into chunks, each sent with its own address and length, highest byte first:
// address 0x00012345 goes out as 00 01 23 45. It stops at the first chunk answered with 0, and
// chunks before it stay written. Empty data sends nothing and returns false.
bool SapLink::sap_write_block(std::uint32_t address, std::span<const std::uint8_t> data) {
    std::uint8_t r = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += kSapBlockChunk) {
        const std::size_t chunk = std::min(kSapBlockChunk, data.size() - offset);
        const std::uint32_t at = address + static_cast<std::uint32_t>(offset);
        std::vector<std::uint8_t> stream{0x07,
                                         static_cast<std::uint8_t>(at >> 24),
                                         static_cast<std::uint8_t>(at >> 16),
                                         static_cast<std::uint8_t>(at >> 8),
                                         static_cast<std::uint8_t>(at),
                                         static_cast<std::uint8_t>(chunk >> 8),
                                         static_cast<std::uint8_t>(chunk)};
        stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset + chunk));
        // A failed exchange leaves no reply: the first byte reads 0 and the write stops.
        r = sap_transact(stream, sap_type::action) ? reply_byte() : 0;
        if (r == 0) break;
    }
    return r != 0;
}

// Allows 2500 ms for the reply and returns its first byte, or 0 when the exchange fails.
std::uint8_t SapLink::sap_erase_sector(std::uint8_t sector) {
    sap_save_timeouts();
    sap_set_all_timeouts(2500);
    const std::uint8_t stream[] = {0x05, sector};
    const bool ok = sap_transact(stream, sap_type::action);
    sap_restore_timeouts();
    return ok ? reply_byte() : 0;
}

// The result of the start command is ignored; after a fixed 30 second wait the verdict comes from
// sap_check_success. The time-outs are restored before that call because it saves them again. The
// calling thread is blocked throughout.
bool SapLink::sap_fpga_upgrade() {
    sap_save_timeouts();
    sap_set_all_timeouts(5000);
    const std::uint8_t stream[] = {0x1F};
    sap_transact(stream, sap_type::action);
    sap_restore_timeouts();
    clock_.sleep_for(std::chrono::milliseconds(30000));
    return sap_check_success();
}

bool SapLink::sap_check_success() {
    sap_save_timeouts();
    sap_set_all_timeouts(5000);
    const std::uint8_t stream[] = {0x20};
    const bool ok = sap_transact(stream, sap_type::action);
    sap_restore_timeouts();
    // Upper-casing makes the search independent of how the device spells the word.
    return ok && upper_case(reply_text()).find("SUCCESSFULLY") != std::string::npos;
}

// Sends the restart command without expecting an answer and, on serial, also raises RTS and DTR
// for 1 ms. The wait afterwards applies to every transport. The link is left marked open, and 0 is
// returned in all cases, even with no link.
int SapLink::sap_restart_device(std::uint32_t wait_ms) {
    if (!open_) return 0;
    const std::uint8_t stream[] = {0x03};
    sap_send(stream, sap_type::action);
    if (kind_ == SapDeviceKind::serial) {
        serial_.serial_set_rts(true);
        serial_.serial_set_dtr(true);
        serial_.delay_ms(1);
        serial_.serial_set_rts(false);
        serial_.serial_set_dtr(false);
        serial_.serial_drain();
    }
    clock_.sleep_for(std::chrono::milliseconds(wait_ms));
    return 0;
}

} // namespace varnok
