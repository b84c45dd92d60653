// The four operations of a command (bytes, last byte, reply, transfer check) over the
// transport of the open link, the link itself, and the recovery around a failed transfer.
#include <algorithm>

#include "base/probe_host.h"
#include "platform/devices.h"
#include "probe/hcs08/packet_codec.h"

namespace varnok::hcs08::bdm {

Hcs08PacketCodec::Hcs08PacketCodec(ProbeHost& state, TransferFailurePolicy& policy, Hcs08Relink& relink)
    : state_(state), policy_(&policy), relink_(relink),
      packets_(link_state_, stats_, state.clock(), hcs08_packet_options()) {}

Hcs08PacketCodec::~Hcs08PacketCodec() {
    // Without batching nothing is ever left queued, so nothing is touched here.
    if (!packets_.has_queued()) return;
    try {
        send_queued();
    } catch (...) {
        // A program that is ending has nobody left to tell.
    }
}

bool Hcs08PacketCodec::send_queued() {
    if (!packets_.has_queued()) return true;
    if (link_state_.link_good_count != 0) packets_.flush();
    const bool sent = !packets_.has_queued() && link_state_.link_good_count != 0;
    if (!sent) {
        state_.write_status_line("Lost contact with the cable: queued commands were not sent before the port closed.");
        packets_.drop_queued();
    }
    return sent;
}

bool Hcs08PacketCodec::release_link() {
    const bool sent = send_queued();
    CableLink none;
    none.transport = link_.transport;
    set_link(none);
    return sent;
}

void Hcs08PacketCodec::set_link(const CableLink& link) {
    link_ = link;
    const bool handshake = link.kind().register_handshake();
    parallel_.attach(handshake ? link.port : nullptr, link.kind().card);
    packet_transport_.attach(link);
    if (handshake)
        transport_ = &parallel_;
    else
        transport_ = &packet_transport_;
}

void Hcs08PacketCodec::set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) {
    link_state_.handshake_count = handshake;
    link_state_.reply_poll_divider = poll_divider;
    link_state_.link_good_count = handshake;
}

void Hcs08PacketCodec::parallel_control(std::uint8_t value) {
    if (on_parallel() && parallel_.attached())
        parallel_.write_register(static_cast<std::uint16_t>(parallel_.base_address() + 2), value);
}

void Hcs08PacketCodec::write_parallel_data(std::uint8_t value) {
    if (link_.port) lpt_write(link_.port->base_address(), value);
}

void Hcs08PacketCodec::rearm_transport() {
    link_state_.link_good_count = link_state_.handshake_count;
    packets_.rearm();
}

void Hcs08PacketCodec::delay_ms(std::uint32_t ms) {
    // A wait between commands must come after the commands before it.
    if (batching()) bdm_flush_packets();
    delay_milliseconds(state_, ms);
}

void Hcs08PacketCodec::settle_ms(std::uint32_t ms) {
    if (answers_at_once()) {
        // The commands before it still go first.
        if (batching()) bdm_flush_packets();
        return;
    }
    delay_ms(ms);
}

void Hcs08PacketCodec::poll_pause(std::chrono::nanoseconds waited, std::chrono::nanoseconds expected) {
    if (answers_at_once()) {
        // The polls pump the program's events themselves. A part that runs in wall time
        // behind such a device (a simulator at the realtime pace) is waited for with rests, so
        // the host sleeps through the part's work instead of spinning.
        if (!installed_devices_keep_wall_time()) return;
        // Near the expected end the polls go on without rest: a sleeping host wakes late on
        // a busy machine, and the part's next step waits for it.
        const auto sleep_until = expected * 3 / 4, awake_until = expected * 5 / 4;
        if (waited < sleep_until)
            state_.clock().sleep_for(sleep_until - waited);
        else if (waited >= awake_until)
            state_.clock().sleep_for(std::clamp<std::chrono::nanoseconds>(waited / 8, std::chrono::microseconds(20),
                                                                          std::chrono::milliseconds(1)));
        return;
    }
    state_.clock().sleep_for(std::chrono::milliseconds(1));
}

PollWait::PollWait(Clock& clock, std::uint32_t limit_ms) : clock_(clock), start_(clock.now()), limit_ms_(limit_ms) {}

bool PollWait::over() {
    if (limit_ms_ == 0) return false;
    ++polls_;
    // Where the polls rest (the part runs in wall time) the clock alone decides, as rests
    // shorter than a millisecond would otherwise end the wait early.
    const auto floor = installed_devices_keep_wall_time() ? std::chrono::nanoseconds(0)
                                                          : std::chrono::nanoseconds(std::chrono::milliseconds(polls_ - 1));
    const auto elapsed = std::max(clock_.now() - start_, floor);
    return elapsed >= std::chrono::milliseconds(limit_ms_);
}

void Hcs08PacketCodec::bdm_put_byte(std::uint8_t b) {
    if (link_state_.link_good_count == 0) return;
    transport_->put_byte(b);
}

void Hcs08PacketCodec::bdm_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) {
    if (link_state_.link_good_count == 0) {
        transport_->abandon_command();
        return;
    }
    transport_->put_last_byte(b, timeout_ms);
}

void Hcs08PacketCodec::bdm_receive_reply() {
    if (link_state_.link_good_count == 0) return;
    transport_->receive_reply();
}

void Hcs08PacketCodec::bdm_receive_reply_words(std::span<std::uint8_t> out) {
    // The first word sends the command and waits for its answer; the rest of a block's reply
    // is mostly there by then and is taken in one read instead of a read per word.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        if (i != 0 && link_state_.link_good_count != 0) {
            i += transport_->take_waiting_words(out.subspan(i));
            if (i + 1 >= out.size())
                break;
        }
        bdm_receive_reply();
        out[i] = static_cast<std::uint8_t>(link_state_.reply_word >> 8);
        out[i + 1] = static_cast<std::uint8_t>(link_state_.reply_word);
    }
}

bool Hcs08PacketCodec::bdm_check_transfer() {
    if (!link_state_.transfer_check_enabled) return true;
    if (transport_->transfer_ok()) return true;
    run_recovery();
    return false;
}

void Hcs08PacketCodec::run_recovery() {
    ++stats_.recoveries;
    if (in_recovery_) throw LinkLost();
    const bool was_batching = packets_.batching();
    std::vector<CablePacketLink::Packet> lost = packets_.begin_recovery();
    struct Guard {
        Hcs08PacketCodec& self;
        bool batching;
        ~Guard() {
            self.in_recovery_ = false;
            self.packets_.restore_batching(batching);
        }
    } guard{*this, was_batching};
    in_recovery_ = true;
    policy_->link_down(relink_);
    in_recovery_ = false;
    // Packets whose callers had moved on go out again ahead of the repeated command, when
    // the link is a USB cable again.
    if (transport_ == &packet_transport_ && packets_.usb()) {
        packets_.resend_after_recovery(std::move(lost), was_batching);
    } else if (!lost.empty()) {
        state_.write_status_line("Lost contact with the cable: queued commands were not sent before the port closed.");
    }
}

} // namespace varnok::hcs08::bdm
