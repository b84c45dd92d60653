#pragma once
// The one cable packet link every family's packet layer talks through once a USB cable or a
// stand-alone programmer (serial, USB or Ethernet) is open: it carries a command built byte
// by byte as one USB packet (0xAA 0x55, length, payload, acknowledged by 0xEE) or as one
// programmer request (the reply ending with 0xEE), reads the reply back, and keeps the link
// state (the good count, the reply word, the failures seen) and what a recovery needs (the
// batched packets a failed transfer lost). The parallel-port handshake is the only transport
// a family keeps for itself; it reports through the same link state.
//
// The families' cables answer the same frames; where they differ (how a command reaches a
// programmer, the command codes of identification) the difference is a named option.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/port_types.h"

namespace varnok {

// What a transfer left behind: the good count (0 marks a failed transfer; the parallel
// handshake counts it down while it waits) and the last reply word.
struct CableLinkState {
    std::uint16_t link_good_count = 65535;
    std::uint32_t reply_word = 0;
    // Off: a failed transfer is not checked for (nothing reconnects).
    bool transfer_check_enabled = true;
};

// What went over the wire, for the benchmarks and tests.
struct CableTransferStats {
    std::uint64_t usb_writes = 0;  // USB transfers (one write each)
    std::uint64_t usb_packets = 0; // packets carried by them
    std::uint64_t programmer_requests = 0;
    std::uint64_t bytes_sent = 0; // USB packets with their frame, programmer streams
};

// How a command reaches a stand-alone programmer.
enum class ProgrammerFraming : std::uint8_t {
    bdm_stream,     // the whole command as one type 0x15 request
    escape_command, // escapes only: without the leading escape byte, sub-code + 100, as command 8
};

// The cable's command codes that identification and power use. The cables of the two target
// families answer the same escapes with a few codes of their own.
struct CableCommandCodes {
    std::uint8_t read_bytes = 4; // read 2 or 4 bytes of cable memory at an address
    std::uint8_t escape = 7;
    std::uint8_t mode = 3;             // escape: put the cable into a mode
    std::uint8_t flash_checksum = 21;  // escape: the firmware's checksum byte
    std::uint8_t start_firmware = 16;  // escape: leave the loader for the firmware
    std::uint8_t relay_power_off = 34; // escape
    std::uint8_t relay_power_on = 35;  // escape, then the supply code
    std::uint8_t programmer_link = 48; // escape: a programmer starts its link
};

struct CablePacketOptions {
    ProgrammerFraming framing = ProgrammerFraming::bdm_stream;
    // The longest programmer request the cable takes (0: no limit); a longer command fails
    // the link instead of being cut.
    std::size_t programmer_request_limit = 0;
    CableCommandCodes codes;
};

// The firmware version identification read ("4.08" is major 4, minor 8, text "408").
struct CableFirmwareVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::string text = "000"; // major digit and two minor digits
    // "4.08"
    std::string shown() const;
};

// The version in the two words a cable's flash answers at its version address: the major
// digit in the first word's high byte, the minor's two digits in the second word.
CableFirmwareVersion cable_flash_version(std::uint16_t first, std::uint16_t second);
// The version a programmer tells ("6.25..."); anything that is not digit, '.', digit, digit
// reads as 0.00.
CableFirmwareVersion programmer_version(std::string_view text);

// The model a firmware major stands for, with the family's own name for its USB cable
// (major 5). Majors 8 and 9 are the newer builds of 6 and 7 unless `knows_8_and_9` is false.
std::string_view cable_model_text(std::uint8_t major, std::string_view usb_model, bool knows_8_and_9 = true);

// The names of the firmware images a family's cables and programmers are updated from.
struct FirmwareImagePatterns {
    std::string_view programmer;
    std::string_view usb;        // a full-speed cable
    std::string_view usb_hs_ref; // a high-speed reference board ("REF" in its name, any case)
    std::string_view usb_hs;     // another high-speed cable
};

