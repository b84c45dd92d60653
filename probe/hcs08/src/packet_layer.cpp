// Byte transport and packets: the parallel handshake, USB packets (with optional batching)
// and programmer streams behind put / last byte / receive / check.
#include <algorithm>
#include <array>

#include "base/session_state.h"
#include "probe/hcs08/bdm.h"

namespace varnok::hcs08::bdm {

namespace {

constexpr std::uint8_t kStatusAck = 0x08;  // status bit 3: the cable's acknowledge line
constexpr std::uint8_t kProgrammerBdcPacket = 0x15;
// bdm_put_byte refuses a byte once 8190 are collected, so the last byte brings a request to 8191
// at most.
constexpr std::size_t kProgrammerRequestLimit = 8191;

// Reply decode of the parallel cable's nibbles: with i = first AND 0xF0 OR second >> 4,
// bits 0..7 of the byte are i's bits 5, 1, 0, 4, 2, 6, NOT 3 and NOT 7.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    // Built at compile time so that a reply byte costs one lookup. The last two bits are inverted,
    // the other six are only moved.
    std::array<std::uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        auto bit = [i](unsigned n) { return (i >> n) & 1u; };
        t[i] = static_cast<std::uint8_t>(bit(5) | bit(1) << 1 | bit(0) << 2 | bit(4) << 3 | bit(2) << 4 |
                                         bit(6) << 5 | (bit(3) ^ 1u) << 6 | (bit(7) ^ 1u) << 7);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kReplyDecode = make_decode_table();
// Index 0 sets just the two inverted bits, 0x40 and 0x80, which gives 0xC0. Index 1 adds bit 2,
// and 0xFF sets the six plain bits while both inverted ones go to 0.
static_assert(kReplyDecode[0] == 0xC0 && kReplyDecode[1] == 0xC4 && kReplyDecode[0xFF] == 0x3F);

// Puts a four-byte header before the payload: 0xAA, 0x55, then the payload length with the high
// byte first, not counting the header. A payload of 300 bytes gets 0x01 0x2C.
std::vector<std::uint8_t> make_packet(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> p(4 + payload.size());
    p[0] = 0xAA;
    p[1] = 0x55;
    p[2] = static_cast<std::uint8_t>(payload.size() >> 8);
    p[3] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), p.begin() + 4);
    return p;
}

} // namespace

std::uint8_t parallel_reply_decode(std::uint8_t i) { return kReplyDecode[i]; }

Hcs08Bdm::Hcs08Bdm(SessionState& state, TransferFailurePolicy& policy) : state_(state), policy_(&policy) {}

Hcs08Bdm::~Hcs08Bdm() {
    // Without batching nothing is ever left queued, so nothing is touched here.
    if (pending_.empty() && batch_.empty() && unacked_.empty()) return;
    try {
        send_queued();
    } catch (...) {
        // A program that is ending has nobody left to tell.
    }
}

// Both outcomes leave the three queues empty. True means that nothing was waiting or that it was
// all acknowledged; false means that commands were lost and the user was told.
bool Hcs08Bdm::send_queued() {
    if (pending_.empty() && batch_.empty() && unacked_.empty()) return true;
    if (link_.kind == InterfaceKind::usb_cable && link_.usb && link_state.link_good_count != 0) bdm_flush_packets();
    const bool sent = pending_.empty() && batch_.empty() && unacked_.empty() && link_state.link_good_count != 0;
    if (!sent) {
        state_.write_status_line("Lost contact with the cable: queued commands were not sent before the port closed.");
        pending_.clear();
        batch_.clear();
        unacked_.clear();
    }
    return sent;
}

bool Hcs08Bdm::release_link() {
    // The queue must go out first, because set_link clears pending_ and batch_.
    const bool sent = send_queued();
    CableLink none;
    none.kind = link_.kind;
    none.pci_card = link_.pci_card;
    set_link(none);
    return sent;
}

