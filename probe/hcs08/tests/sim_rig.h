#pragma once
// The packet layer on a simulated board, reached through the cable stack and the real USB
// back ends: the rig of the packet-layer tests, the command-set tests over the real layer and
// the transfer benchmarks. Each rig has its board's own device factories, so rigs run side by
// side. A lost link is answered by the scripted dialog; reopening a port is the user plugging
// the cable back in (its faults are gone).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "base/status_output.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "probe/hcs08/hcs08_parts.h"
#include "probe/hcs08/hcs08_probe.h"
#include "layer_settings.h"
#include "probe/interface/cable_stack.h"
#include "scripted_dialog.h"
#include "sim/cable/simulator.h"

namespace varnok::hcs08::bdm::testing {

enum class Transport { ftdi, bulk };

// A board with one USB cable (port 21) on either transport.
struct SimSetup {
    Transport transport = Transport::ftdi;
    unsigned major = 4, minor = 8;
    std::string profile = "flat60k";
    bool secured = false;
    bool powered = true;

    sim::cable::SimulatorConfig config() const {
        sim::cable::SimulatorConfig c;
        const bool bulk_cable = transport == Transport::bulk;
        c.transport = bulk_cable ? sim::cable::CableTransport::UsbHighSpeed : sim::cable::CableTransport::Usb;
        c.interfaces = {.usb = !bulk_cable, .usb_hs = bulk_cable, .parallel = false, .serial_programmer = false,
                        .udp_programmer = false, .usb_programmer = false};
        c.hs_description = "HCS08 SIM";
        c.hs_serial = "HS-SIM1";
        c.profile = profile;
        c.secured = secured;
        c.powered = powered;
        c.cable = sim::cable::default_personality(c.transport);
        c.cable.major = major;
        c.cable.minor = minor;
        c.cable.device_name = "USB-OV-12 : HCS08 SIM";
        return c;
    }
};

// Counts its steps and runs a hook at one of them (a fault striking while a run waits).
class HookPump final : public EventPump {
public:
    void process_events() override {
        ++steps;
        if (hook && steps == at) hook();
    }
    std::uint64_t steps = 0;
    std::uint64_t at = 0;
    std::function<void()> hook;
};

class SimRig {
public:
    explicit SimRig(const SimSetup& setup = {}) : SimRig(setup.config()) {}
    // Any board, with `port` opened (0: none yet; the dialog then answers port 21).
    // `adjust` may put other device factories in front of the board's.
    explicit SimRig(const sim::cable::SimulatorConfig& config, int port = 21,
                    const std::function<void(DeviceProviders&)>& adjust = {})
        : sim(std::make_unique<sim::cable::Simulator>(config, clock)), cables(options(adjust)) {
        state.set_keyboard(&keys);
        if (port == 0) return;
        dialog.port = port;
        CableLink link;
        usb_ok = cables.open_port_number(port, link);
        bdm.codec().set_link(link);
    }

    CableLink cable_link() { return cables.link_for_open_port(); }
    // The packet link of the USB cable that is open.
    sim::cable::LinkFaults& faults() {
        return cables.usb_link().high_speed() ? sim->hs_link().faults() : sim->usb_link().faults();
    }
    sim::hcs08::Hcs08Target& target() { return sim->target(); }
    bool has_line(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    class Replug final : public PortOpener {
    public:
        explicit Replug(SimRig& rig) : rig_(rig) {}
        int opens = 0;
        bool open_port_number(int port, CableLink& out) override {
            ++opens;
            rig_.sim->usb_link().faults() = {};
            rig_.sim->hs_link().faults() = {};
            return rig_.cables.open_port_number(port, out);
        }

    private:
        SimRig& rig_;
    };

    VirtualClock clock;
    HookPump pump;
    SessionState state{clock, pump};
    std::vector<std::string> lines;
    CallbackStatusSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
    StatusOutput status{state, &sink};
    ScriptedKeyboard keys;
    std::unique_ptr<sim::cable::Simulator> sim;
    CableStack cables;
    bool usb_ok = false;
    ScriptedDialog dialog;
    Replug opener{*this};
    ReconnectPolicy policy{state, dialog, opener};
    Hcs08Probe probe{state, policy};
    // The layer's parts, which the tests drive directly.
    Hcs08Parts& bdm = probe.parts();

private:
    CableStackOptions options(const std::function<void(DeviceProviders&)>& adjust) {
        CableStackOptions o;
        o.clock = &clock;
        o.devices = sim->devices();
        if (adjust) adjust(o.devices);
        return o;
    }
};

} // namespace varnok::hcs08::bdm::testing
