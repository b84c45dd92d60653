#pragma once
// The HCS08 packet layer's three byte transports behind one interface: the parallel port's
// register handshake, USB packets (with optional batching of commands that take no reply),
// and the stand-alone programmer's command streams. Each carries a command as its bytes, its
// last byte (the command goes out and the cable gets `timeout_ms` to do it), its reply words
// and the check whether it went through; the packet layer above builds every command once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "probe/hcs08/bdc_commands.h"
#include "probe/interface/cable_link.h"

namespace varnok {
class SessionState;
}

namespace varnok::hcs08::bdm {

struct LinkState {
    std::uint16_t link_good_count = 65535;  // 0 marks a failed transfer
    std::uint16_t handshake_count = 65535;
    std::uint16_t reply_poll_divider = 32;
    bool slow_handshake = true;
    bool transfer_check_enabled = true;
    std::uint32_t reply_word = 0;
};

// Counts for the benchmarks and tests: what went over the wire.
struct TransferStats {
    std::uint64_t usb_writes = 0;         // USB transfers (one write each)
    std::uint64_t usb_packets = 0;        // packets carried by them
    std::uint64_t programmer_requests = 0;
    std::uint64_t recoveries = 0;         // calls of the failure policy
};

// What the transports share with the layer that owns them: the link state they report
// through, the counts, and the session's clock and timer for their waits.
struct TransportShared {
    LinkState& link;
    TransferStats& stats;
    SessionState& state;
};

class Hcs08Transport {
public:
    explicit Hcs08Transport(TransportShared shared) : shared_(shared) {}
    virtual ~Hcs08Transport() = default;
    Hcs08Transport(const Hcs08Transport&) = delete;
    Hcs08Transport& operator=(const Hcs08Transport&) = delete;

    virtual InterfaceKind kind() const = 0;
    // A device to talk through is attached.
    virtual bool attached() const = 0;

    // ---- one command (only while the link is good; the layer checks) ----
    virtual void put_byte(std::uint8_t b) = 0;
    virtual void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) = 0;
    // One reply word into the link state's reply word, or the link marked failed.
    virtual void receive_reply() = 0;
    // The transfer check: the command went through.
    virtual bool transfer_ok() { return link().link_good_count != 0; }
    // The link failed before the last byte: a command half built is dropped.
    virtual void abandon_command() {}
    // Identification starts afresh: nothing half built, no reply left to read.
    virtual void rearm() {}

    // Bytes per block escape.
    virtual BlockChunk chunk_sizes() const = 0;
    // What a USB cable tells about itself (nothing on the other transports).
    virtual bool high_speed() const { return false; }
    virtual bool mini() const { return false; }
    virtual std::string device_name() const { return {}; }
    // The device behind the link answers at once and needs no settling (the simulator):
    // the layer's host-side waits are left out, the commands stay the same.
    virtual bool answers_at_once() const { return false; }

protected:
    LinkState& link() const { return shared_.link; }
    TransferStats& stats() const { return shared_.stats; }
    SessionState& state() const { return shared_.state; }

private:
    TransportShared shared_;
};

// The parallel cable: a byte handshake on the port's data, status and control registers, with
// the PCI card's register emulation where the card carries the port.
class ParallelTransport final : public Hcs08Transport {
public:
    using Hcs08Transport::Hcs08Transport;
    void attach(PortIo* port, bool pci_card);

    InterfaceKind kind() const override { return InterfaceKind::parallel; }
    bool attached() const override { return port_ != nullptr; }
    void put_byte(std::uint8_t b) override;
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override;
    void receive_reply() override;
    BlockChunk chunk_sizes() const override { return kParallelChunk; }
    bool answers_at_once() const override { return port_ && port_->answers_at_once(); }

    std::uint16_t base_address() const;
    // The registers; addresses up to 64 are never touched (reads give 0).
    std::uint8_t read_register(std::uint16_t address);
    void write_register(std::uint16_t address, std::uint8_t value);

private:
    bool wait_status(bool want, bool count_per_32);
    bool completion_wait(bool want, std::uint32_t timeout_ms, std::uint64_t start_us);
    void pause_us(std::int32_t us);
    void settle_us(std::int32_t us);

    PortIo* port_ = nullptr;
    bool pci_card_ = false;
    // The card cannot read back its data and control registers: their last values.
    int pci_data_shadow_ = -1;
    int pci_control_shadow_ = -1;
};

// A USB cable: each command is one packet (0xAA 0x55 length payload) answered by the status
// byte 0xEE and its reply words. With batching, commands that take no reply collect into one
// transfer of at most 254 packets or the cable's byte limit; anything that needs an answer or
// a wait sends them first.
class UsbTransport final : public Hcs08Transport {
public:
    using Packet = std::vector<std::uint8_t>;
    using Hcs08Transport::Hcs08Transport;
    // Drops whatever was built or batched for the cable before; packets a failed transfer lost
    // stay for the recovery.
    void attach(UsbCableLink* cable);
    UsbCableLink* cable() const { return cable_; }

    InterfaceKind kind() const override { return InterfaceKind::usb_cable; }
    bool attached() const override { return cable_ != nullptr; }
    void put_byte(std::uint8_t b) override;
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override;
    void receive_reply() override;
    bool transfer_ok() override;
    void abandon_command() override { payload_.clear(); }
    void rearm() override;
    BlockChunk chunk_sizes() const override { return kUsbChunk; }
    bool high_speed() const override { return cable_ && cable_->high_speed(); }
    bool mini() const override { return cable_ && cable_->mini(); }
    std::string device_name() const override { return cable_ ? cable_->device_name() : std::string(); }
    bool answers_at_once() const override { return cable_ && cable_->answers_at_once(); }

    // Turning batching off sends what is batched.
    void set_batching(bool on);
    bool batching() const { return batching_; }
    // Send the batched packets now (3500 ms).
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
    bool transfer(std::uint32_t timeout_ms, bool with_pending);

    UsbCableLink* cable_ = nullptr;
    Packet payload_;               // the command being built
    Packet pending_;               // last complete packet, not yet known to be reply-less
    std::uint32_t pending_timeout_ = 0;
    std::vector<Packet> batch_;    // reply-less packets waiting to go
    std::uint32_t batch_timeout_ = 0;
    std::vector<Packet> unacked_;  // batched packets a failed transfer lost
    bool batching_ = false;
};

// A stand-alone programmer: the command bytes collect into one request that the session
// carries when the last byte comes; the reply ends with 0xEE and its words are read in turn.
class ProgrammerTransport final : public Hcs08Transport {
public:
    using Hcs08Transport::Hcs08Transport;
    void attach(ProgrammerSession* session);
    ProgrammerSession* session() const { return session_; }

    InterfaceKind kind() const override { return InterfaceKind::programmer; }
    bool attached() const override { return session_ != nullptr; }
    void put_byte(std::uint8_t b) override;
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override;
    void receive_reply() override;
    void abandon_command() override { request_.clear(); }
    void rearm() override;
    BlockChunk chunk_sizes() const override { return kProgrammerChunk; }

private:
    void transfer(std::uint32_t timeout_ms);

    ProgrammerSession* session_ = nullptr;
    std::vector<std::uint8_t> request_;
    std::vector<std::uint8_t> reply_;
    std::size_t reply_pos_ = 0;
};

// The parallel cable's reply decode (table entry i).
std::uint8_t parallel_reply_decode(std::uint8_t i);

} // namespace varnok::hcs08::bdm