// Anything built or received for the old link is dropped, so no half command or stale reply
// reaches the new one. The shadows go back to -1, which lpt_read reports as 0xFF until something
// is written.
void Hcs08Bdm::set_link(const CableLink& link) {
    link_ = link;
    payload_.clear();
    pending_.clear();
    batch_.clear();
    request_.clear();
    reply_.clear();
    reply_pos_ = 0;
    pci_data_shadow_ = pci_control_shadow_ = -1;
}

void Hcs08Bdm::set_batching(bool on) {
    // The queue is sent before the flag changes, so no command stays behind waiting for some later
    // transfer.
    if (!on && batching_) bdm_flush_packets();
    batching_ = on;
}

// While link_good_count is 0 the put and receive operations do nothing, so the link stays silent
// after a failure until the count is set again here. Partly built commands and old replies go too,
// and the next command starts from empty buffers.
void Hcs08Bdm::rearm_transport() {
    link_state.link_good_count = link_state.handshake_count;
    request_.clear();
    reply_.clear();
    reply_pos_ = 0;
    payload_.clear();
    pending_.clear();
    batch_.clear();
}

void Hcs08Bdm::delay_ms(std::uint32_t ms) {
    // A wait between commands must come after the commands before it.
    if (batching_) bdm_flush_packets();
    delay_milliseconds(state_, ms);
}

void Hcs08Bdm::pause_us(std::int32_t us) { state_.timer().delay_microseconds(us); }

// ---------------------------------------------------------------- parallel registers

std::uint8_t Hcs08Bdm::lpt_read(std::uint16_t address) {
    if (link_.kind != InterfaceKind::parallel || !link_.port || address < 65) return 0;
    // On a PCI card the data and control registers are answered from the values last written, 0xFF
    // before the first write. Other registers are read from the port with bit 7 inverted, so 0x88
    // comes back as 0x08; the acknowledge bit is not affected.
    if (link_.pci_card) {
        const std::uint16_t base = link_.port->base_address();
        if (address == base) return pci_data_shadow_ < 0 ? 0xFF : static_cast<std::uint8_t>(pci_data_shadow_);
        if (address == base + 2)
            return pci_control_shadow_ < 0 ? 0xFF : static_cast<std::uint8_t>(pci_control_shadow_);
        return static_cast<std::uint8_t>(link_.port->in_byte(address) ^ 0x80);
    }
    return link_.port->in_byte(address);
}

void Hcs08Bdm::lpt_write(std::uint16_t address, std::uint8_t value) {
    if (link_.kind != InterfaceKind::parallel || !link_.port || address < 65) return;
    if (link_.pci_card) {
        const std::uint16_t base = link_.port->base_address();
        if (address == base) {
            pci_data_shadow_ = value;
            link_.port->out_byte(address, value);
        } else if (address == base + 2) {
            pci_control_shadow_ = value;
        }
        return;
    }
    link_.port->out_byte(address, value);
}

// Polls until the acknowledge line has the wanted level. The count starts afresh from
// handshake_count on each call and is left at 0 on failure, which is how the later operations
// learn that the link is gone. With count_per_32 only one poll in 32 uses up the count, so the
// wait is far more patient.
bool Hcs08Bdm::lpt_wait_status(bool want, bool count_per_32) {
    const std::uint16_t status = static_cast<std::uint16_t>(link_.port->base_address() + 1);
    link_state.link_good_count = link_state.handshake_count;
    std::uint32_t polls = 0;
    for (;;) {
        if (((lpt_read(status) & kStatusAck) != 0) == want) return true;
        if (count_per_32 && (++polls % 32) != 0) continue;
        std::uint16_t& count = link_state.link_good_count;
        // A handshake_count of 0 ends here; counting down from it would wrap to 65535.
        if (count == 0) return false;
        --count;
        // In this range one step costs ten counts and a 10 microsecond pause: 1000 becomes 999,
        // then 990. The lower bound keeps the subtraction from passing zero; outside the range the
        // count falls by one without a pause.
        if (count >= 11 && count <= 49151) {
            pause_us(10);
            count = static_cast<std::uint16_t>(count - 9);
        }
        if (count == 0) return false;
    }
}

