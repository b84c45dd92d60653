#pragma once
// What the transports of a simulated cable (USB packets, bulk pipes, the stand-alone
// programmer's streams) need from the firmware behind them: one command in, its reply bytes
// out. The HCS08 cable and the ColdFire cables implement it, so every transport serves both.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnok::sim::cable {

class CableCommands {
public:
    virtual ~CableCommands() = default;
    // Carry out one command; the bytes that follow the acknowledgement 0xEE. nullopt: the
    // cable does not answer at all (the host's wait runs out).
    virtual std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> command) = 0;
    // Changes with every restart of a cable that is its own USB device.
    virtual unsigned restarts() const { return 0; }
    // False while such a cable is off the bus after a restart.
    virtual bool present() const { return true; }
    // How many times the host's GO has set the target running, for faults that strike a
    // running session.
    virtual unsigned host_runs() { return 0; }
    // Bytes the target's flash has programmed so far, and the blocks it has erased (pages,
    // sectors, whole arrays), for faults that strike a programmer.
    virtual unsigned flash_programs() { return 0; }
    virtual unsigned flash_erases() { return 0; }
};

// The SYNC measurement reply of a cable. Firmware 3.30 and later send five words: the timer
// frequency (two words), the free-running counter at the start and at the end of the target's
// pulse, and the overflow flags (bit 15: one overflow, bits 14-8: more). Older firmware sends
// one word, 8 000 000 / (5 w) x 127.5 = f. `bdc_hz` 0: no pulse came back.
std::vector<std::uint16_t> sync_reply_words(bool five_words, std::uint32_t timer_hz, double bdc_hz,
                                            std::uint64_t now_us);

} // namespace varnok::sim::cable