class CablePacketLink;
// The pattern for what `link` has open; empty with nothing (or a parallel port) open.
std::string firmware_image_pattern(const CablePacketLink& link, const FirmwareImagePatterns& patterns);
// The open high-speed cable is a reference board.
bool reference_board(const CablePacketLink& link);

class CablePacketLink {
  public:
    using Packet = std::vector<std::uint8_t>;
    // Most packets one batched transfer carries.
    static constexpr std::size_t kBatchMaxPackets = 254;
    // The time-out of a transfer that sends batched packets on their own.
    static constexpr std::uint32_t kFlushTimeoutMs = 3500;

    // The state and counts are the packet layer's; all must outlive the link.
    CablePacketLink(CableLinkState& state, CableTransferStats& stats, Clock& clock,
                    CablePacketOptions options = {});
    CablePacketLink(const CablePacketLink&) = delete;
    CablePacketLink& operator=(const CablePacketLink&) = delete;

    const CablePacketOptions& options() const { return options_; }
    const CableCommandCodes& codes() const { return options_.codes; }
    CableLinkState& state() const { return state_; }

    // ---- the open interface ----
    // The USB cable or programmer `link` hands over; a parallel port or nothing open leaves
    // the link with nothing to talk through. Whatever was built, batched or received for the
    // link before is dropped; packets a failed transfer lost stay for the recovery.
    void attach(const CableLink& link);
    void detach() { attach(CableLink{}); }
    // The class of what is attached (a parallel port's with nothing attached).
    const CableKind& kind() const;
    bool attached() const { return usb_ != nullptr || programmer_ != nullptr; }
    UsbCableLink* usb() const { return usb_; }
    ProgrammerSession* programmer() const { return programmer_; }
    // What a USB cable tells about itself (nothing on a programmer).
    bool high_speed() const { return usb_ && usb_->high_speed(); }
    bool mini() const { return usb_ && usb_->mini(); }
    std::string device_name() const { return usb_ ? usb_->device_name() : std::string(); }
    bool answers_at_once() const { return usb_ && usb_->answers_at_once(); }

    // ---- link state ----
    bool link_good() const { return state_.link_good_count != 0; }
    // Marks the link failed (and counts it).
    void fail();
    // Counts every failed exchange: an access that sees it change did not get its reply.
    std::uint32_t failures() const { return failures_; }
    void count_failure() { ++failures_; }

    // ---- one command ----
    void put_byte(std::uint8_t b);
    // The command goes out; the cable gets `timeout_ms` to carry it out.
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms);
    // One reply word into the state's reply word, or the link marked failed. Nothing happens
    // with nothing attached.
    void receive_reply();
    // One reply byte into the state's reply word, or the link marked failed.
    void receive_reply_byte();
    // The command went through (a reply-less command may wait in the batch).
    bool transfer_ok();
    // The link failed before the last byte: a command half built is dropped.
    void abandon_command() { payload_.clear(); }
    // Identification starts afresh: nothing half built, nothing batched, no reply left.
    void rearm();

    // ---- USB batching ----
    // Commands that take no reply collect into one transfer of at most kBatchMaxPackets
    // packets or the cable's byte limit; anything that needs an answer or a wait sends them.
    // Turning batching off sends what is batched.
    void set_batching(bool on);
    bool batching() const { return batching_; }
    // Send the batched packets now.
    void flush();
    // Something is built, batched or lost and not yet sent again.
    bool has_queued() const { return !pending_.empty() || !batch_.empty() || !unacked_.empty(); }
    void drop_queued();

    // ---- around a recovery ----
    // The packets a failed transfer lost after their callers had moved on; nothing is left
    // built or batched, and batching is off until restore_batching.
    std::vector<Packet> begin_recovery();
    // After the recovery: the lost packets go out again ahead of the repeated command (at once
    // without batching).
    void resend_after_recovery(std::vector<Packet> lost, bool batching);
    void restore_batching(bool on) { batching_ = on; }

  private:
    void commit_pending();
    bool usb_transfer(std::uint32_t timeout_ms, bool with_pending);
    void programmer_transfer(std::uint32_t timeout_ms);
    bool wait_for_usb_bytes(std::size_t n);

    CableLinkState& state_;
    CableTransferStats& stats_;
    Clock& clock_;
    CablePacketOptions options_;
    UsbCableLink* usb_ = nullptr;
    ProgrammerSession* programmer_ = nullptr;
    TransportKind transport_ = TransportKind::parallel;
    std::uint32_t failures_ = 0;

    Packet payload_; // the command being built
    // USB
    Packet pending_; // last complete packet, not yet known to be reply-less
    std::uint32_t pending_timeout_ = 0;
    std::vector<Packet> batch_; // reply-less packets waiting to go
    std::uint32_t batch_timeout_ = 0;
    std::vector<Packet> unacked_; // batched packets a failed transfer lost
    bool batching_ = false;
    // programmer
    std::vector<std::uint8_t> reply_;
    std::size_t reply_pos_ = 0;
};

