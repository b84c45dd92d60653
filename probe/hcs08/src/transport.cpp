// The three byte transports: the parallel handshake, USB packets with batching, programmer
// streams.
#include "probe/hcs08/transport.h"

#include <algorithm>
#include <array>

#include "base/session_state.h"
#include "probe/interface/cable_framing.h"
#include "probe/usb/usb_cable_backends.h"

namespace varnok::hcs08::bdm {

namespace {

constexpr std::uint8_t kStatusAck = 0x08;  // status bit 3: the cable's acknowledge line
constexpr std::uint8_t kProgrammerBdcPacket = 0x15;
constexpr std::size_t kProgrammerRequestLimit = 8191;

// Reply decode of the parallel cable's nibbles: with i = first AND 0xF0 OR second >> 4,
// bits 0..7 of the byte are i's bits 5, 1, 0, 4, 2, 6, NOT 3 and NOT 7.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        auto bit = [i](unsigned n) { return (i >> n) & 1u; };
        t[i] = static_cast<std::uint8_t>(bit(5) | bit(1) << 1 | bit(0) << 2 | bit(4) << 3 | bit(2) << 4 |
                                         bit(6) << 5 | (bit(3) ^ 1u) << 6 | (bit(7) ^ 1u) << 7);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kReplyDecode = make_decode_table();
static_assert(kReplyDecode[0] == 0xC0 && kReplyDecode[1] == 0xC4 && kReplyDecode[0xFF] == 0x3F);

} // namespace

std::uint8_t parallel_reply_decode(std::uint8_t i) { return kReplyDecode[i]; }

// ---------------------------------------------------------------- parallel handshake

void ParallelTransport::attach(PortIo* port, bool pci_card) {
    port_ = port;
    pci_card_ = pci_card;
    pci_data_shadow_ = pci_control_shadow_ = -1;
}

std::uint16_t ParallelTransport::base_address() const { return port_ ? port_->base_address() : 0; }

void ParallelTransport::pause_us(std::int32_t us) { state().timer().delay_microseconds(us); }

void ParallelTransport::settle_us(std::int32_t us) {
    // The slow handshake's rests let a real cable's lines settle; a simulated port has none.
    if (answers_at_once()) return;
    pause_us(us);
}

std::uint8_t ParallelTransport::read_register(std::uint16_t address) {
    if (!port_ || address < 65) return 0;
    if (pci_card_) {
        const std::uint16_t base = port_->base_address();
        if (address == base) return pci_data_shadow_ < 0 ? 0xFF : static_cast<std::uint8_t>(pci_data_shadow_);
        if (address == base + 2)
            return pci_control_shadow_ < 0 ? 0xFF : static_cast<std::uint8_t>(pci_control_shadow_);
        return static_cast<std::uint8_t>(port_->in_byte(address) ^ 0x80);
    }
    return port_->in_byte(address);
}

void ParallelTransport::write_register(std::uint16_t address, std::uint8_t value) {
    if (!port_ || address < 65) return;
    if (pci_card_) {
        const std::uint16_t base = port_->base_address();
        if (address == base) {
            pci_data_shadow_ = value;
            port_->out_byte(address, value);
        } else if (address == base + 2) {
            pci_control_shadow_ = value;
        }
        return;
    }
    port_->out_byte(address, value);
}

bool ParallelTransport::wait_status(bool want, bool count_per_32) {
    const auto status = static_cast<std::uint16_t>(port_->base_address() + 1);
    link().link_good_count = link().handshake_count;
    std::uint32_t polls = 0;
    for (;;) {
        if (((read_register(status) & kStatusAck) != 0) == want) return true;
        if (count_per_32 && (++polls % 32) != 0) continue;
        std::uint16_t& count = link().link_good_count;
        if (count == 0) return false;
        --count;
        if (count >= 11 && count <= 49151) {
            pause_us(10);
            count = static_cast<std::uint16_t>(count - 9);
        }
        if (count == 0) return false;
    }
}

bool ParallelTransport::completion_wait(bool want, std::uint32_t timeout_ms, std::uint64_t start_us) {
    const auto status = static_cast<std::uint16_t>(port_->base_address() + 1);
    std::uint16_t& count = link().link_good_count;
    count = link().handshake_count;
    const std::uint32_t divider = std::max<std::uint16_t>(1, link().reply_poll_divider);
    std::uint32_t polls = 0, steps = 0;
    bool expired = false;
    for (;;) {
        if (((read_register(status) & kStatusAck) != 0) == want) return true;
        if (++polls % divider != 0) continue;
        if (expired) {
            count = 0;
            return false;
        }
        if (count > 0) --count;
        if (count >= 11 && count <= 49151) {
            pause_us(10);
            count = static_cast<std::uint16_t>(count - 9);
        }
        if (count == 0) count = 1000;  // the time-out, not the count, ends this wait
        if (++steps % 100 == 0 && state().timer().read_microseconds() - start_us > std::uint64_t{timeout_ms} * 1000)
            expired = true;
    }
}

void ParallelTransport::put_byte(std::uint8_t b) {
    if (!port_ || link().link_good_count == 0) return;
    const std::uint16_t base = port_->base_address();
    write_register(base, b);
    if (link().slow_handshake) settle_us(5);
    if (read_register(static_cast<std::uint16_t>(base + 2)) & 1) {
        if (!wait_status(false, false)) return;
        write_register(static_cast<std::uint16_t>(base + 2), 6);
        wait_status(true, false);
    } else {
        if (!wait_status(true, false)) return;
        write_register(static_cast<std::uint16_t>(base + 2), 7);
        wait_status(false, false);
    }
}

void ParallelTransport::put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (!port_ || link().link_good_count == 0) return;
    const std::uint64_t start = state().timer().read_microseconds();
    const std::uint16_t base = port_->base_address();
    const auto control = static_cast<std::uint16_t>(base + 2);
    write_register(base, b);
    if (read_register(control) & 1) {
        write_register(control, 5);
        if (!wait_status(false, false)) return;
        if (link().slow_handshake) settle_us(5);
        write_register(control, 4);
        if (!completion_wait(true, timeout_ms, start)) return;
    } else {
        write_register(control, 4);
        if (!wait_status(true, false)) return;
        if (link().slow_handshake) settle_us(5);
        write_register(control, 5);
        if (!completion_wait(false, timeout_ms, start)) return;
    }
    write_register(control, 4);
    if (link().slow_handshake) settle_us(5);
    // Control bit 0 reads back at once on a real port; the bound only guards a broken one.
    for (int i = 0; i < 1000 && (read_register(control) & 1); ++i) pause_us(1);
    write_register(control, 6);
    if (!wait_status(false, true)) return;
    write_register(control, 7);
    if (link().slow_handshake) settle_us(5);
    pause_us(15);
}

