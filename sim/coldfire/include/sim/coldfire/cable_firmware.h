#pragma once
// The firmware of the simulated ColdFire cables and stand-alone programmers. It carries out
// one cable command at a time (a cable memory read, an escape) and returns its reply bytes;
// the transports of sim/cable (USB packets, bulk pipes, programmer streams) frame them.
//
// Cfv1CableFirmware serves a ColdFire V1 part: the escapes for the debug clock (divider,
// SYNC), target voltage, reset status, the BKGD line, target and demonstration-board power,
// and the pass-through escape 7, 29 whose pairs ((0x00, b) send b, (0x07, 0x00) receive one
// byte) carry the one-wire debug commands. A frame that breaks the pair rules is refused
// without an answer and recorded, so a wrong host encoding shows at once.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/cable/cable_commands.h"
#include "sim/coldfire/v1_target.h"

namespace varnok::sim::coldfire {

struct CfCablePersonality {
    unsigned major = 4;          // firmware version: major digit (also the model) ...
    unsigned minor = 8;          // ... and two-digit minor
    std::string boot_version;    // boot firmware "d.dd" (cable flash 0xC058); empty: major.00
    bool programmer = false;     // stand-alone programmer: SYNC time in ms, relay power
    bool high_speed = false;     // its own USB device (bulk pipes): 120 MHz divider base
    bool mini = false;           // can switch the target's power (escapes 34, 35)
    std::string device_name = "VNK USB CFV1 SIM"; // boards are told by their names
    std::uint32_t timer_hz = 60'000'000;          // SYNC timer (firmware 3.30 and later)
    double divider_tolerance = 0.10;              // shift clock vs debug clock before transfers fail
    std::chrono::nanoseconds command_time{100'000};
    std::size_t frame_limit = 1024;  // bytes of one pass-through frame
    std::size_t reply_limit = 256;   // bytes one frame may receive
};

struct CfCableFaults {
    unsigned corrupt_replies = 0;          // the next n replies have their last byte inverted
    std::optional<unsigned> lose_link_after; // after n more commands the cable stops answering
    bool lose_link_mid_frame = false;      // the next frame is cut after its first command
    bool dead = false;                     // the cable answers nothing
};

// The identification every ColdFire cable shares: its own flash (version texts at 0x4058
// and 0xC058, the firmware block from 0x4000 with its checksum), command 4 to read it, the
// checksum escape 0x95, the firmware start 0x90, the mode escape 3 and the programmer link
// start 48. Derived firmware adds what its target needs.
class CfCableBase : public cable::CableCommands {
public:
    CfCableBase(CfCablePersonality personality, Clock& clock);

    std::optional<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> command) final;

    const CfCablePersonality& personality() const { return personality_; }
    CfCableFaults& faults() { return faults_; }
    std::vector<std::uint8_t>& memory() { return memory_; }
    std::uint8_t checksum() const;
    bool firmware_started() const { return started_; }
    std::uint8_t mode() const { return mode_; }
    // Commands a correct host never sends: refused escapes, malformed frames, transfers at a
    // shift clock that does not match the target.
    const std::vector<std::string>& complaints() const { return complaints_; }
    unsigned commands() const { return commands_; }

protected:
    // An escape (c[0] = 7) the base does not know; nullopt: refused.
    virtual std::optional<std::vector<std::uint8_t>> escape(std::span<const std::uint8_t> c) = 0;
    std::optional<std::vector<std::uint8_t>> refuse(std::span<const std::uint8_t> c, const std::string& why);
    void complain(std::string text);
    // Wire time: at the realtime pace the reply comes when the command's wire time has passed
    // (the command's work is done at its end: see wire_end()); at the fast pace nobody sleeps
    // it, and it passes only in the part (a halted part's flash command the host polls for
    // still completes).
    void wait(std::chrono::nanoseconds d) {
        if (fast_pace())
            pass_wire_time(d);
        else if (deferring_)
            owed_ += d;
        else
            sleep_wire_time(d);
    }
    // When the present command's wire time ends: the part is brought up to then before the
    // command acts on it, so the simulator's own work overlaps the wait instead of adding
    // to it.
    std::chrono::nanoseconds wire_end() const { return deferring_ ? command_start_ + owed_ : clock_.now(); }
    // Whether command `c` brings the part up to wire_end() itself (else the wire time is
    // waited out before the command acts, as the part sees it then).
    virtual bool runs_to_wire_end(std::span<const std::uint8_t> c) const {
        (void)c;
        return false;
    }
    virtual bool fast_pace() const = 0;
    virtual void pass_wire_time(std::chrono::nanoseconds d) = 0;
    bool at_least(unsigned major, unsigned minor) const {
        return personality_.major * 100 + personality_.minor >= major * 100 + minor;
    }
    static void put_word(std::vector<std::uint8_t>& out, std::uint16_t w) {
        out.push_back(static_cast<std::uint8_t>(w >> 8));
        out.push_back(static_cast<std::uint8_t>(w));
    }

