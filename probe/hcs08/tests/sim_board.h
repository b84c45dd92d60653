#pragma once
// The whole simulated board installed behind the platform's device factories, as the
// programs reach it: the interface scan, the port list and every link it opens, and a
// packet layer whose recovery answers Abort (a test that reaches it fails loudly).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "base/session_state.h"
#include "base/status_output.h"
#include "sim/cable/simulator.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/hcs08/hcs08_probe.h"
#include "probe/interface/cable_stack.h"

namespace varnok::hcs08::bdm::testing {

// The connection dialog of the recovery: Abort unless a test says otherwise.
class BoardDialog final : public ConnectionDialogRunner {
public:
    std::function<ModalResult(int&)> answer;
    int shown = 0;

protected:
    ModalResult show(int& port) override {
        ++shown;
        return answer ? answer(port) : ModalResult::abort;
    }
};

// Reopening after a lost link: refused unless a test says otherwise.
class BoardOpener final : public PortOpener {
public:
    std::function<bool(int, CableLink&)> open;
    bool open_port_number(int port, CableLink& link) override { return open && open(port, link); }
};

class Box final : public PortBoxHost {
public:
    std::vector<std::string> lines;
    std::uint8_t scan_mask() const override { return 0x3F; }
    void show_scanning(bool) override {}
    void set_port_lines(const std::vector<std::string>& l) override { lines = l; }
};

// The simulator goes in before anything asks the platform for a device.
inline std::unique_ptr<sim::cable::Simulator> installed(const sim::cable::SimulatorConfig& config, Clock& clock) {
    auto sim = std::make_unique<sim::cable::Simulator>(config, clock);
    sim->install();
    return sim;
}

struct Board {
    explicit Board(sim::cable::SimulatorConfig config = {}) : sim(installed(config, clock)) {
        state.set_keyboard(&keys);
        ports.set_port_box_host(&box);
    }
    bool has_line(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    CableStackOptions options() {
        CableStackOptions o;
        o.clock = &clock;
        o.status = [this](std::string_view l) { lines.emplace_back(l); };
        o.udp_first_block = 1;
        return o;
    }
    CableLink link() { return cables.link_for_open_port(); }

    VirtualClock clock;
    std::unique_ptr<sim::cable::Simulator> sim;
    std::vector<std::string> lines;
    CableStack cables{options()};
    PortList& ports = cables.ports();
    Box box;
    NullEventPump pump;
    SessionState state{clock, pump};
    CallbackStatusSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
    StatusOutput out{state, &sink};
    ScriptedKeyboard keys;
    BoardDialog dialog;
    BoardOpener opener;
    ReconnectPolicy policy{state, dialog, opener};
    Hcs08Probe probe{state, policy};
    Hcs08Parts& bdm = probe.parts();
};

// An odd-sized block (whole chunks and a remainder) counting up from `seed`: written, found
// in the target's memory (still in active background), read back; then a single byte, all without a recovery. Any board
// of these tests; callers wrap it in ASSERT_NO_FATAL_FAILURE.
template <class AnyBoard>
void expect_block_round_trip(AnyBoard& b, std::uint8_t seed) {
    std::vector<std::uint8_t> data(301);
    std::iota(data.begin(), data.end(), seed);
    b.bdm.bdc().bdm_write_block(0x0100, data);
    {
        const auto held = b.sim->lock();
        EXPECT_TRUE(b.sim->target().in_active_background());
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(b.sim->target().peek(static_cast<std::uint16_t>(0x100 + i)), data[i]) << i;
    }
    std::vector<std::uint8_t> back(data.size());
    b.bdm.bdc().bdm_read_block(0x0100, back);
    EXPECT_EQ(back, data);
    b.bdm.bdc().bdm_write_byte(0x0090, 0xA5);
    EXPECT_EQ(b.bdm.bdc().bdm_read_byte(0x0090), 0xA5);
    EXPECT_EQ(b.bdm.codec().stats().recoveries, 0u);
}

} // namespace varnok::hcs08::bdm::testing