void ParallelTransport::receive_reply() {
    if (!port_) return;
    const std::uint16_t base = port_->base_address();
    const auto status = static_cast<std::uint16_t>(base + 1);
    const auto control = static_cast<std::uint16_t>(base + 2);
    std::uint8_t bytes[2];
    for (std::uint8_t& out : bytes) {
        if (!wait_status(true, false)) return;
        const std::uint8_t first = read_register(status) & 0xF0;
        write_register(control, 6);
        if (!wait_status(false, false)) return;
        out = kReplyDecode[first | (read_register(status) >> 4)];
        write_register(control, 7);
    }
    link().reply_word = std::uint32_t{bytes[0]} << 8 | bytes[1];
}

// ---------------------------------------------------------------- USB packets

void UsbTransport::attach(UsbCableLink* cable) {
    cable_ = cable;
    payload_.clear();
    pending_.clear();
    batch_.clear();
}

void UsbTransport::rearm() {
    payload_.clear();
    pending_.clear();
    batch_.clear();
}

void UsbTransport::drop_queued() {
    pending_.clear();
    batch_.clear();
    unacked_.clear();
}

void UsbTransport::set_batching(bool on) {
    if (!on && batching_) flush();
    batching_ = on;
}

void UsbTransport::commit_pending() {
    if (pending_.empty()) return;
    Packet packet = std::move(pending_);
    pending_.clear();
    if (link().link_good_count == 0) return;
    std::size_t bytes = packet.size();
    for (const auto& p : batch_) bytes += p.size();
    if (!batch_.empty() && (batch_.size() + 1 > kBatchMaxPackets || bytes > cable_->max_transfer_bytes()))
        if (!transfer(batch_timeout_, false)) return;
    batch_timeout_ = batch_.empty() ? pending_timeout_ : std::max(batch_timeout_, pending_timeout_);
    batch_.push_back(std::move(packet));
}

bool UsbTransport::transfer(std::uint32_t timeout_ms, bool with_pending) {
    UsbCableLink& usb = *cable_;
    std::vector<const Packet*> packets;
    for (const auto& p : batch_) packets.push_back(&p);
    if (with_pending && !pending_.empty()) packets.push_back(&pending_);
    if (packets.empty()) return true;
    std::vector<std::uint8_t> bytes;
    for (const auto* p : packets) bytes.insert(bytes.end(), p->begin(), p->end());
    const std::uint32_t t = std::max(timeout_ms, batch_.empty() ? 0u : batch_timeout_);

    auto fail_from = [&](std::size_t first_unacked) {
        // Batched packets whose callers already moved on are sent again after recovery;
        // the packet of the running command is repeated by its caller.
        for (std::size_t i = first_unacked; i < batch_.size(); ++i) unacked_.push_back(std::move(batch_[i]));
        batch_.clear();
        pending_.clear();
        link().link_good_count = 0;
        return false;
    };

    // Bytes left over from an earlier exchange would be taken for this one's answer.
    if (usb.rx_count() > 0) usb.purge();
    ++stats().usb_writes;
    stats().usb_packets += packets.size();
    if (!usb.write(bytes, std::chrono::milliseconds(t + 100))) return fail_from(0);
    Clock& clock = state().clock();
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto written = clock.now();
        while (usb.rx_count() == 0 && usb.error_status() == 0 && clock.now() - written < std::chrono::seconds(1))
            clock.sleep_for(std::chrono::microseconds(100));
        if (usb.error_status() != 0) return fail_from(i);
        if (usb.rx_count() == 0 && clock.now() - written > std::chrono::milliseconds(t + 50)) return fail_from(i);
        std::uint8_t status = 0;
        if (usb.read(std::span(&status, 1)) != 1 || status != kCableAck) return fail_from(i);
    }
    batch_.clear();
    pending_.clear();
    return true;
}