// Waits for the cable to finish the whole command, so real time limits it instead of the count.
// start_us is taken before the last byte is put on the port, and the handshake of that byte counts
// towards timeout_ms.
bool Hcs08Bdm::lpt_completion_wait(bool want, std::uint32_t timeout_ms, std::uint64_t start_us) {
    const std::uint16_t status = static_cast<std::uint16_t>(link_.port->base_address() + 1);
    std::uint16_t& count = link_state.link_good_count;
    count = link_state.handshake_count;
    // A divider of 0 would make the remainder below a division by zero.
    const std::uint32_t divider = std::max<std::uint16_t>(1, link_state.reply_poll_divider);
    std::uint32_t polls = 0, steps = 0;
    bool expired = false;
    for (;;) {
        if (((lpt_read(status) & kStatusAck) != 0) == want) return true;
        if (++polls % divider != 0) continue;
        // After the time has run out, the line is still polled for one more round of the divider,
        // so an answer that arrives just then is accepted.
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
        // The timer is read on every 100th step only, to keep the polls quick. The product is
        // formed in 64 bits, as a long time-out in microseconds does not fit in 32.
        if (++steps % 100 == 0 && state_.timer().read_microseconds() - start_us > std::uint64_t{timeout_ms} * 1000)
            expired = true;
    }
}

// Control bit 0 holds the phase of the handshake. When it is 1, the acknowledge line must be low,
// 6 is written and the line goes high; the next byte finds bit 0 at 0, waits for high, writes 7
// and sees the line go low. Two bytes therefore bring both lines back to where they began.
void Hcs08Bdm::lpt_send_byte(std::uint8_t b) {
    if (link_state.link_good_count == 0) return;
    const std::uint16_t base = link_.port->base_address();
    // The data must be on the port before the control write below announces it.
    lpt_write(base, b);
    if (link_state.slow_handshake) pause_us(5);
    if (lpt_read(static_cast<std::uint16_t>(base + 2)) & 1) {
        if (!lpt_wait_status(false, false)) return;
        lpt_write(static_cast<std::uint16_t>(base + 2), 6);
        // The result needs no test here: a failed wait leaves the count at 0, and the next
        // operation stops on that.
        lpt_wait_status(true, false);
    } else {
        if (!lpt_wait_status(true, false)) return;
        lpt_write(static_cast<std::uint16_t>(base + 2), 7);
        lpt_wait_status(false, false);
    }
}

// The last byte is told apart by control bit 1, which is 0 in the values 5 and 4 but 1 in the 7
// and 6 of ordinary bytes. After the command is done, the closing steps leave control at 7 with
// the acknowledge line low, whichever phase the byte started in.
void Hcs08Bdm::lpt_send_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (link_state.link_good_count == 0) return;
    const std::uint64_t start = state_.timer().read_microseconds();
    const std::uint16_t base = link_.port->base_address();
    const auto control = static_cast<std::uint16_t>(base + 2);
    lpt_write(base, b);
    // Both branches first clear bit 1 without touching bit 0, then flip bit 0. The second
    // acknowledge comes only when the command is finished, so it gets the completion wait.
    if (lpt_read(control) & 1) {
        lpt_write(control, 5);
        if (!lpt_wait_status(false, false)) return;
        if (link_state.slow_handshake) pause_us(5);
        lpt_write(control, 4);
        if (!lpt_completion_wait(true, timeout_ms, start)) return;
    } else {
        lpt_write(control, 4);
        if (!lpt_wait_status(true, false)) return;
        if (link_state.slow_handshake) pause_us(5);
        lpt_write(control, 5);
        if (!lpt_completion_wait(false, timeout_ms, start)) return;
    }
    lpt_write(control, 4);
    if (link_state.slow_handshake) pause_us(5);
    // Control bit 0 reads back at once on a real port; the bound only guards a broken one.
    for (int i = 0; i < 1000 && (lpt_read(control) & 1); ++i) pause_us(1);
    lpt_write(control, 6);
    if (!lpt_wait_status(false, true)) return;
    lpt_write(control, 7);
    if (link_state.slow_handshake) pause_us(5);
    pause_us(15);
}

