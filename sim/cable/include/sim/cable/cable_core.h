#pragma once
// The firmware of a simulated HCS08 debug cable: it carries out one command at a time (a
// background debug command for the target, a cable memory command, or an escape), and answers
// with 16-bit reply words. Transports (USB packets, ...) frame what goes in and out.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/cable_commands.h"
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
    std::string original_version = "";              // boot firmware "d.dd"; empty: major.00
    std::chrono::milliseconds restart_time{1000};   // off the bus after a high-speed restart
};

// Which firmware the cable runs: the boot (original) firmware that can rewrite the update
// block, or the updated firmware stored in that block.
enum class CableFirmware : std::uint8_t { original, updated };

struct FirmwareFaults {
    unsigned fail_erases = 0;   // the next n erase escapes report failure
    unsigned fail_programs = 0; // the next n program escapes report failure
};

class CableCore final : public CableCommands {
public:
    CableCore(CablePersonality personality, hcs08::Hcs08Target& target, Clock& clock);

    // Carry out one command. nullopt: the cable does not answer at all (unknown command, a
    // command its firmware version does not have, malformed arguments).
    std::optional<std::vector<std::uint16_t>> execute(std::span<const std::uint8_t> command);
    // execute() with the reply words as bytes, high byte first.
    std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> command) override;
    // The board's lock, when a service thread shares the target with the host's thread: each
    // command is then carried out under it. Null: no locking.
    void set_lock(std::recursive_mutex* lock) { lock_ = lock; }

    const CablePersonality& personality() const { return personality_; }
    hcs08::Hcs08Target& target() { return target_; }
    // Under the board's lock, as the commands are.
    unsigned host_runs() override;
    unsigned flash_programs() override;
    unsigned flash_erases() override;
    Clock& clock() { return clock_; }
    std::uint16_t io_delay() const { return io_delay_; }
    double divider_base_hz() const { return personality_.high_speed ? 120e6 : 100e6; }
    double shift_clock_hz() const { return divider_base_hz() / (io_delay_ + 1.0); }
    // False when the shift clock is too far from the target's BDC clock for transfers to work.
    bool shift_clock_matches() const;
    // Escape 21: the checksum the boot firmware computes over the update block; the host
    // compares it with the checksum byte stored at the block's end.
    std::uint8_t version_byte() const { return block_checksum(); }

    // ---- firmware block and restarts ----
    CableFirmware running() const { return running_; }
    // Marker 0x88 at the block's end - 1 and the checksum byte at its end.
    bool updated_firmware_valid() const;
    // CRC-8 (polynomial 0x07, start 0) over the block from its end - 1 down to its start.
    std::uint8_t block_checksum() const;
    // First and last cable-memory address of the update block (USB: flash 0x0F8000-0x0FBFFF
    // is seen at 0x4000-0x7FFF).
    std::uint16_t block_start() const { return personality_.parallel ? 0x8000 : 0x4000; }
    std::uint16_t block_end() const { return personality_.parallel ? 0xBFFF : 0x7FFF; }
    // The cable restarts: into the updated firmware when asked and valid, else the original.
    void restart(bool want_updated);
    unsigned restarts() const override { return restarts_; }
    // False while a cable that is its own USB device is off the bus after a restart.
    bool present() const override;
    FirmwareFaults& firmware_faults() { return firmware_faults_; }
    std::vector<std::uint8_t>& memory() { return memory_; }
    // Things a correct host never does (refused commands, transfers at a stale divider).
    const std::vector<std::string>& complaints() const { return complaints_; }

private:
    // The board's lock when one is set, else nothing.
    std::unique_lock<std::recursive_mutex> hold();
    std::optional<std::vector<std::uint16_t>> bdc(std::span<const std::uint8_t> command);
    std::optional<std::vector<std::uint16_t>> escape(std::span<const std::uint8_t> command);
    std::optional<std::vector<std::uint16_t>> firmware_escape(std::span<const std::uint8_t> command);
    std::optional<std::vector<std::uint16_t>> run_code(std::span<const std::uint8_t> command);
    void seal_block(); // marker and checksum over the current block contents
    std::vector<std::uint16_t> measure_sync();
    std::optional<std::uint8_t> trim_search(std::uint16_t address, std::uint32_t ticks, unsigned low, unsigned high,
                                            bool* close_enough);
    void reset_into_background(std::uint16_t divider);
    bool at_least(unsigned major, unsigned minor) const;
    void complain(std::string text);
    // The cable's own delays: the target lives through them, and nobody sleeps (the host sees a
    // cable wait only as latency, and a simulated cable has none).
    void wait(std::chrono::nanoseconds d) { target_.pass_time(d); }

    CablePersonality personality_;
    hcs08::Hcs08Target& target_;
    Clock& clock_;
    std::recursive_mutex* lock_ = nullptr;
    std::vector<std::uint8_t> memory_ = std::vector<std::uint8_t>(0x10000, 0xFF);
    std::uint16_t io_delay_ = 2;
    unsigned reset_mark_ = 0; // target reset count at the last clear of the reset flag
    bool block_write_armed_ = false; // parallel: the next command carries block data
    std::vector<std::string> complaints_;
    CableFirmware running_ = CableFirmware::updated;
    unsigned restarts_ = 0;
    std::chrono::nanoseconds restarted_at_{0};
    FirmwareFaults firmware_faults_;
};

} // namespace varnok::sim::cable