void UsbTransport::put_byte(std::uint8_t b) {
    // A new command starts: the one before it took no reply.
    if (payload_.empty() && !pending_.empty()) commit_pending();
    payload_.push_back(b);
}

void UsbTransport::put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (!cable_) {
        link().link_good_count = 0;
        return;
    }
    if (payload_.empty() && !pending_.empty()) commit_pending();
    payload_.push_back(b);
    pending_ = usb_command_packet(payload_);
    pending_timeout_ = timeout_ms;
    payload_.clear();
    if (!batching_) transfer(timeout_ms, true);
}

void UsbTransport::receive_reply() {
    if (!cable_) return;
    if (!pending_.empty() && !transfer(pending_timeout_, true)) return;
    UsbCableLink& usb = *cable_;
    Clock& clock = state().clock();
    const auto start = clock.now();
    // The reply's bytes follow the status byte; wait for both, but never run the recovery
    // from here: the caller's transfer check does that and repeats the whole command.
    while (usb.rx_count() < 2 && usb.error_status() == 0 && clock.now() - start <= std::chrono::seconds(1))
        clock.sleep_for(std::chrono::microseconds(100));
    if (usb.rx_count() < 2 || usb.error_status() != 0) {
        link().link_good_count = 0;
        return;
    }
    std::uint8_t b[2];
    if (usb.read(b) != 2) {
        link().link_good_count = 0;
        return;
    }
    link().reply_word = std::uint32_t{b[0]} << 8 | b[1];
}

bool UsbTransport::transfer_ok() {
    if (!cable_) return link().link_good_count != 0;
    // The command took no reply: with batching it may wait for the next transfer.
    if (batching_ && !pending_.empty()) commit_pending();
    return link().link_good_count != 0 && cable_->error_status() == 0;
}

void UsbTransport::flush() {
    if (!cable_) return;
    commit_pending();
    if (batch_.empty() || link().link_good_count == 0) return;
    transfer(kFlushTimeoutMs, false);
}

std::vector<UsbTransport::Packet> UsbTransport::begin_recovery() {
    std::vector<Packet> lost = std::move(unacked_);
    unacked_.clear();
    batching_ = false;
    payload_.clear();
    pending_.clear();
    batch_.clear();
    return lost;
}

void UsbTransport::resend_after_recovery(std::vector<Packet> lost, bool batching) {
    batch_ = std::move(lost);
    batch_timeout_ = kFlushTimeoutMs;
    if (!batching && !batch_.empty() && cable_) transfer(kFlushTimeoutMs, false);
}

// ---------------------------------------------------------------- programmer streams

void ProgrammerTransport::attach(ProgrammerSession* session) {
    session_ = session;
    rearm();
}

void ProgrammerTransport::rearm() {
    request_.clear();
    reply_.clear();
    reply_pos_ = 0;
}

void ProgrammerTransport::put_byte(std::uint8_t b) {
    if (request_.size() + 1 >= kProgrammerRequestLimit) {
        link().link_good_count = 0;
        request_.clear();
        return;
    }
    request_.push_back(b);
}

void ProgrammerTransport::put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (!session_) {
        link().link_good_count = 0;
        return;
    }
    request_.push_back(b);
    transfer(timeout_ms);
}

void ProgrammerTransport::transfer(std::uint32_t timeout_ms) {
    session_->set_reply_timeouts(std::chrono::milliseconds(timeout_ms + 225));
    std::vector<std::uint8_t> reply;
    ++stats().programmer_requests;
    const bool ok = session_->transact(kProgrammerBdcPacket, request_, reply);
    request_.clear();
    reply_pos_ = 0;
    if (take_programmer_reply(ok, reply)) {
        link().link_good_count = 65535;
        reply_ = std::move(reply);
    } else {
        link().link_good_count = 0;
        reply_.clear();
    }
}

void ProgrammerTransport::receive_reply() {
    if (reply_pos_ >= reply_.size()) {
        link().link_good_count = 0;
        return;
    }
    const std::uint8_t high = reply_[reply_pos_++];
    if (reply_pos_ >= reply_.size()) {
        link().link_good_count = 0;
        return;
    }
    const std::uint8_t low = reply_[reply_pos_++];
    link().reply_word = std::uint32_t{high} << 8 | low;
}

} // namespace varnok::hcs08::bdm
