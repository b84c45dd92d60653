#pragma once
// The USB cable's framing: each packet 0xAA 0x55 length(2, big-endian) payload carries one
// command; the cable answers with the status byte 0xEE and its reply bytes.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "sim/cable/cable_commands.h"

namespace varnok::sim::cable {

struct LinkFaults {
    unsigned drop_replies = 0;       // the next n packets get no answer at all
    unsigned corrupt_status = 0;     // the next n answers carry 0xED instead of 0xEE
    unsigned short_replies = 0;      // the next n answers lose their last byte
    bool dead = false;               // the cable stops answering for good
    // The first packet after a GO set the target running gets no answer, and the cable stays
    // dead until the host opens it again: the host loses the link at its first look at the
    // run (its first status poll), however soon the run would end. Once per link.
    bool lost_after_go = false;
    // Once the target's flash has programmed this many bytes, the cable goes dead the same
    // way after answering (a cable pulled in the middle of programming). Zero: never.
    unsigned lost_after_flash_programs = 0;
    // The same once the target's flash has erased this many blocks (pages, sectors, or the
    // whole array). Zero: never.
    unsigned lost_after_flash_erases = 0;
};

class UsbPacketLink {
public:
    explicit UsbPacketLink(CableCommands& core) : core_(core) {}

    // Bytes from the host; complete packets are carried out at once, partial ones wait.
    void host_write(std::span<const std::uint8_t> bytes);
    // Bytes for the host.
    std::deque<std::uint8_t>& to_host() { return to_host_; }
    void purge() {
        to_host_.clear();
        pending_.clear();
    }
    LinkFaults& faults() { return faults_; }
    // The host opened the cable's device: a cable that went dead by a planned loss is back
    // (plugged in again).
    void host_opened();
    unsigned packets() const { return packets_; }
    // Bytes that did not start with 0xAA 0x55 and were skipped.
    unsigned framing_errors() const { return framing_errors_; }

private:
    CableCommands& core_;
    std::vector<std::uint8_t> pending_;
    std::deque<std::uint8_t> to_host_;
    void strike_planned_loss();

    LinkFaults faults_;
    bool loss_struck_ = false;   // a planned loss happened (it happens once)
    unsigned runs_seen_ = 0;     // the target's GO count when the last packet arrived
    bool dead_by_loss_ = false;  // ... and the cable has not been opened since
    unsigned packets_ = 0;
    unsigned framing_errors_ = 0;
};

} // namespace varnok::sim::cable
