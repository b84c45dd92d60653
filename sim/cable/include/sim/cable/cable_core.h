#pragma once
// The firmware of a simulated HCS08 debug cable: it carries out one command at a time (a
// background debug command for the target, a cable memory command, or an escape), and answers
// with 16-bit reply words. Transports (USB packets, ...) frame what goes in and out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/hcs08/target.h"

namespace varnok::sim::cable {

struct CablePersonality {
    unsigned major = 4;  // firmware version major digit, also the cable class
    unsigned minor = 8;  // two-digit minor
    bool high_speed = false; // 120 MHz divider base, escape 24 resets
    bool mini = false;       // can switch target power (escapes 34/35)
    bool programmer = false; // stand-alone programmer: escape 1 counts milliseconds
    bool parallel = false;   // parallel-port cable: block escapes work through H:X
    std::string device_name = "VNK USB HCS08 SIM";
    std::uint32_t timer_hz = 60'000'000;  // SYNC measurement timer (version 3.30 and later)
    double divider_tolerance = 0.10;      // shift clock vs BDC clock before transfers fail
    std::chrono::nanoseconds command_time{100'000}; // time each command takes on the link
};

class CableCore {
public:
    CableCore(CablePersonality personality, hcs08::Hcs08Target& target, Clock& clock);

    // Carry out one command. nullopt: the cable does not answer at all (unknown command, a
    // command its firmware version does not have, malformed arguments).
    std::optional<std::vector<std::uint16_t>> execute(std::span<const std::uint8_t> command);

    const CablePersonality& personality() const { return personality_; }
    std::uint16_t io_delay() const { return io_delay_; }
    double divider_base_hz() const { return personality_.high_speed ? 120e6 : 100e6; }
    double shift_clock_hz() const { return divider_base_hz() / (io_delay_ + 1.0); }
    // False when the shift clock is too far from the target's BDC clock for transfers to work.
    bool shift_clock_matches() const;
    std::uint8_t version_byte() const { return memory_[0x7FFF]; }
    std::vector<std::uint8_t>& memory() { return memory_; }
    // Things a correct host never does (refused commands, transfers at a stale divider).
    const std::vector<std::string>& complaints() const { return complaints_; }

private:
    std::optional<std::vector<std::uint16_t>> bdc(std::span<const std::uint8_t> command);
    std::optional<std::vector<std::uint16_t>> escape(std::span<const std::uint8_t> command);
    std::vector<std::uint16_t> measure_sync();
    std::optional<std::uint8_t> trim_search(std::uint16_t address, std::uint32_t ticks, unsigned low, unsigned high,
                                            bool* close_enough);
    void reset_into_background(std::uint16_t divider);
    bool at_least(unsigned major, unsigned minor) const;
    void complain(std::string text);
    void wait(std::chrono::nanoseconds d) { clock_.sleep_for(d); }

    CablePersonality personality_;
    hcs08::Hcs08Target& target_;
    Clock& clock_;
    std::vector<std::uint8_t> memory_ = std::vector<std::uint8_t>(0x10000, 0xFF);
    std::uint16_t io_delay_ = 2;
    unsigned reset_mark_ = 0; // target reset count at the last clear of the reset flag
    bool block_write_armed_ = false; // parallel: the next command carries block data
    std::vector<std::string> complaints_;
};

} // namespace varnok::sim::cable
