#pragma once
// What the ColdFire harnesses share: a simulated V1 part or V2/V3/V4 board reached through
// the real cable stack (its USB cable, port 21), the cable layer and the family's target
// layer as the flash programmer builds them. The cable's device factory can be wrapped, so a
// harness can damage what the cable answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "probe/coldfire/cf_programmer_target.h"
#include "probe/interface/cable_stack.h"
#include "programmer/coldfire/engine.h"
#include "sim/coldfire/simulator.h"

namespace varnok::fuzz {

namespace cf = ::varnok::coldfire;

inline constexpr int kColdFireUsbPort = 21;

struct ColdFireBoard {
    // `profile`: cfv1, cfv2 or cfv4. `wrap_ftdi` may put its own factory between the cable
    // stack and the simulated cable's chip.
    explicit ColdFireBoard(const std::string& profile, const std::function<FtdiProvider&(FtdiProvider&)>& wrap_ftdi = {})
        : v1(profile == "cfv1"), sim(make_sim(profile, clock)),
          cables(stack_options(wrap_ftdi ? wrap_ftdi(sim->ftdi()) : sim->ftdi())) {
        if (!v1) {
            // A board with blank flash would run through exception after exception until the
            // cable stops it, and one running a loop costs a simulated instruction for every
            // few nanoseconds the layer waits: it halts at once instead, from its reset vectors.
            const std::uint32_t ram = profile == "cfv4" ? 0x00000000 : 0x40000000;
            const std::uint32_t stack = ram + 0x1000, entry = ram + 0x400;
            const std::uint8_t vectors[8] = {
                static_cast<std::uint8_t>(stack >> 24), static_cast<std::uint8_t>(stack >> 16),
                static_cast<std::uint8_t>(stack >> 8),  static_cast<std::uint8_t>(stack),
                static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
                static_cast<std::uint8_t>(entry >> 8),  static_cast<std::uint8_t>(entry)};
            const std::uint8_t idle[2] = {0x4A, 0xC8};  // HALT
            sim->v234()->load(0, vectors);
            sim->v234()->load(entry, idle);
            // The board came up before its vectors were there: a reset starts it on them.
            sim->v234()->set_reset(true);
            sim->v234()->set_reset(false);
        }
        opened = cables.open_port_number(kColdFireUsbPort, link);
        if (v1) {
            cable = std::make_unique<cf::CableLayer>(state.timer(), policy, host, cf::CableOptions::cfv1());
            cable->attach(link);
            v1_layer = std::make_unique<cf::Cfv1Target>(*cable, cf::Cfv1Options::programmer(), host);
            target = std::make_unique<cf::Cfv1ProgrammerTarget>(*v1_layer);
        } else {
            const cf::V234Options options = cf::V234Options::programmer();
            cable = std::make_unique<cf::CableLayer>(state.timer(), policy, host, options.cable);
            v234_layer = std::make_unique<cf::Cfv234Target>(*cable, options, host);
            v234_layer->set_link(link);
            target = std::make_unique<cf::Cfv234ProgrammerTarget>(*v234_layer);
        }
    }

    const bool v1;
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    NullStatusSink sink;
    StatusOutput status{state, &sink};
    std::unique_ptr<sim::coldfire::ColdFireSimulator> sim;
    CableStack cables;
    CableLink link;
    bool opened = false;
    // A lost link ends the operation with CableLinkLost, as in the library.
    cf::FailExportOnLinkDown policy;
    programmer::coldfire::CfProgrammerHost host{state};
    std::unique_ptr<cf::CableLayer> cable;
    std::unique_ptr<cf::Cfv1Target> v1_layer;
    std::unique_ptr<cf::Cfv234Target> v234_layer;
    std::unique_ptr<cf::CfProgrammerTarget> target;

private:
    static std::unique_ptr<sim::coldfire::ColdFireSimulator> make_sim(const std::string& profile, Clock& clock) {
        const bool v1 = profile == "cfv1";
        auto config = sim::coldfire::coldfire_defaults(v1 ? sim::cable::SimulatorFamily::cfv1
                                                           : sim::cable::SimulatorFamily::cfv234);
        config.profile = profile;
        config.interfaces = {.usb = true, .usb_hs = false, .parallel = false, .serial_programmer = false,
                             .udp_programmer = false, .usb_programmer = false};
        return std::make_unique<sim::coldfire::ColdFireSimulator>(config, clock);
    }
    CableStackOptions stack_options(FtdiProvider& ftdi) {
        CableStackOptions o;
        o.clock = &clock;
        o.devices.port_io = &sim->ports();
        o.devices.ftdi = &ftdi;
        o.devices.usb_bulk = &sim->usb_bulk();
        o.devices.serial = &sim->serial();
        o.devices.udp = &sim->udp();
        o.status = [this](std::string_view l) { state.write_status_line(l); };
        return o;
    }
};

}  // namespace varnok::fuzz