// Takes each of the two bytes as two nibbles from the upper half of the status register, the first
// while the acknowledge line is high and the second while it is low.
void Hcs08Bdm::lpt_receive_word() {
    const std::uint16_t base = link_.port->base_address();
    const auto status = static_cast<std::uint16_t>(base + 1);
    const auto control = static_cast<std::uint16_t>(base + 2);
    std::uint8_t bytes[2];
    for (std::uint8_t& out : bytes) {
        if (!lpt_wait_status(true, false)) return;
        const std::uint8_t first = lpt_read(status) & 0xF0;
        lpt_write(control, 6);
        if (!lpt_wait_status(false, false)) return;
        // Status reads of 0x38 and 0x50 give the index 0x35, which decodes to 0xDD.
        out = kReplyDecode[first | (lpt_read(status) >> 4)];
        lpt_write(control, 7);
    }
    // The word is stored only when both bytes are in; after a failed wait the old value stays and
    // the count is 0.
    link_state.reply_word = std::uint32_t{bytes[0]} << 8 | bytes[1];
}

// ---------------------------------------------------------------- USB

void Hcs08Bdm::usb_commit_pending() {
    if (pending_.empty()) return;
    // The packet is taken out of pending_ first, because a transfer of the full batch below clears
    // pending_ in either outcome.
    std::vector<std::uint8_t> packet = std::move(pending_);
    pending_.clear();
    if (link_state.link_good_count == 0) return;
    std::size_t bytes = packet.size();
    for (const auto& p : batch_) bytes += p.size();
    // A batch that would grow past the packet or byte limit is sent before this packet is added,
    // which keeps the commands in order. If that fails, this packet is dropped and the zero count
    // reports the failure.
    if (!batch_.empty() && (batch_.size() + 1 > kBatchMaxPackets || bytes > link_.usb->max_transfer_bytes()))
        if (!usb_transfer(batch_timeout_, false)) return;
    // The batch goes out as one transfer, so it needs the longest time-out of its packets: 200 and
    // then 500 gives 500.
    batch_timeout_ = batch_.empty() ? pending_timeout_ : std::max(batch_timeout_, pending_timeout_);
    batch_.push_back(std::move(packet));
}

// Sends the batch, and the pending packet behind it if asked, in one write, then takes one status
// byte per packet in the same order. Only the last packet may bring a reply, since reply bytes of
// an earlier one would be read as the next status.
bool Hcs08Bdm::usb_transfer(std::uint32_t timeout_ms, bool with_pending) {
    UsbCableLink& usb = *link_.usb;
    reply_ready_ = false;
    std::vector<const std::vector<std::uint8_t>*> packets;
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
        link_state.link_good_count = 0;
        return false;
    };

    // Bytes left over from an earlier exchange would be taken for this one's answer.
    if (usb.rx_count() > 0) usb.purge();
    ++stats.usb_writes;
    stats.usb_packets += packets.size();
    if (!usb.write(bytes, std::chrono::milliseconds(t + 100))) return fail_from(0);
    Clock& clock = state_.clock();
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto written = clock.now();
        while (usb.rx_count() == 0 && usb.error_status() == 0 && clock.now() - written < std::chrono::seconds(1))
            clock.sleep_for(std::chrono::microseconds(100));
        if (usb.error_status() != 0) return fail_from(i);
        if (usb.rx_count() == 0 && clock.now() - written > std::chrono::milliseconds(t + 50)) return fail_from(i);
        std::uint8_t status = 0;
        // Only 0xEE acknowledges a packet. Any other byte, or none, counts as a failure from this
        // packet on.
        if (usb.read(std::span(&status, 1)) != 1 || status != 0xEE) return fail_from(i);
    }
    batch_.clear();
    pending_.clear();
    reply_ready_ = true;
    return true;
}

