#pragma once
// The parallel-port cable at register level, behind the platform's port interface.
//
// Control register: bit 0 strobe (every change clocks in the data byte), bit 1 set while a
// command continues and clear for its last byte, bit 2 held high (low wakes and resets the
// cable). Status bit 3 acknowledges (idle: the inverse of control bit 0); bits 7-4 carry reply
// nibbles. After the last byte the host writes 4, 6 and 7, which are not strobes; reply bytes
// then go out two nibbles at a time, clocked by control 7 and 6.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/port_io.h"
#include "sim/cable/cable_core.h"

namespace varnok::sim::cable {

class ParallelCable final : public PortIo {
public:
    ParallelCable(CableCore& core, std::uint16_t base_address);

    std::uint16_t base_address() const override { return base_; }
    bool claim() override;
    void release() override { claimed_ = false; }
    bool claimed() const override { return claimed_; }
    std::uint8_t read_register(ParallelRegister reg) override;
    void write_register(ParallelRegister reg, std::uint8_t value) override;
    const std::string& last_error() const override { return error_; }
    bool answers_at_once() const override { return true; }

    // A cable that never moves its acknowledge line (unplugged).
    void set_disconnected(bool on) { disconnected_ = on; }
    // The byte the data register held when the wake sequence ended (0xAA selects the updated
    // firmware).
    std::uint8_t wake_data() const { return wake_data_; }
    unsigned commands() const { return commands_; }
    // Host behaviour a real cable cannot follow (new command while reply bytes are pending).
    const std::vector<std::string>& violations() const { return violations_; }

    // The nibble pair a reply byte travels as (first: status bits 7-4, then the second).
    static std::pair<std::uint8_t, std::uint8_t> encode(std::uint8_t byte);

private:
    enum class Phase { Idle, Post, Reply, Waking };
    void set_ack(bool high) { status_ = static_cast<std::uint8_t>((status_ & ~0x08) | (high ? 0x08 : 0)); }
    void on_control(std::uint8_t old_value, std::uint8_t value);
    void show_first_nibble();

    CableCore& core_;
    std::uint16_t base_;
    bool claimed_ = false;
    bool disconnected_ = false;
    std::string error_;
    std::uint8_t data_ = 0, control_ = 0x07, status_ = 0x00;
    Phase phase_ = Phase::Idle;
    bool post_six_seen_ = false;
    bool second_nibble_shown_ = false;
    std::vector<std::uint8_t> command_;
    std::deque<std::uint8_t> reply_;
    std::uint8_t wake_data_ = 0;
    unsigned commands_ = 0;
    std::vector<std::string> violations_;
};

// Offers one simulated parallel port.
class SimPortIoProvider final : public PortIoProvider {
public:
    SimPortIoProvider(CableCore& core, std::uint16_t base_address = 0x378) : core_(core), base_(base_address) {}
    std::vector<ParallelPortInfo> list_ports() override { return {{1, base_, "simulated parallel cable"}}; }
    OpenResult<PortIo> open(std::uint16_t base_address) override;

private:
    CableCore& core_;
    std::uint16_t base_;
};

} // namespace varnok::sim::cable
