#pragma once
// The ways a ColdFire V2/V3/V4 board is reached:
//   - the parallel-port cable: the host drives DSI, DSCLK, BKPT, RESET and DSACK through the
//     data register and reads DSO (inverted), FREEZE and the cable's power sense through the
//     status register; every 17 rising DSCLK edges make one packet;
//   - the USB cable and the stand-alone programmers: escape commands 7, n that emulate those
//     registers, exchange single packets (raw or checked by the cable) and carry out whole
//     register, memory and block accesses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/port_io.h"
#include "sim/coldfire/cable_firmware.h"
#include "sim/coldfire/v234_target.h"

namespace varnok::sim::coldfire {

namespace port_bits {
inline constexpr std::uint8_t DSI = 0x01, DSCLK = 0x02, BKPT = 0x04, RESET = 0x08, DSACK = 0x40;
inline constexpr std::uint8_t DSO_INVERTED = 0x80, FREEZE = 0x40, POWER = 0x10;
} // namespace port_bits

// The parallel-port cable at bit level, behind the platform's port interface.
class BdmParallelCable final : public PortIo {
public:
    BdmParallelCable(Cfv234Target& target, std::uint16_t base_address);

    std::uint16_t base_address() const override { return base_; }
    bool claim() override;
    void release() override { claimed_ = false; }
    bool claimed() const override { return claimed_; }
    std::uint8_t read_register(ParallelRegister reg) override;
    void write_register(ParallelRegister reg, std::uint8_t value) override;
    const std::string& last_error() const override { return error_; }

    // Fault injection: the target counts k clocks it never got, so its packet framing slips.
    void slip(unsigned k) { bit_ += k; }
    unsigned packets() const { return packets_; }

private:
    void rising_edge();

    Cfv234Target& target_;
    std::uint16_t base_;
    bool claimed_ = false;
    std::string error_;
    std::uint8_t data_ = 0xFF, control_ = 0;
    unsigned bit_ = 0;                // clocks of the current packet so far
    std::uint32_t in_ = 0;            // bits shifted in
    std::uint32_t out_ = 0;           // the packet's answer: S then 16 data bits
    bool dso_ = true;
    unsigned packets_ = 0;
};

class BdmParallelPortProvider final : public PortIoProvider {
public:
    BdmParallelPortProvider(Cfv234Target& target, std::uint16_t base_address = 0x378)
        : target_(target), base_(base_address) {}
    std::vector<ParallelPortInfo> list_ports() override { return {{1, base_, "simulated ColdFire BDM cable"}}; }
    OpenResult<PortIo> open(std::uint16_t base_address) override;

private:
    Cfv234Target& target_;
    std::uint16_t base_;
};

// Status bits of the escapes that carry out a checked transfer or an access.
namespace cable_status {
inline constexpr std::uint8_t not_ready = 0x01;  // still not ready after the retries
inline constexpr std::uint8_t bus_error = 0x02;
inline constexpr std::uint8_t illegal = 0x04;    // an illegal-command response, cleared by a NOP
inline constexpr std::uint8_t out_of_step = 0x08; // the NOP after it still failed
} // namespace cable_status

class Cfv234CableFirmware final : public CfCableBase {
public:
    Cfv234CableFirmware(CfCablePersonality personality, Cfv234Target& target, Clock& clock);

    Cfv234Target& target() { return target_; }
    std::uint8_t speed() const { return speed_; }
    std::uint8_t data_register() const { return data_; }
    unsigned host_runs() override { return target_.host_runs(); }
    unsigned flash_erases() override {
        return target_.nor_counters().sector_erases + target_.nor_counters().chip_erases;
    }

private:
    bool fast_pace() const override { return target_.fast_pace(); }
    void pass_wire_time(std::chrono::nanoseconds) override {} // the board keeps no time of its own while halted
    std::optional<std::vector<std::uint8_t>> escape(std::span<const std::uint8_t> c) override;
    void set_data(std::uint8_t value);
    PacketResponse raw(std::uint16_t word);
    // One packet with the register path's checks; ORs the problems into `status`.
    std::uint16_t transfer(std::uint16_t word, bool wait, std::uint8_t& status);
    std::uint32_t read_access(std::uint16_t command, std::uint32_t operand, std::uint8_t& status);
    void write_access(std::uint16_t command, std::uint32_t address, std::uint32_t value, unsigned value_words,
                      std::uint8_t& status);

    Cfv234Target& target_;
    std::uint8_t data_ = 0xFF;
    std::uint8_t speed_ = 0;
};

} // namespace varnok::sim::coldfire
