#pragma once
// The packet layer on the simulated board, reached through the real USB back ends over the
// full-speed (FTDI-style) or the high-speed (bulk-pipe) cable. A transfer failure aborts:
// the benchmark counts transfers of a healthy link.
#include <memory>

#include "platform/clock.h"
#include "platform/event_pump.h"
#include "base/session_state.h"
#include "sim/cable/simulator.h"
#include "probe/hcs08/bdm.h"
#include "probe/usb/usb_cable_backends.h"

namespace varnok::hcs08::bdm::bench {

enum class Transport { ftdi, bulk };

class AbortDialog final : public ConnectionDialog {
public:
    DialogResult show_modal(int&) override { return DialogResult::abort; }
};

class NoReopen final : public PortOpener {
public:
    bool open_port_number(int, CableLink&) override { return false; }
};

class BenchRig {
public:
    explicit BenchRig(Transport transport) {
        sim::cable::SimulatorConfig config;
        const bool bulk = transport == Transport::bulk;
        config.transport = bulk ? sim::cable::CableTransport::UsbHighSpeed : sim::cable::CableTransport::Usb;
        config.cable = sim::cable::default_personality(config.transport);
        config.cable.major = 4;  // the same firmware on both cables, so only the transport differs
        config.cable.minor = 8;
        config.cable.device_name = "USB-OV-12 : HCS08 SIM";
        config.interfaces = {.usb = !bulk, .usb_hs = bulk, .parallel = false,
                             .serial_programmer = false, .udp_programmer = false, .usb_programmer = false};
        sim = std::make_unique<sim::cable::Simulator>(config, clock);
        usb = std::make_unique<UsbCableBackends>(sim->ftdi(), sim->usb_bulk(), clock);
        usb->refresh();
        usb_ok = usb->open_cable(1);
        link = std::make_unique<UsbBackendsCableLink>(*usb);
        state.set_keyboard(&keys);
        CableLink l;
        l.kind = InterfaceKind::usb_cable;
        l.usb = link.get();
        bdm.set_link(l);
    }

    VirtualClock clock;
    NullEventPump pump;
    SessionState state{clock, pump};
    ScriptedKeyboard keys;
    std::unique_ptr<sim::cable::Simulator> sim;
    std::unique_ptr<UsbCableBackends> usb;
    std::unique_ptr<UsbBackendsCableLink> link;
    bool usb_ok = false;
    AbortDialog dialog;
    NoReopen opener;
    ReconnectPolicy policy{state, dialog, opener};
    Hcs08Bdm bdm{state, policy};
};

} // namespace varnok::hcs08::bdm::bench
