#pragma once
// The USB cable's framing: each packet 0xAA 0x55 length(2, big-endian) payload carries one
// command; the cable answers with the status byte 0xEE and its reply bytes.
#include <algorithm>
#include <cstdint>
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

// The bytes waiting for the host, taken from the front: a vector and a read position, so a
// host that reads a reply a word at a time moves an index instead of freeing and taking
// blocks as a deque does.
class HostBytes {
public:
    using const_iterator = std::vector<std::uint8_t>::const_iterator;

    std::size_t size() const { return bytes_.size() - head_; }
    bool empty() const { return head_ == bytes_.size(); }
    void clear() {
        bytes_.clear();
        head_ = 0;
    }
    std::uint8_t operator[](std::size_t i) const { return bytes_[head_ + i]; }
    const_iterator begin() const { return bytes_.begin() + static_cast<std::ptrdiff_t>(head_); }
    const_iterator end() const { return bytes_.end(); }
    void push_back(std::uint8_t b) {
        compact();
        bytes_.push_back(b);
    }
    void append(std::span<const std::uint8_t> bytes) {
        compact();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // Moves up to out.size() bytes from the front into `out`; how many it moved.
    std::size_t take(std::span<std::uint8_t> out) {
        const std::size_t n = std::min(out.size(), size());
        std::copy_n(begin(), n, out.begin());
        head_ += n;
        if (head_ == bytes_.size())
            clear();
        return n;
    }

private:
    // Bytes already taken are dropped before more come once they are the larger part, so a
    // host that never reads everything does not grow the vector without end.
    void compact() {
        if (head_ != 0 && head_ >= bytes_.size() / 2) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

class UsbPacketLink {
public:
    explicit UsbPacketLink(CableCommands& core) : core_(core) {}

    // Bytes from the host; complete packets are carried out at once, partial ones wait.
    void host_write(std::span<const std::uint8_t> bytes);
    // Bytes for the host.
    HostBytes& to_host() { return to_host_; }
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
    HostBytes to_host_;
    void strike_planned_loss();

    LinkFaults faults_;
    bool loss_struck_ = false;   // a planned loss happened (it happens once)
    unsigned runs_seen_ = 0;     // the target's GO count when the last packet arrived
    bool dead_by_loss_ = false;  // ... and the cable has not been opened since
    unsigned packets_ = 0;
    unsigned framing_errors_ = 0;
};

} // namespace varnok::sim::cable