void Hcs08Bdm::usb_receive_word() {
    UsbCableLink& usb = *link_.usb;
    Clock& clock = state_.clock();
    const auto start = clock.now();
    // The reply's bytes follow the status byte; wait for both, but never run the recovery
    // from here: the caller's transfer check does that and repeats the whole command.
    while (usb.rx_count() < 2 && usb.error_status() == 0 && clock.now() - start <= std::chrono::seconds(1))
        clock.sleep_for(std::chrono::microseconds(100));
    // The zero count is the only sign of failure; reply_word keeps its earlier value.
    if (usb.rx_count() < 2 || usb.error_status() != 0) {
        link_state.link_good_count = 0;
        return;
    }
    std::uint8_t b[2];
    if (usb.read(b) != 2) {
        link_state.link_good_count = 0;
        return;
    }
    link_state.reply_word = std::uint32_t{b[0]} << 8 | b[1];
}

void Hcs08Bdm::bdm_flush_packets() {
    if (link_.kind != InterfaceKind::usb_cable || !link_.usb) return;
    // The pending packet joins the end of the batch first, so it goes out after the commands
    // before it. This step can itself send a full batch or lose the link, hence the test that
    // follows.
    usb_commit_pending();
    if (batch_.empty() || link_state.link_good_count == 0) return;
    usb_transfer(kFlushTimeoutMs, false);
}

// ---------------------------------------------------------------- programmer

void Hcs08Bdm::programmer_transfer(std::uint32_t timeout_ms) {
    ProgrammerSession& session = *link_.programmer;
    session.set_reply_timeouts(std::chrono::milliseconds(timeout_ms + 225));
    std::vector<std::uint8_t> reply;
    ++stats.programmer_requests;
    const bool ok = session.transact(kProgrammerBdcPacket, request_, reply);
    // The request is cleared whatever the result, so a repeated command does not follow the bytes
    // of the failed one.
    request_.clear();
    reply_pos_ = 0;
    // The status is the last byte of the reply and is taken off. A reply of 12 34 EE leaves 12 34,
    // which programmer_receive_word returns as 0x1234.
    if (ok && !reply.empty() && reply.back() == 0xEE) {
        link_state.link_good_count = 65535;
        reply.pop_back();
        reply_ = std::move(reply);
    } else {
        link_state.link_good_count = 0;
        reply_.clear();
    }
}

void Hcs08Bdm::programmer_receive_word() {
    // Asking for more than the reply holds counts as a lost link. With three bytes left, the
    // second word fails after its high byte and reply_word stays as it was.
    if (reply_pos_ >= reply_.size()) {
        link_state.link_good_count = 0;
        return;
    }
    const std::uint8_t high = reply_[reply_pos_++];
    if (reply_pos_ >= reply_.size()) {
        link_state.link_good_count = 0;
        return;
    }
    const std::uint8_t low = reply_[reply_pos_++];
    link_state.reply_word = std::uint32_t{high} << 8 | low;
}

// ---------------------------------------------------------------- the four operations

void Hcs08Bdm::bdm_put_byte(std::uint8_t b) {
    if (link_state.link_good_count == 0) return;
    switch (link_.kind) {
    case InterfaceKind::parallel:
        if (link_.port) lpt_send_byte(b);
        break;
    case InterfaceKind::usb_cable:
        // A new command starts: the one before it took no reply.
        if (payload_.empty() && !pending_.empty()) usb_commit_pending();
        payload_.push_back(b);
        break;
    case InterfaceKind::programmer:
        if (request_.size() + 1 >= kProgrammerRequestLimit) {
            link_state.link_good_count = 0;
            request_.clear();
            return;
        }
        request_.push_back(b);
        break;
    }
}

