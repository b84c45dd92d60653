#pragma once
// The packet layer against the simulator: the simulated HCS08 and cable firmware, reached
// through the real USB back ends over either transport.
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "rig.h"
#include "base/session_state.h"
#include "base/status_output.h"
#include "sim/cable/simulator.h"
#include "probe/hcs08/bdm.h"
#include "probe/usb/usb_cable_backends.h"

namespace varnok::hcs08::bdm::testing {

enum class Transport { ftdi, bulk };

struct SimSetup {
    Transport transport = Transport::ftdi;
    unsigned major = 4, minor = 8;
    std::string profile = "flat60k";
    bool secured = false;
    bool powered = true;
};

class SimRig {
public:
    explicit SimRig(SimSetup setup = {}) : setup_(setup) {
        sim::cable::SimulatorConfig config;
        const bool bulk_cable = setup.transport == Transport::bulk;
        config.transport = bulk_cable ? sim::cable::CableTransport::UsbHighSpeed : sim::cable::CableTransport::Usb;
        config.interfaces = {.usb = !bulk_cable, .usb_hs = bulk_cable, .parallel = false,
                             .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
        config.hs_description = "HCS08 SIM";
        config.hs_serial = "HS-SIM1";
        config.profile = setup.profile;
        config.secured = setup.secured;
        config.powered = setup.powered;
        config.cable.major = setup.major;
        config.cable.minor = setup.minor;
        config.cable.high_speed = bulk_cable;
        config.cable.device_name = "USB-OV-12 : HCS08 SIM";
        sim = std::make_unique<sim::cable::Simulator>(config, clock);
        usb = std::make_unique<UsbCableBackends>(sim->ftdi(), sim->usb_bulk(), clock);
        usb->refresh();
        usb_ok = usb->open_cable(1);
        link = std::make_unique<UsbBackendsCableLink>(*usb);
        state.set_keyboard(&keys);
        bdm.set_link(cable_link());
    }

    CableLink cable_link() {
        CableLink l;
        l.kind = InterfaceKind::usb_cable;
        l.usb = link.get();
        return l;
    }
    sim::cable::LinkFaults& faults() {
        return setup_.transport == Transport::bulk ? sim->hs_link().faults() : sim->usb_link().faults();
    }
    sim::hcs08::Hcs08Target& target() { return sim->target(); }
    bool has_line(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // Reconnecting is the user plugging the cable back in: its faults are gone.
    class Replug final : public PortOpener {
    public:
        explicit Replug(SimRig& rig) : rig_(rig) {}
        int opens = 0;
        bool open_port_number(int, CableLink& out) override {
            ++opens;
            rig_.faults() = {};
            if (!rig_.usb->open_cable(1)) return false;
            out = rig_.cable_link();
            return true;
        }

    private:
        SimRig& rig_;
    };

    SimSetup setup_;
    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    std::vector<std::string> lines;
    CallbackStatusSink sink{[this](std::string_view l) { lines.emplace_back(l); }};
    StatusOutput status{state, &sink};
    ScriptedKeyboard keys;
    std::unique_ptr<sim::cable::Simulator> sim;
    std::unique_ptr<UsbCableBackends> usb;
    std::unique_ptr<UsbBackendsCableLink> link;
    bool usb_ok = false;
    ScriptedDialog dialog;
    Replug opener{*this};
    ReconnectPolicy policy{state, dialog, opener};
    Hcs08Bdm bdm{state, policy};
};

} // namespace varnok::hcs08::bdm::testing