// How identification reaches the cable: the packet layer's own command path (the cable
// packet link, or a family's parallel handshake), its link state, and its way of repeating a
// command until the transfer went through (with the layer's failure policy in between).
class CableCommandChannel {
  public:
    virtual ~CableCommandChannel() = default;
    virtual void put_byte(std::uint8_t b) = 0;
    virtual void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) = 0;
    // The next reply word; 0 where the link lost it.
    virtual std::uint16_t receive_word() = 0;
    virtual bool link_good() const = 0;
    // Run `command` until its transfer went through.
    virtual void repeat(const std::function<void()>& command) = 0;
};

// The identification both families' packet layers run, written once: the cable memory that
// tells a cable's firmware version, the checksum that decides whether the loader starts the
// firmware, the mode and relay escapes, and a programmer's link start and version.
class CableIdentification {
  public:
    // `programmer` is the open programmer's session (null on a cable).
    CableIdentification(CableCommandChannel& channel, const CableCommandCodes& codes,
                        ProgrammerSession* programmer = nullptr)
        : channel_(channel), codes_(codes), programmer_(programmer) {}

    // One command: bytes, then the last byte with its time-out.
    void command(std::span<const std::uint8_t> bytes, std::uint32_t timeout_ms);

    // Two bytes of cable memory, repeated until answered.
    std::uint16_t read_word(std::uint16_t address, std::uint32_t timeout_ms);
    // The two version words at `address`, sent once (a silent cable ends identification);
    // false when the link lost them.
    bool read_version_words(std::uint16_t address, std::uint32_t timeout_ms, std::uint16_t& first,
                            std::uint16_t& second);
    // The firmware's checksum byte (escape).
    std::uint8_t flash_checksum(std::uint32_t timeout_ms);
    // Leave the loader for the firmware (escape).
    void start_firmware(std::uint32_t timeout_ms);
    // Mode `mode` (escape), repeated until answered.
    void set_mode(std::uint8_t mode, std::uint32_t timeout_ms);
    // A programmer's link start: its reply time-outs, a serial device restarted when it does
    // not tell its identity, then (when `start_timeout_ms` is not 0) the start escape until
    // answered. `rearm` drops what the link had built or received before.
    void programmer_link_start(std::chrono::milliseconds reply_timeouts, const std::function<void()>& rearm,
                               std::uint32_t start_timeout_ms);
    // The version the programmer tells; `answered` false when it told none.
    CableFirmwareVersion programmer_firmware_version(bool& answered);
    // Relay power on with `supply_code`, and off (escapes), repeated until answered.
    void power_on(std::uint8_t supply_code, std::uint32_t timeout_ms);
    void power_off(std::uint32_t timeout_ms);

  private:
    CableCommandChannel& channel_;
    CableCommandCodes codes_;
    ProgrammerSession* programmer_;
};

} // namespace varnok