void Hcs08Bdm::bdm_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (link_state.link_good_count == 0) {
        // The bytes collected before the link failed are thrown away, so the repeated command
        // starts clean.
        payload_.clear();
        request_.clear();
        return;
    }
    switch (link_.kind) {
    case InterfaceKind::parallel:
        if (link_.port) lpt_send_last_byte(b, timeout_ms);
        break;
    case InterfaceKind::usb_cable:
        if (!link_.usb) {
            link_state.link_good_count = 0;
            return;
        }
        if (payload_.empty() && !pending_.empty()) usb_commit_pending();
        payload_.push_back(b);
        // The packet waits in pending_ because it is not yet known whether a reply will be asked
        // for. With batching, bdm_receive_reply sends it at once, while bdm_check_transfer moves
        // it to the batch.
        pending_ = make_packet(payload_);
        pending_timeout_ = timeout_ms;
        payload_.clear();
        reply_ready_ = false;
        if (!batching_) usb_transfer(timeout_ms, true);
        break;
    case InterfaceKind::programmer:
        if (!link_.programmer) {
            link_state.link_good_count = 0;
            return;
        }
        request_.push_back(b);
        programmer_transfer(timeout_ms);
        break;
    }
}

void Hcs08Bdm::bdm_receive_reply() {
    if (link_state.link_good_count == 0) return;
    switch (link_.kind) {
    case InterfaceKind::parallel:
        if (link_.port) lpt_receive_word();
        break;
    case InterfaceKind::usb_cable:
        if (!link_.usb) return;
        // Only the first word of a reply causes a transfer. It empties pending_, and later words
        // are just read.
        if (!pending_.empty() && !usb_transfer(pending_timeout_, true)) return;
        usb_receive_word();
        break;
    case InterfaceKind::programmer:
        programmer_receive_word();
        break;
    }
}

// False means that recovery has run and the caller must repeat the whole command, even though the
// link may be working again.
bool Hcs08Bdm::bdm_check_transfer() {
    if (!link_state.transfer_check_enabled) return true;
    if (link_.kind == InterfaceKind::usb_cable && link_.usb) {
        // The command took no reply: with batching it may wait for the next transfer.
        if (batching_ && !pending_.empty()) usb_commit_pending();
        if (link_state.link_good_count != 0 && link_.usb->error_status() == 0) return true;
    } else if (link_state.link_good_count != 0) {
        return true;
    }
    run_recovery();
    return false;
}

void Hcs08Bdm::run_recovery() {
    ++stats.recoveries;
    // The policy sends commands through this same object. A failure among them ends the recovery
    // with an exception instead of starting another inside it.
    if (in_recovery_) throw LinkLost();
    std::vector<std::vector<std::uint8_t>> carry = std::move(unacked_);
    unacked_.clear();
    const bool was_batching = batching_;
    // During recovery each command is sent at once, so its result is known before the next step.
    batching_ = false;
    payload_.clear();
    pending_.clear();
    batch_.clear();
    // Restores both flags even when the policy throws.
    struct Guard {
        Hcs08Bdm& self;
        bool batching;
        ~Guard() {
            self.in_recovery_ = false;
            self.batching_ = batching;
        }
    } guard{*this, was_batching};
    in_recovery_ = true;
    policy_->recover(*this);
    // Packets whose callers had moved on go out again ahead of the repeated command.
    batch_ = std::move(carry);
    batch_timeout_ = kFlushTimeoutMs;
    // With batching on, the carried packets wait in batch_ and lead the next transfer. Otherwise
    // they go now, and if that fails they return to unacked_ for the next recovery.
    if (!was_batching && !batch_.empty()) {
        in_recovery_ = false;
        usb_transfer(kFlushTimeoutMs, false);
    }
}

} // namespace varnok::hcs08::bdm
