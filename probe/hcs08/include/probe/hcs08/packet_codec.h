#pragma once
// The HCS08 packet codec: the bytes on the wire. Every background-debug command, cable escape
// and programmer request of the HCS08 programs goes out through it, over the transport of the
// open link (the parallel handshake, USB packets, programmer streams: transport.h); it repeats
// a command until its transfer went through, runs the failure policy between the tries, and
// owns the link state the transports report through.
#include <chrono>
#include <cstdint>
#include <span>

#include "probe/hcs08/hcs08_raw_commands.h"
#include "probe/hcs08/policies.h"
#include "probe/hcs08/transport.h"

namespace varnok {
class ProbeHost;
}

namespace varnok::hcs08::bdm {

// The bound of a poll wait: the clock's time since the start, and at least a millisecond for
// every poll before this one, so a bound also holds where the polls do not rest (a device
// that answers at once). Where each poll rests (a millisecond, or the rests behind a part that
// runs in wall time) the clock alone decides.
class PollWait {
public:
    // `limit_ms` 0: no bound.
    PollWait(Clock& clock, std::uint32_t limit_ms);
    // Called once per poll, before the rest: the bound has passed.
    bool over();
    // The clock's time since the start.
    std::chrono::nanoseconds waited() const { return clock_.now() - start_; }

private:
    Clock& clock_;
    std::chrono::nanoseconds start_;
    std::uint32_t limit_ms_;
    std::int64_t polls_ = 0;
};

class Hcs08PacketCodec final : public Hcs08RawCommands {
public:
    // A command that keeps failing after this many reconnections ends with TransferFailed.
    static constexpr int kMaxCommandAttempts = 16;

    // The session, policy and relink must outlive the codec.
    Hcs08PacketCodec(ProbeHost& state, TransferFailurePolicy& policy, Hcs08Relink& relink);
    // Sends what is still batched (the link's devices must still be there).
    ~Hcs08PacketCodec() override;
    Hcs08PacketCodec(const Hcs08PacketCodec&) = delete;
    Hcs08PacketCodec& operator=(const Hcs08PacketCodec&) = delete;

    // ---- the link ----
    // Talk through `link` from now on. Anything still queued for the old link is dropped:
    // call release_link() before the old port closes or another one opens.
    void set_link(const CableLink& link);
    // Before the port closes or another opens: batched packets go out now. Packets that
    // cannot be sent are reported on the status output and dropped; no recovery runs. True
    // when nothing was lost.
    bool send_queued();
    // The port is about to close: send_queued(), then the codec keeps the link's kind but
    // no device to talk through.
    bool release_link();
    const CableLink& link() const { return link_; }
    InterfaceKind interface_kind() const { return link_.kind().link; }
    // What the open port's class can do.
    const CableKind& cable_kind() const { return link_.kind(); }
    bool on_parallel() const { return transport_ == &parallel_; }
    // The transport of the open link, and the packet link under the USB cables and programmers.
    Hcs08Transport& transport() const { return *transport_; }
    CablePacketLink& packets() { return packets_; }
    // The parallel port's base address (0 when none is attached).
    bool parallel_attached() const { return parallel_.attached(); }
    std::uint16_t parallel_base() const { return parallel_.base_address(); }

    void set_policy(TransferFailurePolicy& policy) { policy_ = &policy; }
    TransferFailurePolicy& policy() const { return *policy_; }
    // USB batching: commands without a reply collect into one transfer of at most 254
    // packets or the link's byte limit; anything that needs an answer or a wait sends them.
    void set_batching(bool on) { packets_.set_batching(on); }
    ProbeHost& state() const { return state_; }