    CfCablePersonality personality_;
    Clock& clock_;
    CfCableFaults faults_;

private:
    std::optional<std::vector<std::uint8_t>> carry_out(std::span<const std::uint8_t> c);
    // Sleeps until wire_end().
    void settle();
    // Sleeps for wire time `d` that starts when the cable was last free (see late_).
    void sleep_wire_time(std::chrono::nanoseconds d);

    std::chrono::nanoseconds command_start_{0};
    std::chrono::nanoseconds owed_{0};
    // How late the last sleep ended after the wire time it slept for: a sleep ends late on a
    // busy system (and the simulator's own work may outlast the wire), while the cable itself
    // was free when the wire time was over. The next wire time starts that much earlier than
    // the host's clock says, so the lateness does not add up command after command.
    std::chrono::nanoseconds late_{0};
    bool deferring_ = false;  // the present command's wire time is waited out at its end

    std::vector<std::uint8_t> memory_ = std::vector<std::uint8_t>(0x10000, 0xFF);
    std::vector<std::string> complaints_;
    bool started_ = false;
    std::uint8_t mode_ = 0;
    unsigned commands_ = 0;
};

class Cfv1CableFirmware final : public CfCableBase {
public:
    Cfv1CableFirmware(CfCablePersonality personality, Cfv1Target& target, Clock& clock);

    Cfv1Target& target() { return target_; }
    std::uint16_t divider() const { return divider_; }
    double divider_base_hz() const { return personality_.high_speed ? 120e6 : 100e6; }
    double shift_clock_hz() const { return divider_base_hz() / (divider_ + 1.0); }
    bool shift_clock_matches() const;
    unsigned frames() const { return frames_; }
    unsigned host_runs() override { return target_.host_runs(); }
    unsigned flash_erases() override {
        const auto& counters = target_.flash().counters();
        return counters.page_erases + counters.mass_erases;
    }

private:
    bool runs_to_wire_end(std::span<const std::uint8_t> c) const override {
        return c.size() >= 2 && c[0] == 0x07 && (c[1] == 0x1D || c[1] == 1);
    }
    bool fast_pace() const override { return target_.fast_pace(); }
    void pass_wire_time(std::chrono::nanoseconds d) override { target_.pass_link_time(d); }
    std::optional<std::vector<std::uint8_t>> escape(std::span<const std::uint8_t> c) override;
    std::optional<std::vector<std::uint8_t>> frame(std::span<const std::uint8_t> c);
    std::vector<std::uint8_t> sync(std::uint16_t t);

    Cfv1Target& target_;
    std::uint16_t divider_ = 0xFFFF; // slowest until the host sets one (or a SYNC does, below 3.00)
    unsigned reset_mark_ = 0;
    bool probing_ = false;           // demonstration-board probe between escapes 36 and 37
    unsigned frames_ = 0;
};

} // namespace varnok::sim::coldfire
