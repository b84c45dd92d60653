#pragma once
// The stand-alone programmer on Ethernet: its UDP block protocol, and an in-process network
// behind the platform's UDP interface on which the programmer answers at 127.0.0.1.
//
// Request [opcode 3, or 7 to take over a device in use][block][type][stream]; the programmer
// acknowledges [4][block] (or refuses [6][block] while another user holds it) and then sends
// the data reply [3][block][0][0][reply]. A request repeating the last block number is
// acknowledged again and gets the same reply again without being carried out twice. The
// discovery request (type 0x01, command 0x20, "Server" and a zero byte) gets only its data
// reply "VNK,0,<description>,...". 16-bit fields are big-endian.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/udp_socket.h"
#include "sim/cable/programmer.h"

namespace varnok::sim::cable {

struct UdpProgrammerFaults {
    unsigned drop_acks = 0;     // the next n acknowledgements are lost
    unsigned drop_replies = 0;  // the next n data replies are lost
    unsigned duplicates = 0;    // the next n answers arrive twice
    unsigned stale_replies = 0; // the next n data replies are preceded by one for another block
};

class UdpProgrammer {
public:
    explicit UdpProgrammer(ProgrammerCore& core) : core_(core) {}

    // The datagrams that go back to the sender of `datagram`.
    std::vector<std::vector<std::uint8_t>> receive(std::span<const std::uint8_t> datagram);

    // Another user holds the programmer: requests without opcode 7 are refused.
    void set_in_use_by_other(bool on) { in_use_ = on; }
    bool in_use_by_other() const { return in_use_; }
    UdpProgrammerFaults& faults() { return faults_; }
    ProgrammerCore& core() { return core_; }
    // Requests carried out (repeats of the last block are not).
    unsigned executed() const { return executed_; }
    unsigned repeats() const { return repeats_; }

private:
    ProgrammerCore& core_;
    UdpProgrammerFaults faults_;
    bool in_use_ = false;
    bool have_last_ = false;
    std::uint16_t last_block_ = 0;
    std::optional<std::vector<std::uint8_t>> last_reply_;
    unsigned executed_ = 0, repeats_ = 0;
};

// An in-process network: sockets bound here reach the programmer at `programmer_ip` and
// `programmer_port` (directly, or by a broadcast to that port while broadcasting is allowed)
// and get its answers; datagrams to anywhere else are lost.
class SimUdpSocketProvider final : public UdpSocketProvider {
public:
    SimUdpSocketProvider(UdpProgrammer& programmer, Clock& clock, std::string programmer_ip = "127.0.0.1",
                         std::uint16_t programmer_port = 8738);
    ~SimUdpSocketProvider() override;

    OpenResult<UdpSocket> bind(std::uint16_t local_port, const std::string& local_address = "0.0.0.0") override;

    // Fault injection: the next n answers are each preceded by a copy from another sender.
    void set_foreign_copies(unsigned n) { foreign_copies_ = n; }
    // Unplug (or plug in) the programmer: an absent one receives nothing.
    void set_programmer_present(bool on) { present_ = on; }
    const std::string& programmer_ip() const { return ip_; }
    std::uint16_t programmer_port() const { return port_; }
    UdpProgrammer& programmer() { return programmer_; }

    struct Inbox; // shared between the provider and its sockets

private:
    friend class SimUdpSocket;
    // Deliver a datagram sent from `from` to `to`; false when it may not go (broadcast off).
    void deliver(const UdpEndpoint& to, std::span<const std::uint8_t> data, Inbox& sender);

    UdpProgrammer& programmer_;
    Clock& clock_;
    std::string ip_;
    std::uint16_t port_;
    unsigned foreign_copies_ = 0;
    bool present_ = true;
    std::vector<std::shared_ptr<Inbox>> inboxes_;
    std::uint16_t next_ephemeral_ = 40000;
};

// Broadcast addresses as the simulated network sees them: all ones, or a host part of .255.
bool is_broadcast_address(const std::string& address);

} // namespace varnok::sim::cable