    // ---- one command ----
    void bdm_put_byte(std::uint8_t b) override;
    void bdm_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override;
    void bdm_send_last_byte(std::uint8_t b) { bdm_put_last_byte(b, kNormalTimeoutMs); }
    void bdm_send_last_byte_long(std::uint8_t b) override { bdm_put_last_byte(b, kLongTimeoutMs); }
    void bdm_receive_reply() override;
    // The reply words of a block into `out` (an even count of bytes), high byte first. Words
    // the link lost keep the reply word before them, as word-by-word reads leave them.
    void bdm_receive_reply_words(std::span<std::uint8_t> out);
    // The transfer check with the failure policy behind it: false (after the policy ran)
    // when the command did not go through.
    bool bdm_check_transfer();
    // Repeat one command until its transfer check passes.
    template <class F>
    void repeat(F&& command);
    bool batching() const override { return packets_.batching(); }
    void bdm_flush_packets() override { packets_.flush(); }
    bool transfer_ok() override { return transport_->transfer_ok(); }
    bool transfer_check_enabled() const override { return link_state_.transfer_check_enabled; }
    void set_transfer_check_enabled(bool on) { link_state_.transfer_check_enabled = on; }
    // Bytes per block escape on the open transport.
    BlockChunk chunk_sizes() const { return transport_->chunk_sizes(); }

    // ---- the link state ----
    std::uint32_t reply_word() const override { return link_state_.reply_word; }
    void set_reply_word(std::uint32_t value) { link_state_.reply_word = value; }
    bool link_good() const override { return link_state_.link_good_count != 0; }
    // The link good for a full handshake count.
    void mark_link_good() { link_state_.link_good_count = link_state_.handshake_count; }
    void drop_link() override { link_state_.link_good_count = 0; }
    void set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) override;
    // The parallel handshake's rests between its steps (old and early cable firmware).
    bool slow_handshake() const { return link_state_.slow_handshake; }
    void set_slow_handshake(bool on) { link_state_.slow_handshake = on; }
    void rearm_transport() override;
    // The failure policy's recovery, now: a connect whose cable went unanswered has it at
    // once rather than at its next command.
    void run_recovery();
    const TransferStats& stats() const { return stats_; }

    // ---- the parallel port's registers (nothing on another link) ----
    std::uint8_t lpt_read(std::uint16_t address) { return parallel_.read_register(address); }
    void lpt_write(std::uint16_t address, std::uint8_t value) { parallel_.write_register(address, value); }
    void parallel_control(std::uint8_t value);
    void write_parallel_data(std::uint8_t value) override;

    // ---- waits ----
    // Every host-side wait between commands: sends batched packets first, then waits.
    void delay_ms(std::uint32_t ms) override;
    // A wait that only gives a real cable or target time to settle (a purge, a clock switch,
    // power switched): delay_ms, but none at all where the device answers at once.
    void settle_ms(std::uint32_t ms);
    bool answers_at_once() const override { return transport_->answers_at_once(); }
    // Between two polls of a wait for the target: a millisecond of rest for a real cable;
    // none for a device that answers at once, which does its work while it is polled. Where
    // such a device's part runs in wall time the host rests instead of spinning: until most
    // of the `expected` time has passed (a routine run again takes about as long as the last
    // time), then an eighth of the time `waited` so far (20 us to 1 ms), so a short wait's end
    // is seen soon and a long wait sleeps.
    void poll_pause(std::chrono::nanoseconds waited = std::chrono::milliseconds(8),
                    std::chrono::nanoseconds expected = {});

private:
    ProbeHost& state_;
    TransferFailurePolicy* policy_;
    Hcs08Relink& relink_;
    CableLink link_;
    LinkState link_state_;
    TransferStats stats_;
    bool in_recovery_ = false;

    // The parallel handshake, and the cable packet link for USB cables and programmers; the
    // one of the open link carries the commands.
    ParallelTransport parallel_{TransportShared{link_state_, stats_, state_}};
    CablePacketLink packets_;
    PacketTransport packet_transport_{TransportShared{link_state_, stats_, state_}, packets_};
    Hcs08Transport* transport_ = &parallel_;
};

template <class F>
void Hcs08PacketCodec::repeat(F&& command) {
    repeat_until_transferred(kMaxCommandAttempts, command, [this] { return bdm_check_transfer(); }, [] {
        throw TransferFailed("Lost contact with the target: a command kept failing after reconnection.", 45);
    });
}

} // namespace varnok::hcs08::bdm
