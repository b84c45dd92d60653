#pragma once
// The HCS08 packet layer's byte transports behind one interface: the parallel port's
// register handshake (this family's own), and the cable packet link of probe/interface that
// carries USB packets (with optional batching of commands that take no reply) and programmer
// command streams. Each carries a command as its bytes, its last byte (the command goes out
// and the cable gets `timeout_ms` to do it), its reply words and the check whether it went
// through; the packet layer above builds every command once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "probe/hcs08/bdc_commands.h"
#include "probe/interface/cable_link.h"
#include "probe/interface/cable_packet_link.h"

namespace varnok {
class ProbeHost;
}

namespace varnok::hcs08::bdm {

// The shared link state, and what only the parallel handshake counts with.
struct LinkState : CableLinkState {
    std::uint16_t handshake_count = 65535;
    std::uint16_t reply_poll_divider = 32;
    bool slow_handshake = true;
};

// Counts for the benchmarks and tests: what went over the wire, and the recoveries.
struct TransferStats : CableTransferStats {
    std::uint64_t recoveries = 0;         // calls of the failure policy
};

// What the transports share with the layer that owns them: the link state they report
// through, the counts, and the session's clock and timer for their waits.
struct TransportShared {
    LinkState& link;
    TransferStats& stats;
    ProbeHost& state;
};

class Hcs08Transport {
public:
    explicit Hcs08Transport(TransportShared shared) : shared_(shared) {}
    virtual ~Hcs08Transport() = default;
    Hcs08Transport(const Hcs08Transport&) = delete;
    Hcs08Transport& operator=(const Hcs08Transport&) = delete;

    // A device to talk through is attached.
    virtual bool attached() const = 0;

    // ---- one command (only while the link is good; the layer checks) ----
    virtual void put_byte(std::uint8_t b) = 0;
    virtual void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) = 0;
    // One reply word into the link state's reply word, or the link marked failed.
    virtual void receive_reply() = 0;
    // The whole reply words of `out` that are waiting already, read at once (the last into
    // the reply word), high byte first; how many bytes it took. None where replies come a
    // word at a time.
    virtual std::size_t take_waiting_words(std::span<std::uint8_t>) { return 0; }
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
    ProbeHost& state() const { return shared_.state; }

private:
    TransportShared shared_;
};

// The parallel cable: a byte handshake on the port's data, status and control registers, with
// the PCI card's register emulation where the card carries the port.
class ParallelTransport final : public Hcs08Transport {
public:
    using Hcs08Transport::Hcs08Transport;
    void attach(PortIo* port, bool pci_card);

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

// A USB cable or a stand-alone programmer: the commands travel over the one cable packet
// link (packets with their acknowledgement and optional batching, or programmer requests).
class PacketTransport final : public Hcs08Transport {
public:
    PacketTransport(TransportShared shared, CablePacketLink& link) : Hcs08Transport(shared), link_(link) {}
    // The link's class stays even when nothing of it is open.
    void attach(const CableLink& link);
    CablePacketLink& packets() const { return link_; }

    bool attached() const override { return link_.attached(); }
    void put_byte(std::uint8_t b) override { link_.put_byte(b); }
    void put_last_byte(std::uint8_t b, std::uint32_t timeout_ms) override { link_.put_last_byte(b, timeout_ms); }
    void receive_reply() override { link_.receive_reply(); }
    std::size_t take_waiting_words(std::span<std::uint8_t> out) override;
    bool transfer_ok() override { return link_.transfer_ok(); }
    void abandon_command() override { link_.abandon_command(); }
    void rearm() override { link_.rearm(); }
    BlockChunk chunk_sizes() const override {
        return kind_->request_blocks ? kProgrammerChunk : kUsbChunk;
    }
    bool high_speed() const override { return link_.high_speed(); }
    bool mini() const override { return link_.mini(); }
    std::string device_name() const override { return link_.device_name(); }
    bool answers_at_once() const override { return link_.answers_at_once(); }

private:
    CablePacketLink& link_;
    const CableKind* kind_ = &cable_kind(TransportKind::usb_cable);
};

// The link options of this family's cables: whole commands to a programmer (at most 8191
// bytes a request) and the cable's own identification codes.
CablePacketOptions hcs08_packet_options();

// The parallel cable's reply decode (table entry i).
std::uint8_t parallel_reply_decode(std::uint8_t i);

} // namespace varnok::hcs08::bdm
