#pragma once
// What the reply harnesses share: the damage done to replies, the simulated board with the
// host's packet layer, and the session driven over it.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_link.h"
#include "reply_damage.h"
#include "sim/cable/simulator.h"

namespace varnok::fuzz {

// The simulated stand-alone programmer as the host's programmer session, its replies passed
// through `damage` (with no damage left, they pass unchanged).
class DamagedProgrammer final : public ProgrammerSession {
public:
    DamagedProgrammer(sim::cable::ProgrammerCore& core, ReplyDamage& damage) : core_(core), damage_(damage) {}
    bool transact(std::uint8_t type, std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& reply) override {
        const auto answer = core_.request(type, stream);
        if (!answer) return false;
        reply = damage_.apply(*answer);
        return true;
    }
    void set_reply_timeouts(std::chrono::milliseconds) override {}
    bool is_serial() const override { return false; }
    int check_device_id() override { return 0; }
    void restart_device(std::chrono::milliseconds) override {}
    int firmware_version(std::string& text) override {
        text = core_.identity().firmware_version;
        return 0;
    }

private:
    sim::cable::ProgrammerCore& core_;
    ReplyDamage& damage_;
};

// A script's session with the target: connect, then what a debugger or programmer does
// first. A damaged reply may end any command with a transfer failure, never otherwise; with
// no reply damaged, everything works. True when the session ran to its end and read back
// what it wrote.
inline bool drive_session(hcs08::bdm::Hcs08Parts& parts) {
    try {
        if (!parts.connection().init_interface_after_open()) return false;
        hcs08::bdm::Hcs08BdcAccess& bdc = parts.bdc();
        bdc.bdm_read_registers();
        bdc.bdm_write_byte(0x0090, 0x5A);
        bool same = bdc.bdm_read_byte(0x0090) == 0x5A;
        (void)bdc.bdm_read_word(0xFFFE);
        const std::vector<std::uint8_t> written(300, 0xA5);
        std::vector<std::uint8_t> block(written.size());
        bdc.bdm_write_block(0x0100, written);
        bdc.bdm_read_block(0x0100, block);
        same = same && block == written;
        hcs08::bdm::BdmRegisters regs = bdc.registers();
        regs.pc = 0x0100;
        bdc.set_registers(regs);
        bdc.bdm_write_pc_sp();
        parts.run().bdm_trace_one();
        parts.run().bdm_go();
        (void)parts.run().bdm_wait_active();
        (void)parts.run().bdm_enter_background();
        (void)bdc.target_is_secured();
        return parts.codec().send_queued() && same;
    } catch (const CommandException&) {
        // The layer gave up on the link (TransferFailed) or the session ended.
        return false;
    }
}

// Ends the session at the first failed transfer, as the script programmer does.
class GiveUp final : public hcs08::bdm::TransferFailurePolicy {
public:
    void link_down(hcs08::bdm::Hcs08Relink&) override { throw hcs08::bdm::TransferFailed("link failed", 1); }
};

// The simulated board with the interfaces `interfaces` names, and the host side of one
// packet layer (no display, simulated time).
struct Board {
    explicit Board(sim::cable::SimulatorConfig config) : sim(config, clock) {
        // The part waits for an interrupt, for ever: a part running code would make every
        // millisecond the layer waits cost a simulated millisecond of instructions.
        const std::uint8_t idle[] = {0x8F, 0x20, 0xFD};  // WAIT; BRA back to it
        const std::uint8_t reset_vector[] = {0x80, 0x00};
        sim.target().load(0x8000, idle);
        sim.target().load(0xFFFE, reset_vector);
    }
    // Runs the session over `link`; with no reply damaged it must succeed.
    void run(const CableLink& link, const ReplyDamage& damage) {
        probe.set_link(link);
        if (!drive_session(probe.parts()) && !damage.damaged()) std::abort();
        probe.release_link();
    }

    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink};
    sim::cable::Simulator sim;
    GiveUp policy;
    hcs08::bdm::Hcs08Probe probe{state, policy};
};

}  // namespace varnok::fuzz
