#pragma once
// The HCS08 packet codec as the programs that send their own command bytes see it (the
// library's raw exports, bytes typed at the debugger, the link checks): the bytes of one
// command, its last byte, its reply words and whether it went through, and the state of the
// link they travel on.
#include <cstdint>

namespace varnok::hcs08::bdm {

class Hcs08RawCommands {
public:
    virtual ~Hcs08RawCommands() = default;

    // ---- one command (nothing goes out while the link is down) ----
    virtual void bdm_put_byte(std::uint8_t b) = 0;
    // The last byte sends the command; the cable gets `timeout_ms` to carry it out.
    virtual void bdm_put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) = 0;
    virtual void bdm_send_last_byte_long(std::uint8_t b) = 0;
    // One reply word into reply_word(), or the link marked failed.
    virtual void bdm_receive_reply() = 0;
    // The last reply word (or the value the last access left there).
    virtual std::uint32_t reply_word() const = 0;
    // The transfer check of the open transport, without the failure policy: true when the
    // command went through.
    virtual bool transfer_ok() = 0;
    // The failure policy is asked after failed transfers (NOSYNC switches it off).
    virtual bool transfer_check_enabled() const = 0;
    // USB batching: commands without a reply collect into one transfer; this sends them.
    virtual bool batching() const = 0;
    virtual void bdm_flush_packets() = 0;

    // ---- the link ----
    virtual bool link_good() const = 0;
    // The link counts afresh (identification does this).
    virtual void rearm_transport() = 0;
    // The handshake count and reply poll divider, the link good again.
    virtual void set_link_counts(std::uint16_t handshake, std::uint16_t poll_divider) = 0;
    // The link marked failed: nothing more goes out until it is armed again.
    virtual void drop_link() = 0;
    // The device behind the link answers at once (the simulator in this process).
    virtual bool answers_at_once() const = 0;
    // A host-side wait between commands (batched packets go first).
    virtual void delay_ms(std::uint32_t ms) = 0;
    // The parallel port's data register (nothing on another link).
    virtual void write_parallel_data(std::uint8_t value) = 0;
};

} // namespace varnok::hcs08::bdm
